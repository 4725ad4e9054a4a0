/*
 * Runs a small HTTP/1 server on the loopback address, whose answers can be slowed, stalled, cut
 * off or held back on purpose. Received bytes gather in a connection's input; process takes one
 * complete request off the front, logs and announces it, and asks route for the answer. send turns
 * the answer into head and payload, and writeSome passes them on as the socket drains. Once they
 * are out, a connection that stays open goes back to reading, so requests sent ahead are answered
 * in order. Everything is driven by the event loop, which must run for anything to move.
 */
#include "test_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <vector>

namespace {

// Applies while the blank line that ends the head has not been found; bodies are not held to it.
constexpr qsizetype kMaxHeadSize = 64 * 1024;
// The most one write hands to the socket. As the high-water mark is checked before writing, the
// socket's buffer can pass it by almost one chunk.
constexpr qint64 kWriteChunk = 64 * 1024;
// Keeps the socket's own buffer small, so large bodies go out as the socket drains instead of
// being copied into it at once, and stalls and drops happen at the byte asked for.
constexpr qint64 kHighWater = 256 * 1024;
// How long a throttled response waits before it looks again whether a whole byte may go.
constexpr std::chrono::milliseconds kThrottleTick{10};

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first match wins. An absent header and one with an empty value both give an empty result, so
// callers that must tell them apart ask hasHeaderIn.
QByteArray firstHeader(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

bool hasHeaderIn(const HeaderList &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &field) { return sameName(field.first, name); });
}

// Takes a comma-separated header value apart, so "Keep-Alive, Upgrade" holds the token
// "keep-alive".
bool hasToken(const QByteArray &value, QByteArrayView token)
{
    const auto parts = value.split(',');
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QByteArray &part) { return sameName(part.trimmed(), token); });
}

