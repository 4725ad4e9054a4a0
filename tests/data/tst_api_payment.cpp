// The purchase request: answer forms, time limits, the body it sends and its redacted dumps.
#include "api_test_support.h"
#include "build_config.h"
#include "core/async.h"
#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace apitest;
using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

// Sends purchase requests through an ApiClient to a local TestServer with scripted answers, then
// checks the returned Json, the thrown exception or the request the server recorded. Table-driven
// tests pass whole Json and TestResponse values through QFETCH, which needs both declared as meta
// types. waitTask runs a client task to its end and passes its exception on, so failures are
// caught around it. The preference store and the last dump are files shared by the tests, and
// init() removes both before each one. Tests that need a token restore first and then save a
// sign-in, before they purchase.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(TestResponse)

namespace {

// Holds no "client" member, so the client has to add that itself. The byte-for-byte body checks
// further down rely on Json keeping its members in the order written.
const Json kMetadata{{"source", "user-subscribe"}, {"payment_tab", "crypto"}, {"plan_currency", "USD"}};

// Hands on the client's own task without awaiting it, so a failure reaches the test just as the
// client threw it. The 7 has to match the path the servers register,
// /api/user/subscriptions/7/purchase.
QCoro::Task<Json> purchase(ApiClient &client)
{
    return client.purchaseSubscription(7, QStringLiteral("plisio"), QStringLiteral("BTC"), kMetadata);
}

// Gives an empty array for a missing file as well as for an empty one. waitForDump() relies on
// this: empty input does not parse, so it simply looks again.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for the dump of the last purchase: the purchase does not await it. Each test starts without one.
Json waitForDump()
{
    const QString path = apiinternal::paymentDumpLastPath();
    Json dump;
    // A dump that is absent or only half written does not parse and becomes a null Json, which
    // keeps the wait going. The result of waitUntil is not looked at, so after a time-out the
    // caller gets a Json that is no object and has to check for that.
    waitUntil([&] {
        dump = jsonParse(readFile(path)).value_or(Json());
        return dump.is_object();
    });
    return dump;
}

} // namespace

// Qt Test runs each private slot as a test, takes the rows from the slot of the same name ending
// in _data, and calls init() before every row, not just once per test.
class ApiPaymentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Together with removing the file, this makes the next client start with no stored token,
        // so a sign-in from an earlier row cannot put an Authorization header on this one's
        // request.
        restartStore();
        QFile::remove(PreferenceStore::filePath());
        QFile::remove(apiinternal::paymentDumpLastPath());
    }

    void answerForms_data();
    void answerForms();
    void failures_data();
    void failures();
    void unauthorizedAlwaysSignsOut();
    void requestHeadersAndBody();
    void bodyWithoutCryptoCurrency();
    void stalledBodyEndsWithinLimit();
    void silentServiceTimesOut();
    void transportFailureComesThroughUnchanged();
    void bodyCutShortComesThroughUnchanged_data();
    void bodyCutShortComesThroughUnchanged();
    void dumpsHoldNoSecrets();
    void redactForLog_data();
    void redactForLog();
    void curl();
};

void ApiPaymentTest::answerForms_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<Json>("result");
    // The Location decides although the body is declared as JSON. The client builds the answer
    // itself: a fixed message and the address under data.checkout_url, the same shape the
    // service's own JSON has.
    QTest::newRow("a redirect to the checkout, whatever the body")
        << TestResponse::redirect(302, QByteArray("https://gateway.test/pay/77")).addHeader("Content-Type", "application/json")
        << Json{{"message", "Payment checkout created."}, {"data", {{"checkout_url", "https://gateway.test/pay/77"}}}};
    // A Location counts on a 200 as well, with plain http too. The blanks around it are trimmed,
    // and the "ignored" message of the body does not reach the result.
    TestResponse located = TestResponse::json(R"({"message": "ignored"})");
    located.addHeader("Location", "  http://gateway.test/p ");
    QTest::newRow("a 200 with a location") << located
                                           << Json{{"message", "Payment checkout created."},
                                                   {"data", {{"checkout_url", "http://gateway.test/p"}}}};
    // Without a Location the decoded body is handed on whole: the service's own message and the
    // extra "id" both survive.
    QTest::newRow("JSON naming the checkout is returned unchanged")
        << TestResponse::json(R"({"message": "ok", "data": {"checkout_url": "https://gateway.test/c", "id": 3}})")
        << Json{{"message", "ok"}, {"data", {{"checkout_url", "https://gateway.test/c"}, {"id", 3}}}};
    // "/relative" is no absolute address, so the Location is passed over and the body decides. The
    // charset after the content type does not stop it from counting as JSON.
    TestResponse relative = TestResponse::redirect(303, QByteArray("/relative"));
    relative.addHeader("Content-Type", "application/json; charset=utf-8");
    relative.body = R"({"data": {"checkout_url": "https://gateway.test/j"}})";
    QTest::newRow("a 3xx with a relative location gives its JSON")
        << relative << Json{{"data", {{"checkout_url", "https://gateway.test/j"}}}};
}

