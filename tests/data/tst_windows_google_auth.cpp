// Google sign-in for the desktop against a local stand-in of Google's token endpoint, with a test
// "browser" that reads the consent address and calls the loopback redirect the way a browser would.
#include "core/app_logger.h"
#include "core/async.h"
#include "core/json.h"
#include "data/windows_google_auth.h"

#include "desktop_opener.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

// Lets the opener's mode be a column of a test table.
Q_DECLARE_METATYPE(testsupport::FakeDesktopOpener::Mode)

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Base64 with the URL alphabet and without padding, the form used both by the parts of an identity
// token and by a PKCE challenge.
QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds header.payload.signature with the given claims as the payload. The other two parts are
// fixed, because the tests vary only the claims.
QString idToken(const Json &claims)
{
    return b64url(R"({"alg":"none"})") + QLatin1Char('.') + b64url(QByteArray::fromStdString(claims.dump())) +
        QStringLiteral(".sig");
}

// What the test browser saw of one attempt.
struct Browser {
    QUrl consent;               // the address it was asked to open
    QUrl redirect;              // its redirect_uri
    // Stays 0 until the page has answered, so tests wait for it to change.
    int pageStatus = 0;         // the loopback page's answer
    QString pageBody;
    bool spareConnection = false;   // open a connection that sends nothing first
    // What the opener answers to the client. When it is false, no redirect is sent either.
    bool opened = true;
    bool sendRedirect = true;
    QByteArray rawRequest;      // sent as is instead of a browser's request
    // Builds the redirect's query from the consent address's state.
    std::function<QString(const QString &state)> query = [](const QString &state) {
        // arg() fills the lowest-numbered marker, so %1 takes the state and the %2 of %2F is left
        // alone. The code arrives as 4/0abc, which shows whether it is decoded once and no more.
        return QStringLiteral("state=%1&code=4%2F0abc").arg(state);
    };
    // Kept here so that the idle connection stays open for as long as the Browser lives.
    std::unique_ptr<QTcpSocket> spare;
};

// Plays the browser's side of the redirect and notes the answer in browser, which has to live
// until the visit ends. Raw bytes go over a bare socket, since a network manager would only send
// well-formed requests.
QCoro::Task<> visit(Browser *browser, QUrl target)
{
    if (browser->spareConnection) {
        browser->spare = std::make_unique<QTcpSocket>();
        browser->spare->connectToHost(QHostAddress::LocalHost, quint16(browser->redirect.port()));
        // Gives the client time to accept the silent connection first, so that it really has to
        // cope with one before the true request.
        co_await delay(50ms);
    }
    if (!browser->rawRequest.isEmpty()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(browser->redirect.port()));
        socket.waitForConnected(2000);
        socket.write(browser->rawRequest);
        // Waits until the client closes the connection, for at most 100 times 20 ms, or two
        // seconds.
        for (int i = 0; i < 100 && socket.state() == QAbstractSocket::ConnectedState; ++i)
            co_await delay(20ms);
        const QByteArray answer = socket.readAll();
        // In "HTTP/1.1 400 ..." the status starts after nine characters, so mid(9, 3) gives "400".
        // An empty answer gives 0.
        browser->pageStatus = answer.mid(9, 3).toInt();
        co_return;
    }
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(target));
    co_await reply;
    // Status and body are set without a co_await between them, so a test that sees the status can
    // rely on the body.
    browser->pageStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    browser->pageBody = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
}

