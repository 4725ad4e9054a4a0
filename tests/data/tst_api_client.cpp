// The request core: headers, URLs, retries, failures, answer decoding, the 401 rule and redirects.
#include "api_test_support.h"
#include "build_config.h"
#include "core/async.h"
#include "fake_network.h"
#include "test_main.h"

#include <QElapsedTimer>

using namespace apitest;
using namespace std::chrono_literals;
using testsupport::waitTask;

// Runs an ApiClient against a local TestServer, a scripted FakeNetworkManager or hand-built
// answers, then compares the request sent, the result or failure returned, and the log entries
// written meanwhile. A function ending in `_data` fills a table whose rows Qt Test feeds one by
// one to the function of the same name, which reads them with QFETCH; the metatype declarations
// let these types be table columns. The preference store and the log outlive a single run, so
// init() resets the store and a LogCursor is taken just before the calls whose entries count. The
// shared api() client is used in one test, which puts its address back at the end.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(TestResponse)
Q_DECLARE_METATYPE(FakeAnswer)

namespace {

// The text expected when no usable answer arrived, whether through a time-out, a drop, a cut body
// or a failed lookup; such failures carry status 0. It is compared whole, so new wording in the
// client needs the same change here.
const QString kNoConnection =
    QStringLiteral("ارتباط با سرور برقرار نشد. لطفاً اتصال اینترنت را بررسی کرده و دوباره تلاش کنید.");
// The text expected when the server did answer but gave no message of its own, as with the 409 row
// and the redirects that are not followed.
const QString kRequestFailed = QStringLiteral("درخواست ناموفق بود");

// Gives tests the decoded JSON of the request core, where the public reads would refuse an empty
// body. It is no coroutine itself: it moves its by-value arguments on and returns the task of
// send(). The client is taken by reference, so it has to live until that task is done.
QCoro::Task<Json> sendRequest(ApiClient &client, QByteArray method, QString path, Json query = Json::object())
{
    return ApiClientInternals::send(client, std::move(method), std::move(path), std::move(query));
}

// Signs the client in with `token` through a sign-in answer, as the service would give it.
void signIn(ApiClient &client, const QString &token)
{
    // The answer has the token and the user side by side under "data". Waiting for the task means
    // the new token is in force when this returns, and a second call replaces the first token,
    // which the test with the older token relies on.
    waitTask(ApiClientInternals::saveAuth(client, Json{{"data", {{"token", toStd(token)}, {"user", {{"id", 3}}}}}}));
}

} // namespace

// Has no data members: servers, clients and logs are locals of the test functions, so nothing
// passes from one run to the next through this object. Qt Test finds the functions as private
// slots, so a new test must be declared here to be run, and its table must bear its name plus
// `_data`.
class ApiClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and again before each row of a table.
    void init()
    {
        restartStore();
        // Without this a token saved by one run could be found by restoreToken() in the next, and
        // the signed-out row would then send an Authorization header.
        QFile::remove(PreferenceStore::filePath());
    }

    void defaultHeadersInOrder_data();
    void defaultHeadersInOrder();
    void extraHeadersOverlayDefaults();
    void query_data();
    void query();
    void emptyQueryKeepsThePathsOwn();
    void identifiersInPathsAreEncoded_data();
    void identifiersInPathsAreEncoded();
    void dotSegmentNeverLeaves();
    void readRetriedOnceAfterDrop();
    void readTimingOutTwice();
    void bodyCutShort_data();
    void bodyCutShort();
    void announcedLengthIsChecked_data();
    void announcedLengthIsChecked();
    void writesAreNeverRetried_data();
    void writesAreNeverRetried();
    void failedHostLookup_data();
    void failedHostLookup();
    void refusedConnection();
    void unsupportedMethod();
    void errorAnswers_data();
    void errorAnswers();
    void emptySuccessAnswer();
    void nonJsonSuccessAnswer();
    void slowAnswer();
    void charsetDecoding_data();
    void charsetDecoding();
    void unauthorizedForCurrentTokenSignsOut();
    void unauthorizedForOlderTokenKeepsSignIn();
    void redirectWithinOriginKeepsCredentials();
    void redirectFromHttpsToHttpNotFollowed();
    void aRedirectToAnotherOriginIsAFailedRequest_data();
    void aRedirectToAnotherOriginIsAFailedRequest();
    void redirectMethods_data();
    void redirectMethods();
    void failureKinds_data();
    void failureKinds();
    void failuresCarryTheKindOfWhereTheyArose_data();
    void failuresCarryTheKindOfWhereTheyArose();
    void plainTextMessage_data();
    void plainTextMessage();
    void firstUrl_data();
    void firstUrl();
    void exceptionText();
    void theOneClientCanServeATestServer();
};

// The expected names are in sending order. Signing in adds Authorization after the six defaults,
// so that row expects the base list plus one name.
void ApiClientTest::defaultHeadersInOrder_data()
{
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QByteArray>("authorization");
    const QList<QByteArray> base{"Accept", "Content-Type", "X-Client-Platform", "X-Client-Version", "X-Client-Build",
                                 "X-Device-Id"};
    // The missing token is an empty optional, not an empty text, so the test skips the sign-in.
    // The empty authorization value alone could not tell a missing header from a blank one; the
    // list of names does.
    QTest::newRow("signed out: no Authorization") << std::optional<QString>() << base << QByteArray();
    QTest::newRow("a token is sent as Bearer") << std::optional<QString>(QStringLiteral("tok-1"))
                                               << base + QList<QByteArray>{"Authorization"}
                                               << QByteArray("Bearer tok-1");
}

void ApiClientTest::defaultHeadersInOrder()
{
    QFETCH(std::optional<QString>, token);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, authorization);
    TestServer server;
    server.on("GET", "/api/genres", TestResponse::json(R"({"data": []})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    // The restore comes first because the device identity is known from then on, and X-Device-Id
    // is among the expected names in both rows.
    waitTask(client.restoreToken());
    if (token)
        signIn(client, *token);
    waitTask(client.genres());

    const TestRequest request = server.lastRequest();
    // Lists compare element by element, so a header in the wrong place fails as surely as a
    // missing one. Headers the HTTP stack adds by itself, such as Host, are not part of this list.
    QCOMPARE(clientHeaderNames(request), names);
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("X-Client-Platform"), QByteArray("windows"));
    // Version and build are written out here, so a client that announces other numbers fails until
    // these two lines are changed as well.
    QCOMPARE(request.header("X-Client-Version"), QByteArray("1.2.2"));
    QCOMPARE(request.header("X-Client-Build"), QByteArray("5"));
    QCOMPARE(request.header("X-Device-Id"), client.deviceId().toUtf8());
    QCOMPARE(request.header("Authorization"), authorization);
}

