/*
 * Exercises an HTTP test server over real loopback connections and checks both what it logs and
 * what its clients receive. Each test builds its own server on the stack, and most then register
 * answers, send requests and compare results. Requests go out either through Qt's network manager,
 * mostly as a `fetch` coroutine awaited with `waitTask`, or through `RawClient` where the exact
 * bytes matter. Both ways of waiting run the event loop, so signals and timers keep firing while a
 * test waits. Connection counts are predictable only because each test run starts with a fresh
 * network manager.
 */
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// What is left of a reply once it is over. `fetch` copies everything in here because the reply
// itself is deleted when the coroutine ends.
struct Fetched {
    // Stays 0 when no response head arrived, since an unset attribute converts to 0;
    // `dropBeforeAnswer` relies on that.
    int status = 0;
    QByteArray reason;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QUrl url;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Returns the first header whose name matches in any letter case. A missing header and an
    // empty one both give an empty array, which lets `ranges` compare an absent `Content-Range`
    // with an empty column.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// Picks the manager call for a verb; the match is case-sensitive. GET and HEAD ignore `body`, so a
// test may pass one for every row and still expect none to arrive. The caller owns the returned
// reply.
QNetworkReply *start(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &verb,
                     const QByteArray &body)
{
    if (verb == "GET")
        return network.get(request);
    if (verb == "HEAD")
        return network.head(request);
    // POST and PUT go this way too, as do made-up verbs such as PURGE; the verb is sent as given,
    // together with the body.
    return network.sendCustomRequest(request, verb, body);
}

// Sends one request and resumes when its reply has finished. HTTP and network errors do not throw
// here: they end up in `status` and `error` for the test to compare. The request, verb and body
// are taken by value so that they live in the coroutine frame after the caller's temporaries are
// gone; `network` is only referenced and must outlive the task.
QCoro::Task<Fetched> fetch(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb = "GET",
                           QByteArray body = {})
{
    std::unique_ptr<QNetworkReply> reply(start(network, request, verb, body));
    co_await reply.get();
    Fetched fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    fetched.error = reply->error();
    // A closed device yields no data, only a Qt warning, so the body is left empty in that case.
    if (reply->isOpen())
        fetched.body = reply->readAll();
    // After followed redirects this is the final address, not the one asked for;
    // `redirectToForeignOrigin` compares it with the foreign server's URL.
    fetched.url = reply->url();
    fetched.headers = reply->rawHeaderPairs();
    co_return fetched;
}

// Builds a repeatable body of lowercase letters. Each byte depends on its index alone, so a
// shorter pattern is a prefix of a longer one: `pattern(300)` is what the first 300 bytes of
// `pattern(1000)` must be. The tests for cut and stalled bodies depend on this.
QByteArray pattern(qsizetype size)
{
    // The loop below writes every byte, so the buffer needs no filling first; size 0 gives an
    // empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    // The step of 7 gives a, h, o, v, c for indexes 0 to 4 and repeats after 26 bytes. The `i /
    // 251` term shifts the sequence by one letter every 251 bytes: index 251 gives (1757 + 1) % 26
    // = 16, a 'q', where it would otherwise be a 'p'. This makes a lost or repeated block easier
    // to notice in a large body.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// A client that writes exactly the given bytes and collects everything until the server closes.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;
    // Set only after the last bytes were moved into `received`, so a test that has waited for it
    // can compare the whole answer.
    bool closed = false;

    // Connects the handlers before starting the connection, so none of its signals can be missed.
    // Connecting is asynchronous, but a test may write at once: the socket buffers the bytes until
    // it is connected. The handlers hold `this`, so the object has to stay where it was built.
    explicit RawClient(const TestServer &server)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] {
            // Picks up what is still buffered at the moment of disconnecting; this has to come
            // before the flag is set.
            received += socket.readAll();
            closed = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, server.port());
    }
};

} // namespace

// Slots ending in `_data` fill the table for the slot of the same name, which then runs once per
// row. `init` and `cleanup` surround each of those runs, not just each function.
class TestServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Kept-alive connections are pooled per manager. A new manager per run means the first request
    // always opens a new connection, which the checks on `connectionCount` build on.
    void init() { m_network = std::make_unique<QNetworkAccessManager>(); }
    // Runs after a failed test as well. By then the test's local servers and replies are already
    // destroyed, so no reply outlives its manager through a local pointer.
    void cleanup() { m_network.reset(); }

    void listensOnLoopback();
    void routing_data();
    void routing();
    void logKeepsRequestAsSent();
    void logKeepsRawTargetAndHeaderCase();
    void bodyByContentLengthAcrossWrites();
    void keepAliveAndClose();
    void dynamicHandlerCountsCalls();
    void delayedHead();
    void stallThenResume();
    void stallForeverUntilClosed();
    void dropBeforeAnswer();
    void dropAfterPartOfBody();
    void holdNeverAnswersUntilReleased();
    void redirectToForeignOrigin_data();
    void redirectToForeignOrigin();
    void ranges_data();
    void ranges();
    void headOfContent();
    void rawBodyWithWrongCharset();
    void anyStatusAndReason();
    void rawResponseVerbatim();
    void shortBodyThenClose();
    void chunkedAndGzip_data();
    void chunkedAndGzip();
    void largeBodyKeepsEventLoopResponsive();
    void throttle();

