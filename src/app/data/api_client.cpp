#include "data/api_client.h"

#include "build_config.h"
#include "core/app_logger.h"
#include "core/async.h"
#include "data/api_client_internal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

using namespace std::chrono_literals;
using apiinternal::ReplyGuard;
using apiinternal::ReplyWait;

namespace {

const char kNoConnectionMessage[] =
    "ارتباط با سرور برقرار نشد. لطفاً اتصال اینترنت را بررسی کرده و دوباره تلاش کنید.";
const char kNonJsonMessage[] = "درخواست پرداخت پاسخ غیر JSON برگرداند.";
// Qt's own limit for automatic redirects.
constexpr int kMaxRedirects = 50;

QString typeName(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromUtf8(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return QString::fromUtf8(type.name());
}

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

struct Hop {
    QByteArray method;
    QUrl url;
    ApiHeaders headers;
    std::optional<QByteArray> body;
};

// One attempt: the request and the redirects it is allowed to follow, within one time limit.
// Redirects stay automatic only within the origin; a hop to another origin goes without the
// credentials, and a step down from https to http is not taken (its 3xx is the answer).
QCoro::Task<apiinternal::HttpAnswer> performAttempt(QNetworkAccessManager *network, Hop hop,
                                                    std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request = apiinternal::makeRequest(hop.url, hop.headers);
        ReplyGuard reply(apiinternal::sendOnce(network, hop.method, request, hop.body.value_or(QByteArray())));
        const bool finished = co_await ReplyWait(
            reply.get(), std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()), false);
        if (!reply.get())
            throw HttpClientException(HttpClientException::Kind::Client, QStringLiteral("request discarded"));
        if (!finished)
            throw TimeoutException(limit);
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid() || apiinternal::isTransportError(reply->error()))
            throw apiinternal::transportFailure(reply.get(), hop.url);

        apiinternal::HttpAnswer answer;
        answer.status = statusAttribute.toInt();
        answer.url = hop.url;
        answer.headers = reply->rawHeaderPairs();
        answer.body = reply->readAll();
        answer.requestHeaders = hop.headers;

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
        if (!sameOrigin(hop.url, target))
            hop.headers.removeIf([](const auto &header) { return isCredentialHeader(header.first); });
        if (answer.status != 307 && answer.status != 308) {
            hop.method = "GET";
            hop.body.reset();
        }
        hop.url = target;
    }
}

bool hasDotSegment(const QUrl &url)
{
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    return std::any_of(segments.begin(), segments.end(), [](const QString &segment) {
        return segment == QLatin1String(".") || segment == QLatin1String("..");
    });
}

} // namespace

namespace apiinternal {

bool ReplyWait::reached() const noexcept
{
    if (!m_reply || m_reply->isFinished())
        return true;
    return m_headEnough && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void ReplyWait::await_suspend(std::coroutine_handle<> handle)
{
    auto *context = new QObject;
    auto fired = std::make_shared<bool>(false);
    auto resume = [context, fired, handle] {
        if (*fired)
            return;
        *fired = true;
        context->deleteLater();
        // Resumed from the event loop, never inside the reply's own signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(m_reply, &QNetworkReply::finished, context, resume);
    QObject::connect(m_reply, &QObject::destroyed, context, resume);
    if (m_headEnough) {
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, context, [reply = m_reply, resume] {
            if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                resume();
        });
    }
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context, resume);
    timer->start(std::max(m_limit, std::chrono::milliseconds(0)));
}

ReplyGuard::~ReplyGuard()
{
    if (!m_reply)
        return;
    if (m_reply->isFinished())
        m_reply->deleteLater();
    else
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, &QObject::deleteLater);
}

// Errors after which the reply holds no usable answer, even when a status line had arrived.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (code >= 1 && code <= 199)
        return true;
    // Qt maps an HTTP 400 onto ProtocolInvalidOperationError; it is an answer like any other.
    return code >= 301 && code <= 399 && error != QNetworkReply::ProtocolInvalidOperationError;
}

HttpClientException transportFailure(QNetworkReply *reply, const QUrl &url)
{
    using Kind = HttpClientException::Kind;
    const QString host = url.host();
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return {Kind::Client, QStringLiteral("Failed host lookup: '%1'").arg(host)};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return {Kind::Client, QStringLiteral("Connection refused: %1").arg(host)};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {Kind::Client, QStringLiteral("Connection timeout: %1").arg(host)};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
        return {Kind::Socket, QStringLiteral("Connection failed: ") + reply->errorString()};
    default:
        break;
    }
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    return {Kind::Client, QStringLiteral("HTTP client failure (%1)").arg(QString::fromLatin1(key ? key : "?"))};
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