// Checks two ways of adding headers: a public read that asks for two of its own, and a direct
// send() with a list in which one name is already a default and one is new.
void ApiClientTest::extraHeadersOverlayDefaults()
{
    TestServer server;
    server.on("GET", "/api/user/watch-history", TestResponse::json(R"({"data": []})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    // Before the token restore no device identity is known, and none is sent.
    waitTask(client.watchHistory(true));
    TestRequest request = server.lastRequest();
    QCOMPARE(clientHeaderNames(request),
             (QList<QByteArray>{"Accept", "Content-Type", "X-Client-Platform", "X-Client-Version", "X-Client-Build",
                                "Cache-Control", "Pragma"}));
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));

    // A header of the same name replaces the default in its place; a new one goes after the defaults.
    server.on("POST", "/api/echo", TestResponse::json(R"({"data": {}})"));
    waitTask(ApiClientInternals::send(client, "POST", QStringLiteral("/echo"), Json::object(), Json::object(),
                                      {{"Content-Type", "text/plain"}, {"Origin", "https://example.invalid"}}));
    request = server.lastRequest();
    QCOMPARE(clientHeaderNames(request),
             (QList<QByteArray>{"Accept", "Content-Type", "X-Client-Platform", "X-Client-Version", "X-Client-Build",
                                "Origin"}));
    // Asks for the values under this name as a list, so a default sent along with its replacement
    // would show up as a second element.
    QCOMPARE(request.headerValues("Content-Type"), QList<QByteArray>{"text/plain"});
    QCOMPARE(request.header("Origin"), QByteArray("https://example.invalid"));
}

// Rows pair a JSON object with the exact query text. The object keeps its entries in the order
// written: the first row expects page before has_4k, where sorting by name would put has_4k first.
void ApiClientTest::query_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("query");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nulls and empty lists are left out, order kept")
        << "/posts"
        << Json{{"genres", Json::array()}, {"q", nullptr}, {"page", 1}, {"has_4k", true}, {"imdb_rate_min", 7.0}}
        << "page=1&has_4k=true&imdb_rate_min=7.0";
    // The entry "a" of the map "f" gets the key f[a], whose brackets are then percent-encoded to
    // f%5Ba%5D. The null entry "b" gives no f[b] at all.
    QTest::newRow("a map becomes key[entry], nulls left out")
        << "/posts" << Json{{"f", {{"a", 1}, {"b", nullptr}}}} << "f%5Ba%5D=1";
    // Maps are opened one level deep. The inner value {"x":1} becomes compact JSON text and is
    // encoded as a single value, rather than giving a key such as f[a][x].
    QTest::newRow("a nested value is written as its text")
        << "/posts" << Json{{"f", {{"a", {{"x", 1}}}}}} << "f%5Ba%5D=%7B%22x%22%3A1%7D";
    // Joining comes before encoding: the list becomes "movie,series", and its comma then goes out
    // as %2C. The null between them leaves no empty place, so there is one comma and not two.
    QTest::newRow("lists are joined with commas, nulls skipped")
        << "/posts" << Json{{"post_types", {"movie", nullptr, "series"}}} << "post_types=movie%2Cseries";
    // Once its nulls are skipped this list has nothing left, so it is treated like an empty list
    // and no "x=" is sent.
    QTest::newRow("a list of nulls is left out") << "/posts" << Json{{"x", {nullptr}}, {"page", 2}} << "page=2";
    // The real 10.0 must not shrink to "10", and false counts as a value, unlike null, which drops
    // the whole entry.
    QTest::newRow("reals keep one decimal, false is sent")
        << "/posts" << Json{{"r", 7.5}, {"s", 10.0}, {"b", false}} << "r=7.5&s=10.0&b=false";
    QTest::newRow("an empty text is sent") << "/posts" << Json{{"q", ""}} << "q=";
    // A space becomes "+", so a plus sign in the text has to become %2B or the server would read
    // it as a space. In the same way & and = are encoded, or they would start a new entry.
    QTest::newRow("spaces and reserved characters are encoded")
        << "/posts" << Json{{"q", "a b&c=d+e"}} << "q=a+b%26c%3Dd%2Be";
    // The two letters take two bytes each in UTF-8: D8 A8 and D8 B1.
    QTest::newRow("Persian text goes out as UTF-8")
        << "/posts" << Json{{"q", "بر"}} << "q=%D8%A8%D8%B1";
    // As soon as one entry is left to send, the query written in the path is dropped whole and not
    // merged: old=1 is gone.
    QTest::newRow("entries replace the path's own query")
        << "/posts?old=1" << Json{{"page", 1}} << "page=1";
}

// Builds the address without sending anything, so no server is needed.
void ApiClientTest::query()
{
    QFETCH(QString, path);
    QFETCH(Json, query);
    QFETCH(QString, expected);
    ApiClient client(QStringLiteral("https://service.test/api"), nullptr, fastTimings());
    const QUrl url = ApiClientInternals::uri(client, path, query);
    // By default QUrl hands back a partly decoded query, in which the Persian row would read as
    // letters. The fully encoded form is what shows the percent signs the rows expect.
    QCOMPARE(url.query(QUrl::FullyEncoded), expected);
    QCOMPARE(url.path(), QStringLiteral("/api/posts"));
}

// The null leaves no entry to send, and then the path keeps its x=1. This is the other side of the
// row in which a real entry replaces the path's query.
void ApiClientTest::emptyQueryKeepsThePathsOwn()
{
    ApiClient client(QStringLiteral("https://service.test/api"), nullptr, fastTimings());
    const QUrl url = ApiClientInternals::uri(client, QStringLiteral("/posts?x=1"), Json{{"q", nullptr}});
    QCOMPARE(url.toString(), QStringLiteral("https://service.test/api/posts?x=1"));
}

// The slug is put into the path as one segment. The targets are the raw text of the request line,
// because a decoded path could not tell "a/b" from "a%2Fb".
void ApiClientTest::identifiersInPathsAreEncoded_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("plain") << "breaking-bad" << QByteArray("/api/posts/breaking-bad");
    QTest::newRow("a slash stays inside the segment") << "a/b" << QByteArray("/api/posts/a%2Fb");
    QTest::newRow("query and fragment marks") << "x?y=1#z" << QByteArray("/api/posts/x%3Fy%3D1%23z");
    // With its slashes encoded, the text stays one segment below /api/posts/, and its leading dots
    // no longer stand alone as a segment that a URL parser would resolve.
    QTest::newRow("a climb out of the path") << "../user/me" << QByteArray("/api/posts/..%2Fuser%2Fme");
    // An existing escape is kept: encoding its percent signs again would send caf%25C3%25A9 and
    // name another post. In the next row no two hex digits follow the percent sign, so there it is
    // plain text and becomes %25.
    QTest::newRow("already encoded text survives") << "caf%C3%A9" << QByteArray("/api/posts/caf%C3%A9");
    QTest::newRow("a bare percent sign") << "100%" << QByteArray("/api/posts/100%25");
    QTest::newRow("Persian") << "بد" << QByteArray("/api/posts/%D8%A8%D8%AF");
}

// The fallback answers whatever path arrives, so a badly encoded slug shows up as a wrong target
// in the comparison rather than as a failed call.
void ApiClientTest::identifiersInPathsAreEncoded()
{
    QFETCH(QString, slug);
    QFETCH(QByteArray, target);
    TestServer server;
    server.setFallback([](const TestRequest &) { return TestResponse::json(R"({"data": {"id": 1}})"); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.post(slug));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().target, target);
    QVERIFY(server.lastRequest().path.startsWith(QLatin1String("/api/posts/")));
}