void ApiPaymentTest::answerForms()
{
    QFETCH(TestResponse, response);
    QFETCH(Json, result);
    TestServer server;
    server.on("POST", "/api/user/subscriptions/7/purchase", response);
    // Shows up a followed redirect: had the client gone to "/relative", this fallback would have
    // answered "{}" and the request count would be 2 instead of 1.
    server.setFallback([](const TestRequest &) { return TestResponse::json("{}"); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const Json answer = waitTask(purchase(client));
    QCOMPARE(answer, result);
    QCOMPARE(server.requestCount(), 1);   // no redirect is followed
}

// Each row ends in an ApiException. A null Json in the errors column means that the exception
// carries no errors at all, not an empty set.
void ApiPaymentTest::failures_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Json>("errors");
    // The tags are stripped and the remaining text becomes the message: "Go to" and "pay" give "Go
    // to pay". The link is not picked out as a checkout, and the status stays 200 although the
    // call fails.
    QTest::newRow("an HTML page with a checkout link is no checkout")
        << TestResponse::ok("<html><body><p>Go to</p> <a href=\"https://gateway.test/x\">pay</a></body></html>",
                            "text/html")
        << 200 << "Go to pay" << Json();
    // With neither an absolute Location nor JSON to read, the message is a fixed Persian text
    // saying that the payment request returned a non-JSON answer.
    QTest::newRow("a 3xx without an absolute location")
        << TestResponse::redirect(302, QByteArray("/checkout")) << 302
        << QStringLiteral("درخواست پرداخت پاسخ غیر JSON برگرداند.") << Json();
    // The content type decides, not the look of the body. This text would parse and even names a
    // checkout, but as text/plain it is only carried along as the message.
    QTest::newRow("JSON under another content type is not decoded")
        << TestResponse::ok(R"({"data": {"checkout_url": "https://gateway.test/x"}})", "text/plain") << 200
        << R"({"data": {"checkout_url": "https://gateway.test/x"}})" << Json();
    QTest::newRow("422 with message and errors")
        << TestResponse::json(R"({"message": "bad plan", "errors": {"plan": ["gone"]}})", 422) << 422 << "bad plan"
        << Json{{"plan", {"gone"}}};
    // Unlike the 200 page above, an error status does not lend its page text to the message:
    // "oops" is dropped for the fixed text.
    QTest::newRow("500 with a page: the fixed text")
        << TestResponse::withStatus(500, "<h1>oops</h1>", "text/html") << 500 << QStringLiteral("درخواست ناموفق بود")
        << Json();
}

void ApiPaymentTest::failures()
{
    QFETCH(TestResponse, response);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(Json, errors);
    TestServer server;
    server.on("POST", "/api/user/subscriptions/7/purchase", response);
    ApiClient client(apiBase(server), nullptr, fastTimings());
    // Holds nothing if the purchase succeeds, so the check below ends the test before the
    // exception is read.
    const auto failure = apiFailure(purchase(client));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), status);
    QCOMPARE(failure->message(), message);
    // QCOMPARE leaves the test on a mismatch, so the errors are dereferenced below only when the
    // row expects them and the exception has them.
    QCOMPARE(failure->errors().has_value(), !errors.is_null());
    if (!errors.is_null())
        QCOMPARE(*failure->errors(), errors);
    // One request for every row, the 500 included: a failed purchase is not tried again.
    QCOMPARE(server.requestCount(), 1);
}