namespace {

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

QNetworkReply *sendOnce(QNetworkAccessManager *network, const QByteArray &method, const QNetworkRequest &request,
                        const QByteArray &body)
{
    auto *device = new OneShotBody(body);
    QNetworkReply *reply = network->sendCustomRequest(request, method, device);
    device->setParent(reply);
    return reply;
}

QNetworkRequest makeRequest(const QUrl &url, const ApiHeaders &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // One request per HTTP/1.1 exchange, so a failed connection fails exactly that request.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The service keeps no cookie session with this client.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QString encodePathSegment(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else if (c == '%' && i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2])) {
            out += utf8.mid(i, 3).toUpper();
            i += 2;
        } else {
            out += '%';
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return QString::fromLatin1(out);
}

namespace {

QByteArray formEncode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    for (const char c : utf8) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

// A list value as one text: its non-null items joined with ",".
QString joinedList(const Json &list)
{
    QStringList items;
    for (const auto &item : list) {
        if (!item.is_null())
            items << jsonText(item);
    }
    return items.join(QLatin1Char(','));
}

} // namespace

QByteArray encodeQuery(const Json &query)
{
    QList<QPair<QString, QString>> items;
    if (query.is_object()) {
        for (const auto &[key, value] : query.items()) {
            const QString name = toQString(key);
            if (value.is_null())
                continue;
            if (value.is_array()) {
                const QString joined = joinedList(value);
                if (!joined.isEmpty())
                    items.append({name, joined});
            } else if (value.is_object()) {
                for (const auto &[entryKey, entryValue] : value.items()) {
                    if (!entryValue.is_null())
                        items.append({name + QLatin1Char('[') + toQString(entryKey) + QLatin1Char(']'), jsonText(entryValue)});
                }
            } else {
                items.append({name, jsonText(value)});
            }
        }
    }
    QByteArray out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += formEncode(name) + '=' + formEncode(value);
    }
    return out;
}