// Percent-encoding can't help with a segment that is just "." or "..": dots are unreserved
// characters, and URL parsers treat %2E as a dot too. Such a slug is therefore refused with an
// exception before a request is made, in both calls that take one.
void ApiClientTest::dotSegmentNeverLeaves()
{
    TestServer server;
    server.setFallback([](const TestRequest &) { return TestResponse::json(R"({"data": {}})"); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const LogCursor log;
    for (const QString &slug : {QStringLiteral(".."), QStringLiteral(".")}) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, waitTask(client.post(slug)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, waitTask(client.collectionPosts(slug)));
    }
    QCOMPARE(server.requestCount(), 0);
    // The refusal is logged like a failed request although the server saw nothing, with the type
    // name of the exception as its reason.
    QCOMPARE(log.entries().last().message, QStringLiteral("api request failed"));
    QCOMPARE(log.entries().last().data["reason"], "std::invalid_argument");
}

// The first request is dropped and the second answered, so the caller gets a normal list and sees
// nothing of the drop. The log tells it in three entries: the request, the retry and the response.
void ApiClientTest::readRetriedOnceAfterDrop()
{
    TestServer server;
    int calls = 0;
    server.on("GET", "/api/main-page-lists", [&](const TestRequest &) {
        // The counter is raised before the comparison, so it is 1 during the first request and 2
        // during the retry. The handler holds it by reference, which is fine while it is a local
        // of the test.
        return ++calls == 1 ? TestResponse::drop() : TestResponse::json(R"({"data": [{"id": 5}]})");
    });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const LogCursor log;
    const ResourceList lists = waitTask(client.mainPageLists());

    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.first().id(), 5);
    QCOMPARE(server.requestCount(), 2);
    const QList<LogEntry> entries = log.entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].level, QStringLiteral("INFO"));
    QCOMPARE(entries[0].message, QStringLiteral("api request"));
    // The whole object is compared, so a further field in this entry would fail the test. The path
    // is logged as the caller gave it, without the /api of the base address.
    QCOMPARE(entries[0].data, (Json{{"method", "GET"}, {"path", "/main-page-lists"}}));
    QCOMPARE(entries[1].level, QStringLiteral("WARN"));
    QCOMPARE(entries[1].message, QStringLiteral("api request retrying"));
    // The entry names the attempt that failed, counted from 1, not the one about to start.
    QCOMPARE(entries[1].data["attempt"], 1);
    QCOMPARE(entries[1].data["reason"], "socket");
    QCOMPARE(entries[1].data["path"], "/main-page-lists");
    QVERIFY(entries[1].data["elapsed_ms"].is_number_integer());
    QCOMPARE(entries[2].level, QStringLiteral("INFO"));
    QCOMPARE(entries[2].message, QStringLiteral("api response"));
    QCOMPARE(entries[2].data["status"], 200);
    QVERIFY(entries[2].data["elapsed_ms"].get<qint64>() >= 35);   // the retry delay lies inside (coarse timer)
}

// Both attempts run into the time limit. The least time is 150 + 30 + 150 = 330 ms, and the checks
// ask for 320 to leave room for timers that fire slightly early.
void ApiClientTest::readTimingOutTwice()
{
    TestServer server;
    // The server takes the request and leaves it unanswered, so the attempt can end through the
    // client's own limit.
    server.on("GET", "/api/genres", TestResponse::hold());
    ApiTimings timings = fastTimings();
    timings.attemptTimeout = 150ms;
    // One delay goes with one retry: the server sees two requests, and the failure of the second
    // is final.
    timings.retryDelays = {30ms};
    ApiClient client(apiBase(server), nullptr, timings);
    const LogCursor log;
    QElapsedTimer clock;
    clock.start();
    const auto failure = apiFailure(client.genres());

    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(failure->message(), kNoConnection);
    QVERIFY(!failure->errors());
    QVERIFY(clock.elapsed() >= 320);   // two limits and the retry delay (a coarse timer)
    QCOMPARE(server.requestCount(), 2);
    const QList<LogEntry> entries = log.entries();
    QCOMPARE(log.summary(), (QStringList{"INFO api request", "WARN api request retrying", "ERROR api request failed"}));
    QCOMPARE(entries[1].data["attempt"], 1);
    QCOMPARE(entries[1].data["reason"], "timeout");
    QCOMPARE(entries[2].data["attempt"], 2);
    QCOMPARE(entries[2].data["reason"], "timeout");
    // The final entry counts from the start of the whole call, not of the last attempt, which
    // alone would last about 150 ms.
    QVERIFY(entries[2].data["elapsed_ms"].get<qint64>() >= 320);
    server.closeAllConnections();
}

// The compressed row matters because the cut then falls inside the gzip data, where the bytes
// received do not stand for the same stretch of text.
void ApiClientTest::bodyCutShort_data()
{
    QTest::addColumn<bool>("compressWhenAccepted");
    QTest::newRow("plain") << false;
    QTest::newRow("compressed when the client accepts it") << true;
}

// The status line and headers arrive with status 200, yet the failure has status 0: an answer
// without its whole body counts as a lost connection and is retried like one.
void ApiClientTest::bodyCutShort()
{
    QFETCH(bool, compressWhenAccepted);
    QByteArray body = R"({"data": [)";
    // 300 entries with a trailing comma, then one with id 0 to close the list, make about 3,500
    // bytes, far more than the 100 after which the connection is dropped.
    for (int i = 0; i < 300; ++i)
        body += R"({"id": )" + QByteArray::number(i + 1) + "},";
    body += R"({"id": 0}]})";
    TestServer server;
    server.on("GET", "/api/genres", [=](const TestRequest &request) {
        TestResponse response = TestResponse::json(body);
        // Compresses if the row asks for it and the request accepts gzip, as an HTTP server would.
        // If the client did not offer gzip, this row would test the same as the plain one.
        response.gzip = compressWhenAccepted && request.header("Accept-Encoding").contains("gzip");
        response.dropAfter = 100;
        return response;
    });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const LogCursor log;
    const auto failure = apiFailure(client.genres());
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(failure->message(), kNoConnection);
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(log.summary(), (QStringList{"INFO api request", "WARN api request retrying", "ERROR api request failed"}));
    QCOMPARE(log.entries()[2].data["reason"], "socket");
}

// An empty length stands for an answer without a Content-Length header. The column "cut" says
// whether the check has to throw.
void ApiClientTest::announcedLengthIsChecked_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("length");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short of its length") << 200 << QByteArray("10") << QByteArray("12345") << true;
    // The length has spaces around it and must still be read as 6; three bytes arrived, so the
    // page is cut. An error status does not exempt an answer from the check.
    QTest::newRow("an error page short of its length") << 500 << QByteArray(" 6 ") << QByteArray("<p>") << true;
    QTest::newRow("whole") << 200 << QByteArray("5") << QByteArray("12345") << false;
    QTest::newRow("no length") << 200 << QByteArray() << QByteArray("12") << false;
    // By the HTTP rules answers with status 304 or 204 have no body, so comparing 40 with 0 bytes
    // would turn a complete answer into a failure.
    QTest::newRow("a 304 announces the length it does not carry") << 304 << QByteArray("40") << QByteArray() << false;
    QTest::newRow("a 204 likewise") << 204 << QByteArray("40") << QByteArray() << false;
}