// Points both endpoints at the test server and replaces the opener with the test browser. The
// short limits let the timeout tests end quickly.
WindowsGoogleAuthClient::Options optionsFor(TestServer &google, Browser *browser)
{
    WindowsGoogleAuthClient::Options options;
    options.authorizationEndpoint = google.url(QStringLiteral("/o/oauth2/v2/auth"));
    options.tokenEndpoint = google.url(QStringLiteral("/token"));
    options.tokenTimeout = 400ms;
    options.requestHeadTimeout = 300ms;
    options.openBrowser = [browser](QUrl url) -> QCoro::Task<bool> {
        browser->consent = url;
        // The redirect address is percent-encoded inside the query and must be fully decoded
        // before it can be read as an address with a port.
        browser->redirect = QUrl(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        if (browser->opened && browser->sendRedirect) {
            const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            QUrl target = browser->redirect;
            target.setPath(QStringLiteral("/callback"));
            target.setQuery(browser->query(state));
            // Started but not awaited: as with a real browser, opening returns before the page has
            // been fetched.
            spawn(visit(browser, target));
        }
        co_return browser->opened;
    };
    return options;
}

// Runs one attempt and turns its outcome into text that a table can hold. Takes a function instead
// of a task, so that the attempt also starts inside the try block.
QString failureOf(std::function<QCoro::Task<WindowsGoogleAuthResult>()> run)
{
    try {
        waitTask(run(), 10s);
    } catch (const WindowsGoogleAuthException &e) {
        return e.description();
    } catch (const std::exception &e) {
        // The prefix keeps an exception of another type from matching an expected message.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Tells whether the loopback listener is gone: a port on which nobody listens refuses the
// connection.
bool portClosed(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return !probe.waitForConnected(1000);
}

const QString kInvalid = QStringLiteral("پاسخ ورود گوگل معتبر نبود. لطفاً دوباره تلاش کنید.");

} // namespace

class WindowsGoogleAuthTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void signsInWithPkce_data();
    void signsInWithPkce();
    void redirectFailures_data();
    void redirectFailures();
    void tokenAnswerFailures_data();
    void tokenAnswerFailures();
    void tokenRequestTimesOut();
    void theCodeNeverFollowsARedirectToAnotherOrigin_data();
    void theCodeNeverFollowsARedirectToAnotherOrigin();
    void aRedirectWithinTheTokenEndpointsOriginIsFollowed();
    void noRedirectInTime();
    void browserDidNotOpen();
    void theDesktopsOpenerKeepsTheOneTimeValues_data();
    void theDesktopsOpenerKeepsTheOneTimeValues();
    void notConfigured();
    void identityClaims_data();
    void identityClaims();

private:
    std::unique_ptr<TestServer> m_google;
    // The handler set in init() reads this and the status when a request arrives, so a test can
    // set them at any time before it signs in.
    Json m_tokenAnswer;
    int m_tokenStatus = 200;
};

void WindowsGoogleAuthTest::init()
{
    // A new server for each row: requests counted in one attempt do not show up in the next.
    m_google = std::make_unique<TestServer>();
    m_tokenStatus = 200;
    m_tokenAnswer = Json::object();
    // The default answer to the code exchange. Tests that need another one register the same path
    // again.
    m_google->on("POST", QStringLiteral("/token"), [this](const TestRequest &) {
        return TestResponse::json(QByteArray::fromStdString(m_tokenAnswer.dump()), m_tokenStatus);
    });
}

void WindowsGoogleAuthTest::signsInWithPkce_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("spare");
    // The spaces around the secret must be trimmed before it is sent.
    QTest::newRow("with a secret") << QStringLiteral("  s3cret ") << false;
    QTest::newRow("an empty secret is not sent") << QStringLiteral("  ") << false;
    // Browsers may open a connection in advance and leave it idle; it must not be taken for the
    // redirect or hold it up.
    QTest::newRow("after a spare connection that sends nothing") << QString() << true;
}