private:
    // Holds a manager only between `init` and `cleanup`; `network()` dereferences it without a
    // check and so belongs inside test bodies.
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkAccessManager &network() { return *m_network; }
};

// A server listens as soon as it is constructed, with no separate start call. Both servers are
// alive at the same time, so their ports have to differ.
void TestServerTest::listensOnLoopback()
{
    TestServer one;
    TestServer two;
    QVERIFY2(one.isListening(), qPrintable(one.errorString()));
    QVERIFY(one.port() != 0);
    QVERIFY(one.port() != two.port());
    QCOMPARE(one.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(one.port())));
    // The base URL carries no trailing slash, so appending a target that begins with one gives the
    // full address.
    QCOMPARE(one.url("/a/b?c=d").toString(), one.baseUrl().toString() + "/a/b?c=d");
}

// The rows are written against the routes registered in `routing`, so the two change together.
// Bare string literals suit the `QString` column; the byte columns need an explicit `QByteArray`,
// because QTest checks the type of each value against its column at run time.
void TestServerTest::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("exact") << QByteArray("GET") << "/items" << 200 << QByteArray("items");
    QTest::newRow("exact beats prefix") << QByteArray("GET") << "/items/special" << 200 << QByteArray("special");
    QTest::newRow("longest prefix") << QByteArray("GET") << "/items/7/files" << 200 << QByteArray("files");
    QTest::newRow("shorter prefix") << QByteArray("GET") << "/items/7" << 200 << QByteArray("item");
    QTest::newRow("method picks the route") << QByteArray("POST") << "/items" << 201 << QByteArray("created");
    QTest::newRow("any method") << QByteArray("DELETE") << "/anything" << 200 << QByteArray("any DELETE");
    QTest::newRow("custom verb") << QByteArray("PURGE") << "/anything" << 200 << QByteArray("any PURGE");
    QTest::newRow("fallback") << QByteArray("GET") << "/nowhere" << 418 << QByteArray("fallback");
}

void TestServerTest::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    TestServer server;
    // Registered from the least specific route to the most specific on purpose. If the first match
    // won, "/items/7/files" would answer "item" instead of "files", and "/items/special" would
    // never reach its exact route.
    server.onPrefix("GET", "/items/", [](const TestRequest &) { return TestResponse::ok("item"); });
    server.onPrefix("GET", "/items/7/files", [](const TestRequest &) { return TestResponse::ok("files"); });
    server.on("GET", "/items", TestResponse::ok("items"));
    server.on("GET", "/items/special", TestResponse::ok("special"));
    server.on("POST", "/items", TestResponse::withStatus(201, "created"));
    // Echoes the method, so the row shows that the verb reached the handler unchanged and not
    // merely that the wildcard matched.
    server.on("*", "/anything", [](const TestRequest &r) { return TestResponse::ok("any " + r.method); });
    server.setFallback([](const TestRequest &) { return TestResponse::withStatus(418, "fallback"); });

    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url(path)), method));
    QCOMPARE(fetched.status, status);
    QCOMPARE(fetched.body, body);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().method, method);
    QCOMPARE(server.lastRequest().path, path);
}