// The answer is held back while the stored sign-in changes from "first" to "second", and only then
// the 401 is released. Both the token in memory and the stored one must be gone afterwards, though
// the refused request was sent before "second" existed.
void ApiPaymentTest::unauthorizedAlwaysSignsOut()
{
    TestServer server;
    server.on("POST", "/api/user/subscriptions/7/purchase", TestResponse::hold());
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "first"}}}}));
    std::optional<ApiException> failure;
    bool done = false;
    // The captures live in the lambda object, not in the coroutine, so run needs its name: a
    // temporary would be gone while the coroutine still waits for its answer. failure and done
    // must outlive it for the same reason.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await purchase(client);
        } catch (const ApiException &e) {
            failure = e;
        }
        // Set after success as well as after an ApiException, so the wait below ends either way
        // and a purchase that wrongly succeeds shows up as a missing failure, not as a time-out.
        done = true;
    };
    // Starts the purchase without waiting for it. waitTask would not return here, as the answer is
    // released only further down in this same function.
    spawn(run());
    // The second sign-in must come after the request has reached the server. Otherwise the
    // purchase could still pick up the new token, and the test would no longer cover a change in
    // mid-flight.
    QVERIFY(server.waitForRequests(1));
    // Even a sign-in made while the purchase ran is ended by its 401.
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "second"}}}}));
    QVERIFY(server.answerHeld(TestResponse::json(R"({"message": "Unauthenticated."})", 401)));
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(failure->message(), QStringLiteral("Unauthenticated."));
    QVERIFY(!client.token());
    QVERIFY(!waitTask(PreferenceStore::open())->contains(QStringLiteral("remember_token")));
}