QByteArray reasonPhrase(int status)
{
    static const std::pair<int, const char *> phrases[] = {
        {100, "Continue"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"},
        {206, "Partial Content"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {413, "Content Too Large"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {422, "Unprocessable Content"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    for (const auto &[code, phrase] : phrases) {
        if (code == status)
            return phrase;
    }
    // A status missing from the table still gets a phrase, so the status line keeps its three
    // parts.
    return "Status";
}

bool statusHasNoBody(int status)
{
    // HTTP gives these statuses no body, so send leaves out the Content-Length it would otherwise
    // add.
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// The checksum a gzip trailer carries. The table is built on the first call and kept; each data
// byte then costs one lookup instead of eight shifts.
quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts with all bits set and is inverted at the end; gzip readers expect both
    // steps.
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void appendLittleEndian(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// qCompress gives a zlib stream behind a four-byte length; its deflate data, wrapped in a gzip
// header and trailer, is the gzip form.
QByteArray gzipped(const QByteArray &data)
{
    QByteArray deflate;
    if (data.isEmpty()) {
        deflate = QByteArray("\x03\x00", 2);   // one empty final block
    } else {
        const QByteArray zlib = qCompress(data, 6);
        // Cuts off the four length bytes and the two-byte zlib header in front and the four-byte
        // zlib checksum behind: 30 bytes from qCompress leave 20 of deflate data.
        deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    }
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += deflate;
    // The trailer describes the data before compression: its checksum, then its length, four bytes
    // each. A client checks both after unpacking.
    appendLittleEndian(out, crc32(data));
    appendLittleEndian(out, quint32(data.size()));
    return out;
}

QByteArray chunked(const QByteArray &data, int chunkSize)
{
    // A size of zero or less becomes one; otherwise the division below would fail or the loop
    // would not move on.
    const qsizetype size = std::max(1, chunkSize);
    QByteArray out;
    out.reserve(data.size() + data.size() / size * 12 + 16);
    for (qsizetype at = 0; at < data.size(); at += size) {
        const qsizetype n = std::min(size, data.size() - at);
        // Chunk sizes are written in hexadecimal. Ten bytes in chunks of four are announced as 4,
        // 4 and 2, and a chunk of 26 bytes as 1a.
        out += QByteArray::number(n, 16) + "\r\n";
        out += QByteArrayView(data).sliced(at, n);
        out += "\r\n";
    }
    // The chunk of size zero tells the client that the body is complete; for empty data it is the
    // whole output.
    out += "0\r\n\r\n";
    return out;
}

QString formDecoded(QByteArray part)
{
    // Plus signs are replaced before percent decoding, so that an encoded plus survives: "a%2Bb+c"
    // becomes "a+b c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// One satisfiable range [first, last], "unsatisfiable", or "ignore" (absent, unreadable or a
// list of ranges, all of which a server may answer with the whole representation).
struct RangeChoice {
    enum Kind { Ignore, Unsatisfiable, Partial } kind = Ignore;
    qint64 first = 0;
    qint64 last = 0;
};

bool readNumber(QByteArrayView text, qint64 &out)
{
    // The digit check comes first because toLongLong would also take a sign. A number too large
    // for 64 bits passes it, but then fails the conversion.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    out = text.toLongLong(&ok);
    return ok;
}

// Reads a Range header against content of `length` bytes. The choice starts as Ignore, so each
// early return below that leaves the kind alone means the whole content is served.
RangeChoice chooseRange(const QByteArray &header, qint64 length)
{
    RangeChoice choice;
    const QByteArray value = header.trimmed();
    const qsizetype eq = value.indexOf('=');
    if (eq < 0 || !sameName(value.left(eq).trimmed(), "bytes"))
        return choice;
    const QByteArray spec = value.mid(eq + 1).trimmed();
    if (spec.contains(','))
        return choice;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return choice;
    const QByteArray left = spec.left(dash).trimmed();
    const QByteArray right = spec.mid(dash + 1).trimmed();
    qint64 a = 0;
    qint64 b = 0;
    // With no first number the second counts from the end: "-200" of 1000 bytes gives 800 to 999,
    // and "-5000" starts at 0.
    if (left.isEmpty()) {
        if (!readNumber(right, b))
            return choice;
        if (b == 0 || length == 0) {
            choice.kind = RangeChoice::Unsatisfiable;
            return choice;
        }
        choice.kind = RangeChoice::Partial;
        choice.first = std::max<qint64>(0, length - b);
        choice.last = length - 1;
        return choice;
    }
    if (!readNumber(left, a))
        return choice;
    // An open end runs to the last byte: "500-" of 1000 bytes gives 500 to 999. A start beyond the
    // end is caught further down.
    if (right.isEmpty()) {
        b = length - 1;
    } else if (!readNumber(right, b) || b < a) {
        // A reversed range such as "9-5" is treated like an unreadable one, not as unsatisfiable.
        return choice;
    }
    // Offsets count from zero, so for 1000 bytes "999-" still gives one byte and "1000-" is
    // unsatisfiable. Empty content has no valid start at all.
    if (a >= length) {
        choice.kind = RangeChoice::Unsatisfiable;
        return choice;
    }
    choice.kind = RangeChoice::Partial;
    choice.first = a;
    // An end past the content is cut back: "900-2000" of 1000 bytes gives 900 to 999.
    choice.last = std::min(b, length - 1);
    return choice;
}

// If-Range needs a strong comparison: a weak tag on either side never matches.
bool ifRangeMatches(const QByteArray &condition, const TestContent &content)
{
    const QByteArray value = condition.trimmed();
    if (value.startsWith('"') || value.startsWith("W/")) {
        return !content.etag.isEmpty() && !content.etag.startsWith("W/") && !value.startsWith("W/")
               && value == content.etag;
    }
    // Anything that does not look like a tag is taken for a date and compared as text, so the
    // client must send back the exact Last-Modified value.
    return !content.lastModified.isEmpty() && value == content.lastModified;
}

// One client's socket with its unread input and the response on its way out. It knows nothing of
// routes: the server fills in head, payload and limits and calls startSending, and onFinished
// tells it that the next request may be read.
class Connection : public QObject {
public:
    Connection(int id, QTcpSocket *socket, QObject *parent) : QObject(parent), id(id), socket(socket)
    {
        // The socket comes as a child of the listening server; as a child of the connection it is
        // deleted together with it.
        socket->setParent(this);
        throttleTimer.setSingleShot(true);
        QObject::connect(&throttleTimer, &QTimer::timeout, this, [this] { writeSome(); });
        // This signal keeps a large response moving: whenever the socket has passed some bytes on,
        // the next ones are added.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] { writeSome(); });
    }

    // Waiting lasts from taking a request to starting its answer, whether a handler is at work,
    // the request is held or the head is delayed. Nothing leads out of Closed.
    enum class State { Reading, Waiting, Sending, Closed };

    const int id;
    QTcpSocket *const socket;
    // Bytes received but not yet used: part of a request, or several requests sent without waiting
    // for answers.
    QByteArray input;
    State state = State::Reading;
    bool clientWantsClose = false;

    // The response on its way out: head, then payload (the body as framed on the wire).
    QByteArray head;
    QByteArray payload;
    // Counts through head and payload as one stream, as do the stall and drop points: after a head
    // of 120 bytes, position 130 is payload byte 10. A point of -1 means none.
    qint64 position = 0;
    qint64 stallPoint = -1;
    // A negative time means a stall without end.
    std::chrono::milliseconds stallFor{-1};
    bool stalled = false;
    qint64 dropPoint = -1;
    bool closeAfter = false;
    qint64 bytesPerSecond = 0;
    // Bytes a throttled response may send now. It holds fractions, so that a slow rate adds up to
    // whole bytes over several ticks.
    double allowance = 0;
    QElapsedTimer clock;
    QTimer throttleTimer;
    std::function<void()> onFinished;   // the response went out and the connection stays

    void closeGracefully()
    {
        // The state changes before the socket is touched, as disconnecting can emit signals that
        // lead back here. Bytes already given to the socket are still sent, so a drop delivers
        // everything up to its point.
        state = State::Closed;
        throttleTimer.stop();
        socket->disconnectFromHost();
    }

    void startSending()
    {
        // A delayed head can come due after the connection was closed.
        if (state == State::Closed)
            return;
        state = State::Sending;
        position = 0;
        stalled = false;
        allowance = 0;
        // Starting the clock here keeps the time before the response from counting as sending
        // time.
        clock.start();
        writeSome();
    }

    void writeSome()
    {
        // Called from the start of a response, the socket's signal, the throttle timer and the end
        // of a stall, so a call can come when there is nothing to send; those end here.
        if (state != State::Sending || stalled)
            return;
        const qint64 total = head.size() + payload.size();
        while (state == State::Sending && !stalled) {
            // Tested before the stall and the normal end: a drop at the same byte as a stall skips
            // the stall, and one at the very last byte still closes the connection.
            if (dropPoint >= 0 && position >= dropPoint) {
                closeGracefully();
                return;
            }
            if (stallPoint >= 0 && position >= stallPoint) {
                // Cleared so the stall happens once; the position has not moved, and the resumed
                // call would otherwise stop here again.
                stallPoint = -1;
                stalled = true;
                // With a negative time no timer is set, and the response stays stopped until the
                // connection is closed.
                if (stallFor.count() >= 0) {
                    QTimer::singleShot(stallFor, this, [this] {
                        stalled = false;
                        // The time spent stalled must not turn into an allowance for the bytes
                        // after it.
                        clock.restart();
                        allowance = 0;
                        writeSome();
                    });
                }
                return;
            }
            if (position >= total) {
                // finish can start the answer to the next request within this call, which gives
                // head, payload and position new values. `total` is then out of date, so the loop
                // must not go on.
                finish();
                return;
            }
            if (socket->bytesToWrite() >= kHighWater)
                return;   // bytesWritten resumes
            // A write ends exactly at the nearest point: at position 100 with a drop at 150, at
            // most 50 bytes go out.
            qint64 stop = total;
            if (stallPoint >= 0)
                stop = std::min(stop, stallPoint);
            if (dropPoint >= 0)
                stop = std::min(stop, dropPoint);
            qint64 n = std::min(stop - position, kWriteChunk);
            if (bytesPerSecond > 0) {
                // Time since the last look becomes bytes: at 1000 a second, 20 ms add 20. The cap
                // of a tenth of a second's worth, here 100, prevents a burst after a pause. At 5 a
                // second the cap would be 0.5, so it is raised to one; otherwise no byte could go.
                allowance = std::min(allowance + bytesPerSecond * (clock.restart() / 1000.0),
                                     std::max(1.0, bytesPerSecond / 10.0));
                if (allowance < 1) {
                    throttleTimer.start(kThrottleTick);
                    return;
                }
                // Whole bytes are spent and the fraction is kept: an allowance of 10.4 sends 10
                // and leaves 0.4.
                n = std::min<qint64>(n, qint64(allowance));
                allowance -= double(n);
            }
            writeRange(position, n);
            position += n;
        }
    }

    void writeRange(qint64 from, qint64 n)
    {
        const qint64 headSize = head.size();
        // A range can cross from head to payload: with a head of 100 bytes, 30 bytes from 90 are
        // the last 10 of the head and the first 20 of the payload.
        if (from < headSize) {
            const qint64 inHead = std::min(n, headSize - from);
            socket->write(head.constData() + from, inHead);
            from += inHead;
            n -= inHead;
        }
        if (n > 0)
            socket->write(payload.constData() + (from - headSize), n);
    }

    void finish()
    {
        head.clear();
        payload.clear();
        if (closeAfter) {
            closeGracefully();
            return;
        }
        // Must come before onFinished, because process returns at once in any other state.
        state = State::Reading;
        if (onFinished)
            onFinished();
    }
};

// A handler with what it answers to. The method "*" stands for any, and `prefix` makes the path
// match everything that begins with it.
struct Route {
    QByteArray method;
    QString path;
    bool prefix = false;
    TestServer::Handler handler;
};

// A parked request does not keep its connection alive; the pointer turns null when the client has
// gone.
struct Held {
    QPointer<Connection> connection;
    TestRequest request;
};

} // namespace

QByteArray TestRequest::header(QByteArrayView name) const
{
    return firstHeader(headers, name);
}

bool TestRequest::hasHeader(QByteArrayView name) const
{
    return hasHeaderIn(headers, name);
}

QList<QByteArray> TestRequest::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            values.append(value);
    }
    return values;
}

QString TestRequest::queryValue(const QString &key) const
{
    // Names are compared with case, unlike header names. A key without a value also gives an empty
    // string; hasQuery tells it from a missing one.
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return {};
}

bool TestRequest::hasQuery(const QString &key) const
{
    return std::any_of(query.begin(), query.end(), [&](const auto &item) { return item.first == key; });
}

TestResponse &TestResponse::addHeader(const QByteArray &name, const QByteArray &value)
{
    // Adds without replacing, so a header set twice goes out as two lines.
    headers.append({name, value});
    return *this;
}

QByteArray TestResponse::headerValue(QByteArrayView name) const
{
    return firstHeader(headers, name);
}

TestResponse TestResponse::ok(const QByteArray &body, const QByteArray &contentType)
{
    return withStatus(200, body, contentType);
}

TestResponse TestResponse::json(const QByteArray &body, int status)
{
    return withStatus(status, body, "application/json");
}

TestResponse TestResponse::withStatus(int status, const QByteArray &body, const QByteArray &contentType)
{
    TestResponse response;
    response.status = status;
    response.body = body;
    // An empty type leaves the header out altogether.
    if (!contentType.isEmpty())
        response.addHeader("Content-Type", contentType);
    return response;
}

TestResponse TestResponse::redirect(int status, const QByteArray &location)
{
    TestResponse response;
    response.status = status;
    response.addHeader("Location", location);
    return response;
}

TestResponse TestResponse::redirect(int status, const QUrl &location)
{
    // The address is percent-encoded here, while the overload for bytes sends its text as given.
    return redirect(status, location.toEncoded());
}

TestResponse TestResponse::drop()
{
    TestResponse response;
    response.action = Action::Drop;
    return response;
}

TestResponse TestResponse::hold()
{
    TestResponse response;
    response.action = Action::Hold;
    return response;
}

TestResponse TestResponse::rawBytes(const QByteArray &bytes)
{
    TestResponse response;
    // Sent as the complete answer: with raw bytes set, send uses neither status, headers nor
    // framing.
    response.raw = bytes;
    return response;
}

struct TestServer::Private {
    TestServer *q = nullptr;
    QTcpServer *server = nullptr;
    std::vector<Route> routes;
    Handler fallback;
    Interceptor interceptor;
    QList<TestRequest> log;
    // Counts on over the server's whole life and numbers the requests; clearing the log does not
    // set it back.
    int received = 0;
    int accepted = 0;
    qint64 bytesReceived = 0;
    // The rate for responses that name none of their own; zero means unlimited.
    qint64 bytesPerSecond = 0;
    // The server object owns the connections as their parent; this list holds those not yet
    // forgotten.
    std::vector<Connection *> connections;
    std::deque<Held> held;

    void accept()
    {
        // One signal may stand for several waiting clients, so the queue is emptied.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            auto *connection = new Connection(++accepted, socket, q);
            connections.push_back(connection);
            QObject::connect(socket, &QTcpSocket::readyRead, connection, [this, connection] {
                take(connection);
                process(connection);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, connection, [this, connection] {
                forget(connection);
            });
            connection->onFinished = [this, connection] { process(connection); };
            // Data that came before readyRead was connected would otherwise lie unread until the
            // client sent more.
            if (socket->bytesAvailable() > 0) {
                take(connection);
                process(connection);
            }
        }
    }

    void take(Connection *connection)
    {
        const QByteArray bytes = connection->socket->readAll();
        bytesReceived += bytes.size();
        connection->input += bytes;
    }

    void forget(Connection *connection)
    {
        const auto it = std::find(connections.begin(), connections.end(), connection);
        // A connection already forgotten is left alone, so a second call does nothing.
        if (it == connections.end())
            return;
        connections.erase(it);
        connection->state = Connection::State::Closed;
        connection->throttleTimer.stop();
        // Deletion is put off because this can run inside a signal of the connection's own socket.
        connection->deleteLater();
    }

    void reject(Connection *connection, int status)
    {
        TestResponse response = TestResponse::withStatus(status, reasonPhrase(status) + "\n");
        // After a request that could not be read, the start of the next one is unknown, so the
        // connection cannot be used again. Such requests are neither logged nor announced.
        response.close = true;
        send(connection, TestRequest{}, response);
    }

    // Reads complete requests one at a time; the next is read only after the previous answer.
    void process(Connection *connection)
    {
        // Bytes that arrive while an answer is pending just stay in the input; onFinished calls
        // again once it is out.
        if (connection->state != Connection::State::Reading)
            return;
        const qsizetype end = connection->input.indexOf("\r\n\r\n");
        if (end < 0) {
            // An unfinished head simply waits for more bytes until it outgrows the limit.
            if (connection->input.size() > kMaxHeadSize)
                reject(connection, 431);
            return;
        }
        const QList<QByteArray> lines = connection->input.left(end).split('\n');
        TestRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            reject(connection, 400);
            return;
        }
        request.method = requestLine[0];
        request.target = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // Refuses a line without a colon and one whose name is empty.
            if (colon <= 0) {
                reject(connection, 400);
                return;
            }
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // Chunked request bodies are not decoded, and taking one for the next request's head would
        // upset the whole connection.
        if (hasHeaderIn(request.headers, "Transfer-Encoding")) {
            reject(connection, 501);
            return;
        }
        qint64 length = 0;
        if (request.hasHeader("Content-Length") && !readNumber(request.header("Content-Length"), length)) {
            reject(connection, 400);
            return;
        }
        // Skips the four characters of the blank line: a head ending at 80 puts the body at 84,
        // and a length of 10 then needs 94 bytes of input.
        const qint64 bodyStart = end + 4;
        // Nothing has been removed from the input yet, so the next call reads the head again from
        // the start.
        if (connection->input.size() - bodyStart < length)
            return;   // more body to come
        request.body = connection->input.mid(bodyStart, length);
        // Removes exactly this request; the beginning of a following one stays for the next call.
        connection->input.remove(0, bodyStart + length);

        const QByteArray target = request.target;
        const qsizetype question = target.indexOf('?');
        // The target is split before it is decoded, so an encoded question mark (%3F) stays part
        // of the path.
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
        if (question >= 0) {
            for (const QByteArray &part : target.mid(question + 1).split('&')) {
                if (part.isEmpty())
                    continue;
                const qsizetype eq = part.indexOf('=');
                // The first equals sign separates: "k=a=b" gives k the value "a=b", and a bare "k"
                // gets an empty one.
                request.query.append({formDecoded(eq < 0 ? part : part.left(eq)), eq < 0 ? QString() : formDecoded(part.mid(eq + 1))});
            }
        }
        const QByteArray connectionHeader = request.header("Connection");
        // HTTP/1.0 closes unless asked to keep the connection, later versions keep it unless asked
        // to close.
        connection->clientWantsClose = requestLine[2] == "HTTP/1.0" ? !hasToken(connectionHeader, "keep-alive")
                                                                    : hasToken(connectionHeader, "close");
        request.connection = connection->id;
        request.sequence = ++received;
        log.append(request);
        // Set before any outside code runs: a listener or handler that runs an event loop could
        // otherwise let the next request start in the middle of this one.
        connection->state = Connection::State::Waiting;

        // Listeners and handlers may close the connection, or run the event loop until it is
        // deleted; the check after routing relies on this pointer.
        QPointer<Connection> alive(connection);
        Q_EMIT q->requestReceived(request);
        TestResponse response;
        try {
            response = route(request);
        } catch (const std::exception &error) {
            response = TestResponse::withStatus(500, QByteArray(error.what()) + "\n");
        } catch (...) {
            response = TestResponse::withStatus(500, "unknown failure\n");
        }
        if (!alive || connection->state == Connection::State::Closed)
            return;
        switch (response.action) {
        case TestResponse::Action::Drop:
            connection->closeGracefully();
            break;
        case TestResponse::Action::Hold:
            // The connection stays in Waiting, so it takes no further request until answerHeld
            // deals with this one.
            held.push_back({alive, request});
            break;
        case TestResponse::Action::Answer:
            send(connection, request, response);
            break;
        }
    }

    TestResponse route(const TestRequest &request) const
    {
        // The interceptor sees each routed request first; when it gives no answer, the routes are
        // tried as usual.
        if (interceptor) {
            if (std::optional<TestResponse> answer = interceptor(request))
                return *answer;
        }
        const Route *best = nullptr;
        // An exact path beats any prefix, a longer prefix beats a shorter one, and the method
        // decides between equals. Four points a character leave room for the method's 0 to 2:
        // "/files/" scores at most 30, while "/files/a" has at least 32.
        int bestScore = -1;
        for (const Route &candidate : routes) {
            int methodScore = 0;
            // A HEAD request may use a GET route, but one registered for "*" on the same path
            // comes before it.
            if (candidate.method == request.method)
                methodScore = 2;
            else if (candidate.method == "*")
                methodScore = 1;
            else if (request.method == "HEAD" && candidate.method == "GET")
                methodScore = 0;
            else
                continue;
            int score = 0;
            if (!candidate.prefix) {
                if (candidate.path != request.path)
                    continue;
                score = (1 << 30) + methodScore;
            } else {
                if (!request.path.startsWith(candidate.path))
                    continue;
                score = int(candidate.path.size()) * 4 + methodScore;
            }
            if (score > bestScore) {
                best = &candidate;
                bestScore = score;
            }
        }
        if (best)
            return best->handler(request);
        if (fallback)
            return fallback(request);
        return TestResponse::withStatus(404, "not found\n");
    }

    void send(Connection *connection, const TestRequest &request, const TestResponse &response)
    {
        // The connection is used again for later answers, so what the last one set must not carry
        // over.
        connection->head.clear();
        connection->payload.clear();
        connection->stallPoint = -1;
        connection->dropPoint = -1;
        connection->bytesPerSecond = response.bytesPerSecond > 0 ? response.bytesPerSecond : bytesPerSecond;
        // Raw bytes have no separate head, so their stall and drop points count from the first
        // byte sent.
        qint64 bodyOffset = 0;
        if (response.raw) {
            connection->payload = *response.raw;
            connection->closeAfter = !response.rawKeepAlive;
        } else {
            // A HEAD answer gets the same head as the full one, including the length of the body
            // that is left out.
            const bool headOnly = request.method == "HEAD";
            const QByteArray body = response.gzip ? gzipped(response.body) : response.body;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                              + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason)
                              + "\r\n";
            for (const auto &[name, value] : response.headers)
                head += name + ": " + value + "\r\n";
            if (response.gzip && !hasHeaderIn(response.headers, "Content-Encoding"))
                head += "Content-Encoding: gzip\r\n";
            bool closeAfter = response.close || connection->clientWantsClose;
            switch (response.framing) {
            case TestResponse::Framing::Length:
                // A length given as a header is kept as it is, and a declared one may differ from
                // the real body on purpose.
                if (!hasHeaderIn(response.headers, "Content-Length")
                    && (response.declaredLength >= 0 || !statusHasNoBody(response.status))) {
                    const qint64 declared = response.declaredLength >= 0 ? response.declaredLength : body.size();
                    head += "Content-Length: " + QByteArray::number(declared) + "\r\n";
                }
                if (!headOnly) {
                    connection->payload = body;
                    // When less is sent than declared, say 40 bytes of 100, closing tells the
                    // client the body was cut short; otherwise it would wait for the rest.
                    if (response.declaredLength > body.size())
                        closeAfter = true;
                }
                break;
            case TestResponse::Framing::Chunked:
                if (!hasHeaderIn(response.headers, "Transfer-Encoding"))
                    head += "Transfer-Encoding: chunked\r\n";
                if (!headOnly)
                    connection->payload = chunked(body, response.chunkSize);
                break;
            case TestResponse::Framing::UntilClose:
                if (!headOnly)
                    connection->payload = body;
                // With no length given, the end of the connection is what marks the end of the
                // body.
                closeAfter = true;
                break;
            }
            if (closeAfter && !hasHeaderIn(response.headers, "Connection"))
                head += "Connection: close\r\n";
            head += "\r\n";
            // For a built response the points count from the start of the body: with a head of 120
            // bytes, a stall after 10 lies at 130.
            bodyOffset = head.size();
            connection->head = head;
            connection->closeAfter = closeAfter;
        }
        if (response.stallAfter >= 0) {
            connection->stallPoint = bodyOffset + response.stallAfter;
            connection->stallFor = response.stallFor;
        }
        if (response.dropAfter >= 0)
            connection->dropPoint = bodyOffset + response.dropAfter;
        connection->state = Connection::State::Waiting;
        if (response.headDelay.count() > 0) {
            // The timer belongs to the connection, so it is gone if the connection is deleted
            // during the delay.
            QTimer::singleShot(response.headDelay, connection, [connection] { connection->startSending(); });
        } else {
            connection->startSending();
        }
    }
};

TestServer::TestServer(QObject *parent) : TestServer(0, parent) {}

TestServer::TestServer(quint16 port, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->server = new QTcpServer(this);
    connect(d->server, &QTcpServer::newConnection, this, [this] { d->accept(); });
    // Port 0 lets the system choose a free one, which port() then tells. A failure shows in
    // isListening and errorString.
    d->server->listen(QHostAddress::LocalHost, port);
}

TestServer::~TestServer()
{
    // The connections' handlers use d, so they go while it still exists.
    d->server->close();
    for (Connection *connection : d->connections) {
        // Cuts the signals first; abort would otherwise call forget, which removes entries from
        // the list this loop is walking.
        connection->socket->disconnect();
        connection->socket->abort();
        delete connection;
    }
    d->connections.clear();
}

bool TestServer::isListening() const
{
    return d->server->isListening();
}

QString TestServer::errorString() const
{
    return d->server->errorString();
}

quint16 TestServer::port() const
{
    return d->server->serverPort();
}

QUrl TestServer::baseUrl() const
{
    // The address is written as a number because the server listens on IPv4 loopback, and a host
    // name might lead elsewhere.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl TestServer::url(const QString &pathAndQuery) const
{
    QString tail = pathAndQuery;
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    return QUrl(baseUrl().toString() + tail);
}

void TestServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    for (Route &route : d->routes) {
        // Registering the same method and path again replaces the handler, so a test can change an
        // answer midway. An exact route and a prefix route for one path exist side by side.
        if (!route.prefix && route.method == method && route.path == path) {
            route.handler = std::move(handler);
            return;
        }
    }
    d->routes.push_back({method, path, false, std::move(handler)});
}

void TestServer::on(const QByteArray &method, const QString &path, const TestResponse &response)
{
    on(method, path, [response](const TestRequest &) { return response; });
}

void TestServer::onPrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    for (Route &route : d->routes) {
        if (route.prefix && route.method == method && route.path == prefix) {
            route.handler = std::move(handler);
            return;
        }
    }
    d->routes.push_back({method, prefix, true, std::move(handler)});
}

void TestServer::setFallback(Handler handler)
{
    d->fallback = std::move(handler);
}

void TestServer::setInterceptor(Interceptor interceptor)
{
    d->interceptor = std::move(interceptor);
}

void TestServer::clearRoutes()
{
    // Every request now gets a 404 until something is registered again; the log, held requests and
    // open connections are untouched.
    d->routes.clear();
    d->fallback = {};
    d->interceptor = {};
}

void TestServer::serveContent(const QString &path, const TestContent &content)
{
    // The content is copied into the handler, so later changes to the caller's object do not show.
    on("GET", path, [content](const TestRequest &request) { return contentResponse(request, content); });
}

TestResponse TestServer::contentResponse(const TestRequest &request, const TestContent &content)
{
    const qint64 length = content.bytes.size();
    TestResponse response;
    response.addHeader("Content-Type", content.contentType);
    if (content.acceptRanges)
        response.addHeader("Accept-Ranges", "bytes");
    if (!content.etag.isEmpty())
        response.addHeader("ETag", content.etag);
    if (!content.lastModified.isEmpty())
        response.addHeader("Last-Modified", content.lastModified);
    response.headers += content.headers;

    RangeChoice choice;
    // A range counts only if the client's If-Range, when it sends one, still matches; otherwise it
    // gets the whole content with 200.
    if (content.acceptRanges && request.hasHeader("Range")
        && (!request.hasHeader("If-Range") || ifRangeMatches(request.header("If-Range"), content))) {
        choice = chooseRange(request.header("Range"), length);
    }
    switch (choice.kind) {
    case RangeChoice::Ignore:
        response.status = 200;
        response.body = content.bytes;
        break;
    case RangeChoice::Unsatisfiable:
        response.status = 416;
        response.addHeader("Content-Range", "bytes */" + QByteArray::number(length));
        break;
    case RangeChoice::Partial:
        response.status = 206;
        response.addHeader("Content-Range", "bytes " + QByteArray::number(choice.first) + '-'
                                                + QByteArray::number(choice.last) + '/' + QByteArray::number(length));
        // Both ends are included, hence the added one: 0 to 99 is 100 bytes.
        response.body = content.bytes.mid(choice.first, choice.last - choice.first + 1);
        break;
    }
    return response;
}

void TestServer::setBytesPerSecond(qint64 bytesPerSecond)
{
    // Anything below zero counts as unlimited. A response already on its way keeps the rate it
    // started with.
    d->bytesPerSecond = std::max<qint64>(0, bytesPerSecond);
}

QList<TestRequest> TestServer::requests() const
{
    return d->log;
}

QList<TestRequest> TestServer::requests(const QString &path) const
{
    QList<TestRequest> matching;
    for (const TestRequest &request : d->log) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int TestServer::requestCount() const
{
    return int(d->log.size());
}

TestRequest TestServer::lastRequest() const
{
    return d->log.isEmpty() ? TestRequest{} : d->log.last();
}

void TestServer::clearLog()
{
    d->log.clear();
}

bool TestServer::waitForRequests(int count, std::chrono::milliseconds limit)
{
    // Counts what is in the log, so requests that came before the call are included, and those
    // removed by clearLog are not.
    if (requestCount() >= count)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // process logs a request before announcing it, so the count already includes the one that woke
    // this.
    connect(this, &TestServer::requestReceived, &loop, [&] {
        if (requestCount() >= count)
            loop.quit();
    });
    deadline.start(limit);
    loop.exec();
    // The count decides, whether the loop ended by a request or by the deadline.
    return requestCount() >= count;
}

int TestServer::connectionCount() const
{
    // Connections accepted so far, closed ones included; a client that reuses its connection adds
    // nothing.
    return d->accepted;
}

qint64 TestServer::bytesReceived() const
{
    return d->bytesReceived;
}

int TestServer::openConnectionCount() const
{
    return int(d->connections.size());
}

int TestServer::heldCount() const
{
    // Entries whose client has gone stay in the queue until answerHeld reaches them, so they are
    // left out here.
    return int(std::count_if(d->held.begin(), d->held.end(), [](const Held &h) { return !h.connection.isNull(); }));
}

bool TestServer::answerHeld(const TestResponse &response)
{
    while (!d->held.empty()) {
        Held next = d->held.front();
        d->held.pop_front();
        // Requests whose client has gone are thrown away, and the search moves on to the next
        // oldest.
        if (!next.connection || next.connection->state == Connection::State::Closed)
            continue;
        // A Hold answer puts the request back at the end of the queue, which still counts as dealt
        // with.
        if (response.action == TestResponse::Action::Drop)
            next.connection->closeGracefully();
        else if (response.action == TestResponse::Action::Hold)
            d->held.push_back(next);
        else
            d->send(next.connection, next.request, response);
        return true;
    }
    return false;
}

void TestServer::closeAllConnections()
{
    // A copy is walked because forget removes entries from the real list.
    const auto connections = d->connections;
    for (Connection *connection : connections) {
        // With the signals cut, abort no longer leads to forget, so it is called by hand below.
        connection->socket->disconnect();
        connection->socket->abort();
        d->forget(connection);
    }
    d->held.clear();
}