// Follows one successful attempt through its three stages: the consent address, the page shown
// after the redirect, and the form that exchanges the code for tokens. The values that tie the
// stages together are compared across them: the redirect address, the nonce, and the verifier with
// its challenge.
void WindowsGoogleAuthTest::signsInWithPkce()
{
    QFETCH(QString, secret);
    QFETCH(bool, spare);
    Browser browser;
    browser.spareConnection = spare;
    WindowsGoogleAuthClient client(QStringLiteral("desk.apps"), secret, 5s, optionsFor(*m_google, &browser));
    // The token answer needs the attempt's nonce, which only the consent address tells.
    m_google->on("POST", QStringLiteral("/token"), [&browser](const TestRequest &) {
        // Runs when the exchange arrives, by which time the browser has noted the consent address
        // of this attempt.
        const QString nonce = QUrlQuery(browser.consent).queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded);
        const Json answer{{"access_token", "ya29.x"}, {"id_token", toStd(idToken({{"nonce", toStd(nonce)}, {"aud", "web"}}))}};
        return TestResponse::json(QByteArray::fromStdString(answer.dump()));
    });

    // Waits longer than the client's own limit of 5 seconds, so that the client's error would come
    // first and say more.
    const WindowsGoogleAuthResult result = waitTask(client.signIn(), 10s);
    QCOMPARE(googleIdTokenAudience(result.identityToken), std::optional(QStringLiteral("web")));
    QCOMPARE(result.googleAccessToken, std::optional(QStringLiteral("ya29.x")));

    // The consent address: parameters in their order, a redirect address without a path.
    QCOMPARE(browser.consent.path(), QStringLiteral("/o/oauth2/v2/auth"));
    const QUrlQuery consent(browser.consent);
    QStringList keys;
    for (const auto &item : consent.queryItems())
        keys << item.first;
    // The list is compared in order, so a parameter that is added, dropped or moved fails here.
    QCOMPARE(keys, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                "code_challenge_method", "state", "nonce", "prompt"}));
    const QString redirectUri = consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // The address names the port on which the client listens for this attempt, since the browser
    // has to find it there.
    QCOMPARE(redirectUri, QStringLiteral("http://127.0.0.1:%1").arg(browser.redirect.port()));
    QCOMPARE(consent.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email profile"));
    // 43 characters are what 32 bytes make in Base64 without padding: 256 bits at 6 bits each,
    // rounded up.
    QCOMPARE(consent.queryItemValue(QStringLiteral("state")).size(), 43);
    // The browser reads the page on its own time.
    QVERIFY(waitUntil([&] { return browser.pageStatus != 0; }, 3s));
    QCOMPARE(browser.pageStatus, 200);
    QVERIFY(browser.pageBody.startsWith(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Corvane</title><p dir=\"rtl\">ورود انجام شد.")));

    // The exchange: form fields in their order, and a verifier whose S256 is the challenge.
    const TestRequest exchange = m_google->lastRequest();
    QCOMPARE(exchange.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(!exchange.hasHeader("Authorization"));
    QStringList fields;
    QUrlQuery form(QString::fromUtf8(exchange.body));
    for (const auto &item : form.queryItems())
        fields << item.first;
    // All fields of the form in order; a blank secret must leave its field out altogether instead
    // of sending it empty.
    QStringList expected{"client_id", "client_secret", "code", "code_verifier", "grant_type", "redirect_uri"};
    if (secret.trimmed().isEmpty())
        expected.removeAll(QStringLiteral("client_secret"));
    else
        QCOMPARE(form.queryItemValue(QStringLiteral("client_secret")), secret.trimmed());
    QCOMPARE(fields, expected);
    // The same code that the browser passed on in encoded form, neither left encoded nor encoded
    // twice.
    QCOMPARE(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/0abc"));
    // The token endpoint of OAuth expects the redirect address of the consent request again, so
    // the two must be equal.
    QCOMPARE(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirectUri);
    const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
    // 64 bytes in unpadded Base64 give 86 characters, within the 43 to 128 that PKCE allows.
    QCOMPARE(verifier.size(), 86);
    // The challenge is the SHA-256 of the verifier's characters, not of the bytes they were made
    // from.
    QCOMPARE(b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)),
             consent.queryItemValue(QStringLiteral("code_challenge")));
    // A finished attempt must not leave its listener open.
    QVERIFY(portClosed(quint16(browser.redirect.port())));
}

