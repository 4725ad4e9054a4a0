/*
 * Answers the account requests of a development HTTP service: password reset, sign-in by QR code,
 * and a Google-style authorization-code sign-in with a PKCE check. A QR token enters m_qrCodes in
 * createQr, gets confirmed by the login page or by enough polls, and is used up in validateQr. The
 * Google path has to run in order: googleAuthorize stores a grant, googleToken trades it for an
 * identity token, and googleSignIn trades that for the result of m_signIn. Both sign-in paths end
 * in that same callback.
 */
#include "account.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// A parse failure becomes nullopt, which the handlers turn into an empty field, so a malformed
// body and a missing field get the same refusal.
std::optional<SampleJson> parseBody(const TestRequest &request)
{
    try {
        return SampleJson::parse(request.body.toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString textOf(const SampleJson &object, const char *key)
{
    // The body may be valid JSON but an array or a bare value, so the type is checked before the
    // key lookup. A field that is not a string, such as a numeric token, also comes back empty.
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString randomHex(int words = 2)
{
    QString text;
    // Padding each 64-bit word to 16 digits keeps leading zeros, so the default two words always
    // give 32 characters.
    for (int i = 0; i < words; ++i)
        text += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    return text;
}

QByteArray base64Url(const QByteArray &bytes)
{
    // PKCE challenges and JWT segments use this unpadded, URL-safe form: a 32-byte SHA-256 digest
    // gives 43 characters, without the closing equals sign.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A QR-looking pattern drawn from the token's hash: scanning it does nothing, the login page does.
QByteArray qrSvg(const QString &token)
{
    // Two 64-byte digests give 1024 bits, enough for the 625 cells of the 25 by 25 grid without
    // repeating. The same token always gives the same picture.
    const QByteArray bits = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha512) +
        QCryptographicHash::hash(token.toUtf8() + "2", QCryptographicHash::Sha512);
    constexpr int n = 25;
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 25 25\" shape-rendering=\"crispEdges\">"
                     "<rect width=\"25\" height=\"25\" fill=\"#fff\"/>";
    const auto finder = [&](int x, int y) {
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"7\" height=\"7\" fill=\"#000\"/>"
                              "<rect x=\"%3\" y=\"%4\" width=\"5\" height=\"5\" fill=\"#fff\"/>"
                              "<rect x=\"%5\" y=\"%6\" width=\"3\" height=\"3\" fill=\"#000\"/>")
                   .arg(x).arg(y).arg(x + 1).arg(y + 1).arg(x + 2).arg(y + 2).toUtf8();
    };
    finder(0, 0);
    finder(n - 7, 0);
    finder(0, n - 7);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Each corner keeps 8 cells clear for a 7-cell finder, which leaves a one-cell white
            // margin. On the right, the finder starts at column 18 and column 17 stays blank.
            const bool inFinder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
            const int bit = y * n + x;
            // Cells take their bits row by row, lowest bit of each byte first: x = 10, y = 3 is
            // bit 85, so byte 10, bit 5.
            if (!inFinder && (quint8(bits[(bit / 8) % bits.size()]) >> (bit % 8)) & 1)
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"1\" height=\"1\" fill=\"#000\"/>").arg(x).arg(y).toUtf8();
        }
    }
    return svg + "</svg>";
}

TestResponse page(const QString &message, int status = 200)
{
    const QByteArray body = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>dev-service</title>"
                                           "<p dir=\"rtl\">%1</p>").arg(message.toHtmlEscaped()).toUtf8();
    TestResponse response = TestResponse::ok(body, "text/html; charset=utf-8");
    response.status = status;
    return response;
}

} // namespace

// An unknown name returns false and leaves *mode as it was, so the caller's default survives.
bool DevAccount::parseGoogleMode(const QString &name, GoogleMode *mode)
{
    if (name == QLatin1String("allow"))
        *mode = GoogleMode::Allow;
    else if (name == QLatin1String("access-denied"))
        *mode = GoogleMode::AccessDenied;
    else if (name == QLatin1String("another-application"))
        *mode = GoogleMode::AnotherApplication;
    else
        return false;
    return true;
}

// The account is kept as a pointer, not copied, and is read without a null check, so it must be
// valid for as long as requests are handled.
DevAccount::DevAccount(Settings settings, const SampleAccount *account, std::function<Json()> signIn, Answer answer)
    : m_settings(std::move(settings)), m_account(account), m_signIn(std::move(signIn)), m_answer(std::move(answer))
{
}