// Checks that the log keeps the request line, header order and body as sent, while offering
// decoded views of the path and query beside them.
void TestServerTest::logKeepsRequestAsSent()
{
    TestServer server;
    server.on("POST", "/search", TestResponse::json("{}"));
    // Covers the cases where decoding can go astray: an escaped space, an escaped plus, a literal
    // plus that means a space, a key without "=", a key with an empty value, and a key given
    // twice.
    const QByteArray target = "/search?q=a%20b&plus=%2B&space=1+2&flag&empty=&q=again";
    // Built from bytes that are already encoded, so the escapes go out as written here; the
    // comparison with `logged.target` needs that.
    QNetworkRequest request(QUrl::fromEncoded(server.baseUrl().toEncoded() + target, QUrl::StrictMode));
    request.setRawHeader("X-Second", "2");
    request.setRawHeader("x-first", "1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The value is one letter that takes two bytes in UTF-8. The body is therefore 10 bytes but 9
    // characters, and a length counted in characters would fail the `content-length` check below.
    const QByteArray body = "{\"k\":\"\xd8\xb3\"}";
    const Fetched fetched = waitTask(fetch(network(), request, "POST", body));
    QCOMPARE(fetched.status, 200);

    QCOMPARE(server.requestCount(), 1);
    const TestRequest logged = server.requests().first();
    QCOMPARE(logged.method, QByteArray("POST"));
    QCOMPARE(logged.target, target);
    QCOMPARE(logged.path, QStringLiteral("/search"));
    // Both "q" entries stay, in the order sent; `queryValue` then answers with the first of them.
    const QList<QPair<QString, QString>> query = {
        {"q", "a b"}, {"plus", "+"}, {"space", "1 2"}, {"flag", ""}, {"empty", ""}, {"q", "again"}};
    QCOMPARE(logged.query, query);
    QCOMPARE(logged.queryValue("q"), QStringLiteral("a b"));
    QVERIFY(logged.hasQuery("flag"));
    QVERIFY(!logged.hasQuery("missing"));
    QCOMPARE(logged.body, body);
    QCOMPARE(logged.header("content-length"), QByteArray::number(body.size()));

    // Starting at -1 makes a missing header fail the check below. These comparisons are
    // case-sensitive, unlike the `header` lookup, so they also prove that the letter case
    // survived.
    qsizetype second = -1;
    qsizetype first = -1;
    for (qsizetype i = 0; i < logged.headers.size(); ++i) {
        if (logged.headers[i].first == "X-Second")
            second = i;
        if (logged.headers[i].first == "x-first")
            first = i;
    }
    QVERIFY2(second >= 0 && first > second, "headers keep their order and letter case");
    QCOMPARE(logged.header("X-FIRST"), QByteArray("1"));
    QCOMPARE(server.requests("/search").size(), 1);
    QCOMPARE(server.requests("/other").size(), 0);

    // Clearing empties the log but does not restart the numbering. The request above was number 1,
    // an empty log reports 0, and the next request gets 2.
    server.clearLog();
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(server.lastRequest().sequence, 0);
    waitTask(fetch(network(), QNetworkRequest(server.url("/search")), "POST", "x"));
    QCOMPARE(server.lastRequest().sequence, 2);
}

// Uses a raw socket because the request contains things a URL class might tidy up, such as the
// invalid escape "%zz" and an escaped ordinary letter.
void TestServerTest::logKeepsRawTargetAndHeaderCase()
{
    TestServer server;
    server.on("GET", "/pAth", TestResponse::ok("found"));
    RawClient client(server);
    // "%41" is "A", so the route for "/pAth" must match the decoded path, while the logged target
    // keeps the escape.
    client.socket.write("GET /p%41th?a=%zz&b=%D8%B3 HTTP/1.1\r\nHost: here\r\nx-MiXed: one\r\nX-Dup: 1\r\n"
                        "x-dup: 2\r\nConnection: close\r\n\r\n");
    QVERIFY(waitUntil([&] { return client.closed; }));
    QVERIFY(client.received.startsWith("HTTP/1.1 200 OK\r\n"));
    // The body directly follows the blank line and is the last thing received, so nothing stray
    // was sent after it.
    QVERIFY(client.received.endsWith("\r\n\r\nfound"));
    const TestRequest logged = server.lastRequest();
    QCOMPARE(logged.target, QByteArray("/p%41th?a=%zz&b=%D8%B3"));
    QCOMPARE(logged.path, QStringLiteral("/pAth"));
    QCOMPARE(logged.queryValue("b"), QStringLiteral("س"));
    // The two spellings of the repeated header stay separate entries, each with its own case;
    // `headerValues` gathers both, whatever the case asked for.
    const HeaderList headers = {{"Host", "here"}, {"x-MiXed", "one"}, {"X-Dup", "1"}, {"x-dup", "2"},
                                {"Connection", "close"}};
    QCOMPARE(logged.headers, headers);
    QCOMPARE(logged.headerValues("x-dup"), (QList<QByteArray>{"1", "2"}));
}

// Splits a body over two writes and lets the second write also carry the start of the next
// request. The server has to take exactly the declared 10 bytes, 4 from the first write and 6 from
// the second, and treat the rest as a new request.
void TestServerTest::bodyByContentLengthAcrossWrites()
{
    TestServer server;
    server.on("PUT", "/upload", [](const TestRequest &r) { return TestResponse::ok(QByteArray::number(r.body.size())); });
    RawClient client(server);
    const QByteArray firstPart = "PUT /upload HTTP/1.1\r\nHost: here\r\nContent-Length: 10\r\n\r\n0123";
    client.socket.write(firstPart);
    // The server has read all of it and still waits for the rest of the body.
    QVERIFY(waitUntil([&] { return server.bytesReceived() == firstPart.size(); }));
    // A request counts only once its body is complete, so the log is still empty here although the
    // head has been read.
    QCOMPARE(server.requestCount(), 0);
    client.socket.write("456789GET /after HTTP/1.1\r\nHost: here\r\nConnection: close\r\n\r\n");
    QVERIFY(waitUntil([&] { return client.closed; }));
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.requests().first().body, QByteArray("0123456789"));
    QCOMPARE(server.requests().last().path, QStringLiteral("/after"));
    QCOMPARE(server.requests().last().connection, server.requests().first().connection);
    // The first answer's body is the text "10", the size of the upload. The second answer follows
    // with no byte between them, and is a 404 because no route or fallback covers "/after".
    QVERIFY(client.received.contains("\r\n\r\n10HTTP/1.1 404 Not Found\r\n"));
}