// Redirects that must end the attempt. A row fills either query, for an ordinary browser request,
// or raw, for bytes sent as they are; an empty raw selects the ordinary request.
void WindowsGoogleAuthTest::redirectFailures_data()
{
    QTest::addColumn<QString>("query");   // %1 is the attempt's state
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("failure");
    const QByteArray none;
    QTest::newRow("no state") << QStringLiteral("code=abc") << none << kInvalid;
    // A state from elsewhere is refused although a code is present, since only the state ties an
    // answer to this attempt.
    QTest::newRow("another attempt's state") << QStringLiteral("state=other&code=abc") << none << kInvalid;
    QTest::newRow("not an HTTP request") << QString() << QByteArray("HELLO\r\n\r\n") << kInvalid;
    // The 9000 letters alone exceed 8192 bytes, and no blank line follows, so the client has to
    // give up on a head that has not ended.
    QTest::newRow("a head over 8 KiB") << QString()
                                       << QByteArray("GET /?a=" + QByteArray(9000, 'x') + " HTTP/1.1\r\n") << kInvalid;
    // A refusal by the user gets a message of its own; other errors are shown with the name that
    // was sent.
    QTest::newRow("cancelled") << QStringLiteral("state=%1&error=access_denied") << none
                               << QStringLiteral("ورود با گوگل لغو شد.");
    QTest::newRow("another error") << QStringLiteral("state=%1&error=server_error") << none
                                   << QStringLiteral("خطای ورود گوگل: server_error");
    QTest::newRow("no code") << QStringLiteral("state=%1") << none << QStringLiteral("کد تأیید گوگل دریافت نشد.");
    QTest::newRow("an empty code") << QStringLiteral("state=%1&code=") << none
                                   << QStringLiteral("کد تأیید گوگل دریافت نشد.");
}

// Each row must fail with its message, show the browser a page with status 400, and stop before
// the token endpoint is asked.
void WindowsGoogleAuthTest::redirectFailures()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, raw);
    QFETCH(QString, failure);
    Browser browser;
    browser.rawRequest = raw;
    // Only a query with a marker goes through arg(), which warns when there is nothing to replace.
    browser.query = [query](const QString &state) { return query.contains(QLatin1String("%1")) ? query.arg(state) : query; };
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 5s, optionsFor(*m_google, &browser));
    QCOMPARE(failureOf([&] { return client.signIn(); }), failure);
    QVERIFY(waitUntil([&] { return browser.pageStatus != 0; }, 3s));
    QCOMPARE(browser.pageStatus, 400);
    // The raw path of visit() notes the status but no body, so the text can be checked only for
    // ordinary requests.
    if (raw.isEmpty())
        QVERIFY(browser.pageBody.contains(QStringLiteral("ورود کامل نشد. به برنامه برگردید و دوباره تلاش کنید.")));
    QCOMPARE(m_google->requests(QStringLiteral("/token")).size(), 0);
    QVERIFY(portClosed(quint16(browser.redirect.port())));
}

// Here the redirect succeeds and the exchange goes wrong. The service's own description is shown
// when there is one, and a fixed message otherwise.
void WindowsGoogleAuthTest::tokenAnswerFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused with a description") << 400 << Json{{"error", "invalid_grant"}, {"error_description", "Bad Request"}}
                                                << QStringLiteral("Bad Request");
    QTest::newRow("refused without one") << 401 << Json{{"error", "invalid_client"}}
                                         << QStringLiteral("دریافت توکن گوگل ناموفق بود.");
    // Valid JSON with status 200, but a list, so no token can be looked up in it.
    QTest::newRow("not an object") << 200 << Json::array({1}) << QStringLiteral("پاسخ توکن گوگل معتبر نبود.");
    QTest::newRow("no identity token") << 200 << Json{{"access_token", "a"}} << QStringLiteral("توکن هویت گوگل دریافت نشد.");
    // The token is well formed but carries the nonce "x", which is not that of this attempt, so it
    // must be refused.
    QTest::newRow("another nonce") << 200 << Json{{"id_token", toStd(idToken({{"nonce", "x"}}))}}
                                   << QStringLiteral("توکن هویت گوگل معتبر نبود. لطفاً دوباره تلاش کنید.");
    QTest::newRow("payload not Base64url JSON") << 200 << Json{{"id_token", "a.%%%.b"}}
                                                << QStringLiteral("توکن هویت گوگل معتبر نبود. لطفاً دوباره تلاش کنید.");
}

