#pragma once
// Internals of the service client, shared by its sources and its tests; no screen includes this.
#include "data/api_client.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace apiinternal {

inline constexpr char kRequestFailedMessage[] = "درخواست ناموفق بود";
inline constexpr char kCheckoutCreated[] = "Payment checkout created.";

// One complete HTTP answer.
struct HttpAnswer {
    int status = 0;
    QUrl url;   // of the request that produced it, after redirects
    ApiHeaders headers;
    QByteArray body;
    ApiHeaders requestHeaders;   // what the request that produced it carried

    // First value of a header, its name matched case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// A request with the headers in order, redirects and cookies left to the caller.
QNetworkRequest makeRequest(const QUrl &url, const ApiHeaders &headers);

// Whether a reply's error leaves it without a usable answer, even when a status line had arrived.
bool isTransportError(QNetworkReply::NetworkError error);
// The failure of a reply that brought no answer, in the terms the failure kinds are told by.
HttpClientException transportFailure(QNetworkReply *reply, const QUrl &url);

// Issues the request with a body Qt cannot rewind, so Qt never sends it a second time by itself.
QNetworkReply *sendOnce(QNetworkAccessManager *network, const QByteArray &method, const QNetworkRequest &request,
                        const QByteArray &body = {});

// A path segment percent-encoded: only unreserved characters stay literal, and %XX triplets already
// in the text survive.
QString encodePathSegment(const QString &value);
// The query as sent: nulls and empty lists left out, lists joined with ",", a map flattened one
// level into key[entry]; encoded as a form does ("+" for a space).
QByteArray encodeQuery(const Json &query);
// The query of a response-cache key: values as texts, keys sorted, compact JSON.
QString cacheQueryJson(const Json &query);
// FNV-1a (64 bit) over UTF-8, as signed hexadecimal, left-padded with "0" to 16 characters.
QString cacheHash(const QString &text);

// Body bytes as text by the answer's charset; throws ResponseDecodingException on invalid bytes.
QString decodeBodyText(const HttpAnswer &answer);
// The same, with invalid bytes replaced; for diagnostics only.
QString decodeBodyTextLeniently(const HttpAnswer &answer);
// The decoded answer: its JSON, a summary of a non-JSON body, or null for an empty one.
Json decodeResponse(const HttpAnswer &answer, const QString &baseUrl);
QString plainTextResponseMessage(const QString &text);
QString firstUrlFromNonJsonResponse(const HttpAnswer &answer, const QString &bodyText, const QString &baseUrl);

// Whether the failure counts as a network failure, and the reason word of the log.
struct FailureKind {
    bool network = false;
    QString reason;
};
FailureKind networkFailureKind(std::exception_ptr failure);

// Redaction of the payment dumps.
QString redactForLog(const QString &text);
QString paymentDebugCurl(const QString &url, const ApiHeaders &headers, const QString &bodyText);
ApiHeaders redactedRequestHeaders(const ApiHeaders &headers);
ApiHeaders redactedResponseHeaders(const ApiHeaders &headers);

std::optional<QString> legacyTokenFromUserData(const std::optional<QString> &text);
qint64 userIdFromAccountResource(const Resource &record);
qint64 watchHistoryFileId(const Resource &record);
qint64 watchHistoryPosition(const Resource &record);
Json googleLoginBody(const QString &idToken, const std::optional<QString> &accessToken,
                     const std::optional<QString> &audience);
Json postsQuery(const QString &direction, int perPage, const std::optional<QStringList> &postTypes,
                const PostFilters &filters, int page);
QString tokenName();

// The files the payment dumps go to, in the temporary folder.
QString paymentDumpLastPath();
QString paymentDumpFolder();

// Resumes once the reply has finished, or with headEnough once its status and headers are in, or
// when the limit passes; answers whether the wanted state was reached.
class ReplyWait {
public:
    ReplyWait(QNetworkReply *reply, std::chrono::milliseconds limit, bool headEnough)
        : m_reply(reply), m_limit(limit), m_headEnough(headEnough)
    {
    }
    bool await_ready() const noexcept { return reached(); }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept { return reached(); }

private:
    bool reached() const noexcept;
    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_limit;
    bool m_headEnough;
};

// Owns a reply for one coroutine. A finished reply is deleted; an unfinished one is abandoned, not
// cancelled: it runs on and deletes itself once it finishes, and its late answer is ignored.
class ReplyGuard {
public:
    explicit ReplyGuard(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyGuard();
    ReplyGuard(const ReplyGuard &) = delete;
    ReplyGuard &operator=(const ReplyGuard &) = delete;
    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace apiinternal

// Reaches the client's private core for its tests.
class ApiClientInternals {
public:
    static ApiHeaders defaultHeaders(const ApiClient &client) { return client.defaultHeaders(); }
    static QUrl uri(const ApiClient &client, const QString &path, const Json &query = Json::object())
    {
        return client.uri(path, query);
    }
    static QCoro::Task<Json> send(ApiClient &client, QByteArray method, QString path, Json query = Json::object(),
                                  std::optional<Json> body = std::nullopt, ApiHeaders extraHeaders = {})
    {
        return client.send(std::move(method), std::move(path), std::move(query), std::move(body),
                           std::move(extraHeaders));
    }
    static QCoro::Task<Resource> data(ApiClient &client, QString path) { return client.data(std::move(path)); }
    static QCoro::Task<ResourceList> list(ApiClient &client, QString path, Json query = Json::object())
    {
        return client.list(std::move(path), std::move(query));
    }
    static QCoro::Task<Resource> saveAuth(ApiClient &client, Json answer) { return client.saveAuth(std::move(answer)); }
    static QString listCacheKey(const ApiClient &client, const QString &path, const Json &query = Json::object())
    {
        return client.listCacheKey(path, query);
    }
    static QString dataCacheKey(const ApiClient &client, const QString &path) { return client.dataCacheKey(path); }
    static QCoro::Task<std::optional<ResourceList>> readCachedList(ApiClient &client, QString path,
                                                                   Json query = Json::object())
    {
        return client.readCachedList(std::move(path), std::move(query));
    }
};

struct ApiClient::Private {
    QString baseUrl;
    QNetworkAccessManager *network = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    ApiTimings timings;
    std::optional<QString> token;
    std::optional<qint64> userId;
    QString deviceId;
};