// Calls the check directly with a hand-built answer, as a real HTTP stack may step in first when
// length and body disagree.
void ApiClientTest::announcedLengthIsChecked()
{
    QFETCH(int, status);
    QFETCH(QByteArray, length);
    QFETCH(QByteArray, body);
    QFETCH(bool, cut);
    apiinternal::HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    if (!length.isEmpty())
        answer.headers.append({"Content-Length", length});
    bool thrown = false;
    try {
        apiinternal::throwIfBodyCutShort(answer);
    } catch (const HttpClientException &e) {
        thrown = true;
        // The kind Socket gives a cut body the same log reason as a dropped connection, which the
        // test with the server-side cut sees from the outside.
        QCOMPARE(e.kind(), HttpClientException::Kind::Socket);
    }
    QCOMPARE(thrown, cut);
}

void ApiClientTest::writesAreNeverRetried_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("POST") << QByteArray("POST");
    QTest::newRow("PATCH") << QByteArray("PATCH");
    QTest::newRow("DELETE") << QByteArray("DELETE");
}

// A drop does not tell whether the server had already acted on the request, so sending a write
// again could carry it out twice. The same drop that costs a read one retry is final here after
// one request.
void ApiClientTest::writesAreNeverRetried()
{
    QFETCH(QByteArray, method);
    TestServer server;
    server.on(method, "/api/user/posts/1/mark", TestResponse::drop());
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const LogCursor log;
    const auto failure = apiFailure(ApiClientInternals::send(client, method, QStringLiteral("/user/posts/1/mark")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(failure->message(), kNoConnection);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(log.summary(), (QStringList{"INFO api request", "ERROR api request failed"}));
    QCOMPARE(log.entries()[1].data["attempt"], 1);
    QCOMPARE(log.entries()[1].data["reason"], "socket");
}

// The number of attempts depends on the method and not on the failure: even a failed lookup, where
// no server was reached, is not repeated for a POST.
void ApiClientTest::failedHostLookup_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("attempts");
    QTest::newRow("a write fails at once") << QByteArray("POST") << 1;
    QTest::newRow("a read is retried once") << QByteArray("GET") << 2;
}

void ApiClientTest::failedHostLookup()
{
    QFETCH(QByteArray, method);
    QFETCH(int, attempts);
    // Gives the lookup failure without asking a real name server. It is declared before the client
    // that gets its address, so it is destroyed after it.
    FakeNetworkManager network;
    network.script(QStringLiteral("unknown-host.test"), FakeAnswer::failure(QNetworkReply::HostNotFoundError));
    ApiClient client(QStringLiteral("https://unknown-host.test/api"), &network, fastTimings());
    const LogCursor log;
    const auto failure = apiFailure(ApiClientInternals::send(client, method, QStringLiteral("/user/posts/1/follow")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(failure->message(), kNoConnection);
    QCOMPARE(network.requests().size(), attempts);
    const QList<LogEntry> entries = log.entries();
    QCOMPARE(entries.last().message, QStringLiteral("api request failed"));
    QCOMPARE(entries.last().level, QStringLiteral("ERROR"));
    QCOMPARE(entries.last().data["reason"], "dns");
    // The last log entry has to agree with the number of requests the network saw: 1 for the POST,
    // 2 for the GET.
    QCOMPARE(entries.last().data["attempt"], attempts);
}

void ApiClientTest::refusedConnection()
{
    // The inner block lets a server take a free port and then destroys it, so the number is left
    // with nothing listening on it and the system refuses the connection.
    quint16 port = 0;
    {
        TestServer closed;
        port = closed.port();
    }
    ApiClient client(QStringLiteral("http://127.0.0.1:%1/api").arg(port), nullptr, fastTimings());
    const LogCursor log;
    // Marking a post is a write, so the refusal ends the call without a retry.
    const auto failure = apiFailure(client.markPost(1));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(log.entries().last().data["reason"], "connection_refused");
}

// The method is refused after the request was logged but before anything is sent. The exception
// reaches the caller with its own type, while failures of the network arrive as an ApiException
// with status 0.
void ApiClientTest::unsupportedMethod()
{
    TestServer server;
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const LogCursor log;
    try {
        waitTask(ApiClientInternals::send(client, "PUT", QStringLiteral("/genres")));
        // Reached if send() returns normally; without it the test would pass when nothing was
        // thrown.
        QFAIL("no failure");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unsupported method PUT"));
    }
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(log.summary(), (QStringList{"INFO api request", "ERROR api request failed"}));
    QCOMPARE(log.entries()[1].data["reason"], "std::invalid_argument");
}

// A null in "errors" means the failure must have no error details at all. The log level follows
// the status: WARN for the 4xx rows and ERROR for the 5xx rows.
void ApiClientTest::errorAnswers_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Json>("errors");
    QTest::addColumn<QStringList>("logged");   // after "INFO api request"

    QTest::newRow("404 with a message")
        << TestResponse::json(R"({"message": "x"})", 404) << 404 << "x" << Json() << QStringList{"WARN api client response"};
    QTest::newRow("422 with errors")
        << TestResponse::json(R"({"message": "m", "errors": {"email": ["taken"]}})", 422) << 422 << "m"
        << Json{{"email", {"taken"}}} << QStringList{"WARN api client response"};
    QTest::newRow("a message that is not text is written as its text")
        << TestResponse::json(R"({"message": 12})", 400) << 400 << "12" << Json() << QStringList{"WARN api client response"};
    // An "errors" field that is null counts as absent, and the missing message is replaced by the
    // client's fixed text.
    QTest::newRow("no message: the fixed text")
        << TestResponse::json(R"({"errors": null})", 409) << 409 << kRequestFailed << Json()
        << QStringList{"WARN api client response"};
    // The style and script blocks go with their contents, the remaining tags turn into spaces, and
    // runs of white space shrink to one space. That leaves "Server Error try later", with the
    // double space in the heading gone too.
    QTest::newRow("500 with an HTML page: its visible text")
        << TestResponse::withStatus(500,
                                    "<html><head><style>p{color:red}</style><script type=\"x\">var a = 1;\n</script>"
                                    "</head><body><h1>Server  Error</h1>\n<p>try later</p></body></html>",
                                    "text/html")
        << 500 << "Server Error try later" << Json() << QStringList{"ERROR api server response"};
    // 200 letters are cut to 180 and three dots are added, so the message is 183 characters long.
    QTest::newRow("a long page is cut to 180 characters")
        << TestResponse::withStatus(503, "<p>" + QByteArray(200, 'a') + "</p>", "text/html") << 503
        << QString(180, QLatin1Char('a')) + QStringLiteral("...") << Json() << QStringList{"ERROR api server response"};
    QTest::newRow("a page without text")
        << TestResponse::withStatus(502, "<div> </div>", "text/html") << 502
        << QStringLiteral("درخواست پرداخت پاسخ غیر JSON برگرداند.") << Json() << QStringList{"ERROR api server response"};
    // The redirect is first logged as an ordinary response at INFO, since 302 is no error status,
    // and the refusal to follow it comes as a second entry.
    QTest::newRow("a redirect to a link of another scheme is not followed: a failure too")
        << TestResponse::redirect(302, QByteArray("ftp://example.invalid/file")) << 302 << kRequestFailed << Json()
        << QStringList{"INFO api response", "WARN api redirect not followed"};
}

void ApiClientTest::errorAnswers()
{
    QFETCH(TestResponse, response);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(Json, errors);
    QFETCH(QStringList, logged);
    TestServer server;
    server.on("GET", "/api/posts/x", response);
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const LogCursor log;
    const auto failure = apiFailure(client.post(QStringLiteral("x")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), status);
    QCOMPARE(failure->message(), message);
    // Checks presence before contents, so the value is read from the optional only in rows that
    // expect one.
    QCOMPARE(failure->errors().has_value(), !errors.is_null());
    if (!errors.is_null())
        QCOMPARE(*failure->errors(), errors);
    QCOMPARE(log.summary(), QStringList{"INFO api request"} + logged);
    // Entry 0 is the request, so entry 1 is the first one about the answer. The redirect row has
    // two such entries, and the status is checked on the first.
    QCOMPARE(log.entries()[1].data["status"], status);
    // An answer with an error status is final even for a GET and a 5xx: retries are for requests
    // that got no complete answer.
    QCOMPARE(server.requestCount(), 1);
}

// Separates two layers: the request core returns a null value for an empty body and leaves it at
// that, while the reads that build resources turn it into a failure.
void ApiClientTest::emptySuccessAnswer()
{
    TestServer server;
    server.setFallback([](const TestRequest &) { return TestResponse::withStatus(200, {}, "application/json"); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    QVERIFY(waitTask(sendRequest(client, "GET", QStringLiteral("/genres"))).is_null());
    // What a screen reads is never an empty page: each read refuses the body instead.
    for (const auto &read : {apiFailure(client.post(QStringLiteral("x"))), apiFailure(client.genres()),
                             apiFailure(client.postFiles(4)), apiFailure(client.postStatus(4))}) {
        QVERIFY(read);
        QCOMPARE(read->message(), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
    }
}

// First calls the decoder directly to see what it makes of such bodies, then sends the like
// through the client, where a POST must not pass them off as a success.
void ApiClientTest::nonJsonSuccessAnswer()
{
    // How a body that is not JSON reads where one is read: a refusal's message, the purchase's answer.
    const auto answer = [](ApiHeaders headers, QByteArray body) {
        apiinternal::HttpAnswer given;
        given.status = 200;
        // The address lies under the base on purpose. A request address outside it would itself be
        // taken as the checkout link, as the table for firstUrl shows.
        given.url = QUrl(QStringLiteral("https://service.test/api/a"));
        given.headers = std::move(headers);
        given.body = std::move(body);
        return given;
    };
    const QString base = QStringLiteral("https://service.test/api");
    // The tags go from the message, but the content type is passed on with its charset. No link
    // was found, so there is no checkout_url field.
    QCOMPARE(apiinternal::decodeResponse(answer({{"Content-Type", "text/plain; charset=utf-8"}}, "<b>hello</b> world"),
                                         base),
             (Json{{"message", "hello world"},
                   {"data", {{"content_type", "text/plain; charset=utf-8"}, {"status_code", 200}}}}));
    QCOMPARE(apiinternal::decodeResponse(answer({{"Content-Type", "text/plain"}}, "pay at https://pay.test/x?id=1\" now"),
                                         base),
             (Json{{"message", "pay at https://pay.test/x?id=1\" now"},
                   {"data",
                    {{"checkout_url", "https://pay.test/x?id=1"}, {"content_type", "text/plain"}, {"status_code", 200}}}}));
    // With an empty body the header supplies the link, trimmed of its spaces. The message is a
    // fixed text, and content_type and status_code are left out.
    QCOMPARE(apiinternal::decodeResponse(answer({{"X-Redirect-Url", " https://pay.test/checkout "}}, {}), base),
             (Json{{"message", "Payment checkout created."}, {"data", {{"checkout_url", "https://pay.test/checkout"}}}}));

    // The request core takes none of them as a success: a page is nobody's answer, and an empty one
    // is nothing, whatever a header names.
    TestServer server;
    server.on("POST", "/api/a", TestResponse::ok("<b>hello</b> world"));
    server.on("POST", "/api/c",
              TestResponse::withStatus(200).addHeader("X-Redirect-Url", " https://pay.test/checkout "));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    const auto failure = apiFailure(sendRequest(client, "POST", QStringLiteral("/a")));
    QVERIFY(failure);
    QCOMPARE(failure->message(), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
    QVERIFY(waitTask(sendRequest(client, "POST", QStringLiteral("/c"))).is_null());
}

// Both answers come 250 ms late against a limit of 150 ms. The success is logged as slow in place
// of its usual INFO entry; the refusal keeps its own WARN entry and gets no second one about its
// slowness.
void ApiClientTest::slowAnswer()
{
    TestServer server;
    TestResponse late = TestResponse::json(R"({"data": []})");
    late.headDelay = 250ms;
    server.on("GET", "/api/genres", late);
    TestResponse lateRefusal = TestResponse::json(R"({"message": "no"})", 403);
    lateRefusal.headDelay = 250ms;
    server.on("GET", "/api/streaming", lateRefusal);
    ApiTimings timings = fastTimings();
    // Set well below the 250 ms delay, so the answers count as slow without depending on exact
    // timing.
    timings.slowAnswer = 150ms;
    ApiClient client(apiBase(server), nullptr, timings);
    const LogCursor log;
    waitTask(client.genres());
    QVERIFY(apiFailure(ApiClientInternals::list(client, QStringLiteral("/streaming"))));
    QCOMPARE(log.summary(), (QStringList{"INFO api request", "WARN slow api response", "INFO api request",
                                         "WARN api client response"}));
    QVERIFY(log.entries()[1].data["elapsed_ms"].get<qint64>() >= 250);
}

// The bodies are written as bytes with hex escapes. Such an escape takes in all hex digits that
// follow, so here each last one is followed by a backslash or the end of the literal; a letter
// from a to f right after it would change the byte.
void ApiClientTest::charsetDecoding_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");   // empty: the call fails with the decoding failure

    QTest::newRow("JSON without a charset is UTF-8")
        << QByteArray("application/json") << QByteArray("{\"data\": {\"title\": \"بد\"}}") << QStringLiteral("بد");
    // The bytes FF and FE can't occur in UTF-8. Decoding has to fail rather than put replacement
    // characters into a title.
    QTest::newRow("invalid UTF-8 fails") << QByteArray("application/json")
                                         << QByteArray("{\"data\": {\"title\": \"\xff\xfe\"}}") << QString();
    // D8 opens a two-byte sequence, and the body ends before the second byte.
    QTest::newRow("a cut UTF-8 sequence fails")
        << QByteArray("application/json; charset=utf-8") << QByteArray("{\"data\": {\"title\": \"\xd8") << QString();
    QTest::newRow("a byte outside US-ASCII fails")
        << QByteArray("application/json; charset=us-ascii") << QByteArray("{\"data\": {\"title\": \"caf\xe9\"}}")
        << QString();
    // The byte E9 is é in Latin-1. The same body labelled application/json would be read as UTF-8
    // and fail, so the missing header decides the outcome.
    QTest::newRow("no content type: Latin-1")
        << QByteArray() << QByteArray("{\"data\": {\"title\": \"caf\xe9\"}}") << QStringLiteral("café");
    QTest::newRow("an unknown charset: Latin-1")
        << QByteArray("application/json; charset=x-unheard-of") << QByteArray("{\"data\": {\"title\": \"\xe9\"}}")
        << QStringLiteral("é");
    // The quotation marks around the charset name must be removed before it is looked up. C8 is
    // the letter beh in windows-1256, whereas Latin-1 would give È.
    QTest::newRow("a quoted named charset")
        << QByteArray("text/json; charset=\"windows-1256\"") << QByteArray("{\"data\": {\"title\": \"\xc8\"}}")
        << QStringLiteral("ب");
}

// An empty title in the row stands for an expected exception. The Content-Type header is left off
// when the row gives none, since an empty header would be a different case.
void ApiClientTest::charsetDecoding()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    TestServer server;
    TestResponse response;
    response.body = body;
    if (!contentType.isEmpty())
        response.addHeader("Content-Type", contentType);
    // The request core as a mutation's answer takes it (a read refuses a body it cannot decode with
    // an error of its own, tested with the damaged answers).
    server.on("GET", "/api/posts/filters", response);
    ApiClient client(apiBase(server), nullptr, fastTimings());
    if (title.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(ResponseDecodingException, waitTask(sendRequest(client, "GET", QStringLiteral("/posts/filters"))));
        QCOMPARE(server.requestCount(), 1);   // a decoding failure is not a network failure
    } else {
        const Json decoded = waitTask(sendRequest(client, "GET", QStringLiteral("/posts/filters")));
        QCOMPARE(Resource::fromJson(jsonAt(decoded, "data")).string("title"), title);
    }
}

// A refusal of the token now in use ends the sign-in, both in memory and in the store. The caller
// still gets the 401 with the server's message.
void ApiClientTest::unauthorizedForCurrentTokenSignsOut()
{
    TestServer server;
    server.on("GET", "/api/user/posts/1/status", TestResponse::json(R"({"message": "Unauthenticated."})", 401));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    signIn(client, QStringLiteral("current"));
    PreferenceStore *store = waitTask(PreferenceStore::open());
    // Signing in saves under remember_token. These two further keys are filled by hand to show
    // that signing out removes them too, so nothing of a sign-in stays behind.
    store->setString(QStringLiteral("token"), QStringLiteral("old"));
    store->setString(QStringLiteral("user_data"), QStringLiteral(R"({"token": "old"})"));
    QVERIFY(waitTask(store->flush()));

    const auto failure = apiFailure(client.postStatus(1));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(failure->message(), QStringLiteral("Unauthenticated."));
    QVERIFY(!client.token());
    for (const char *key : {"remember_token", "token", "user_data"})
        QVERIFY2(!store->contains(QString::fromLatin1(key)), key);
    // The sign-in had set the user id to 3, so 0 shows that the user was dropped along with the
    // token.
    QCOMPARE(waitTask(client.currentUserId()), 0);
}

// A request leaves with the first token, the user signs in again while it is under way, and then
// its 401 arrives. That answer concerns a token no longer in use, so the call fails but the second
// sign-in must survive.
void ApiClientTest::unauthorizedForOlderTokenKeepsSignIn()
{
    TestServer server;
    server.on("GET", "/api/user/posts/1/status", TestResponse::hold());
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    signIn(client, QStringLiteral("first"));

    std::optional<ApiException> failure;
    bool done = false;
    // The coroutine refers to the captures of this lambda and to locals of the test, so `run` has
    // to stay alive until `done` is set; the wait further down sees to that.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await client.postStatus(1);
        } catch (const ApiException &e) {
            failure = e;
        }
        done = true;
    };
    spawn(run());
    // The request must have reached the server before the second sign-in, or it could go out with
    // the new token and the test would check the wrong case.
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(server.lastRequest().header("Authorization"), QByteArray("Bearer first"));
    signIn(client, QStringLiteral("second"));
    QVERIFY(server.answerHeld(TestResponse::json(R"({"message": "Unauthenticated."})", 401)));
    QVERIFY(testsupport::waitUntil([&] { return done; }));

    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("second")));
    // The store is checked as well, since a sign-out that cleared just the saved token would not
    // show until the next start.
    PreferenceStore *store = waitTask(PreferenceStore::open());
    QCOMPARE(store->getString(QStringLiteral("remember_token")), std::optional<QString>(QStringLiteral("second")));
}