// `connectionCount` grows with every connection accepted, while `openConnectionCount` covers only
// those open now. The total goes 1, 2, 3 as each forced close makes the next request connect
// again.
void TestServerTest::keepAliveAndClose()
{
    TestServer server;
    server.on("GET", "/a", TestResponse::ok("a"));
    TestResponse closing = TestResponse::ok("closing");
    closing.close = true;
    server.on("GET", "/close", closing);

    QCOMPARE(waitTask(fetch(network(), QNetworkRequest(server.url("/a")))).body, QByteArray("a"));
    QCOMPARE(waitTask(fetch(network(), QNetworkRequest(server.url("/a")))).body, QByteArray("a"));
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.requests()[1].connection, server.requests()[0].connection);

    const Fetched closed = waitTask(fetch(network(), QNetworkRequest(server.url("/close"))));
    QCOMPARE(closed.body, QByteArray("closing"));
    QCOMPARE(closed.header("Connection"), QByteArray("close"));
    // The client can have the whole body before the server has finished closing, so the closing is
    // waited for; otherwise the next request could race with it.
    QVERIFY(waitUntil([&] { return server.openConnectionCount() == 0; }));
    waitTask(fetch(network(), QNetworkRequest(server.url("/a"))));
    QCOMPARE(server.connectionCount(), 2);

    // The client asking to close is honoured as well.
    QNetworkRequest request(server.url("/a"));
    request.setRawHeader("Connection", "close");
    waitTask(fetch(network(), request));
    QVERIFY(waitUntil([&] { return server.openConnectionCount() == 0; }));
    waitTask(fetch(network(), QNetworkRequest(server.url("/a"))));
    QCOMPARE(server.connectionCount(), 3);
}

void TestServerTest::dynamicHandlerCountsCalls()
{
    TestServer server;
    int calls = 0;
    // Captures `calls` by reference, so the counter has to outlive the server's use of the
    // handler. The first call answers 503 and later ones 200.
    server.on("GET", "/flaky", [&](const TestRequest &) {
        return ++calls == 1 ? TestResponse::withStatus(503, "busy") : TestResponse::ok("fine");
    });
    QCOMPARE(waitTask(fetch(network(), QNetworkRequest(server.url("/flaky")))).status, 503);
    const Fetched second = waitTask(fetch(network(), QNetworkRequest(server.url("/flaky"))));
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, QByteArray("fine"));
    QCOMPARE(calls, 2);

    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void. The exception must become a 500 answer whose body is its message and a newline.
    server.on("GET", "/throws", [](const TestRequest &) -> TestResponse { throw std::runtime_error("broken"); });
    const Fetched failed = waitTask(fetch(network(), QNetworkRequest(server.url("/throws"))));
    QCOMPARE(failed.status, 500);
    QCOMPARE(failed.body, QByteArray("broken\n"));
}

void TestServerTest::delayedHead()
{
    TestServer server;
    TestResponse late = TestResponse::ok("late");
    late.headDelay = 150ms;
    server.on("GET", "/late", late);

    QElapsedTimer clock;
    clock.start();
    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url("/late"))));
    QCOMPARE(fetched.body, QByteArray("late"));
    // Ten milliseconds less than the delay, to leave room for a timer that fires slightly early.
    QVERIFY(clock.elapsed() >= 140);

    // Requests are logged on arrival, before the delayed answer.
    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(server.url("/late"))));
    // The log already holds the first request, so 2 means that this one has arrived.
    QVERIFY(server.waitForRequests(2));
    // Checked right after arrival, while the 150 ms delay still holds back the answer.
    QVERIFY(!reply->isFinished());
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    QCOMPARE(reply->readAll(), QByteArray("late"));
}

// The server sends 400 of the 1000 bytes, waits 250 ms and then sends the remaining 600.
void TestServerTest::stallThenResume()
{
    TestServer server;
    const QByteArray body = pattern(1000);
    TestResponse stalling = TestResponse::ok(body, "application/octet-stream");
    stalling.stallAfter = 400;
    stalling.stallFor = 250ms;
    server.on("GET", "/slow", stalling);

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(server.url("/slow"))));
    QByteArray received;
    bool pausedAtTheStall = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        received += reply->readAll();
        // Once true it stays true, since later reads take the size past 400. It becomes true only
        // if a read ends exactly at the stall, so a server that sent everything after the pause
        // would fail.
        pausedAtTheStall = pausedAtTheStall || received.size() == 400;
    });
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    // Collects whatever arrived after the last `readyRead` was handled.
    received += reply->readAll();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received, body);
    // What came before the pause arrived on its own, and the rest no sooner than the pause allows.
    QVERIFY(pausedAtTheStall);
    QVERIFY2(clock.elapsed() >= 230, qPrintable(QString::number(clock.elapsed())));
}

