#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests and the stand-in service. It runs on the thread that
// owns it, so a test drives it from the event loop it already spins (waitTask / waitUntil).
// Besides ordinary answers it can misbehave on purpose: late heads, stalled or cut bodies, dropped
// connections, silence, short bodies, any status, raw bytes.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

// Header fields in the order and the letter case they were sent in.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct TestRequest {
    QByteArray method;
    QByteArray target;   // path and query exactly as sent on the request line
    QString path;        // percent-decoded path without the query; routes match on it
    QList<QPair<QString, QString>> query;   // decoded ("+" is a space, as a form-reading server has it), in order
    HeaderList headers;
    QByteArray body;     // read by Content-Length
    int connection = 0;  // which connection carried it (1, 2, ... in order of acceptance)
    int sequence = 0;    // 1 for the first request this server received, counting on across clearLog()

    // First value of a header, its name matched case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    QString queryValue(const QString &key) const;   // first value; empty when absent
    bool hasQuery(const QString &key) const;
};

struct TestResponse {
    enum class Action {
        Answer,   // send the response below
        Drop,     // close the connection without sending a byte
        Hold,     // send nothing and keep the connection open, until answerHeld() or the end
    };
    enum class Framing {
        Length,          // Content-Length (declaredLength when set, else the body's size)
        Chunked,         // Transfer-Encoding: chunked, chunkSize bytes a chunk
        UntilClose,      // neither: the body ends when the server closes the connection
    };

    Action action = Action::Answer;
    int status = 200;
    QByteArray reason;     // empty: the standard phrase of the status
    HeaderList headers;    // sent as given, in order; framing headers are added unless present
    QByteArray body;       // for HEAD requests only the head is sent, framed as for GET
    Framing framing = Framing::Length;
    int chunkSize = 16 * 1024;
    bool gzip = false;     // gzip the body and say so with Content-Encoding

    // A Content-Length other than the body's size. Longer than the body: the body is sent, then
    // the connection is closed.
    qint64 declaredLength = -1;
    std::chrono::milliseconds headDelay{0};   // wait this long before sending anything
    // Body bytes count as sent on the wire (after gzip and chunk framing; for raw, from its start).
    // After stallAfter of them, pause for stallFor; a negative stallFor holds the connection open
    // without sending more until it is closed.
    qint64 stallAfter = -1;
    std::chrono::milliseconds stallFor{-1};
    qint64 dropAfter = -1;     // close the connection after this many body bytes
    qint64 bytesPerSecond = 0; // 0: the server's default (unthrottled unless set)
    bool close = false;        // send "Connection: close" and close after the response
    // Sent verbatim instead of a head and body built from the fields above (delays and the
    // throttle still apply; the connection is closed afterwards unless rawKeepAlive is set).
    std::optional<QByteArray> raw;
    bool rawKeepAlive = false;

    TestResponse &addHeader(const QByteArray &name, const QByteArray &value);
    QByteArray headerValue(QByteArrayView name) const;   // first value set, case-insensitive

    static TestResponse ok(const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
    static TestResponse json(const QByteArray &body, int status = 200);
    static TestResponse withStatus(int status, const QByteArray &body = {},
                                   const QByteArray &contentType = "text/plain; charset=utf-8");
    static TestResponse redirect(int status, const QByteArray &location);   // 301, 302, 303, 307, 308
    static TestResponse redirect(int status, const QUrl &location);
    static TestResponse drop();
    static TestResponse hold();   // never answers unless answerHeld() is called
    static TestResponse rawBytes(const QByteArray &bytes);
};

// Bytes served with ranges and validators (see TestServer::contentResponse).
struct TestContent {
    QByteArray bytes;
    QByteArray contentType = "application/octet-stream";
    QByteArray etag;           // sent as given: "\"v1\"" is strong, "W/\"v1\"" weak; empty: none
    QByteArray lastModified;   // an HTTP date; empty: none
    bool acceptRanges = true;  // false: Range is ignored and no Accept-Ranges is sent
    HeaderList headers;        // further headers for every answer
};

class TestServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<TestResponse(const TestRequest &)>;

    // Listens on 127.0.0.1 at `port`; 0 picks a free port.
    explicit TestServer(QObject *parent = nullptr);
    explicit TestServer(quint16 port, QObject *parent = nullptr);
    ~TestServer() override;

    bool isListening() const;
    QString errorString() const;
    quint16 port() const;
    QUrl baseUrl() const;                                  // http://127.0.0.1:PORT
    QUrl url(const QString &pathAndQuery) const;          // baseUrl plus "/path?query"

    // Routes. A method of "*" matches any method, and HEAD falls back to a GET route. Exact paths
    // win over prefixes, the longest prefix wins among prefixes, the fallback answers the rest
    // (404 unless set). Registering the same method and path again replaces the handler. A handler
    // that throws gets a 500 with the failure's text.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, const TestResponse &response);
    void onPrefix(const QByteArray &method, const QString &prefix, Handler handler);
    void setFallback(Handler handler);
    // Asked before the routes: an answer it gives takes the request from them (a proxy in front of
    // the service, say); none leaves the request to them. Empty: none.
    using Interceptor = std::function<std::optional<TestResponse>(const TestRequest &)>;
    void setInterceptor(Interceptor interceptor);
    void clearRoutes();
    // GET and HEAD of `path` answered from `content` with ranges and validators.
    void serveContent(const QString &path, const TestContent &content);

    // The answer to a request for `content`: 200, 206 for one satisfiable range ("bytes=a-b",
    // "bytes=a-", "bytes=-n") with Content-Range, 416 for an unsatisfiable one, the full 200
    // when If-Range does not match (a weak tag never matches) or the Range cannot be read.
    static TestResponse contentResponse(const TestRequest &request, const TestContent &content);

    // Default throttle for responses that do not set their own; 0: as fast as the socket drains.
    void setBytesPerSecond(qint64 bytesPerSecond);

    // The request log: every complete request in arrival order.
    QList<TestRequest> requests() const;
    QList<TestRequest> requests(const QString &path) const;   // those to one path
    int requestCount() const;
    TestRequest lastRequest() const;   // an empty request when none came
    void clearLog();
    // Spins a local event loop until the log holds `count` requests; answers whether it does.
    bool waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));

    int connectionCount() const;   // connections accepted so far
    qint64 bytesReceived() const;  // bytes read from all connections so far, parsed or not
    int openConnectionCount() const;
    // Held requests (TestResponse::hold) in the order they came; answers the oldest one.
    int heldCount() const;
    bool answerHeld(const TestResponse &response);
    void closeAllConnections();   // also ends stalls and holds that wait forever

Q_SIGNALS:
    void requestReceived(const TestRequest &request);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
