#pragma once
// The one client of the streaming service's REST API. Every operation adds the client headers and
// the bearer token, bounds each attempt, retries a read once after a network failure, logs the
// request and its answer, and fails with ApiException (status 0 when no answer came).
#include "core/json.h"
#include "data/api_exception.h"
#include "data/resource.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class PreferenceStore;

// Header fields in the order they are sent.
using ApiHeaders = QList<QPair<QByteArray, QByteArray>>;

// The client's durations, in one place so tests can shorten them.
struct ApiTimings {
    std::chrono::milliseconds attemptTimeout{12000};   // one attempt, body included
    // One entry per retry of a read after a network failure: the wait before it.
    std::vector<std::chrono::milliseconds> retryDelays{std::chrono::milliseconds(350)};
    std::chrono::milliseconds slowAnswer{5000};   // answers this late are logged as slow
    std::chrono::milliseconds paymentHeadTimeout{25000};   // purchase: status and headers
    std::chrono::milliseconds paymentBodyTimeout{25000};   // purchase: the body after the head
};

// The optional filters of the catalogue search; an absent filter is not sent.
struct PostFilters {
    std::optional<QString> q;   // sent unchanged, an empty text too
    std::optional<QStringList> statuses;
    std::optional<QStringList> genres;
    std::optional<QStringList> countries;
    std::optional<QStringList> streamingChannels;
    std::optional<QStringList> casts;
    std::optional<QStringList> directors;
    std::optional<double> imdbRateMin;
    std::optional<double> imdbRateMax;
    std::optional<double> neskRateMin;
    std::optional<double> neskRateMax;
    std::optional<bool> top250Imdb;
    std::optional<bool> hasSubtitles;
    std::optional<bool> hasHdr;
    std::optional<bool> has4k;
    std::optional<QString> sort;
};

using ResourceList = QList<Resource>;

class ApiClient {
public:
    static QString appVersion();
    static int appBuild();

    // A client of the service at baseUrl (origin + "/api"). Without a network manager it makes its
    // own; a given one is not owned.
    explicit ApiClient(const QString &baseUrl, QNetworkAccessManager *network = nullptr, ApiTimings timings = {});
    ApiClient();   // the build's service
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // Points this client at another service and forgets the token, user and device identity.
    void resetForTests(const QString &baseUrl, QNetworkAccessManager *network = nullptr, ApiTimings timings = {});

    QString baseUrl() const;
    // The bearer token; none means signed out. An empty token is still sent.
    const std::optional<QString> &token() const;
    // Signed in: a token is held, an empty one too.
    bool isSignedIn() const;
    // What the screens' sign-in gates ask: an empty token does not let the user past them.
    bool hasNonEmptyToken() const;
    QString deviceId() const;

    // Best run before the preference store is first loaded: from then on every load drops the
    // response-cache key families from the file. The constructor does it; the entry point may do it
    // earlier. A store loaded without it loses them through the client before its first cached read.
    static void installPreferenceCleanup();

    // Token and device identity
    QCoro::Task<> restoreToken();
    QCoro::Task<> clearToken();
    QCoro::Task<qint64> currentUserId();   // 0 when signed out