QString cacheQueryJson(const Json &query)
{
    QList<QPair<QString, QString>> items;
    if (query.is_object()) {
        for (const auto &[key, value] : query.items()) {
            if (value.is_null())
                continue;
            if (value.is_array()) {
                const QString joined = joinedList(value);
                if (!joined.isEmpty())
                    items.append({toQString(key), joined});
            } else {
                items.append({toQString(key), jsonText(value)});
            }
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json object = Json::object();
    for (const auto &[key, value] : items)
        object[toStd(key)] = toStd(value);
    return jsonDump(object);
}

QString cacheHash(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    const qint64 signedHash = static_cast<qint64>(hash);
    QString out;
    if (signedHash < 0)
        out = QLatin1Char('-') + QString::number(~hash + 1, 16);
    else
        out = QString::number(hash, 16);
    return out.rightJustified(16, QLatin1Char('0'));
}

namespace {

// The charset an answer's bytes are read in: UTF-8 for JSON without one, a named charset the
// platform knows, else Latin-1.
QByteArray charsetOf(const HttpAnswer &answer)
{
    const QByteArray contentType = answer.header("content-type");
    if (contentType.isEmpty())
        return {};
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        break;
    }
    if (charset.isEmpty())
        return mime == "application/json" ? QByteArray("utf-8") : QByteArray();
    return charset;
}

// Qt's name for the process's locale codec is not a charset of the answer.
bool isUsableCharset(const QByteArray &charset)
{
    const QByteArray lower = charset.toLower();
    if (lower.isEmpty() || lower == "system" || lower == "locale")
        return false;
    return QStringDecoder(charset.constData()).isValid();
}

QString decodeText(const HttpAnswer &answer, bool strict)
{
    const QByteArray charset = charsetOf(answer);
    if (!isUsableCharset(charset))
        return QString::fromLatin1(answer.body);
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    QString text = decoder.decode(answer.body);
    if (strict && decoder.hasError())
        throw ResponseDecodingException(QStringLiteral("The answer body is not valid %1").arg(QString::fromLatin1(charset)));
    return text;
}

} // namespace

QString decodeBodyText(const HttpAnswer &answer)
{
    return decodeText(answer, true);
}

QString decodeBodyTextLeniently(const HttpAnswer &answer)
{
    return decodeText(answer, false);
}

QString plainTextResponseMessage(const QString &text)
{
    static const QRegularExpression script(QStringLiteral("<script[^>]*>.*?</script>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression style(QStringLiteral("<style[^>]*>.*?</style>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString plain = text;
    plain.replace(script, QStringLiteral(" "));
    plain.replace(style, QStringLiteral(" "));
    plain.replace(tag, QStringLiteral(" "));
    plain.replace(space, QStringLiteral(" "));
    plain = plain.trimmed();
    if (plain.isEmpty())
        return QString::fromUtf8(kNonJsonMessage);
    if (plain.size() <= 180)
        return plain;
    return plain.left(180) + QStringLiteral("...");
}

QString firstUrlFromNonJsonResponse(const HttpAnswer &answer, const QString &bodyText, const QString &baseUrl)
{
    auto isHttp = [](const QString &text) {
        return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    };
    for (const char *name : {"location", "x-redirect-url"}) {
        const QString value = QString::fromUtf8(answer.header(name)).trimmed();
        if (isHttp(value))
            return value;
    }
    const QString requestUrl = answer.url.toString(QUrl::FullyEncoded);
    if (isHttp(requestUrl) && !requestUrl.startsWith(baseUrl))
        return requestUrl;
    static const QRegularExpression url(QStringLiteral("https?://[^\\s\"'<>]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = url.match(bodyText);
    return match.hasMatch() ? match.captured(0) : QString();
}

Json decodeResponse(const HttpAnswer &answer, const QString &baseUrl)
{
    const QString text = decodeBodyText(answer);
    if (!text.isEmpty()) {
        if (auto parsed = jsonParse(text))
            return std::move(*parsed);
        Json data = Json::object();
        const QString url = firstUrlFromNonJsonResponse(answer, text, baseUrl);
        if (!url.isEmpty())
            data["checkout_url"] = toStd(url);
        data["content_type"] = answer.hasHeader("content-type") ? Json(answer.header("content-type").toStdString()) : Json();
        data["status_code"] = answer.status;
        return Json{{"message", toStd(plainTextResponseMessage(text))}, {"data", std::move(data)}};
    }
    const QString url = firstUrlFromNonJsonResponse(answer, text, baseUrl);
    if (!url.isEmpty())
        return Json{{"message", kCheckoutCreated}, {"data", {{"checkout_url", toStd(url)}}}};
    return nullptr;
}

FailureKind networkFailureKind(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutException &) {
        return {true, QStringLiteral("timeout")};
    } catch (const HttpClientException &e) {
        if (e.kind() == HttpClientException::Kind::Socket)
            return {true, QStringLiteral("socket")};
        const QString message = e.message().toLower();
        if (message.contains(QLatin1String("host lookup")) || message.contains(QLatin1String("name")))
            return {true, QStringLiteral("dns")};
        if (message.contains(QLatin1String("refused")))
            return {true, QStringLiteral("connection_refused")};
        if (message.contains(QLatin1String("timeout")))
            return {true, QStringLiteral("socket_timeout")};
        return {true, QStringLiteral("client")};
    } catch (const std::exception &e) {
        return {false, typeName(typeid(e))};
    } catch (...) {
        return {false, QStringLiteral("unknown")};
    }
}

} // namespace apiinternal

using namespace apiinternal;

ApiClient::ApiClient(const QString &baseUrl, QNetworkAccessManager *network, ApiTimings timings)
    : d(std::make_unique<Private>())
{
    installPreferenceCleanup();
    resetForTests(baseUrl, network, std::move(timings));
}

ApiClient::ApiClient() : ApiClient(BuildConfig::apiBaseUrl()) {}

ApiClient::~ApiClient() = default;

void ApiClient::resetForTests(const QString &baseUrl, QNetworkAccessManager *network, ApiTimings timings)
{
    d->baseUrl = baseUrl;
    if (network) {
        d->network = network;
    } else {
        if (!d->ownNetwork)
            d->ownNetwork = std::make_unique<QNetworkAccessManager>();
        d->network = d->ownNetwork.get();
    }
    d->timings = std::move(timings);
    d->token.reset();
    d->userId.reset();
    d->deviceId.clear();
}

QString ApiClient::baseUrl() const
{
    return d->baseUrl;
}

const std::optional<QString> &ApiClient::token() const
{
    return d->token;
}

bool ApiClient::isSignedIn() const
{
    return d->token && !d->token->isEmpty();
}

QString ApiClient::deviceId() const
{
    return d->deviceId;
}

ApiHeaders ApiClient::defaultHeaders() const
{
    ApiHeaders headers{
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"X-Client-Platform", "windows"},
        {"X-Client-Version", appVersion().toLatin1()},
        {"X-Client-Build", QByteArray::number(appBuild())},
    };
    if (!d->deviceId.isEmpty())
        headers.append({"X-Device-Id", d->deviceId.toUtf8()});
    if (d->token)
        headers.append({"Authorization", "Bearer " + d->token->toUtf8()});
    return headers;
}

QUrl ApiClient::uri(const QString &path, const Json &query) const
{
    QUrl url(d->baseUrl + path);
    const QByteArray encoded = encodeQuery(query);
    if (!encoded.isEmpty())
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QCoro::Task<Json> ApiClient::send(QByteArray method, QString path, Json query, std::optional<Json> body,
                                  ApiHeaders extraHeaders)
{
    const QUrl url = uri(path, query);
    ApiHeaders headers = defaultHeaders();
    for (const auto &extra : extraHeaders) {
        auto existing = std::find_if(headers.begin(), headers.end(),
                                     [&](const auto &header) { return header.first == extra.first; });
        if (existing != headers.end())
            existing->second = extra.second;
        else
            headers.append(extra);
    }
    QElapsedTimer clock;
    clock.start();
    const Json methodJson = method.toStdString();
    const Json pathJson = toStd(path);
    appLogger().info(QStringLiteral("api request"), {{"method", methodJson}, {"path", pathJson}});

    for (std::size_t attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        HttpAnswer answer;
        try {
            if (method != "GET" && method != "POST" && method != "PATCH" && method != "DELETE")
                throw std::invalid_argument("Unsupported method " + method.toStdString());
            // Dot segments would let a value re-target the request once a server resolves them.
            if (hasDotSegment(url))
                throw std::invalid_argument("Request path holds a dot segment: " + path.toStdString());
            Hop hop{method, url, headers, std::nullopt};
            if (method == "POST" || method == "PATCH")
                hop.body = body ? QByteArray::fromStdString(jsonDumpUtf8(*body)) : QByteArray("{}");
            answer = co_await performAttempt(d->network, std::move(hop), d->timings.attemptTimeout);
        } catch (...) {
            failure = std::current_exception();
        }

        if (failure) {
            const FailureKind kind = networkFailureKind(failure);
            const bool retried = method == "GET" && kind.network && attempt < d->timings.retryDelays.size();
            const Json data{{"method", methodJson},
                            {"path", pathJson},
                            {"attempt", attempt + 1},
                            {"elapsed_ms", clock.elapsed()},
                            {"reason", toStd(kind.reason)}};
            if (retried) {
                appLogger().warning(QStringLiteral("api request retrying"), data);
                co_await delay(d->timings.retryDelays[attempt]);
                continue;
            }
            appLogger().error(QStringLiteral("api request failed"), data);
            if (!kind.network)
                std::rethrow_exception(failure);
            throw ApiException(0, QString::fromUtf8(kNoConnectionMessage));
        }

        const Json data{{"method", methodJson},
                        {"path", pathJson},
                        {"status", answer.status},
                        {"elapsed_ms", clock.elapsed()}};
        if (answer.status >= 500) {
            appLogger().error(QStringLiteral("api server response"), data);
        } else if (answer.status >= 400) {
            appLogger().warning(QStringLiteral("api client response"), data);
        } else if (clock.nsecsElapsed() >= std::chrono::nanoseconds(d->timings.slowAnswer).count()) {
            appLogger().warning(QStringLiteral("slow api response"), data);
        } else {
            appLogger().info(QStringLiteral("api response"), data);
        }

        Json decoded = decodeResponse(answer, d->baseUrl);
        if (answer.status >= 200 && answer.status <= 299)
            co_return decoded;
        if (answer.status == 401)
            co_await clearTokenForUnauthorizedRequest(answer.requestHeaders);
        const Json &message = jsonAt(decoded, "message");
        std::optional<Json> errors;
        if (const Json &errorsValue = jsonAt(decoded, "errors"); !errorsValue.is_null())
            errors = errorsValue;
        throw ApiException(answer.status,
                           message.is_null() ? QString::fromUtf8(kRequestFailedMessage) : jsonText(message),
                           std::move(errors));
    }
}

QCoro::Task<Resource> ApiClient::data(QString path)
{
    const Json decoded = co_await send("GET", std::move(path));
    co_return Resource::fromJson(decoded.is_object() ? jsonAt(decoded, "data") : decoded);
}

QCoro::Task<ResourceList> ApiClient::list(QString path, Json query, ApiHeaders extraHeaders)
{
    const Json decoded = co_await send("GET", std::move(path), std::move(query), std::nullopt, std::move(extraHeaders));
    co_return resourceList(decoded.is_object() ? jsonAt(decoded, "data") : decoded);
}

QCoro::Task<Json> ApiClient::mutation(QByteArray method, QString path, Json body, ApiHeaders extraHeaders)
{
    co_return co_await send(std::move(method), std::move(path), Json::object(), std::move(body), std::move(extraHeaders));
}

QCoro::Task<> ApiClient::clearTokenForUnauthorizedRequest(ApiHeaders sentHeaders)
{
    QByteArray authorization;
    bool found = false;
    for (const char *name : {"Authorization", "authorization"}) {
        for (const auto &[key, value] : sentHeaders) {
            if (key == name) {
                authorization = value;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!authorization.startsWith("Bearer ") || !d->token)
        co_return;
    if (QString::fromUtf8(authorization.mid(7)) == *d->token)
        co_await clearToken();
}

ApiClient &api()
{
    // Leaked on purpose: the client outlives every screen and is never destroyed at exit.
    static ApiClient *client = new ApiClient();
    return *client;
}