void TestServerTest::stallForeverUntilClosed()
{
    TestServer server;
    TestResponse stalling = TestResponse::ok(pattern(1000));
    // With `stallAfter` set and `stallFor` left alone, the answer never resumes by itself; only
    // closing the connection ends it.
    stalling.stallAfter = 300;
    server.on("GET", "/stuck", stalling);

    // A plain socket, so that no client retry muddies what the server sent.
    RawClient client(server);
    client.socket.write("GET /stuck HTTP/1.1\r\nHost: here\r\n\r\n");
    // Returns what follows the blank line that ends the head, skipping its 4 bytes, or nothing
    // while the head is incomplete.
    const auto bodySoFar = [&] {
        const qsizetype end = client.received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : client.received.mid(end + 4);
    };
    QVERIFY(waitUntil([&] { return bodySoFar().size() >= 300; }));
    // A whole request on another connection goes through the server while this one stays stalled.
    server.on("GET", "/other", TestResponse::ok("other"));
    RawClient other(server);
    other.socket.write("GET /other HTTP/1.1\r\nHost: here\r\nConnection: close\r\n\r\n");
    QVERIFY(waitUntil([&] { return other.closed; }));
    QVERIFY(other.received.endsWith("\r\n\r\nother"));
    // Serving the other client gave the server time to send more here by mistake, so the exact
    // size is compared only now.
    QCOMPARE(bodySoFar(), pattern(300));
    QVERIFY(client.received.contains("\r\nContent-Length: 1000\r\n"));
    QVERIFY(!client.closed);
    // The other connection has closed, which leaves just the stalled one.
    QCOMPARE(server.openConnectionCount(), 1);
    server.closeAllConnections();
    QVERIFY(waitUntil([&] { return client.closed; }));
    // Closing must not flush the 700 bytes that were held back.
    QCOMPARE(bodySoFar(), pattern(300));
    QCOMPARE(server.openConnectionCount(), 0);
}

void TestServerTest::dropBeforeAnswer()
{
    TestServer server;
    server.on("GET", "/gone", TestResponse::drop());
    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url("/gone"))));
    QCOMPARE(fetched.error, QNetworkReply::RemoteHostClosedError);
    // No head was sent before the drop, so there is no status to report.
    QCOMPARE(fetched.status, 0);
    QVERIFY(fetched.body.isEmpty());
    QVERIFY(server.requestCount() >= 1);   // Qt may retry once on a fresh connection
}

// Cuts the connection after 1200 of 5000 body bytes. The head has arrived by then, so the reply
// shows status 200 and a connection error together.
void TestServerTest::dropAfterPartOfBody()
{
    TestServer server;
    TestResponse cut = TestResponse::ok(pattern(5000));
    cut.dropAfter = 1200;
    server.on("GET", "/cut", cut);

    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(server.url("/cut"))));
    QByteArray received;
    // Reads as the data comes in, so the part before the cut is kept however the reply ends.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    received += reply->readAll();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    QCOMPARE(received, pattern(5000).left(1200));
}

void TestServerTest::holdNeverAnswersUntilReleased()
{
    TestServer server;
    server.on("GET", "/silent", TestResponse::hold());

    QNetworkRequest request(server.url("/silent"));
    // The client gives up after 100 ms without data; Qt reports that as a cancelled operation.
    request.setTransferTimeout(100);
    const Fetched timedOut = waitTask(fetch(network(), request));
    QCOMPARE(timedOut.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(server.requestCount(), 1);
    // The abandoned request has to leave the held list first. Otherwise the wait for one held
    // request below could be satisfied by the old one.
    QVERIFY(waitUntil([&] { return server.heldCount() == 0; }));   // that client gave up

    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(server.url("/silent"))));
    QVERIFY(waitUntil([&] { return server.heldCount() == 1; }));
    QVERIFY(!reply->isFinished());
    // Had anything been sent before, the reply would hold that and not this.
    QVERIFY(server.answerHeld(TestResponse::ok("at last")));
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    QCOMPARE(reply->readAll(), QByteArray("at last"));
    // Returns false when no request is held, as here, where the only one has just been answered.
    QVERIFY(!server.answerHeld(TestResponse::ok("nobody waits")));
}

// Separates the method sent from the method that arrives: 303 turns a POST into a GET without a
// body, while 307 and 308 repeat the method and the body.
void TestServerTest::redirectToForeignOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("arrivingMethod");
    QTest::addColumn<QByteArray>("arrivingBody");
    QTest::newRow("301") << 301 << QByteArray("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("302") << 302 << QByteArray("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("303 turns POST into GET") << 303 << QByteArray("POST") << QByteArray("GET") << QByteArray();
    QTest::newRow("307 keeps POST and body") << 307 << QByteArray("POST") << QByteArray("POST") << QByteArray("data");
    QTest::newRow("308 keeps POST and body") << 308 << QByteArray("POST") << QByteArray("POST") << QByteArray("data");
}