void DevAccount::install(TestServer &server)
{
    // The handlers capture this object by pointer, and the QR one also the server by reference, so
    // neither may be moved or destroyed while requests can still arrive.
    server.on("POST", QStringLiteral("/api/user/auth/password/forgot"), [this](const TestRequest &r) { return forgotPassword(r); });
    server.on("POST", QStringLiteral("/api/user/auth/android-tv/tokens"), [this, &server](const TestRequest &) { return createQr(server); });
    server.on("POST", QStringLiteral("/api/user/auth/android-tv/tokens/validate"), [this](const TestRequest &r) { return validateQr(r); });
    server.on("GET", QStringLiteral("/tv-login"), [this](const TestRequest &r) { return confirmQr(r); });
    server.on("GET", QStringLiteral("/google/o/oauth2/v2/auth"), [this](const TestRequest &r) { return googleAuthorize(r); });
    server.on("POST", QStringLiteral("/google/token"), [this](const TestRequest &r) { return googleToken(r); });
    server.on("POST", QStringLiteral("/api/user/auth/google"), [this](const TestRequest &r) { return googleSignIn(r); });
}

TestResponse DevAccount::forgotPassword(const TestRequest &request) const
{
    const auto body = parseBody(request);
    // Surrounding spaces and letter case are ignored. An unreadable body leaves the address empty,
    // which takes the 422 branch unless the account's own address is empty.
    const QString email = body ? textOf(*body, "email").trimmed() : QString();
    if (email.compare(m_account->email, Qt::CaseInsensitive) != 0)
        return m_answer({{"message", "کاربری با این ایمیل پیدا نشد."},
                         {"errors", {{"email", SampleJson::array({"کاربری با این ایمیل پیدا نشد."})}}}},
                        422);
    return m_answer({{"message", "لینک بازنشانی رمز عبور به ایمیل شما ارسال شد."}}, 200);
}

TestResponse DevAccount::createQr(const TestServer &server)
{
    const QString token = randomHex();
    QrCode code;
    // Expiry is kept in UTC and compared with UTC later, so a change of local time does not shift
    // it.
    code.expiresAt = QDateTime::currentDateTimeUtc().addSecs(m_settings.qrLifetimeSeconds);
    m_qrCodes.insert(token, code);
    const QString loginUrl = server.url(QStringLiteral("/tv-login?token=") + token).toString();
    const QByteArray dataUri = "data:image/svg+xml;base64," + qrSvg(token).toBase64();
    return m_answer({{"data",
                      {{"token", token.toStdString()},
                       {"login_url", loginUrl.toStdString()},
                       {"qr_code", dataUri.toStdString()},
                       {"expires_at", code.expiresAt.toString(Qt::ISODate).toStdString()}}}},
                    200);
}

TestResponse DevAccount::confirmQr(const TestRequest &request)
{
    const auto it = m_qrCodes.find(request.queryValue(QStringLiteral("token")));
    if (it == m_qrCodes.end() || it->expiresAt <= QDateTime::currentDateTimeUtc())
        return page(QStringLiteral("این کد معتبر نیست یا زمان آن تمام شده است."), 404);
    // Confirming only sets a flag; the sign-in itself is handed out by the next validateQr call.
    // Reloading the page before then changes nothing.
    it->confirmed = true;
    return page(QStringLiteral("ورود تأیید شد. به برنامه برگردید."));
}

TestResponse DevAccount::validateQr(const TestRequest &request)
{
    const auto body = parseBody(request);
    const QString token = body ? textOf(*body, "token") : QString();
    const auto it = m_qrCodes.find(token);
    if (it == m_qrCodes.end() || it->expiresAt <= QDateTime::currentDateTimeUtc())
        return m_answer({{"message", "کد ورود منقضی شده است."}}, 422);
    ++it->polls;
    // The current poll is already counted: with a setting of 3, two polls answer pending and the
    // third signs in. Zero or less leaves confirmation to the login page alone.
    if (m_settings.qrConfirmAfterPolls > 0 && it->polls >= m_settings.qrConfirmAfterPolls)
        it->confirmed = true;
    if (!it->confirmed)
        return m_answer({{"data", {{"status", "pending"}}}}, 200);
    // The code works once; polling again with the same token gets the 422 answer.
    m_qrCodes.erase(it);
    return m_answer({{"data", {{"auth", m_signIn()}}}}, 200);
}

