/*
 * Signs a desktop user in with Google through the system browser, using the authorization code
 * flow with PKCE and a redirect to a local port. signIn runs the steps strictly in order: listen,
 * open the browser, wait for the redirect, check it, exchange the code, check the identity token.
 * Each attempt makes its own verifier, state and nonce and compares the answers against them. A
 * failed step throws, so a result is returned only after all checks have passed. The free
 * functions supply the random values, the PKCE challenge and the reading of token claims.
 */
#include "data/windows_google_auth.h"
#include "data/windows_google_auth_p.h"

#include "build_config.h"
#include "core/async.h"
#include "core/json.h"
#include "data/api_transport.h"
#include "platform/url_launcher.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

namespace {

const QString kInvalidAnswer = QStringLiteral("پاسخ ورود گوگل معتبر نبود. لطفاً دوباره تلاش کنید.");
const QString kTokenRequestFailed = QStringLiteral("دریافت توکن گوگل ناموفق بود.");

// Keeps an absent parameter apart from an empty one. The presence of `error` alone decides a
// branch in signIn, while an empty `code` is treated like a missing one.
std::optional<QString> queryValue(const QUrlQuery &query, const QString &key)
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QCoro::Task<> answerRedirect(QPointer<QTcpSocket> socket, bool success, std::chrono::milliseconds closeTimeout)
{
    if (!socket)
        co_return;
    const QString message = success ? QStringLiteral("ورود انجام شد. می‌توانید این صفحه را ببندید و به برنامه برگردید.")
                                    : QStringLiteral("ورود کامل نشد. به برنامه برگردید و دوباره تلاش کنید.");
    const QByteArray body = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Corvane</title><p dir=\"rtl\">%1</p>")
                                .arg(message)
                                .toUtf8();
    QByteArray response = success ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
    // The length is that of the UTF-8 bytes, not of the characters; Persian letters take two bytes
    // each, and a character count would cut the page short.
    response += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
    socket->write(response);
    // Qt still sends the data waiting in the buffer before it closes the connection.
    socket->disconnectFromHost();
    // A socket that is already closed will not emit the signal again, so waiting would just use up
    // the timeout. For an open one, the timeout bounds how long a slow browser can hold up the
    // sign-in.
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        auto closed = qCoro(socket.data(), &QTcpSocket::disconnected, closeTimeout);
        co_await closed;
    }
}