void TestServerTest::redirectToForeignOrigin()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, arrivingMethod);
    QFETCH(QByteArray, arrivingBody);

    // Both servers share the loopback address, but their ports differ, which is enough to make
    // them different origins.
    TestServer origin;
    TestServer foreign;
    origin.on("*", "/go", TestResponse::redirect(status, foreign.url("/landed?from=origin")));
    foreign.on("*", "/landed", [](const TestRequest &r) { return TestResponse::ok("landed " + r.method); });

    QNetworkRequest request(origin.url("/go"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Every row passes "data", but `start` drops it for GET, so only the 307 and 308 rows expect a
    // body on arrival.
    const Fetched fetched = waitTask(fetch(network(), request, method, "data"));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.url, foreign.url("/landed?from=origin"));
    QCOMPARE(fetched.body, "landed " + arrivingMethod);
    // Qt itself at times sends a redirected request twice when it follows the redirect, so only
    // the targets are checked here, not how often they were asked for.
    QVERIFY(origin.requestCount() >= 1);
    QCOMPARE(origin.lastRequest().target, QByteArray("/go"));
    QVERIFY(foreign.requestCount() >= 1);
    QCOMPARE(foreign.lastRequest().target, QByteArray("/landed?from=origin"));
    QCOMPARE(foreign.lastRequest().body, arrivingBody);

    // Not followed, the redirect itself is what arrives.
    QNetworkRequest manual(origin.url("/go"));
    // Sent as GET in every row, whatever the method column says; the wildcard route answers it
    // with the same redirect.
    manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const Fetched redirect = waitTask(fetch(network(), manual));
    QCOMPARE(redirect.status, status);
    QCOMPARE(redirect.header("Location"), foreign.url("/landed?from=origin").toEncoded());
}

// The rows describe a file of 100 bytes, so valid positions are 0 to 99. Ranges that cannot be
// satisfied give 416, while ranges that are malformed or of an unsupported kind are ignored and
// give the whole file with 200.
void TestServerTest::ranges_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("ifRange");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("first");   // the body is bytes [first, first + length)
    QTest::addColumn<int>("length");

    const QByteArray strong = "\"v1\"";
    const QByteArray weak = "W/\"v1\"";
    // Has to equal the `lastModified` text that `ranges` gives the content, or the row for a
    // matching date would get 200.
    const QByteArray date = "Wed, 21 Oct 2015 07:28:00 GMT";
    QTest::newRow("no range") << strong << QByteArray() << QByteArray() << 200 << QByteArray() << 0 << 100;
    QTest::newRow("a-b") << strong << QByteArray("bytes=10-19") << QByteArray() << 206 << QByteArray("bytes 10-19/100") << 10 << 10;
    QTest::newRow("a-") << strong << QByteArray("bytes=90-") << QByteArray() << 206 << QByteArray("bytes 90-99/100") << 90 << 10;
    QTest::newRow("suffix") << strong << QByteArray("bytes=-5") << QByteArray() << 206 << QByteArray("bytes 95-99/100") << 95 << 5;
    QTest::newRow("suffix longer than content") << strong << QByteArray("bytes=-500") << QByteArray() << 206 << QByteArray("bytes 0-99/100") << 0 << 100;
    // Asks up to 200 but gets bytes 95 to 99: the end is clipped to the last position, which
    // leaves 5 bytes.
    QTest::newRow("end past content is clipped") << strong << QByteArray("bytes=95-200") << QByteArray() << 206 << QByteArray("bytes 95-99/100") << 95 << 5;
    QTest::newRow("single byte") << strong << QByteArray("bytes=0-0") << QByteArray() << 206 << QByteArray("bytes 0-0/100") << 0 << 1;
    // Position 100 is the first one outside the file. With `first` and `length` both 0, the
    // expected body is empty.
    QTest::newRow("start past content") << strong << QByteArray("bytes=100-") << QByteArray() << 416 << QByteArray("bytes */100") << 0 << 0;
    QTest::newRow("empty suffix") << strong << QByteArray("bytes=-0") << QByteArray() << 416 << QByteArray("bytes */100") << 0 << 0;
    QTest::newRow("reversed range is ignored") << strong << QByteArray("bytes=20-10") << QByteArray() << 200 << QByteArray() << 0 << 100;
    QTest::newRow("several ranges are ignored") << strong << QByteArray("bytes=0-1,5-6") << QByteArray() << 200 << QByteArray() << 0 << 100;
    QTest::newRow("other unit is ignored") << strong << QByteArray("items=0-1") << QByteArray() << 200 << QByteArray() << 0 << 100;
    QTest::newRow("if-range tag matches") << strong << QByteArray("bytes=50-") << strong << 206 << QByteArray("bytes 50-99/100") << 50 << 50;
    QTest::newRow("if-range tag differs") << strong << QByteArray("bytes=50-") << QByteArray("\"v2\"") << 200 << QByteArray() << 0 << 100;
    // Both sides carry the same tag, yet the whole file is sent: If-Range needs a strong
    // comparison, and a weak tag never passes one.
    QTest::newRow("if-range weak tag never matches") << weak << QByteArray("bytes=50-") << weak << 200 << QByteArray() << 0 << 100;
    QTest::newRow("if-range date matches") << strong << QByteArray("bytes=50-") << date << 206 << QByteArray("bytes 50-99/100") << 50 << 50;
    QTest::newRow("if-range date differs") << strong << QByteArray("bytes=50-") << QByteArray("Thu, 22 Oct 2015 07:28:00 GMT") << 200 << QByteArray() << 0 << 100;
}