void ApiPaymentTest::requestHeadersAndBody()
{
    TestServer server;
    server.on("POST", "/api/user/subscriptions/7/purchase", TestResponse::json(R"({"data": {}})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "tok"}}}}));
    // Two members here must not go out as given: the foreign "client" value and the null
    // callback_url.
    const Json metadata{{"source", "user-subscribe"}, {"client", "android"}, {"callback_url", nullptr}, {"plan_currency", "USD"}};
    waitTask(client.purchaseSubscription(7, QStringLiteral("plisio"), QStringLiteral("BTC"), metadata));

    const TestRequest request = server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    // Lists are compared in order, so this fixes the sequence of the headers as well as which ones
    // are sent. Authorization is among them because of the sign-in saved above.
    QCOMPARE(clientHeaderNames(request),
             (QList<QByteArray>{"Accept", "Content-Type", "X-Client-Platform", "X-Client-Version", "X-Client-Build",
                                "X-Device-Id", "Authorization", "Origin", "Referer"}));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(request.header("Origin"), BuildConfig::webOrigin().toUtf8());
    // The Referer is the Origin with a slash added.
    QCOMPARE(request.header("Referer"), BuildConfig::webOrigin().toUtf8() + '/');
    // "client" keeps its place but is always "windows"; null members are dropped.
    QCOMPARE(request.body, QByteArray(R"({"gateway":"plisio","metadata":{"source":"user-subscribe","client":"windows",)"
                                      R"("plan_currency":"USD"},"crypto_currency":"BTC"})"));
}

void ApiPaymentTest::bodyWithoutCryptoCurrency()
{
    TestServer server;
    server.on("POST", "/api/user/subscriptions/3/purchase", TestResponse::json(R"({"data": {}})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    // std::nullopt leaves crypto_currency out of the body altogether instead of sending null. As
    // this metadata has no "client", the member is added at its end, whereas an existing one is
    // overwritten in place.
    waitTask(client.purchaseSubscription(3, QStringLiteral("irt"), std::nullopt,
                                         Json{{"source", "user-subscribe"}, {"payment_tab", "gateway"}, {"plan_currency", "IRR"}}));
    QCOMPARE(server.lastRequest().body,
             QByteArray(R"({"gateway":"irt","metadata":{"source":"user-subscribe","payment_tab":"gateway",)"
                        R"("plan_currency":"IRR","client":"windows"}})"));
}

void ApiPaymentTest::stalledBodyEndsWithinLimit()
{
    TestServer server;
    TestResponse stalled = TestResponse::json(R"({"message": "ok", "data": {"checkout_url": "https://gateway.test/x"}})");
    // The answer stops five bytes into its body, when the head has already arrived, so only the
    // body limit is left to end the wait.
    stalled.stallAfter = 5;
    stalled.stallFor = std::chrono::milliseconds(-1);
    server.on("POST", "/api/user/subscriptions/7/purchase", stalled);
    ApiTimings timings = fastTimings();
    // The two limits lie far apart so that the exception tells which one ran out: 200 ms for the
    // body, while 10 s would mean the head's limit was still in charge.
    timings.paymentHeadTimeout = 10s;
    timings.paymentBodyTimeout = 200ms;
    ApiClient client(apiBase(server), nullptr, timings);
    QElapsedTimer clock;
    clock.start();
    try {
        waitTask(purchase(client));
        QFAIL("no failure");
    } catch (const TimeoutException &e) {
        // The head came in: the body's own limit ended the wait, not the head's.
        QCOMPARE(e.limit(), 200ms);
    }
    // The floor lies 20 ms below the limit to allow for timer rounding, and still catches a
    // purchase that gives up at once instead of waiting.
    QVERIFY(clock.elapsed() >= 180);
    QCOMPARE(server.requestCount(), 1);
    server.closeAllConnections();
}

void ApiPaymentTest::silentServiceTimesOut()
{
    TestServer server;
    server.on("POST", "/api/user/subscriptions/7/purchase", TestResponse::hold());
    ApiTimings timings = fastTimings();
    // A held request gets no head at all, so this limit ends the wait. Only the exception type is
    // checked here, not which limit it names.
    timings.paymentHeadTimeout = 150ms;
    ApiClient client(apiBase(server), nullptr, timings);
    QVERIFY_THROWS_EXCEPTION(TimeoutException, waitTask(purchase(client)));
    // The request did reach the server before the time-out. Sending it again could make a second
    // purchase, so the count must stay at 1.
    QCOMPARE(server.requestCount(), 1);
    server.closeAllConnections();
}

void ApiPaymentTest::transportFailureComesThroughUnchanged()
{
    TestServer server;
    server.on("POST", "/api/user/subscriptions/7/purchase", TestResponse::drop());
    ApiClient client(apiBase(server), nullptr, fastTimings());
    // A lost connection arrives as the HttpClientException it started as. Wrapped in an
    // ApiException it would miss this catch and fail the test.
    try {
        waitTask(purchase(client));
        QFAIL("no failure");
    } catch (const HttpClientException &e) {
        QCOMPARE(e.kind(), HttpClientException::Kind::Socket);
    }
    QCOMPARE(server.requestCount(), 1);   // a purchase is sent once
}

void ApiPaymentTest::bodyCutShortComesThroughUnchanged_data()
{
    QTest::addColumn<bool>("compressWhenAccepted");
    QTest::newRow("plain") << false;
    QTest::newRow("compressed when the client accepts it") << true;
}

void ApiPaymentTest::bodyCutShortComesThroughUnchanged()
{
    QFETCH(bool, compressWhenAccepted);
    // The 2000 letters make the body far longer than the 30 bytes let through, so the connection
    // breaks in the middle of it. Compression shrinks the run of letters, but the varied text
    // before it keeps the packed body above 30 bytes too.
    const QByteArray body = R"({"message": "ok", "data": {"checkout_url": "https://gateway.test/x", "note": ")"
        + QByteArray(2000, 'n') + R"("}})";
    TestServer server;
    // Built per request, because whether to compress depends on the Accept-Encoding the client
    // really sent. If it does not offer gzip, the second row runs just like the plain one.
    server.on("POST", "/api/user/subscriptions/7/purchase", [=](const TestRequest &request) {
        TestResponse response = TestResponse::json(body);
        response.gzip = compressWhenAccepted && request.header("Accept-Encoding").contains("gzip");
        response.dropAfter = 30;
        return response;
    });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    try {
        waitTask(purchase(client));
        QFAIL("no failure");
    } catch (const HttpClientException &e) {
        QCOMPARE(e.kind(), HttpClientException::Kind::Socket);
    }
    QCOMPARE(server.requestCount(), 1);
}

void ApiPaymentTest::dumpsHoldNoSecrets()
{
    TestServer server;
    // Carries one secret for each way of finding it: by key name (token, password), as a full URL,
    // and as a numbered download host without a scheme (dl3//).
    const QByteArray answerBody =
        R"({"message": "ok", "data": {"checkout_url": "https://gateway.test/checkout/secret-1", "token": "answer-token",)"
        R"( "password": "hunter2", "file_url": "dl3//files/movie.mkv", "payment_url": "https://gateway.test/pp"}})";
    TestResponse response = TestResponse::json(answerBody);
    response.addHeader("Set-Cookie", "session=cookie-secret");
    response.addHeader("X-Trace", "see https://trace.test/abc");
    server.on("POST", "/api/user/subscriptions/7/purchase", response);
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", "request-token"}}}}));
    const Json answer = waitTask(purchase(client));
    // The caller gets the real address. Redaction touches the dump alone, never the answer that
    // opens the checkout.
    QCOMPARE(answer["data"]["checkout_url"], "https://gateway.test/checkout/secret-1");

    const Json dump = waitForDump();
    QVERIFY(dump.is_object());
    const QByteArray text = readFile(apiinternal::paymentDumpLastPath());
    for (const QByteArray &secret :
         {QByteArray("request-token"), client.deviceId().toUtf8(), QByteArray("answer-token"), QByteArray("hunter2"),
          QByteArray("gateway.test/checkout"), QByteArray("files/movie.mkv"), QByteArray("gateway.test/pp"),
          QByteArray("cookie-secret"), QByteArray("trace.test")})
        QVERIFY2(!text.contains(secret), secret.constData());

    const Json &request = dump["request"];
    QCOMPARE(request["method"], "POST");
    // The request's own address stays readable, although URLs in the answer's headers and body are
    // replaced.
    QCOMPARE(request["url"], toStd(apiBase(server) + QStringLiteral("/user/subscriptions/7/purchase")));
    QCOMPARE(request["headers"]["Authorization"], "<redacted>");
    QCOMPARE(request["headers"]["X-Device-Id"], "<redacted>");
    QCOMPARE(request["headers"]["X-Client-Platform"], "windows");
    QCOMPARE(request["body"]["gateway"], "plisio");
    const QString curl = toQString(request["curl"].get<std::string>());
    QVERIFY(curl.startsWith(QStringLiteral("curl '") + apiBase(server)));
    QVERIFY(curl.contains(QStringLiteral("-H 'Authorization: <redacted>'")));
    QVERIFY(curl.contains(QStringLiteral("-H 'X-Device-Id: <redacted>'")));
    const Json &answerDump = dump["response"];
    QCOMPARE(answerDump["status_code"], 200);
    // Set-Cookie is hidden whole because of its name. X-Trace is no secret header, so only the URL
    // inside its value is replaced and the word "see" stays.
    QCOMPARE(answerDump["headers"]["Set-Cookie"], "<redacted>");
    QCOMPARE(answerDump["headers"]["X-Trace"], "see <redacted-url>");
    QVERIFY(answerDump["body"].get<std::string>().find("<redacted-url>") != std::string::npos);
    QVERIFY(text.contains("\n  \"request\": {"));   // indented with two spaces

    // The same document under its own time-stamped name, in the temporary folder only.
    const QStringList stamped = QDir(apiinternal::paymentDumpFolder())
                                    .entryList({QStringLiteral("corvane_payment_request_*.json")}, QDir::Files);
    QVERIFY(!stamped.isEmpty());
    // init() removes only the last dump, so stamped files of earlier runs may still lie in the
    // folder. One with exactly the same bytes has to be among them.
    bool sameFound = false;
    for (const QString &name : stamped)
        sameFound = sameFound || readFile(QDir(apiinternal::paymentDumpFolder()).filePath(name)) == text;
    QVERIFY(sameFound);
    // The file name repeats created_at with ':' and '.' turned into '-', as Windows allows no
    // colon in a file name: a time of 10:20:30.456 becomes 10-20-30-456.
    const QString stamp = toQString(dump["created_at"].get<std::string>()).replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    QVERIFY(stamped.contains(QStringLiteral("corvane_payment_request_") + stamp + QStringLiteral(".json")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/sdcard/Download/corvane_payment_last_request.json")));
}

void ApiPaymentTest::redactForLog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The query belongs to the URL and goes with it: everything up to the next blank is replaced,
    // "?z=1" included.
    QTest::newRow("URLs, any case") << "a HTTPS://x.test/y?z=1 b http://q" << "a <redacted-url> b <redacted-url>";
    // The quotes around each value stay, so redacted JSON can still be parsed.
    QTest::newRow("numbered download hosts and storage paths")
        << R"(["dl12//a/b.mkv", "/storage/x.srt"])" << R"(["<redacted-url>", "<redacted-url>"])";
    QTest::newRow("a quoted JSON key keeps its quotes")
        << R"({"token": "abc", "id": 1})" << R"({"token": "<redacted>", "id": 1})";
    // An unquoted value ends at the comma, which leaves the harmless x=1 readable.
    QTest::newRow("key=value, case ignored") << "Password=hunter2, x=1" << "Password=<redacted>, x=1";
    // An unquoted value would otherwise end at the blank, and the token after "Bearer" would be
    // left standing. Only that one word is taken along; "next" stays.
    QTest::newRow("a Bearer value takes its word along")
        << "authorization: Bearer abc.def next" << "authorization: <redacted> next";
    QTest::newRow("every listed key")
        << R"({"id_token":"a","access_token":"b","server_auth_code":"c","firebase_token":"d","file_url":"e","payment_url":"f"})"
        << R"({"id_token":"<redacted>","access_token":"<redacted>","server_auth_code":"<redacted>","firebase_token":"<redacted>","file_url":"<redacted>","payment_url":"<redacted>"})";
    // 4001 letters come out as the first 4000 and three dots, 4003 characters in all.
    QTest::newRow("long text is cut first") << QString(4001, QLatin1Char('a')) << QString(4000, QLatin1Char('a')) + "...";
    QTest::newRow("plain text stays") << "nothing to hide" << "nothing to hide";
}

void ApiPaymentTest::redactForLog()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(apiinternal::redactForLog(text), expected);
}

void ApiPaymentTest::curl()
{
    const ApiHeaders headers{{"Accept", "application/json"}, {"Authorization", "<redacted>"}};
    // A single quote cannot be escaped inside a single-quoted shell word, so it's becomes it'\''s:
    // close the word, add an escaped quote, open it again.
    QCOMPARE(apiinternal::paymentDebugCurl(QStringLiteral("https://s.test/api/p"), headers, QStringLiteral("{\"a\":\"it's\"}")),
             QStringLiteral("curl 'https://s.test/api/p' \\\n  -H 'Accept: application/json' \\\n  -H 'Authorization: "
                            "<redacted>' \\\n  --data-raw '{\"a\":\"it'\\''s\"}'"));
    // Header names match in any case, as the lower-case "authorization" shows. The order is kept,
    // so the first five entries are the hidden ones and index 5 is still Origin.
    const ApiHeaders redacted = apiinternal::redactedRequestHeaders(
        {{"authorization", "Bearer x"}, {"Cookie", "c"}, {"X-Device-Id", "d"}, {"X-Visitor-Id", "v"}, {"X-Client-Key", "k"}, {"Origin", "o"}});
    for (int i = 0; i < 5; ++i)
        QCOMPARE(redacted[i].second, QByteArray("<redacted>"));
    QCOMPARE(redacted[5].second, QByteArray("o"));
}

// The .moc include has to follow the class: Q_OBJECT stands in a .cpp file here, so the generated
// code must be compiled together with it.
APP_TEST_MAIN(ApiPaymentTest)
#include "tst_api_payment.moc"