// The Location is a bare path and so resolves to the same scheme, host and port. The follow-up may
// therefore bear the token and the device identity, as the original request did.
void ApiClientTest::redirectWithinOriginKeepsCredentials()
{
    TestServer server;
    server.on("GET", "/api/posts/old", TestResponse::redirect(302, QByteArray("/api/posts/new")));
    server.on("GET", "/api/posts/new", TestResponse::json(R"({"data": {"id": 9}})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    signIn(client, QStringLiteral("tok"));
    QCOMPARE(waitTask(client.post(QStringLiteral("old"))).id(), 9);
    QCOMPARE(server.requestCount(), 2);
    const TestRequest followed = server.lastRequest();
    QCOMPARE(followed.path, QStringLiteral("/api/posts/new"));
    QCOMPARE(followed.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(followed.header("X-Device-Id"), client.deviceId().toUtf8());
}

// The first answer has to come over https, which the fake network supplies without a certificate.
// The plain server would answer with a valid post, so following the link would look like a
// success.
void ApiClientTest::redirectFromHttpsToHttpNotFollowed()
{
    TestServer plain;
    plain.setFallback([](const TestRequest &) { return TestResponse::json(R"({"data": {"id": 1}})"); });
    FakeNetworkManager network;
    network.script(QStringLiteral("service.test"),
                   FakeAnswer::withStatus(302, {{"Location", plain.url(QStringLiteral("/api/posts/x")).toEncoded()}}));
    ApiClient client(QStringLiteral("https://service.test/api"), &network, fastTimings());
    const auto failure = apiFailure(client.post(QStringLiteral("x")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 302);
    QCOMPARE(network.requests().size(), 1);
    QCOMPARE(plain.requestCount(), 0);
}

using Operation = std::function<QCoro::Task<>(ApiClient &)>;
// Lets a table row hold the call to make. The client is a parameter because it is created later,
// inside the test, separately for each row.
Q_DECLARE_METATYPE(Operation)

void ApiClientTest::aRedirectToAnotherOriginIsAFailedRequest_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sendsBody");
    // These coroutine lambdas capture nothing. They run after this function has returned, so a
    // captured local would be gone by then.
    const auto read = [](ApiClient &c) -> QCoro::Task<> { co_await c.post(QStringLiteral("x")); };
    const auto logIn = [](ApiClient &c) -> QCoro::Task<> {
        co_await c.login(QStringLiteral("a@b.c"), QStringLiteral("the-password"));
    };
    const auto signUp = [](ApiClient &c) -> QCoro::Task<> {
        co_await c.signup(QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("the-password"));
    };
    const auto google = [](ApiClient &c) -> QCoro::Task<> { co_await c.googleLogin(QStringLiteral("google-id-token")); };
    const auto password = [](ApiClient &c) -> QCoro::Task<> {
        co_await c.updatePassword(QStringLiteral("the-password"), QStringLiteral("new-password"));
    };
    // 301, 302 and 303 would reach the other origin as a GET without the body, and its answer would
    // read as the operation's; 307 and 308 would send the body there.
    for (const int status : {301, 302, 303, 307, 308}) {
        // Five statuses times three operations give 15 rows; the three below bring the table to
        // 18. The last column says whether the first request has a body, which the read does not.
        QTest::addRow("a read, %d", status) << Operation(read) << status << false;
        QTest::addRow("a sign-in, %d", status) << Operation(logIn) << status << true;
        QTest::addRow("a password change, %d", status) << Operation(password) << status << true;
    }
    QTest::newRow("a sign-up, 307") << Operation(signUp) << 307 << true;
    QTest::newRow("a Google sign-in, 302") << Operation(google) << 302 << true;
    QTest::newRow("a Google sign-in, 308") << Operation(google) << 308 << true;
}

// Checks that the foreign server gets no request at all, that the caller gets a failure with the
// redirect's own status, and that the sign-in is left as it was.
void ApiClientTest::aRedirectToAnotherOriginIsAFailedRequest()
{
    QFETCH(Operation, operation);
    QFETCH(int, status);
    QFETCH(bool, sendsBody);
    TestServer server;
    TestServer foreign;
    // This answer would pass as a success for the operations in the table and even offers another
    // token, so a client that followed the link would show it in the result or in the stored
    // sign-in.
    foreign.setFallback([](const TestRequest &) {
        return TestResponse::json(
            R"({"message": "ok", "data": {"id": 8, "title": "x", "token": "foreign-token", "user": {"id": 66}}})");
    });
    // Both servers run on this machine, but on different ports, and the port is part of an origin.
    const QUrl away = foreign.url(QStringLiteral("/take"));
    server.setFallback([status, away](const TestRequest &) { return TestResponse::redirect(status, away); });
    ApiClient client(apiBase(server), nullptr, fastTimings());
    waitTask(client.restoreToken());
    signIn(client, QStringLiteral("own-token"));
    const LogCursor log;

    const auto failure = apiFailure(operation(client));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().body.isEmpty(), !sendsBody);
    QCOMPARE(foreign.requestCount(), 0);
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), status);
    QCOMPARE(failure->message(), kRequestFailed);
    QCOMPARE(client.token(), std::optional<QString>(QStringLiteral("own-token")));
    PreferenceStore *store = waitTask(PreferenceStore::open());
    QCOMPARE(store->getString(QStringLiteral("remember_token")), std::optional<QString>(QStringLiteral("own-token")));
    const auto refused = log.entries(QStringLiteral("api redirect not followed"));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().level, QStringLiteral("WARN"));
    QCOMPARE(jsonAt(refused.first().data, "status"), Json(status));
    // The log names where the redirect pointed as an origin, without the /take path.
    QCOMPARE(jsonAt(refused.first().data, "origin"), Json(toStd(foreign.baseUrl().toString())));
}