// Only the value is encoded, so the name must be plain ASCII. Encoding keeps '&' and '=' inside a
// value from splitting the form: "a/b=c" becomes "a%2Fb%3Dc".
QByteArray formField(const char *name, const QString &value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

WindowsGoogleAuthException::WindowsGoogleAuthException(QString description)
    : m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

QString secureUrlToken(int byteCount)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    // The system generator draws from the operating system's random source, which the verifier,
    // state and nonce need in order to be unguessable.
    auto *random = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(random->bounded(256));
    // The URL-safe alphabet without padding needs no escaping. 32 bytes give 43 characters and 64
    // bytes give 86, within the 43 to 128 that PKCE allows for a verifier.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString windowsGooglePkceChallenge(const QString &verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it, because the text is
    // what the token request sends. The 32-byte digest becomes 43 characters.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

WindowsGooglePkcePair generateWindowsGooglePkce()
{
    WindowsGooglePkcePair pair;
    // The verifier stays in this process until the token request; the browser sees only the
    // challenge derived from it.
    pair.verifier = secureUrlToken(64);
    pair.challenge = windowsGooglePkceChallenge(pair.verifier);
    return pair;
}

// Reads one claim from the token's payload, the second of its dot-separated parts. Too few parts,
// bad Base64, a payload that is not a JSON object and a null claim all give nothing instead of
// throwing.
std::optional<QString> googleIdTokenClaim(const QString &identityToken, const char *claim)
{
    const QStringList parts = identityToken.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    // The token format leaves the padding out; this restores it to a multiple of four, so 22
    // characters gain two '='.
    while (payload.size() % 4)
        payload += '=';
    // With the abort option a stray character makes decoding fail instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<Json> json = jsonParse(*decoded);
    if (!json || !json->is_object())
        return std::nullopt;
    const Json &value = jsonAt(*json, claim);
    if (value.is_null())
        return std::nullopt;
    return jsonText(value);
}

std::optional<QString> googleIdTokenAudience(const QString &identityToken)
{
    return googleIdTokenClaim(identityToken, "aud");
}

WindowsGoogleAuthClient::WindowsGoogleAuthClient(QString desktopClientId, QString desktopClientSecret,
                                                 std::chrono::milliseconds redirectTimeout, Options options)
    : m_clientId(std::move(desktopClientId)), m_clientSecret(std::move(desktopClientSecret)),
      m_redirectTimeout(redirectTimeout), m_options(std::move(options))
{
    // Only options left empty are filled in, so an endpoint or browser opener chosen by the caller
    // stays in force.
    if (m_options.authorizationEndpoint.isEmpty())
        m_options.authorizationEndpoint = QUrl(BuildConfig::googleAuthEndpoint());
    if (m_options.tokenEndpoint.isEmpty())
        m_options.tokenEndpoint = QUrl(BuildConfig::googleTokenEndpoint());
    if (!m_options.openBrowser)
        m_options.openBrowser = [](QUrl url) { return UrlLauncher::openExternal(std::move(url)); };
}

// The client id alone decides. An empty secret is allowed and is simply left out of the token
// request.
bool WindowsGoogleAuthClient::isConfigured() const
{
    return !m_clientId.trimmed().isEmpty();
}

QCoro::Task<WindowsGoogleAuthResult> WindowsGoogleAuthClient::signIn()
{
    if (!isConfigured())
        throw WindowsGoogleAuthException(
            QStringLiteral("ورود با گوگل در نسخه ویندوز پیکربندی نشده است. شناسه کلاینت گوگل در دسترس نیست."));

    // Copies: the client object may go away while the attempt runs.
    const QString clientId = m_clientId;
    const QString clientSecret = m_clientSecret.trimmed();
    const auto redirectTimeout = m_redirectTimeout;
    const Options options = m_options;
    // Shared with the client so that the port can still be reset after the client object is gone.
    const std::shared_ptr<quint16> portSlot = m_port;

    // Owned by this frame, so the port is closed on every way out, failures included.
    auto server = std::make_unique<LoopbackRedirect>(options.requestHeadTimeout);
    if (!server->listen())
        throw std::runtime_error("cannot listen on the loopback address: " + server->errorString().toStdString());
    // Sets the published port back to 0 on every exit from here on, exceptions included.
    struct PortGuard {
        std::shared_ptr<quint16> slot;
        ~PortGuard() { *slot = 0; }
    } portGuard{portSlot};
    *portSlot = server->port();

    QUrl redirect;
    redirect.setScheme(QStringLiteral("http"));
    redirect.setHost(QStringLiteral("127.0.0.1"));
    redirect.setPort(server->port());
    // The same text goes into both the browser address and the token request. OAuth requires the
    // two to be identical, so it is built once.
    const QString redirectUri = redirect.toString();

    const WindowsGooglePkcePair pkce = generateWindowsGooglePkce();
    // The state ties the redirect to this attempt, and the nonce does the same for the identity
    // token.
    const QString state = secureUrlToken(32);
    const QString nonce = secureUrlToken(32);

    QUrl authorization = options.authorizationEndpoint;
    QUrlQuery authQuery;
    authQuery.setQueryItems({
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("code_challenge"), pkce.challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("nonce"), nonce},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    });
    // Encode ':' '/' and spaces in values, as form-style query parameters.
    QString encodedQuery;
    for (const auto &[key, value] : authQuery.queryItems(QUrl::FullyDecoded)) {
        if (!encodedQuery.isEmpty())
            encodedQuery += QLatin1Char('&');
        encodedQuery += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    authorization.setQuery(encodedQuery, QUrl::StrictMode);

    server->wait(redirectTimeout);
    // Tasks are made before their co_await: g++ 12 may destroy temporaries of a co_await expression twice.
    auto opening = options.openBrowser(authorization);
    if (!co_await std::move(opening))
        throw WindowsGoogleAuthException(QStringLiteral("مرورگر برای ورود با گوگل باز نشد."));

    // The redirect may already have arrived while the browser was being opened. Its signal would
    // then be past, and waiting for it would never end.
    if (!server->isSettled()) {
        auto settled = qCoro(server.get(), &LoopbackRedirect::settled);
        co_await settled;
    }
    if (server->timedOut())
        throw WindowsGoogleAuthException(QStringLiteral("زمان ورود با گوگل به پایان رسید. لطفاً دوباره تلاش کنید."));

    const QUrlQuery query = server->query();
    const std::optional<QString> returnedState = queryValue(query, QStringLiteral("state"));
    const std::optional<QString> code = queryValue(query, QStringLiteral("code"));
    const std::optional<QString> error = queryValue(query, QStringLiteral("error"));
    const bool stateMatches = returnedState && *returnedState == state;

    // An empty code fails below, so its page must not say the sign-in went through.
    auto answering = answerRedirect(server->socket(), stateMatches && code && !code->isEmpty(), options.responseCloseTimeout);
    // The browser gets its page before the checks below, because a throw ends this frame and the
    // server with it.
    co_await std::move(answering);

    // Checked before the error parameter, so an error text is shown only if it came with this
    // attempt's state.
    if (!stateMatches)
        throw WindowsGoogleAuthException(kInvalidAnswer);
    if (error) {
        // The standard OAuth code for a refused consent, shown as a cancelled sign-in instead of
        // an error.
        if (*error == QLatin1String("access_denied"))
            throw WindowsGoogleAuthException(QStringLiteral("ورود با گوگل لغو شد."));
        throw WindowsGoogleAuthException(QStringLiteral("خطای ورود گوگل: ") + *error);
    }
    if (!code || code->isEmpty())
        throw WindowsGoogleAuthException(QStringLiteral("کد تأیید گوگل دریافت نشد."));

    // Its own network client: no header or token of the streaming service goes to Google.
    auto network = std::make_unique<QNetworkAccessManager>();
    QList<QByteArray> fields{formField("client_id", clientId)};
    if (!clientSecret.isEmpty())
        fields << formField("client_secret", clientSecret);
    // The verifier lets Google recompute the challenge it was given earlier, so the code works
    // only for whoever started this attempt.
    fields << formField("code", *code) << formField("code_verifier", pkce.verifier)
           << formField("grant_type", QStringLiteral("authorization_code")) << formField("redirect_uri", redirectUri);
    // The code, its verifier and the client's secret go to Google's token endpoint alone: the
    // client's one redirect rule follows nothing to another origin.
    apiinternal::Hop hop{"POST",
                         options.tokenEndpoint,
                         {{QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")}},
                         fields.join('&')};
    auto exchange = apiinternal::performAttempt(network.get(), std::move(hop), options.tokenTimeout);
    const apiinternal::HttpAnswer tokenAnswer = co_await std::move(exchange);
    // Handled before parsing, because the body of a refused redirect is not a token answer.
    if (tokenAnswer.refusedRedirect) {
        apiinternal::logRefusedRedirect(tokenAnswer, "POST", toStd(options.tokenEndpoint.path()));
        throw WindowsGoogleAuthException(kTokenRequestFailed);
    }

    // Parsed before the status is looked at, since a failed request may explain itself in
    // error_description. A body that is not JSON ends here whatever its status.
    const std::optional<Json> answer = jsonParse(tokenAnswer.body);
    if (!answer)
        throw std::runtime_error("Google token answer is not JSON");
    if (tokenAnswer.status < 200 || tokenAnswer.status > 299) {
        const Json &description = jsonAt(*answer, "error_description");
        if (answer->is_object() && !description.is_null() && !jsonText(description).isEmpty())
            throw WindowsGoogleAuthException(jsonText(description));
        throw WindowsGoogleAuthException(kTokenRequestFailed);
    }
    if (!answer->is_object())
        throw WindowsGoogleAuthException(QStringLiteral("پاسخ توکن گوگل معتبر نبود."));
    const Json &idToken = jsonAt(*answer, "id_token");
    const QString identityToken = idToken.is_null() ? QString() : jsonText(idToken);
    if (identityToken.isEmpty())
        throw WindowsGoogleAuthException(QStringLiteral("توکن هویت گوگل دریافت نشد."));
    // A token without the claim compares unequal as well, so it is refused just like one with a
    // different nonce.
    if (googleIdTokenClaim(identityToken) != nonce)
        throw WindowsGoogleAuthException(QStringLiteral("توکن هویت گوگل معتبر نبود. لطفاً دوباره تلاش کنید."));
    const Json &accessToken = jsonAt(*answer, "access_token");

    WindowsGoogleAuthResult result;
    result.identityToken = identityToken;
    // The access token is optional; sign-in succeeds on the identity token alone.
    if (!accessToken.is_null())
        result.googleAccessToken = jsonText(accessToken);
    server->close();
    co_return result;
}
