// The service's operations: one method each, with its path, query or body and result.
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/api_query.h"

#include <cmath>

using namespace apiinternal;

namespace {

// Turns a screen's call into a path, a query or body and, for reads, a record kind, then hands
// these to the request core. Reads go through list(), data() or fileTree(), except
// followedPostsCount(), which needs the raw answer of send(); writes go through mutation(), the
// purchase through paymentMutation(). Cached reads name a path and query of their own, so a change
// to a network read's path or paging has to be made in its cached twin too. Sign-ins take two
// steps in order: the mutation's answer must pass saveAuth() before a user record is returned.
const char kQrDataMissing[] = "اطلاعات ورود با کد QR دریافت نشد.";

// For slugs placed between slashes. Unencoded, a '/' or '?' inside one would change which path is
// asked for.
QString segment(const QString &value)
{
    return encodePathSegment(value);
}

// QString::number ignores the locale, so an id in a path is plain Latin digits without grouping,
// whatever language the interface uses.
QString number(qint64 value)
{
    return QString::number(value);
}

// Null stands for "not given". An empty text is a given value and stays "", so the two remain
// distinct in the query or body.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(toStd(*value)) : Json();
}

// No list gives null, while a list without items gives []. Callers that mean "no filter" must
// therefore pass nullopt and not an empty list.
Json optionalList(const std::optional<QStringList> &value)
{
    if (!value)
        return nullptr;
    Json list = Json::array();
    for (const QString &item : *value)
        list.push_back(toStd(item));
    return list;
}

// Keeps false and 0 apart from "not given": an optional holding false becomes false, an empty one
// becomes null.
template<typename T>
Json optionalValue(const std::optional<T> &value)
{
    return value ? Json(*value) : Json();
}

// A search text goes out trimmed, and not at all when blank.
Json searchText(const QString &q)
{
    const QString trimmed = q.trimmed();
    return trimmed.isEmpty() ? Json() : Json(toStd(trimmed));
}

Json page(int pageNumber, int perPage)
{
    return Json{{"page", pageNumber}, {"per_page", perPage}};
}

Json withSearch(const QString &q, int pageNumber, int perPage)
{
    return Json{{"q", searchText(q)}, {"page", pageNumber}, {"per_page", perPage}};
}

// One builder for the network read and its cached twin, so both ask for the same first page of 30
// in the same order.
Json collectionPostsQuery(const std::optional<QString> &direction, const std::optional<QString> &sort)
{
    return Json{{"page", 1}, {"per_page", 30}, {"sort", optionalText(sort)}, {"direction", optionalText(direction)}};
}

// Shared by the followed list, its cached twin and the count. The page is fixed at 1; only the
// page size and the is_updated filter vary.
Json followedQuery(int perPage, std::optional<bool> isUpdated)
{
    return Json{{"page", 1}, {"per_page", perPage}, {"is_updated", optionalValue(isUpdated)}};
}

} // namespace