void ApiClientTest::redirectMethods_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("303 turns a POST into a GET") << 303 << QByteArray("GET") << QByteArray();
    QTest::newRow("302 turns a POST into a GET") << 302 << QByteArray("GET") << QByteArray();
    QTest::newRow("307 keeps the POST and its body") << 307 << QByteArray("POST") << QByteArray("{}");
    QTest::newRow("308 keeps the POST and its body") << 308 << QByteArray("POST") << QByteArray("{}");
}

// The second route takes any method, so the one that arrives can be compared. With 303 or 302 the
// POST comes back as a GET with an empty body; with 307 or 308 it is sent again with its "{}".
void ApiClientTest::redirectMethods()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    TestServer server;
    server.on("POST", "/api/user/posts/1/mark", TestResponse::redirect(status, QByteArray("/api/moved")));
    server.on("*", "/api/moved", TestResponse::json(R"({"ok": true})"));
    ApiClient client(apiBase(server), nullptr, fastTimings());
    QCOMPARE(waitTask(client.markPost(1)), (Json{{"ok", true}}));
    QCOMPARE(server.lastRequest().method, method);
    QCOMPARE(server.lastRequest().body, body);
}

// The column "network" separates failures of the connection from all others, and "reason" is the
// word for the log. A time-out of the whole attempt reads "timeout", one of connecting reads
// "socket_timeout".
void ApiClientTest::failureKinds_data()
{
    using Kind = HttpClientException::Kind;
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("reason");
    // The messages say nothing: the kind alone gives the word.
    const QString mute = QStringLiteral("refused name timeout");
    QTest::newRow("time-out") << std::make_exception_ptr(TimeoutException(12000ms)) << true << "timeout";
    QTest::newRow("socket") << std::make_exception_ptr(HttpClientException(Kind::Socket, mute)) << true << "socket";
    QTest::newRow("host lookup") << std::make_exception_ptr(HttpClientException(Kind::HostLookup, mute)) << true
                                 << "dns";
    QTest::newRow("refused") << std::make_exception_ptr(HttpClientException(Kind::ConnectionRefused, mute)) << true
                             << "connection_refused";
    QTest::newRow("connection time-out")
        << std::make_exception_ptr(HttpClientException(Kind::ConnectionTimeout, mute)) << true << "socket_timeout";
    QTest::newRow("other client failure") << std::make_exception_ptr(HttpClientException(Kind::Client, mute)) << true
                                          << "client";
    QTest::newRow("anything else: its type name")
        << std::make_exception_ptr(std::invalid_argument("x")) << false << "std::invalid_argument";
    QTest::newRow("a decoding failure is no network failure")
        << std::make_exception_ptr(ResponseDecodingException(QStringLiteral("x"))) << false
        << "ResponseDecodingException";
}

