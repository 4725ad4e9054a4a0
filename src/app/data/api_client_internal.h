#pragma once
// Internals of the service client, shared by its sources and its tests; no screen includes this.
#include "data/api_client.h"

#include "core/app_teardown.h"
#include "core/json.h"
#include "data/resource.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace apiinternal {

inline constexpr char kRequestFailedMessage[] = "درخواست ناموفق بود";
// A successful status whose body the operation cannot read: not JSON, or not of its shape.
inline constexpr char kUnreadableAnswerMessage[] = "پاسخ سرور قابل خواندن نبود. لطفاً دوباره تلاش کنید.";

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

// A successful answer the operation cannot use: logged once with its operation (a read's at ERROR, a
// write's at WARN: the write may have reached the service or not), then the failure the screen shows.
// `reason` names what was wrong for the log.
enum class AnswerOf { read, write };
ApiException unreadableAnswer(AnswerOf kind, const Json &method, const Json &path, const char *reason);

// The files the payment dumps go to, in the user's own temporary folder.
QString paymentDumpLastPath();
QString paymentDumpFolder();

} // namespace apiinternal

// Reaches the client's private core for its tests.
class ApiClientInternals {
public:
    static ApiHeaders defaultHeaders(const ApiClient &client) { return client.defaultHeaders(); }
    static QUrl uri(const ApiClient &client, const QString &path, const Json &query = Json::object())
    {
        return client.uri(path, query);
    }
    // The request core with the answer read as a write's is.
    static QCoro::Task<Json> send(ApiClient &client, QByteArray method, QString path, Json query = Json::object(),
                                  std::optional<Json> body = std::nullopt, ApiHeaders extraHeaders = {})
    {
        return client.send(std::move(method), std::move(path), std::move(query), std::move(body),
                           std::move(extraHeaders), ApiClient::Reading::write);
    }
    static QCoro::Task<ResourceList> list(ApiClient &client, QString path, Json query = Json::object())
    {
        return client.list(std::move(path), std::move(query));
    }
    static QCoro::Task<Resource> saveAuth(ApiClient &client, Json answer)
    {
        return client.saveAuth(std::move(answer), QStringLiteral("/user/auth/login"));
    }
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
    QPointer<QNetworkAccessManager> ownNetwork;   // deleted with the client or as the application ends
    ApiTimings timings;
    std::optional<QString> token;
    std::optional<qint64> userId;
    QString deviceId;

    // The client's own manager, made on first need and kept across resets.
    QNetworkAccessManager *ownedNetwork()
    {
        if (!ownNetwork) {
            ownNetwork = new QNetworkAccessManager;
            deleteBeforeApplicationEnds(ownNetwork);
        }
        return ownNetwork;
    }

    ~Private() { delete ownNetwork.data(); }
};
