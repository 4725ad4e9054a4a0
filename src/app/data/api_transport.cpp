#include "data/api_transport.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "data/api_exception.h"
#include "data/api_failure.h"
#include "data/reply_wait.h"

#include <QDeadlineTimer>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// Qt's own limit for automatic redirects.
constexpr int kMaxRedirects = 50;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
               == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// The body of one request, readable once. Qt resends a request on its own when the connection
// closes before the answer begins, which would repeat a write and hide a read's failure from the
// one retry the client makes itself; it cannot rewind this device, so it reports the failure.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_offset);
        if (count <= 0)
            return 0;
        memcpy(data, m_data.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};

} // namespace

namespace apiinternal {

// Errors after which the reply holds no usable answer, even when a status line had arrived.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (code >= 1 && code <= 199)
        return true;
    // Qt maps an HTTP 400 onto ProtocolInvalidOperationError; it is an answer like any other.
    return code >= 301 && code <= 399 && error != QNetworkReply::ProtocolInvalidOperationError;
}

QByteArray HttpAnswer::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpAnswer::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QNetworkReply *sendOnce(QNetworkAccessManager *network, const QByteArray &method, const QNetworkRequest &request,
                        const QByteArray &body)
{
    auto *device = new OneShotBody(body);
    QNetworkReply *reply = network->sendCustomRequest(request, method, device);
    device->setParent(reply);
    return reply;
}

void throwIfBodyCutShort(const HttpAnswer &answer)
{
    // These answers may announce the length of a body they do not carry.
    if (answer.status == 204 || answer.status == 304 || answer.status < 200)
        return;
    if (!answer.hasHeader("content-length"))
        return;
    bool ok = false;
    const qint64 announced = answer.header("content-length").trimmed().toLongLong(&ok);
    if (ok && answer.body.size() < announced)
        throw HttpClientException(HttpClientException::Kind::Socket,
                                  QStringLiteral("Connection closed after %1 of %2 body bytes")
                                      .arg(answer.body.size())
                                      .arg(announced));
}

QNetworkRequest makeRequest(const QUrl &url, const ApiHeaders &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Qt 6.4 drops Content-Length when it inflates an answer itself, and then takes a body cut short
    // for a whole one; an unencoded answer keeps the length its body is checked against.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // One request per HTTP/1.1 exchange, so a failed connection fails exactly that request.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The service keeps no cookie session with this client.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

HttpAnswer answerOf(QNetworkReply *reply, const Hop &hop)
{
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() || isTransportError(reply->error()))
        throw transportFailure(reply, hop.url);
    HttpAnswer answer;
    answer.status = statusAttribute.toInt();
    answer.url = hop.url;
    answer.headers = reply->rawHeaderPairs();
    answer.body = reply->readAll();
    answer.requestHeaders = hop.headers;
    throwIfBodyCutShort(answer);
    return answer;
}

// Redirects are followed only within the origin. The service never sends a request of ours to
// another origin, so a redirect there (a proxy, a captive portal) is not the operation's answer: a
// 301, 302 or 303 would turn a write into a body-less GET whose 200 reads as success, and a 307 or
// 308 would send the body (a password, a sign-in token) on. An https answer never steps down to
// http either, as that is another origin too.
QCoro::Task<HttpAnswer> performAttempt(QNetworkAccessManager *network, Hop hop,
                                                    std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request = makeRequest(hop.url, hop.headers);
        netreply::Guard reply(sendOnce(network, hop.method, request, hop.body.value_or(QByteArray())),
                              netreply::Unfinished::abandon);
        netreply::Waiter wait(reply.get(), {});
        const bool finished = co_await wait.until(netreply::Stage::finished, deadline);
        if (!reply.get())
            throw HttpClientException(HttpClientException::Kind::Client, QStringLiteral("request discarded"));
        if (!finished)
            throw TimeoutException(limit);
        HttpAnswer answer = answerOf(reply.get(), hop);

        const QByteArray location = answer.header("location").trimmed();
        if (!isRedirectStatus(answer.status) || location.isEmpty())
            co_return answer;
        const QUrl target = hop.url.resolved(QUrl::fromEncoded(location));
        if (!target.isValid())
            co_return answer;
        if (!sameOrigin(hop.url, target)) {
            answer.refusedRedirect = target;
            co_return answer;
        }
        if (redirects >= kMaxRedirects)
            throw HttpClientException(HttpClientException::Kind::Client,
                                      QStringLiteral("HTTP client failure (too many redirects)"));
        if (answer.status != 307 && answer.status != 308) {
            hop.method = "GET";
            hop.body.reset();
        }
        hop.url = target;
    }
}

void logRefusedRedirect(const HttpAnswer &answer, const Json &method, const Json &path)
{
    const QUrl target = answer.refusedRedirect.value_or(QUrl());
    const QUrl origin =
        target.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    appLogger().warning(QStringLiteral("api redirect not followed"),
                        Json{{"method", method},
                             {"path", path},
                             {"status", answer.status},
                             {"origin", toStd(origin.toString())},
                             {"reason", "another origin"}});
}

} // namespace apiinternal