void TestServerTest::ranges()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, ifRange);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, first);
    QFETCH(int, length);

    TestServer server;
    TestContent content;
    content.bytes = pattern(100);
    content.contentType = "video/mp4";
    content.etag = etag;
    content.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    server.serveContent("/file", content);

    QNetworkRequest request(server.url("/file"));
    // An empty column means the header is left out, not sent with an empty value.
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    if (!ifRange.isEmpty())
        request.setRawHeader("If-Range", ifRange);
    const Fetched fetched = waitTask(fetch(network(), request));
    QCOMPARE(fetched.status, status);
    QCOMPARE(fetched.header("Content-Range"), contentRange);
    QCOMPARE(fetched.body, content.bytes.mid(first, length));
    // The 416 rows are checked only for status, `Content-Range` and the empty body.
    if (status != 416) {
        QCOMPARE(fetched.header("ETag"), etag);
        QCOMPARE(fetched.header("Last-Modified"), content.lastModified);
        QCOMPARE(fetched.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(fetched.header("Content-Type"), QByteArray("video/mp4"));
    }
}

void TestServerTest::headOfContent()
{
    TestServer server;
    TestContent content;
    content.bytes = pattern(1234);
    content.etag = "\"abc\"";
    server.serveContent("/file", content);

    const Fetched head = waitTask(fetch(network(), QNetworkRequest(server.url("/file")), "HEAD"));
    QCOMPARE(head.status, 200);
    // Gives the size a GET would deliver, although no body follows.
    QCOMPARE(head.header("Content-Length"), QByteArray("1234"));
    QCOMPARE(head.header("ETag"), QByteArray("\"abc\""));
    QVERIFY(head.body.isEmpty());
    // The connection is still usable: no body bytes were left on it.
    const Fetched get = waitTask(fetch(network(), QNetworkRequest(server.url("/file"))));
    QCOMPARE(get.body, content.bytes);
    // Had HEAD sent body bytes, they would have been read as the start of the next answer on this
    // shared connection.
    QCOMPARE(server.connectionCount(), 1);

    // Without range support the `Range` header is ignored: the answer is all 1234 bytes with 200,
    // not 10 bytes with 206.
    content.acceptRanges = false;
    server.serveContent("/plain", content);
    QNetworkRequest ranged(server.url("/plain"));
    ranged.setRawHeader("Range", "bytes=0-9");
    const Fetched whole = waitTask(fetch(network(), ranged));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body.size(), 1234);
    QVERIFY(whole.header("Accept-Ranges").isEmpty());
}

void TestServerTest::rawBodyWithWrongCharset()
{
    TestServer server;
    // Not valid UTF-8: ff and fe never occur in it, c3 needs a continuation byte and 28 is not
    // one, and ed a0 80 would encode a surrogate. The server must pass the bytes and the declared
    // charset on without repairing either.
    const QByteArray invalidUtf8("ok \xff\xfe \xc3\x28 \xed\xa0\x80", 13);
    server.on("GET", "/bad", TestResponse::ok(invalidUtf8, "text/html; charset=utf-8"));
    const QByteArray windows1256("\xd3\xe1\xc7\xe3", 4);
    server.on("GET", "/arabic", TestResponse::ok(windows1256, "text/plain; charset=windows-1256"));

    const Fetched bad = waitTask(fetch(network(), QNetworkRequest(server.url("/bad"))));
    QCOMPARE(bad.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    QCOMPARE(bad.body, invalidUtf8);
    const Fetched arabic = waitTask(fetch(network(), QNetworkRequest(server.url("/arabic"))));
    QCOMPARE(arabic.header("Content-Type"), QByteArray("text/plain; charset=windows-1256"));
    QCOMPARE(arabic.body, windows1256);
}

void TestServerTest::anyStatusAndReason()
{
    TestServer server;
    // Status 299 has no standard reason phrase, so the text the client sees can only come from
    // `reason`.
    TestResponse odd = TestResponse::withStatus(299, "odd body", "application/x-odd");
    odd.reason = "Quite Odd";
    odd.addHeader("X-One", "1").addHeader("X-Two", "2");
    server.on("GET", "/odd", odd);
    // A 204 has no body, and the client must finish without waiting for one.
    server.on("GET", "/empty", TestResponse::withStatus(204));

    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url("/odd"))));
    QCOMPARE(fetched.status, 299);
    QCOMPARE(fetched.reason, QByteArray("Quite Odd"));
    QCOMPARE(fetched.body, QByteArray("odd body"));
    QCOMPARE(fetched.header("Content-Type"), QByteArray("application/x-odd"));
    QCOMPARE(fetched.header("X-Two"), QByteArray("2"));
    const Fetched empty = waitTask(fetch(network(), QNetworkRequest(server.url("/empty"))));
    QCOMPARE(empty.status, 204);
    QCOMPARE(empty.error, QNetworkReply::NoError);
    QVERIFY(empty.body.isEmpty());
}

void TestServerTest::rawResponseVerbatim()
{
    TestServer server;
    // These bytes declare no length, so the client takes everything up to the close as the body.
    // That the fetch finishes at all shows that the server closes the connection after sending
    // them.
    server.on("GET", "/raw", TestResponse::rawBytes("HTTP/1.1 200 Fine\r\nX-Raw: yes\r\n\r\nuntil close"));
    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url("/raw"))));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.reason, QByteArray("Fine"));
    QCOMPARE(fetched.header("X-Raw"), QByteArray("yes"));
    QCOMPARE(fetched.body, QByteArray("until close"));
}