// The network flag matches what callers see in the other tests: such failures surface as an
// ApiException with status 0, while an invalid argument or a decoding failure keeps its own type.
void ApiClientTest::failureKinds()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(bool, network);
    QFETCH(QString, reason);
    const auto kind = apiinternal::networkFailureKind(failure);
    QCOMPARE(kind.network, network);
    QCOMPARE(kind.reason, reason);
}

// Feeds in errors as Qt reports them, where the table before starts from finished exceptions.
// Together they cover the way from a QNetworkReply error to the word in the log.
void ApiClientTest::failuresCarryTheKindOfWhereTheyArose_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("host lookup") << FakeAnswer::failure(QNetworkReply::HostNotFoundError) << "dns";
    QTest::newRow("refused") << FakeAnswer::failure(QNetworkReply::ConnectionRefusedError) << "connection_refused";
    QTest::newRow("refused by the proxy")
        << FakeAnswer::failure(QNetworkReply::ProxyConnectionRefusedError) << "connection_refused";
    QTest::newRow("connection time-out") << FakeAnswer::failure(QNetworkReply::TimeoutError) << "socket_timeout";
    QTest::newRow("closed by the host") << FakeAnswer::failure(QNetworkReply::RemoteHostClosedError) << "socket";
    QTest::newRow("a failed handshake") << FakeAnswer::failure(QNetworkReply::SslHandshakeFailedError) << "client";
    // The length announces 10 bytes and 2 arrive. The fake reports no error, so it is the client's
    // own length check that has to notice.
    QTest::newRow("a body cut short")
        << FakeAnswer::withStatus(200, {{"Content-Length", "10"}}, QByteArray("{}")) << "socket";
    // The Location is the path of the request itself, so each hop leads back to the same answer.
    // Giving up counts as a client failure with status 0, not as a 302.
    QTest::newRow("a redirect loop")
        << FakeAnswer::withStatus(302, {{"Location", "/api/user/posts/1/follow"}}) << "client";
}