    // Catalogue
    QCoro::Task<ResourceList> mainPageLists();
    QCoro::Task<std::optional<ResourceList>> cachedMainPageLists();
    QCoro::Task<ResourceList> posts(const QString &direction, int perPage, const std::optional<QStringList> &postTypes,
                                    const PostFilters &filters = {}, int page = 1);
    QCoro::Task<std::optional<ResourceList>> cachedPosts(const QString &direction, int perPage,
                                                         const std::optional<QStringList> &postTypes,
                                                         const PostFilters &filters = {});
    QCoro::Task<Resource> post(const QString &slug);
    QCoro::Task<std::optional<Resource>> cachedPost(const QString &slug);
    QCoro::Task<ResourceList> relatedPosts(qint64 id);
    QCoro::Task<std::optional<ResourceList>> cachedRelatedPosts(qint64 id);
    QCoro::Task<ResourceList> postComments(const QString &slug);
    QCoro::Task<std::optional<ResourceList>> cachedPostComments(const QString &slug);
    QCoro::Task<ResourceList> streaming();
    QCoro::Task<std::optional<ResourceList>> cachedStreaming();
    QCoro::Task<Resource> postFilters();
    QCoro::Task<ResourceList> filterCast(const QString &q = {}, int page = 1, int perPage = 30);
    QCoro::Task<std::optional<ResourceList>> cachedFilterCast(const QString &q = {});
    QCoro::Task<ResourceList> filterCountries(const QString &q = {});
    QCoro::Task<std::optional<ResourceList>> cachedFilterCountries();
    QCoro::Task<ResourceList> filterGenres(const QString &q = {});
    QCoro::Task<std::optional<ResourceList>> cachedFilterGenres();
    QCoro::Task<ResourceList> filterDirectors();
    QCoro::Task<std::optional<ResourceList>> cachedFilterDirectors();
    QCoro::Task<ResourceList> filterStreamingChannels();
    QCoro::Task<std::optional<ResourceList>> cachedFilterStreamingChannels();
    QCoro::Task<ResourceList> genres();
    QCoro::Task<std::optional<ResourceList>> cachedGenres();
    QCoro::Task<Resource> collection(const QString &slug);
    QCoro::Task<std::optional<Resource>> cachedCollection(const QString &slug);
    QCoro::Task<ResourceList> collectionPosts(const QString &slug, const std::optional<QString> &direction = std::nullopt,
                                              const std::optional<QString> &sort = std::nullopt);
    QCoro::Task<std::optional<ResourceList>> cachedCollectionPosts(const QString &slug,
                                                                   const std::optional<QString> &direction = std::nullopt,
                                                                   const std::optional<QString> &sort = std::nullopt);
    QCoro::Task<Resource> latestAppVersion();
    // No request: the URL of a subtitle file in the service's storage.
    QUrl subtitleUri(const QString &path) const;

    // The signed-in user (sent with or without a token)
    QCoro::Task<Resource> me();
    QCoro::Task<std::optional<Resource>> cachedMe();
    QCoro::Task<Resource> file(qint64 id);
    // The decoded answer unchanged: the input of buildDownloadGroups.
    QCoro::Task<Json> postFiles(qint64 id);
    QCoro::Task<Resource> postStatus(qint64 id);
    QCoro::Task<ResourceList> viewedPosts(int page = 1);
    QCoro::Task<std::optional<ResourceList>> cachedViewedPosts();
    QCoro::Task<ResourceList> markedPosts();
    QCoro::Task<std::optional<ResourceList>> cachedMarkedPosts();
    QCoro::Task<ResourceList> followedPosts(int perPage = 30, std::optional<bool> isUpdated = std::nullopt);
    QCoro::Task<std::optional<ResourceList>> cachedFollowedPosts(int perPage = 30,
                                                                 std::optional<bool> isUpdated = std::nullopt);
    QCoro::Task<qint64> followedPostsCount();
    QCoro::Task<ResourceList> watchHistory(bool forceRefresh = false, int page = 1, int perPage = 30);
    QCoro::Task<std::optional<ResourceList>> cachedWatchHistory();
    // The saved position (seconds) of one file, looked up in the first pages of the history.
    QCoro::Task<std::optional<qint64>> watchPositionForFile(qint64 fileId);
    QCoro::Task<ResourceList> avatars();
    QCoro::Task<std::optional<ResourceList>> cachedAvatars();
    QCoro::Task<ResourceList> subscriptions();
    QCoro::Task<ResourceList> userPostCollections(int perPage);
    QCoro::Task<std::optional<ResourceList>> cachedUserPostCollections(int perPage);
    QCoro::Task<Resource> userPostCollection(qint64 id);
    QCoro::Task<std::optional<Resource>> cachedUserPostCollection(qint64 id);

    // Sign-in, sign-up and account; the sign-ins hold and store the token and give the user record
    QCoro::Task<Resource> login(const QString &email, const QString &password);
    QCoro::Task<Resource> signup(const QString &email, const std::optional<QString> &name, const QString &password);
    QCoro::Task<Resource> googleLogin(const QString &idToken, const std::optional<QString> &accessToken = std::nullopt,
                                      const std::optional<QString> &audience = std::nullopt);
    // The QR sign-in data ("token", "login_url", "qr_code", "expires_at").
    QCoro::Task<Json> createAndroidTvLoginToken();
    // The user record once another device confirmed the sign-in; nothing while it is pending.
    QCoro::Task<std::optional<Resource>> validateAndroidTvLoginToken(const QString &token);
    QCoro::Task<Json> forgotPassword(const QString &email);
    QCoro::Task<Json> resendEmailVerification();
    QCoro::Task<Json> telegramAccountSyncToken();
    QCoro::Task<Json> updateAvatar(std::optional<qint64> avatarId);
    QCoro::Task<Json> updateName(const QString &name);
    QCoro::Task<Json> updatePassword(const QString &currentPassword, const QString &password);
    // The checkout: {"message", "data": {"checkout_url"}} or the service's own JSON answer. Transport
    // failures and time-outs come through unchanged, not as ApiException.
    QCoro::Task<Json> purchaseSubscription(qint64 planId, const QString &gateway,
                                           const std::optional<QString> &cryptoCurrency, const Json &metadata);