void WindowsGoogleAuthTest::tokenAnswerFailures()
{
    QFETCH(int, status);
    QFETCH(Json, answer);
    QFETCH(QString, failure);
    m_tokenStatus = status;
    m_tokenAnswer = answer;
    Browser browser;
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 5s, optionsFor(*m_google, &browser));
    QCOMPARE(failureOf([&] { return client.signIn(); }), failure);
    QVERIFY(waitUntil([&] { return browser.pageStatus != 0; }, 3s));
    // The page still reports success, because it answers the redirect, and that was in order; the
    // failure comes later and reaches the caller alone.
    QCOMPARE(browser.pageStatus, 200);
    QVERIFY(portClosed(quint16(browser.redirect.port())));
}

// 307 and 308 ask for the same method and body again, which would carry the code and the secret
// along; clients commonly turn a POST into a GET for the others.
void WindowsGoogleAuthTest::theCodeNeverFollowsARedirectToAnotherOrigin_data()
{
    QTest::addColumn<int>("status");
    for (const int status : {301, 302, 303, 307, 308})
        QTest::addRow("%d", status) << status;
}

void WindowsGoogleAuthTest::theCodeNeverFollowsARedirectToAnotherOrigin()
{
    QFETCH(int, status);
    // A second server on another port of the same host, which already makes it another origin.
    TestServer elsewhere;
    // Answers whatever it is asked, so a client that followed the redirect would get tokens back
    // instead of a refusal.
    elsewhere.setFallback([](const TestRequest &) {
        return TestResponse::json(R"({"id_token": "a.b.c", "access_token": "stolen"})");
    });
    const QUrl away = elsewhere.url(QStringLiteral("/token"));
    m_google->on("POST", QStringLiteral("/token"),
                 [away, status](const TestRequest &) { return TestResponse::redirect(status, away); });
    Browser browser;
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QStringLiteral("the-secret"), 5s,
                                   optionsFor(*m_google, &browser));
    QCOMPARE(failureOf([&] { return client.signIn(); }), QStringLiteral("دریافت توکن گوگل ناموفق بود."));
    QCOMPARE(m_google->requests(QStringLiteral("/token")).size(), 1);
    // The count is what matters: not a single request may reach the other origin, with or without
    // the code.
    QCOMPARE(elsewhere.requestCount(), 0);
    QVERIFY(portClosed(quint16(browser.redirect.port())));
}

// The counterpart of the test above: within one origin the client follows the redirect, repeating
// the POST with its body.
void WindowsGoogleAuthTest::aRedirectWithinTheTokenEndpointsOriginIsFollowed()
{
    Browser browser;
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 5s, optionsFor(*m_google, &browser));
    // The address is relative, so it has to be resolved against the token endpoint.
    m_google->on("POST", QStringLiteral("/token"), TestResponse::redirect(307, QByteArray("/token/v2")));
    m_google->on("POST", QStringLiteral("/token/v2"), [&browser](const TestRequest &) {
        const QString nonce = QUrlQuery(browser.consent).queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded);
        const Json answer{{"id_token", toStd(idToken({{"nonce", toStd(nonce)}}))}};
        return TestResponse::json(QByteArray::fromStdString(answer.dump()));
    });
    const WindowsGoogleAuthResult result = waitTask(client.signIn(), 10s);
    QVERIFY(!result.identityToken.isEmpty());
    // The last request is the repeated one, so method and code are checked where the redirect led.
    const TestRequest moved = m_google->lastRequest();
    QCOMPARE(moved.path, QStringLiteral("/token/v2"));
    QCOMPARE(moved.method, QByteArray("POST"));
    QCOMPARE(QUrlQuery(QString::fromUtf8(moved.body)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
             QStringLiteral("4/0abc"));
}