void TestServerTest::shortBodyThenClose()
{
    TestServer server;
    TestResponse shortBody = TestResponse::ok(pattern(40));
    // Promises 100 bytes but sends 40 and closes. The client misses 60 and must report an error,
    // while keeping the 40 it received.
    shortBody.declaredLength = 100;
    server.on("GET", "/short", shortBody);

    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(server.url("/short"))));
    QByteArray received;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    received += reply->readAll();
    QCOMPARE(reply->rawHeader("Content-Length"), QByteArray("100"));
    QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    QCOMPARE(received, pattern(40));
}

// The empty bodies are the edge cases: gzip of nothing is still a stream with a header and
// trailer, and a chunked body of nothing is just its closing chunk.
void TestServerTest::chunkedAndGzip_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("chunked") << true << false << pattern(10000);
    QTest::newRow("gzip") << false << true << pattern(10000);
    QTest::newRow("gzip and chunked") << true << true << pattern(10000);
    QTest::newRow("gzip of nothing") << false << true << QByteArray();
    QTest::newRow("chunked nothing") << true << false << QByteArray();
}

void TestServerTest::chunkedAndGzip()
{
    QFETCH(bool, chunked);
    QFETCH(bool, gzip);
    QFETCH(QByteArray, body);

    TestServer server;
    TestResponse response = TestResponse::ok(body);
    response.gzip = gzip;
    // 777 does not divide 10000: 12 chunks make 9324 bytes and leave 676, so the plain body also
    // covers a short last chunk.
    response.chunkSize = 777;
    if (chunked)
        response.framing = TestResponse::Framing::Chunked;
    server.on("GET", "/data", response);

    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url("/data"))));
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    // Qt unpacks gzip by itself, so the original body is expected in every row.
    QCOMPARE(fetched.body, body);
    QCOMPARE(fetched.header("Transfer-Encoding"), chunked ? QByteArray("chunked") : QByteArray());
    // Qt adds this header on its own. Setting it by hand in the test would switch off the
    // automatic unpacking that the body comparison needs.
    QVERIFY(server.lastRequest().header("Accept-Encoding").contains("gzip"));
    // The framing left the connection clean for the next request.
    QCOMPARE(waitTask(fetch(network(), QNetworkRequest(server.url("/data")))).body, body);
    QCOMPARE(server.connectionCount(), 1);
}

// Sends 32 MiB and checks that other events still get their turn while the body is under way.
void TestServerTest::largeBodyKeepsEventLoopResponsive()
{
    TestServer server;
    const QByteArray body = pattern(32 * 1024 * 1024);
    server.on("GET", "/big", TestResponse::ok(body, "application/octet-stream"));

    // A zero timer fires once per turn of the event loop: it counts the turns taken mid-body.
    qint64 size = 0;
    int turnsMidBody = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Counts only turns between the first and the last byte; idle turns before and after would
        // hide a server that blocks while sending.
        if (size > 0 && size < body.size())
            ++turnsMidBody;
    });
    ticker.start(0);

    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(server.url("/big"))));
    bool same = true;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        const QByteArray part = reply->readAll();
        // Compares each part at its own offset, so no second copy of the whole body has to be
        // built up.
        same = same && QByteArrayView(body).sliced(size, part.size()) == part;
        size += part.size();
    });
    // Allows more than the default 10 seconds, because the transfer is large and shares the event
    // loop with the ticker.
    QVERIFY(waitUntil([&] { return reply->isFinished(); }, 30s));
    ticker.stop();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(size, body.size());
    QVERIFY(same);
    // The server hands the socket at most about 256 KiB a turn: 32 MiB take more than a hundred turns.
    QVERIFY2(turnsMidBody >= 64, qPrintable(QString::number(turnsMidBody)));
}

// Checks the rate set on a single response and the rate set on the server, each by a lower bound
// on the time taken; there is no upper bound that a busy machine could break.
void TestServerTest::throttle()
{
    TestServer server;
    TestResponse slow = TestResponse::ok(pattern(60000));
    // 60000 bytes at 300000 a second take about 200 ms; the check below asks for 150.
    slow.bytesPerSecond = 300000;
    server.on("GET", "/slow", slow);
    server.on("GET", "/default", TestResponse::ok(pattern(30000)));
    // Set after "/default" was registered, so that route must pick the rate up later. Its 30000
    // bytes take about 100 ms, and the check asks for 70.
    server.setBytesPerSecond(300000);

    QElapsedTimer clock;
    clock.start();
    const Fetched fetched = waitTask(fetch(network(), QNetworkRequest(server.url("/slow"))));
    QCOMPARE(fetched.body, pattern(60000));
    QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    QCOMPARE(waitTask(fetch(network(), QNetworkRequest(server.url("/default")))).body, pattern(30000));
    QVERIFY2(clock.elapsed() >= 70, qPrintable(QString::number(clock.elapsed())));
}

// The test class is declared in this .cpp with `Q_OBJECT`, so the generated .moc file has to be
// included after it.
APP_TEST_MAIN(TestServerTest)
#include "tst_test_server.moc"