TestResponse DevAccount::googleAuthorize(const TestRequest &request)
{
    const QString redirectUri = request.queryValue(QStringLiteral("redirect_uri"));
    // Only back to a loopback listener, as a desktop registration allows.
    if (!redirectUri.startsWith(QLatin1String("http://127.0.0.1:")) ||
        request.queryValue(QStringLiteral("client_id")) != m_settings.googleClientId ||
        request.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return page(QStringLiteral("درخواست ورود نامعتبر است."), 400);
    QUrl target(redirectUri);
    QUrlQuery query;
    // The state goes back on refusal as well as on success, so the caller can match either reply
    // to its request.
    query.addQueryItem(QStringLiteral("state"), request.queryValue(QStringLiteral("state")));
    if (m_settings.googleMode == GoogleMode::AccessDenied) {
        query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = randomHex();
        // The grant keeps what googleToken needs later: the challenge to test the verifier
        // against, the nonce to copy into the identity token, and the redirect address, which must
        // be repeated exactly.
        m_grants.insert(code, {request.queryValue(QStringLiteral("code_challenge")),
                               request.queryValue(QStringLiteral("nonce")), redirectUri});
        query.addQueryItem(QStringLiteral("code"), code);
    }
    // Any query already in the redirect address is replaced, not extended.
    target.setQuery(query);
    return TestResponse::redirect(302, target);
}

TestResponse DevAccount::googleToken(const TestRequest &request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto field = [&](const char *name) { return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    const auto grant = m_grants.find(field("code"));
    // The missing-grant test must come first, because the last comparison reads through the
    // iterator.
    if (grant == m_grants.end() || field("grant_type") != QLatin1String("authorization_code") ||
        field("client_id") != m_settings.googleClientId || field("redirect_uri") != grant->redirectUri)
        return m_answer({{"error", "invalid_grant"}, {"error_description", "کد تأیید نامعتبر است."}}, 400);
    const QByteArray challenge = base64Url(QCryptographicHash::hash(field("code_verifier").toLatin1(), QCryptographicHash::Sha256));
    if (QString::fromLatin1(challenge) != grant->challenge) {
        // A wrong verifier uses up the code, so the caller has to authorize again; the mismatches
        // refused above leave the grant in place.
        m_grants.erase(grant);
        return m_answer({{"error", "invalid_grant"}, {"error_description", "code_verifier does not match."}}, 400);
    }
    const SampleJson claims{{"iss", "dev-service"},
                            {"aud", m_settings.googleClientId.toStdString()},
                            {"sub", "7"},
                            {"email", m_account->email.toStdString()},
                            {"name", m_account->name.toStdString()},
                            {"nonce", grant->nonce.toStdString()}};
    // Unsigned: the stand-in's service trusts only identity tokens it handed out itself.
    const QByteArray idToken = base64Url(R"({"alg":"none","typ":"JWT"})") + '.' +
        base64Url(QByteArray::fromStdString(claims.dump())) + '.';
    // The token ends in a dot with an empty signature part, and this exact string is what
    // googleSignIn looks up.
    m_identityTokens.insert(QString::fromLatin1(idToken));
    // Erased only after the claims have copied the nonce out of the grant.
    m_grants.erase(grant);
    return m_answer({{"access_token", randomHex().toStdString()},
                     {"token_type", "Bearer"},
                     {"expires_in", 3599},
                     {"id_token", idToken.toStdString()}},
                    200);
}

TestResponse DevAccount::googleSignIn(const TestRequest &request)
{
    const auto body = parseBody(request);
    const QString idToken = body ? textOf(*body, "id_token") : QString();
    if (!m_identityTokens.contains(idToken))
        return m_answer({{"message", "توکن گوگل نامعتبر است."}}, 422);
    // This mode passes the two earlier steps normally and fails only here. The token stays in the
    // set, so a retry gets the same audience error and not the invalid-token one.
    if (m_settings.googleMode == GoogleMode::AnotherApplication)
        return m_answer({{"message", "The Google token was issued for another application."},
                         {"errors", {{"id_token", SampleJson::array({"The audience does not match."})}}}},
                        422);
    m_identityTokens.remove(idToken);
    // The sign-in result sits directly under data here, whereas validateQr nests it under auth.
    return m_answer({{"data", m_signIn()}}, 200);
}