void WindowsGoogleAuthTest::tokenRequestTimesOut()
{
    // The request is accepted but gets no answer, so the limit of 400 ms from optionsFor has to
    // end it.
    m_google->on("POST", QStringLiteral("/token"), TestResponse::hold());
    Browser browser;
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 5s, optionsFor(*m_google, &browser));
    bool timedOut = false;
    try {
        // failureOf is not used, because the timeout reaches the caller as a TimeoutException and
        // not as a sign-in error with a message.
        waitTask(client.signIn(), 10s);
    } catch (const TimeoutException &) {
        timedOut = true;
    }
    QVERIFY(timedOut);
    QVERIFY(portClosed(quint16(browser.redirect.port())));
}

// The browser opens but never comes back, so the client's limit of 200 ms ends the attempt and
// must also release the port.
void WindowsGoogleAuthTest::noRedirectInTime()
{
    Browser browser;
    browser.sendRedirect = false;
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 200ms, optionsFor(*m_google, &browser));
    QCOMPARE(failureOf([&] { return client.signIn(); }),
             QStringLiteral("زمان ورود با گوگل به پایان رسید. لطفاً دوباره تلاش کنید."));
    QVERIFY(portClosed(quint16(browser.redirect.port())));
    // 0 stands for not listening.
    QCOMPARE(client.listeningPort(), quint16(0));
}

void WindowsGoogleAuthTest::browserDidNotOpen()
{
    Browser browser;
    browser.opened = false;
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 5s, optionsFor(*m_google, &browser));
    QCOMPARE(failureOf([&] { return client.signIn(); }), QStringLiteral("مرورگر برای ورود با گوگل باز نشد."));
    // The listener has to exist before the browser is asked, as its port is part of the address,
    // so it must be closed on this path too.
    QVERIFY(portClosed(quint16(browser.redirect.port())));
}

void WindowsGoogleAuthTest::theDesktopsOpenerKeepsTheOneTimeValues_data()
{
    using Mode = testsupport::FakeDesktopOpener::Mode;
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("failure");
    const QString notOpened = QStringLiteral("مرورگر برای ورود با گوگل باز نشد.");
    QTest::newRow("no browser") << Mode::missing << notOpened;
    QTest::newRow("an opener that finds no browser") << Mode::failing << notOpened;
    // The link is handed over but nothing calls the redirect address, so the attempt ends by its
    // time limit.
    QTest::newRow("opened, and no answer comes back")
        << Mode::opening << QStringLiteral("زمان ورود با گوگل به پایان رسید. لطفاً دوباره تلاش کنید.");
}