// Sends a POST so that the first failure is final and the last log entry belongs to it.
void ApiClientTest::failuresCarryTheKindOfWhereTheyArose()
{
    QFETCH(FakeAnswer, answer);
    QFETCH(QString, reason);
    FakeNetworkManager network;
    network.script(QStringLiteral("service.test"), answer);
    ApiClient client(QStringLiteral("https://service.test/api"), &network, fastTimings());
    const LogCursor log;
    const auto failure = apiFailure(ApiClientInternals::send(client, "POST", QStringLiteral("/user/posts/1/follow")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 0);
    QCOMPARE(log.entries().last().message, QStringLiteral("api request failed"));
    QCOMPARE(log.entries().last().data["reason"], toStd(reason));
}

void ApiClientTest::plainTextMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tags become spaces") << "<p>a</p><p>b</p>" << "a b";
    // Each block turns into a space together with its contents, even where line breaks lie inside,
    // so x, y and z stay apart.
    QTest::newRow("script and style blocks go, across lines")
        << "x<script>\nalert(1)\n</script>y<style a=1>\nb{}\n</style>z" << "x y z";
    // A match reaching to the last closing tag would swallow "keep" as well.
    QTest::newRow("shortest script match")
        << "<script>a</script>keep<script>b</script>" << "keep";
    // The upper-case tags are not recognised as a script block, so they are removed like other
    // tags and the text between them stays.
    QTest::newRow("tag names are case-sensitive")
        << "<SCRIPT>code</SCRIPT>" << "code";
    QTest::newRow("white space collapses") << "  a \n\t b  " << "a b";
    // The limit itself passes unchanged; with one character more the text is cut to 180 and gets
    // the dots.
    QTest::newRow("exactly 180 characters stay") << QString(180, QLatin1Char('x')) << QString(180, QLatin1Char('x'));
    QTest::newRow("181 are cut") << QString(181, QLatin1Char('x')) << QString(180, QLatin1Char('x')) + "...";
    QTest::newRow("nothing visible") << "<br/>" << QStringLiteral("درخواست پرداخت پاسخ غیر JSON برگرداند.");
}

void ApiClientTest::plainTextMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(apiinternal::plainTextResponseMessage(text), expected);
}

// The rows fix the order in which a link is looked for: Location, X-Redirect-Url, the address that
// answered if it lies outside the base, then the first link in the body. An empty text means none
// was found.
void ApiClientTest::firstUrl_data()
{
    QTest::addColumn<ApiHeaders>("headers");
    QTest::addColumn<QString>("requestUrl");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    const QString own = QStringLiteral("https://service.test/api/user/subscriptions/1/purchase");
    // Location stands second in the list and still wins, so the name decides and not the position.
    // Its surrounding spaces are trimmed.
    QTest::newRow("location first")
        << ApiHeaders{{"X-Redirect-Url", "https://b.test"}, {"Location", " https://a.test/x "}} << own
        << "https://c.test" << "https://a.test/x";
    // "/pay" names no host, so it can't serve as a link by itself, and the search goes on to the
    // next header.
    QTest::newRow("a relative location is skipped")
        << ApiHeaders{{"Location", "/pay"}, {"X-Redirect-Url", "http://b.test"}} << own << "" << "http://b.test";
    QTest::newRow("a foreign request URL") << ApiHeaders{} << "https://gateway.test/pay" << "https://c.test"
                                           << "https://gateway.test/pay";
    // The scheme matches in upper case and is returned as written. The link ends at the closing
    // quotation mark, and the second link is ignored.
    QTest::newRow("the body's first link, case-insensitive")
        << ApiHeaders{} << own << "go <a href='HTTPS://pay.test/a?b=1'>here</a> or https://second.test"
        << "HTTPS://pay.test/a?b=1";
    QTest::newRow("nothing") << ApiHeaders{} << own << "no link" << "";
}

void ApiClientTest::firstUrl()
{
    QFETCH(ApiHeaders, headers);
    QFETCH(QString, requestUrl);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    apiinternal::HttpAnswer answer;
    answer.status = 200;
    answer.headers = headers;
    answer.url = QUrl(requestUrl);
    QCOMPARE(apiinternal::firstUrlFromNonJsonResponse(answer, body, QStringLiteral("https://service.test/api")),
             expected);
}

// what() returns bytes, so the Persian message is compared after decoding it as UTF-8; it has to
// give the same text as toString().
void ApiClientTest::exceptionText()
{
    const ApiException e(422, QStringLiteral("بد"), Json{{"a", 1}});
    QCOMPARE(e.toString(), QStringLiteral("ApiException(422): بد"));
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("ApiException(422): بد"));
    QCOMPARE(*e.errors(), (Json{{"a", 1}}));
}

// api() returns one shared object, so pointing it at the test server changes it for whatever runs
// later in this process.
void ApiClientTest::theOneClientCanServeATestServer()
{
    TestServer server;
    server.on("GET", "/api/genres", TestResponse::json(R"({"data": [{"id": 1}]})"));
    QCOMPARE(&api(), &api());
    QCOMPARE(api().baseUrl(), BuildConfig::apiBaseUrl());
    api().resetForTests(apiBase(server), nullptr, fastTimings());
    QCOMPARE(waitTask(api().genres()).size(), 1);
    QCOMPARE(server.requestCount(), 1);
    // The test server ends with this function, so the shared client is given its built-in address
    // again instead of being left with a dead one.
    api().resetForTests(BuildConfig::apiBaseUrl());
}

APP_TEST_MAIN(ApiClientTest)
#include "tst_api_client.moc"
