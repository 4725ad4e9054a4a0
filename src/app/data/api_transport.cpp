#include "data/api_transport.h"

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

bool isCredentialHeader(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower == "authorization" || lower == "x-device-id";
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

// One attempt: the request and the redirects it is allowed to follow, within one time limit.
// Redirects stay automatic only within the origin; a hop to another origin goes without the
// credentials, and a step down from https to http is not taken (its 3xx is the answer). A body (a
// password, a sign-in token) never leaves the origin: a 307 or 308, which would send it again, is
// not followed to another one; a 301, 302 or 303 goes on as a GET without it.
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
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid() || isTransportError(reply->error()))
            throw transportFailure(reply.get(), hop.url);

        HttpAnswer answer;
        answer.status = statusAttribute.toInt();
        answer.url = hop.url;
        answer.headers = reply->rawHeaderPairs();
        answer.body = reply->readAll();
        answer.requestHeaders = hop.headers;
        throwIfBodyCutShort(answer);

        const QByteArray location = answer.header("location").trimmed();
        if (!isRedirectStatus(answer.status) || location.isEmpty())
            co_return answer;
        const QUrl target = hop.url.resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            co_return answer;
        if (hop.url.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
            co_return answer;
        if (redirects >= kMaxRedirects)
            throw HttpClientException(HttpClientException::Kind::Client,
                                      QStringLiteral("HTTP client failure (too many redirects)"));
        if (!sameOrigin(hop.url, target)) {
            if ((answer.status == 307 || answer.status == 308) && hop.body) {
                answer.redirectRefused = true;
                co_return answer;
            }
            hop.headers.removeIf([](const auto &header) { return isCredentialHeader(header.first); });
        }
        if (answer.status != 307 && answer.status != 308) {
            hop.method = "GET";
            hop.body.reset();
        }
        hop.url = target;
    }
}

} // namespace apiinternal