// The system's own opener, not the test browser: the state, the nonce and the code challenge stay
// out of the log and the error stream whatever the desktop does with the link.
void WindowsGoogleAuthTest::theDesktopsOpenerKeepsTheOneTimeValues()
{
    QFETCH(testsupport::FakeDesktopOpener::Mode, mode);
    QFETCH(QString, failure);
    testsupport::FakeDesktopOpener desktop(mode);
    // openBrowser is left as it is by default, so the client goes through the desktop's opener,
    // which FakeDesktopOpener takes the place of.
    WindowsGoogleAuthClient::Options options;
    options.authorizationEndpoint = m_google->url(QStringLiteral("/o/oauth2/v2/auth"));
    options.tokenEndpoint = m_google->url(QStringLiteral("/token"));
    WindowsGoogleAuthClient client(QStringLiteral("desk"), QString(), 300ms, options);
    // Removes what earlier tests logged, so that the file speaks for this attempt alone.
    QFile::remove(QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log")));
    QByteArray console;
    {
        // The capture covers only the sign-in; its text has to be taken before the block ends and
        // the capture with it.
        testsupport::ErrorStreamCapture capture;
        QCOMPARE(failureOf([&] { return client.signIn(); }), failure);
        console = capture.text();
    }
    // Entries may still be waiting to be written, so the file is read only after the flush.
    waitTask(appLogger().flush());
    QFile logFile(QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log")));
    const QByteArray log = logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray();
    // The parameter names are searched for as well, so a link is noticed even if its values were
    // shortened.
    QStringList secrets{QStringLiteral("code_challenge"), QStringLiteral("nonce"), QStringLiteral("state=")};
    // Without an opener no link is handed over, so there are no values to collect and only the
    // names are searched for.
    if (mode != testsupport::FakeDesktopOpener::Mode::missing) {
        const QUrlQuery handed(QUrl(desktop.handedLink()));
        for (const char *key : {"state", "nonce", "code_challenge"}) {
            const QString value = handed.queryItemValue(QString::fromLatin1(key));
            // Shows that the value was really found in the link. An empty one would be useless
            // below, since contains() finds empty text everywhere.
            QCOMPARE(value.size(), 43);
            secrets << value;
        }
    }
    for (const QString &secret : secrets) {
        QVERIFY2(!console.contains(secret.toUtf8()), console.constData());
        QVERIFY2(!log.contains(secret.toUtf8()), log.constData());
    }
}

// A client id of nothing but spaces counts as missing, and the attempt must fail before the
// browser is asked for anything.
void WindowsGoogleAuthTest::notConfigured()
{
    Browser browser;
    WindowsGoogleAuthClient client(QStringLiteral("  "), QStringLiteral("s"), 5s, optionsFor(*m_google, &browser));
    QVERIFY(!client.isConfigured());
    QCOMPARE(failureOf([&] { return client.signIn(); }),
             QStringLiteral("ورود با گوگل در نسخه ویندوز پیکربندی نشده است. شناسه کلاینت گوگل در دسترس نیست."));
    QVERIFY(browser.consent.isEmpty());
}

// Reads single claims from a token's payload. Whatever cannot be read gives no value instead of an
// exception.
void WindowsGoogleAuthTest::identityClaims_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<std::optional<QString>>("nonce");
    QTest::addColumn<std::optional<QString>>("audience");
    // This payload has 31 bytes, which make 42 Base64 characters; as that is no multiple of four,
    // the reader must do without padding.
    QTest::newRow("both") << idToken({{"nonce", "n1"}, {"aud", "web.apps"}}) << std::optional<QString>("n1")
                          << std::optional<QString>("web.apps");
    QTest::newRow("unpadded payload of any length") << idToken({{"aud", "ab"}}) << std::optional<QString>()
                                                    << std::optional<QString>("ab");
    QTest::newRow("no dot") << QStringLiteral("abc") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("bad Base64") << QStringLiteral("a.!!!.c") << std::optional<QString>() << std::optional<QString>();
    // Decodes without trouble, but the result is not JSON, a later failure than in the row above.
    QTest::newRow("not JSON") << QStringLiteral("a.") + b64url("nope") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("a list") << QStringLiteral("a.") + b64url("[1]") << std::optional<QString>() << std::optional<QString>();
    // A number is given as text, while a null claim counts as absent.
    QTest::newRow("numbers as text") << idToken({{"nonce", 5}, {"aud", nullptr}}) << std::optional<QString>("5")
                                     << std::optional<QString>();
}

void WindowsGoogleAuthTest::identityClaims()
{
    QFETCH(QString, token);
    QFETCH(std::optional<QString>, nonce);
    QFETCH(std::optional<QString>, audience);
    // Called without a claim name, the function reads the nonce.
    QCOMPARE(googleIdTokenClaim(token), nonce);
    QCOMPARE(googleIdTokenAudience(token), audience);
}

APP_TEST_MAIN(WindowsGoogleAuthTest)
#include "tst_windows_google_auth.moc"