    // Collections, marks, follows, comments and history: the decoded answers
    QCoro::Task<Json> createUserPostCollection(const QString &title, const QString &description, bool isPublic);
    QCoro::Task<Json> updateUserPostCollection(qint64 id, const Json &fields);
    QCoro::Task<Json> deleteUserPostCollection(qint64 id);
    QCoro::Task<Json> addPostToCollection(qint64 collectionId, qint64 postId);
    QCoro::Task<Json> removePostFromCollection(qint64 collectionId, qint64 postId);
    QCoro::Task<Json> markPost(qint64 id);
    QCoro::Task<Json> unmarkPost(qint64 id);
    QCoro::Task<Json> followPost(qint64 id);
    QCoro::Task<Json> unfollowPost(qint64 id);
    QCoro::Task<Json> addComment(qint64 postId, const QString &body, std::optional<bool> isSpoiler = std::nullopt,
                                 std::optional<int> rate = std::nullopt, std::optional<qint64> parentId = std::nullopt);
    QCoro::Task<Json> likeComment(qint64 id);
    QCoro::Task<Json> dislikeComment(qint64 id);
    QCoro::Task<Json> saveWatchHistory(qint64 fileId, qint64 position, qint64 userId = 0);

private:
    friend class ApiClientInternals;

    // How a successful answer is taken; anything else is the unreadable-answer ApiException. `strict`,
    // what every read gets: JSON of the operation's shape, instead of an empty page. `write`, what a
    // write's answer gets: nothing, or the service's JSON, never a page some proxy put in its place
    // (a captive portal's page is no success). Only the purchase reads a page, on its own road.
    enum class Reading { strict, write };
    // The kinds of record a read gets, each with the one check every read of it makes
    // (record_checks.h). A list's items are read as record (any map), title, section or comment.
    enum class RecordKind {
        values,    // a map of flags or settings, empty when none is set
        record,    // a map that is not empty
        title,     // an id, and the fields its readers take of the types they take them as
        account,   // the user's id
        section,   // a home section and its titles
        comment,   // a comment and its replies
    };

    ApiHeaders defaultHeaders() const;
    QUrl uri(const QString &path, const Json &query = Json::object()) const;
    QCoro::Task<Json> send(QByteArray method, QString path, Json query = Json::object(),
                           std::optional<Json> body = std::nullopt, ApiHeaders extraHeaders = {},
                           Reading reading = Reading::strict);
    // The reads: a list of records of its kind, or one record of its kind; an answer of another
    // shape is the unreadable-answer ApiException. A list's items that are not of its kind are left
    // out; a list that had items and keeps none of them is of another shape.
    QCoro::Task<ResourceList> list(QString path, Json query = Json::object(), ApiHeaders extraHeaders = {},
                                   RecordKind kind = RecordKind::record);
    QCoro::Task<Resource> data(QString path, RecordKind kind);
    // A title's file tree: the decoded answer, of the shape the file walk reads.
    QCoro::Task<Json> fileTree(QString path);
    QCoro::Task<Json> mutation(QByteArray method, QString path, Json body = Json::object(), ApiHeaders extraHeaders = {});
    QCoro::Task<> clearTokenForUnauthorizedRequest(ApiHeaders sentHeaders);

    // Holds and stores the token of a sign-in answer made to `path`; an answer without one fails and
    // leaves the sign-in as it was.
    QCoro::Task<Resource> saveAuth(Json answer, QString path);
    QCoro::Task<PreferenceStore *> openStore();
    QCoro::Task<QString> stableDeviceId(PreferenceStore *store);
    QString listCacheKey(const QString &path, const Json &query = Json::object()) const;
    QString dataCacheKey(const QString &path) const;
    QCoro::Task<std::optional<ResourceList>> readCachedList(QString path, Json query = Json::object());
    QCoro::Task<std::optional<Resource>> readCachedData(QString path);

    QCoro::Task<Json> paymentMutation(QString path, Json body);

    struct Private;
    std::unique_ptr<Private> d;
};

// The process's one client, created on first use and kept for the life of the process.
ApiClient &api();
