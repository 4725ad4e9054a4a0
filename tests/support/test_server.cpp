#include "test_server.h"

#include <QTcpServer>

// Interface first; the serving code follows.

QByteArray TestRequest::header(QByteArrayView) const { return {}; }
bool TestRequest::hasHeader(QByteArrayView) const { return false; }
QList<QByteArray> TestRequest::headerValues(QByteArrayView) const { return {}; }
QString TestRequest::queryValue(const QString &) const { return {}; }
bool TestRequest::hasQuery(const QString &) const { return false; }

TestResponse &TestResponse::addHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}
QByteArray TestResponse::headerValue(QByteArrayView) const { return {}; }
TestResponse TestResponse::ok(const QByteArray &, const QByteArray &) { return {}; }
TestResponse TestResponse::json(const QByteArray &, int) { return {}; }
TestResponse TestResponse::withStatus(int, const QByteArray &, const QByteArray &) { return {}; }
TestResponse TestResponse::redirect(int, const QByteArray &) { return {}; }
TestResponse TestResponse::redirect(int, const QUrl &) { return {}; }
TestResponse TestResponse::drop() { return {}; }
TestResponse TestResponse::hold() { return {}; }
TestResponse TestResponse::rawBytes(const QByteArray &) { return {}; }

struct TestServer::Private {
    QTcpServer *server = nullptr;
};

TestServer::TestServer(QObject *parent) : TestServer(0, parent) {}
TestServer::TestServer(quint16, QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}
TestServer::~TestServer() = default;
bool TestServer::isListening() const { return false; }
QString TestServer::errorString() const { return {}; }
quint16 TestServer::port() const { return 0; }
QUrl TestServer::baseUrl() const { return {}; }
QUrl TestServer::url(const QString &) const { return {}; }
void TestServer::on(const QByteArray &, const QString &, Handler) {}
void TestServer::on(const QByteArray &, const QString &, const TestResponse &) {}
void TestServer::onPrefix(const QByteArray &, const QString &, Handler) {}
void TestServer::setFallback(Handler) {}
void TestServer::clearRoutes() {}
void TestServer::serveContent(const QString &, const TestContent &) {}
TestResponse TestServer::contentResponse(const TestRequest &, const TestContent &) { return {}; }
void TestServer::setBytesPerSecond(qint64) {}
QList<TestRequest> TestServer::requests() const { return {}; }
QList<TestRequest> TestServer::requests(const QString &) const { return {}; }
int TestServer::requestCount() const { return 0; }
TestRequest TestServer::lastRequest() const { return {}; }
void TestServer::clearLog() {}
bool TestServer::waitForRequests(int, std::chrono::milliseconds) { return false; }
int TestServer::connectionCount() const { return 0; }
int TestServer::openConnectionCount() const { return 0; }
int TestServer::heldCount() const { return 0; }
bool TestServer::answerHeld(const TestResponse &) { return false; }
void TestServer::closeAllConnections() {}