namespace apiinternal {

// Sent as token_name by the password sign-in, the sign-up and the Google sign-in. The QR sign-in
// sends no name.
QString tokenName()
{
    return QStringLiteral("windows:qt:1");
}

// The keys are the same on every call; an absent filter is a null entry, not a missing key. With
// only imdbRateMin = 7.5 set, imdb_rate_min is 7.5 and the other filters are null. posts() and
// cachedPosts() both build their query here, so a filter added here reaches both; one added in
// only one of them would let a cached list stand for a different search.
Json postsQuery(const QString &direction, int perPage, const std::optional<QStringList> &postTypes,
                const PostFilters &filters, int pageNumber)
{
    return Json{
        {"page", pageNumber},
        {"per_page", perPage},
        {"q", optionalText(filters.q)},
        {"post_types", optionalList(postTypes)},
        {"statuses", optionalList(filters.statuses)},
        {"genres", optionalList(filters.genres)},
        {"countries", optionalList(filters.countries)},
        {"streaming_channels", optionalList(filters.streamingChannels)},
        {"casts", optionalList(filters.casts)},
        {"directors", optionalList(filters.directors)},
        {"imdb_rate_min", optionalValue(filters.imdbRateMin)},
        {"imdb_rate_max", optionalValue(filters.imdbRateMax)},
        {"nesk_rate_min", optionalValue(filters.neskRateMin)},
        {"nesk_rate_max", optionalValue(filters.neskRateMax)},
        {"top_250_imdb", optionalValue(filters.top250Imdb)},
        {"has_subtitles", optionalValue(filters.hasSubtitles)},
        {"has_hdr", optionalValue(filters.hasHdr)},
        {"has_4k", optionalValue(filters.has4k)},
        {"sort", optionalText(filters.sort)},
        {"direction", toStd(direction)},
    };
}

// Lists every field of the request, then copies only those that have a value. With just an id
// token the body has three keys: id_token, signup_platform and token_name; an access token and an
// audience make it five. An empty access token is a value and is kept.
Json googleLoginBody(const QString &idToken, const std::optional<QString> &accessToken,
                     const std::optional<QString> &audience)
{
    const Json full{
        {"id_token", toStd(idToken)},
        {"parent_id", nullptr},
        {"signup_platform", "mobile_app"},
        {"token_name", toStd(tokenName())},
        {"google_account_id", nullptr},
        {"email", nullptr},
        {"name", nullptr},
        {"avatar_url", nullptr},
        {"access_token", optionalText(accessToken)},
        {"token_audience", optionalText(audience)},
        {"server_auth_code", nullptr},
    };
    Json body = Json::object();
    // items() refers to the object it walks, so `full` has to be a named local that lives through
    // the loop, not a temporary.
    for (const auto &[key, value] : full.items()) {
        if (!value.is_null())
            body[key] = value;
    }
    return body;
}

// Tries the flat ids first, then the id of a nested file record: {"file": {"id": 42}} gives 42.
// Zero and negative ids count as absent and let the search go on. The result 0 means the record
// names no file, so callers must not treat it as an id.
qint64 watchHistoryFileId(const Resource &record)
{
    const qint64 direct = record.integer("file_id", record.integer("product_file_id"));
    if (direct > 0)
        return direct;
    for (const char *key : {"file", "product_file"}) {
        const qint64 id = Resource::fromJson(jsonAt(record.json(), key)).id();
        if (id > 0)
            return id;
    }
    return 0;
}

// The first key with a readable value wins, even when that value is 0: {"position": 0,
// "played_seconds": 90} gives 0. Null, a missing key or a text that is no whole number moves on to
// the next key. The order of the keys is thus their priority.
qint64 watchHistoryPosition(const Resource &record)
{
    for (const char *key : {"position", "position_seconds", "played_seconds", "current_time", "progress_seconds"}) {
        const Json &value = jsonAt(record.json(), key);
        // Integers are tested first because is_number() is true for them as well; going through
        // double would lose digits above 2^53.
        if (value.is_number_integer())
            return jsonInt(value);
        // Fractions are rounded to the nearest second, so 12.6 becomes 13.
        if (value.is_number())
            return static_cast<qint64>(std::llround(value.get<double>()));
        if (value.is_string()) {
            if (const auto parsed = parseIntText(toQString(value.get<std::string>())))
                return *parsed;
        }
    }
    // A record without a readable position looks the same as one saved at the very start.
    return 0;
}

} // namespace apiinternal

// Catalogue

