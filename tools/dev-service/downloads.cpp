/*
 * Serves one large and three small generated files at a limited speed and answers other paths
 * under /downloads/ with 404. The contents are made once, in install, and each handler keeps its
 * own copy.
 */
#include "downloads.h"

#include <QRandomGenerator>

namespace sampledownloads {

namespace {

// A fixed seed gives the same bytes on every run, in keeping with the fixed ETags. The size must
// be a multiple of 4, since only whole 32-bit words are filled.
QByteArray bytesOf(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

void serveSlowly(TestServer &server, const QString &path, TestContent content)
{
    const auto handler = [content](const TestRequest &request) {
        TestResponse response = TestServer::contentResponse(request, content);
        response.bytesPerSecond = kBytesPerSecond;
        return response;
    };
    server.on("GET", path, handler);
    server.on("HEAD", path, handler);
}

} // namespace

void install(TestServer &server)
{
    TestContent large;
    large.bytes = bytesOf(kLargeSize, 48);
    large.contentType = "video/mp4";
    // The inner quotes are part of the value, as HTTP requires for an ETag.
    large.etag = "\"large-v1\"";
    serveSlowly(server, QStringLiteral("/downloads/large.bin"), large);
    for (int i = 1; i <= 3; ++i) {
        TestContent small;
        small.bytes = bytesOf(kSmallSize, quint32(i));
        small.contentType = "video/mp4";
        small.etag = QByteArray("\"small-") + QByteArray::number(i) + "\"";
        serveSlowly(server, QStringLiteral("/downloads/small-%1.bin").arg(i), small);
    }
    server.onPrefix("*", QStringLiteral("/downloads/"), [](const TestRequest &) {
        TestResponse response;
        response.status = 404;
        response.body = "Not found";
        return response;
    });
}

} // namespace sampledownloads