QCoro::Task<ResourceList> ApiClient::mainPageLists()
{
    // Page 1 of 12 must stay the same as in cachedMainPageLists(). The section kind makes list()
    // check each item as a home section with its titles.
    return list(QStringLiteral("/main-page-lists"), page(1, 12), {}, RecordKind::section);
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedMainPageLists()
{
    return readCachedList(QStringLiteral("/main-page-lists"), page(1, 12));
}

QCoro::Task<ResourceList> ApiClient::posts(const QString &direction, int perPage,
                                           const std::optional<QStringList> &postTypes, const PostFilters &filters,
                                           int pageNumber)
{
    return list(QStringLiteral("/posts"), postsQuery(direction, perPage, postTypes, filters, pageNumber), {},
                RecordKind::title);
}

// Takes no page number and looks up page 1 only; later pages of posts() have no cached read here.
QCoro::Task<std::optional<ResourceList>> ApiClient::cachedPosts(const QString &direction, int perPage,
                                                                const std::optional<QStringList> &postTypes,
                                                                const PostFilters &filters)
{
    return readCachedList(QStringLiteral("/posts"), postsQuery(direction, perPage, postTypes, filters, 1));
}

QCoro::Task<Resource> ApiClient::post(const QString &slug)
{
    return data(QStringLiteral("/posts/") + segment(slug), RecordKind::title);
}

QCoro::Task<std::optional<Resource>> ApiClient::cachedPost(const QString &slug)
{
    return readCachedData(QStringLiteral("/posts/") + segment(slug));
}

QCoro::Task<ResourceList> ApiClient::relatedPosts(qint64 id)
{
    return list(QStringLiteral("/posts/") + number(id) + QStringLiteral("/related"), Json::object(), {},
                RecordKind::title);
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedRelatedPosts(qint64 id)
{
    return readCachedList(QStringLiteral("/posts/") + number(id) + QStringLiteral("/related"));
}

QCoro::Task<ResourceList> ApiClient::postComments(const QString &slug)
{
    return list(QStringLiteral("/posts/") + segment(slug) + QStringLiteral("/comments"), page(1, 20), {},
                RecordKind::comment);
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedPostComments(const QString &slug)
{
    return readCachedList(QStringLiteral("/posts/") + segment(slug) + QStringLiteral("/comments"), page(1, 20));
}

QCoro::Task<ResourceList> ApiClient::streaming()
{
    return list(QStringLiteral("/posts/streaming"), page(1, 70), {}, RecordKind::title);
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedStreaming()
{
    return readCachedList(QStringLiteral("/posts/streaming"), page(1, 70));
}

QCoro::Task<Resource> ApiClient::postFilters()
{
    // Read as values, not as record, because an empty map is a valid answer here and the record
    // kind would refuse it.
    return data(QStringLiteral("/posts/filters"), RecordKind::values);
}

QCoro::Task<ResourceList> ApiClient::filterCast(const QString &q, int pageNumber, int perPage)
{
    return list(QStringLiteral("/posts/filters/cast"), withSearch(q, pageNumber, perPage));
}

// Page 1 of 30 are the defaults of filterCast(). A call there with another page or page size
// builds a different query, which this lookup does not cover.
QCoro::Task<std::optional<ResourceList>> ApiClient::cachedFilterCast(const QString &q)
{
    return readCachedList(QStringLiteral("/posts/filters/cast"), withSearch(q, 1, 30));
}

QCoro::Task<ResourceList> ApiClient::filterCountries(const QString &q)
{
    // Asks for one page of 100, and there is no page parameter: a longer list can only be reached
    // by narrowing it with q.
    return list(QStringLiteral("/posts/filters/countries"), withSearch(q, 1, 100));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedFilterCountries()
{
    return readCachedList(QStringLiteral("/posts/filters/countries"), page(1, 100));
}

QCoro::Task<ResourceList> ApiClient::filterGenres(const QString &q)
{
    return list(QStringLiteral("/posts/filters/genres"), withSearch(q, 1, 100));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedFilterGenres()
{
    return readCachedList(QStringLiteral("/posts/filters/genres"), page(1, 100));
}

QCoro::Task<ResourceList> ApiClient::filterDirectors()
{
    // Sent without a query, so the service alone decides how many directors come back.
    return list(QStringLiteral("/posts/filters/directors"));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedFilterDirectors()
{
    return readCachedList(QStringLiteral("/posts/filters/directors"));
}

QCoro::Task<ResourceList> ApiClient::filterStreamingChannels()
{
    return list(QStringLiteral("/posts/filters/streaming-channels"));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedFilterStreamingChannels()
{
    return readCachedList(QStringLiteral("/posts/filters/streaming-channels"));
}

QCoro::Task<ResourceList> ApiClient::genres()
{
    return list(QStringLiteral("/genres"), page(1, 100));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedGenres()
{
    return readCachedList(QStringLiteral("/genres"), page(1, 100));
}

QCoro::Task<Resource> ApiClient::collection(const QString &slug)
{
    return data(QStringLiteral("/collections/") + segment(slug), RecordKind::record);
}

QCoro::Task<std::optional<Resource>> ApiClient::cachedCollection(const QString &slug)
{
    return readCachedData(QStringLiteral("/collections/") + segment(slug));
}

QCoro::Task<ResourceList> ApiClient::collectionPosts(const QString &slug, const std::optional<QString> &direction,
                                                     const std::optional<QString> &sort)
{
    return list(QStringLiteral("/collections/") + segment(slug) + QStringLiteral("/posts"),
                collectionPostsQuery(direction, sort), {}, RecordKind::title);
}

// Direction and sort are part of the query, so they must be the ones given to collectionPosts(); a
// list fetched in one order is not looked up under another.
QCoro::Task<std::optional<ResourceList>> ApiClient::cachedCollectionPosts(const QString &slug,
                                                                          const std::optional<QString> &direction,
                                                                          const std::optional<QString> &sort)
{
    return readCachedList(QStringLiteral("/collections/") + segment(slug) + QStringLiteral("/posts"),
                          collectionPostsQuery(direction, sort));
}

QCoro::Task<Resource> ApiClient::latestAppVersion()
{
    return data(QStringLiteral("/app-versions/windows"), RecordKind::record);
}

// The path is appended without segment(), since slashes inside it have to stay separators. Callers
// pass it without a leading slash, because the prefix already ends in one.
QUrl ApiClient::subtitleUri(const QString &path) const
{
    return uri(QStringLiteral("/subtitles/storage/") + path);
}

// The signed-in user

QCoro::Task<Resource> ApiClient::file(qint64 id)
{
    return data(QStringLiteral("/user/files/") + number(id), RecordKind::record);
}

QCoro::Task<Json> ApiClient::postFiles(qint64 id)
{
    return fileTree(QStringLiteral("/user/posts/") + number(id) + QStringLiteral("/files"));
}

QCoro::Task<Resource> ApiClient::postStatus(qint64 id)
{
    // The values kind accepts an empty map, which is what a title without any flags set for this
    // user may give.
    return data(QStringLiteral("/user/posts/") + number(id) + QStringLiteral("/status"), RecordKind::values);
}

QCoro::Task<ResourceList> ApiClient::viewedPosts(int pageNumber)
{
    return list(QStringLiteral("/user/posts/viewed"), page(pageNumber, 30), {}, RecordKind::title);
}

// Covers the first page only, which is also what viewedPosts() reads by default.
QCoro::Task<std::optional<ResourceList>> ApiClient::cachedViewedPosts()
{
    return readCachedList(QStringLiteral("/user/posts/viewed"), page(1, 30));
}

QCoro::Task<ResourceList> ApiClient::markedPosts()
{
    return list(QStringLiteral("/user/posts/marked"), page(1, 30), {}, RecordKind::title);
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedMarkedPosts()
{
    return readCachedList(QStringLiteral("/user/posts/marked"), page(1, 30));
}

QCoro::Task<ResourceList> ApiClient::followedPosts(int perPage, std::optional<bool> isUpdated)
{
    return list(QStringLiteral("/user/posts/followed"), followedQuery(perPage, isUpdated), {}, RecordKind::title);
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedFollowedPosts(int perPage, std::optional<bool> isUpdated)
{
    return readCachedList(QStringLiteral("/user/posts/followed"), followedQuery(perPage, isUpdated));
}

// Gets the number from the answer's meta.total instead of loading the list, so it asks for a
// single item. is_updated is true, so this counts the followed titles marked as updated, not all
// followed ones. It calls send() directly because list() returns the items and drops meta.
QCoro::Task<qint64> ApiClient::followedPostsCount()
{
    const Json decoded = co_await send("GET", QStringLiteral("/user/posts/followed"), followedQuery(1, true));
    const Json &meta = jsonAt(decoded, "meta");
    if (meta.is_object()) {
        // Going through text lets the total arrive as a number or as a string: 17 and "17" both
        // give 17. A missing, unreadable or negative total falls through to counting the items.
        const auto total = parseIntText(jsonText(jsonAt(meta, "total")));
        if (total && *total >= 0)
            co_return *total;
    }
    // Handles an answer that is a bare list as well as one with the list under "data". As one item
    // per page was asked for, this count normally tells only whether there are any: 0 or 1.
    co_return resourceList(decoded.is_object() ? jsonAt(decoded, "data") : decoded).size();
}

QCoro::Task<ResourceList> ApiClient::watchHistory(bool forceRefresh, int pageNumber, int perPage)
{
    ApiHeaders headers;
    if (forceRefresh)
        headers = {{QByteArray("Cache-Control"), QByteArray("no-cache")}, {QByteArray("Pragma"), QByteArray("no-cache")}};
    return list(QStringLiteral("/user/watch-history"), page(pageNumber, perPage), std::move(headers));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedWatchHistory()
{
    return readCachedList(QStringLiteral("/user/watch-history"), page(1, 30));
}

// Walks the history page by page, one request at a time, and stops at the first record of the
// file. At most 10 pages of 100 are read, so a file beyond the first 1000 records gives nullopt. A
// found record without a readable position gives 0, not nullopt. A failing page ends the search
// with its exception.
QCoro::Task<std::optional<qint64>> ApiClient::watchPositionForFile(qint64 fileId)
{
    constexpr int kPages = 10;
    constexpr int kPageSize = 100;
    // Answers without a request when signed out. The id check also matters for the comparison
    // below: watchHistoryFileId() gives 0 for a record without a file, and a fileId of 0 would
    // match such a record.
    if (!d->token || fileId <= 0)
        co_return std::nullopt;
    for (int pageNumber = 1; pageNumber <= kPages; ++pageNumber) {
        const ResourceList records = co_await list(QStringLiteral("/user/watch-history"), page(pageNumber, kPageSize));
        for (const Resource &record : records) {
            if (watchHistoryFileId(record) == fileId)
                co_return watchHistoryPosition(record);
        }
        // A page that is not full is taken as the last one. With 130 records, page 1 gives 100 and
        // page 2 gives 30, and no third request is made.
        if (records.size() < kPageSize)
            break;
    }
    co_return std::nullopt;
}

QCoro::Task<ResourceList> ApiClient::avatars()
{
    // The 80 has to match cachedAvatars(), as the page size is part of the query.
    return list(QStringLiteral("/user/avatars"), page(1, 80));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedAvatars()
{
    return readCachedList(QStringLiteral("/user/avatars"), page(1, 80));
}

QCoro::Task<ResourceList> ApiClient::subscriptions()
{
    return list(QStringLiteral("/user/subscriptions"), page(1, 30));
}

QCoro::Task<ResourceList> ApiClient::userPostCollections(int perPage)
{
    return list(QStringLiteral("/user/post-collections"), page(1, perPage));
}

QCoro::Task<std::optional<ResourceList>> ApiClient::cachedUserPostCollections(int perPage)
{
    // perPage belongs to the query, so a caller must pass the size it uses with
    // userPostCollections().
    return readCachedList(QStringLiteral("/user/post-collections"), page(1, perPage));
}

QCoro::Task<Resource> ApiClient::userPostCollection(qint64 id)
{
    return data(QStringLiteral("/user/post-collections/") + number(id), RecordKind::record);
}

QCoro::Task<std::optional<Resource>> ApiClient::cachedUserPostCollection(qint64 id)
{
    return readCachedData(QStringLiteral("/user/post-collections/") + number(id));
}

// Sign-in, sign-up and account

QCoro::Task<Resource> ApiClient::login(const QString &email, const QString &password)
{
    const Json body{{"email", toStd(email)}, {"password", toStd(password)}, {"token_name", toStd(tokenName())}};
    Json answer = co_await mutation("POST", QStringLiteral("/user/auth/login"), body);
    // The path is passed again so that saveAuth() knows which operation the answer belongs to. If
    // the answer holds no token this throws, and an earlier sign-in stays as it was.
    co_return co_await saveAuth(std::move(answer), QStringLiteral("/user/auth/login"));
}

QCoro::Task<Resource> ApiClient::signup(const QString &email, const std::optional<QString> &name,
                                        const QString &password)
{
    // The confirmation is a copy of the password, so the service cannot notice a typing mistake;
    // two typed passwords have to be compared before this call. Unlike the Google body, name and
    // parent_id stay in the body as null when they have no value.
    const Json body{
        {"name", optionalText(name)},
        {"email", toStd(email)},
        {"password", toStd(password)},
        {"password_confirmation", toStd(password)},
        {"parent_id", nullptr},
        {"signup_platform", "mobile_app"},
        {"token_name", toStd(tokenName())},
    };
    Json answer = co_await mutation("POST", QStringLiteral("/user/auth/signup"), body);
    co_return co_await saveAuth(std::move(answer), QStringLiteral("/user/auth/signup"));
}

QCoro::Task<Resource> ApiClient::googleLogin(const QString &idToken, const std::optional<QString> &accessToken,
                                             const std::optional<QString> &audience)
{
    // Built before the first suspension: the arguments are references.
    Json body = googleLoginBody(idToken, accessToken, audience);
    ApiHeaders headers{{QByteArray("Accept"), QByteArray("application/json")}};
    Json answer = co_await mutation("POST", QStringLiteral("/user/auth/google"), std::move(body), std::move(headers));
    co_return co_await saveAuth(std::move(answer), QStringLiteral("/user/auth/google"));
}

QCoro::Task<Json> ApiClient::createAndroidTvLoginToken()
{
    const Json answer = co_await mutation("POST", QStringLiteral("/user/auth/android-tv/tokens"));
    const Json &data = jsonAt(answer, "data");
    // Status 0 does not mean here that the service was unreachable: it answered with success, but
    // without a data object. Screens have to go by the message.
    if (!data.is_object())
        throw ApiException(0, QString::fromUtf8(kQrDataMissing));
    // `data` refers into `answer`, which ends with this coroutine, so a copy is handed out.
    co_return jsonCopy(data);
}

QCoro::Task<std::optional<Resource>> ApiClient::validateAndroidTvLoginToken(const QString &token)
{
    Json body{{"token", toStd(token)}};
    const Json answer = co_await mutation("POST", QStringLiteral("/user/auth/android-tv/tokens/validate"), std::move(body));
    const Json &auth = jsonAt(jsonAt(answer, "data"), "auth");
    if (!auth.is_object())
        co_return std::nullopt;
    // Lifts the sign-in data one level, so saveAuth() finds it directly under "data": {"data":
    // {"auth": X}} becomes {"data": X}.
    Json signIn{{"data", auth}};
    co_return co_await saveAuth(std::move(signIn), QStringLiteral("/user/auth/android-tv/tokens/validate"));
}

QCoro::Task<Json> ApiClient::forgotPassword(const QString &email)
{
    return mutation("POST", QStringLiteral("/user/auth/password/forgot"), Json{{"email", toStd(email)}});
}

QCoro::Task<Json> ApiClient::resendEmailVerification()
{
    return mutation("POST", QStringLiteral("/user/auth/email/verification/resend"));
}

QCoro::Task<Json> ApiClient::telegramAccountSyncToken()
{
    return mutation("POST", QStringLiteral("/user/account-sync/telegram/token"));
}

QCoro::Task<Json> ApiClient::updateAvatar(std::optional<qint64> avatarId)
{
    // Without an id the key is still in the body, as avatar_id: null, rather than left out.
    return mutation("PATCH", QStringLiteral("/user/profile/avatar"), Json{{"avatar_id", optionalValue(avatarId)}});
}

QCoro::Task<Json> ApiClient::updateName(const QString &name)
{
    return mutation("PATCH", QStringLiteral("/user/profile/name"), Json{{"name", toStd(name)}});
}

QCoro::Task<Json> ApiClient::updatePassword(const QString &currentPassword, const QString &password)
{
    // As in sign-up, the confirmation repeats the new password, so the caller must compare typed
    // entries first.
    const Json body{
        {"current_password", toStd(currentPassword)},
        {"password", toStd(password)},
        {"password_confirmation", toStd(password)},
    };
    return mutation("PATCH", QStringLiteral("/user/profile/password"), body);
}

// Builds the checkout body and sends it through paymentMutation(), which has its own time limits
// and failure rules, not through mutation(). The caller's metadata is copied without its null
// entries, and metadata that is not an object counts as empty. crypto_currency is present only
// when a currency was given.
QCoro::Task<Json> ApiClient::purchaseSubscription(qint64 planId, const QString &gateway,
                                                  const std::optional<QString> &cryptoCurrency, const Json &metadata)
{
    Json cleanMetadata = Json::object();
    if (metadata.is_object()) {
        for (const auto &[key, value] : metadata.items()) {
            if (!value.is_null())
                cleanMetadata[key] = value;
        }
    }
    // Set after the copy so that it replaces a "client" from the caller: {"client": "x", "a":
    // null, "b": 1} becomes {"b": 1, "client": "windows"}.
    cleanMetadata["client"] = "windows";
    Json body{{"gateway", toStd(gateway)}, {"metadata", std::move(cleanMetadata)}};
    if (cryptoCurrency)
        body["crypto_currency"] = toStd(*cryptoCurrency);
    return paymentMutation(QStringLiteral("/user/subscriptions/") + number(planId) + QStringLiteral("/purchase"),
                           std::move(body));
}

// Collections, marks, follows, comments and history

QCoro::Task<Json> ApiClient::createUserPostCollection(const QString &title, const QString &description, bool isPublic)
{
    const Json body{{"title", toStd(title)}, {"description", toStd(description)}, {"is_public", isPublic}};
    return mutation("POST", QStringLiteral("/user/post-collections"), body);
}

// The fields go out as the caller built them, with no check or removal of nulls here; the caller
// decides which keys the change touches.
QCoro::Task<Json> ApiClient::updateUserPostCollection(qint64 id, const Json &fields)
{
    return mutation("PATCH", QStringLiteral("/user/post-collections/") + number(id), fields);
}

QCoro::Task<Json> ApiClient::deleteUserPostCollection(qint64 id)
{
    return mutation("DELETE", QStringLiteral("/user/post-collections/") + number(id));
}

QCoro::Task<Json> ApiClient::addPostToCollection(qint64 collectionId, qint64 postId)
{
    // Chaining arg() works because a number contains no '%': the first call fills %1 and leaves %2
    // for the second. The collection must come first, and as both ids are qint64 the compiler will
    // not notice a swap.
    return mutation("POST", QStringLiteral("/user/post-collections/%1/posts/%2").arg(collectionId).arg(postId));
}

QCoro::Task<Json> ApiClient::removePostFromCollection(qint64 collectionId, qint64 postId)
{
    return mutation("DELETE", QStringLiteral("/user/post-collections/%1/posts/%2").arg(collectionId).arg(postId));
}

QCoro::Task<Json> ApiClient::markPost(qint64 id)
{
    // Marking and unmarking share one path and differ only in the verb, POST against DELETE;
    // following works the same way.
    return mutation("POST", QStringLiteral("/user/posts/") + number(id) + QStringLiteral("/mark"));
}

QCoro::Task<Json> ApiClient::unmarkPost(qint64 id)
{
    return mutation("DELETE", QStringLiteral("/user/posts/") + number(id) + QStringLiteral("/mark"));
}

QCoro::Task<Json> ApiClient::followPost(qint64 id)
{
    return mutation("POST", QStringLiteral("/user/posts/") + number(id) + QStringLiteral("/follow"));
}

QCoro::Task<Json> ApiClient::unfollowPost(qint64 id)
{
    return mutation("DELETE", QStringLiteral("/user/posts/") + number(id) + QStringLiteral("/follow"));
}

QCoro::Task<Json> ApiClient::addComment(qint64 postId, const QString &body, std::optional<bool> isSpoiler,
                                        std::optional<int> rate, std::optional<qint64> parentId)
{
    // A missing rating or spoiler flag stays in the body as null, but parent_id is added only for
    // a reply, so a top-level comment has no such key.
    Json payload{{"body", toStd(body)}, {"nesk_rate", optionalValue(rate)}, {"is_spoiler", optionalValue(isSpoiler)}};
    if (parentId)
        payload["parent_id"] = *parentId;
    return mutation("POST", QStringLiteral("/user/posts/") + number(postId) + QStringLiteral("/comments"), payload);
}

QCoro::Task<Json> ApiClient::likeComment(qint64 id)
{
    // Like and dislike are two paths, both POST; there is no DELETE counterpart as there is for
    // marks and follows.
    return mutation("POST", QStringLiteral("/user/comments/") + number(id) + QStringLiteral("/like"));
}

QCoro::Task<Json> ApiClient::dislikeComment(qint64 id)
{
    return mutation("POST", QStringLiteral("/user/comments/") + number(id) + QStringLiteral("/dislike"));
}

QCoro::Task<Json> ApiClient::saveWatchHistory(qint64 fileId, qint64 position, qint64 userId)
{
    // These are the first keys watchHistoryFileId() and watchHistoryPosition() look for when a
    // record is read back. The position is in whole seconds.
    Json body{{"file_id", fileId}, {"position", position}};
    // 0, the default, means no user was given; the key is then left out instead of sending an id
    // that names nobody.
    if (userId > 0)
        body["user_id"] = userId;
    return mutation("POST", QStringLiteral("/user/watch-history"), body);
}
