// The token, the device identity and the response-cache keys kept in the preference store.
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/api_query.h"

#include "platform/preference_store.h"

#include <QPointer>
#include <QRandomGenerator>

#include <array>
#include <stdexcept>

using namespace apiinternal;

namespace {

// Keeps the sign-in token, the device id and the cached answers in the preference store, with the
// token and ids also held in memory. The client's methods reach the store through openStore, which
// clears old cached answers when it meets a store for the first time. restoreToken fills the
// memory at start, saveAuth and clearToken change memory and store together, and currentUserId
// looks in memory, then in the cache, then asks the service. Cache keys for user paths include a
// hash of the token, which ties those answers to one sign-in.
const QString kRememberToken = QStringLiteral("remember_token");
const QString kLegacyToken = QStringLiteral("token");
const QString kLegacyUserData = QStringLiteral("user_data");
const QString kDeviceIdKey = QStringLiteral("stable_install_device_id");
const QString kListCachePrefix = QStringLiteral("api_list_cache:");
const QString kDataCachePrefix = QStringLiteral("api_data_cache:");
// Not covered by isResponseCacheKey, so neither the load hook nor openStore removes these keys;
// restoreToken does.
const QString kLegacyJsonCachePrefix = QStringLiteral("api_json_cache:");

// The store the response-cache families were last removed from. The load hook only reaches a load
// that begins after it was set; a load another unit began first misses it, so the client's first
// use of each loaded store removes them once more, before any cached read.
QPointer<PreferenceStore> g_checkedStore;

bool isResponseCacheKey(const QString &key)
{
    return key.startsWith(kListCachePrefix) || key.startsWith(kDataCachePrefix);
}

// Turns a false result into an exception, so that a caller can't go on as if its change had been
// saved.
QCoro::Task<> flushOrThrow(PreferenceStore *store)
{
    const bool written = co_await store->flush();
    if (!written)
        throw std::runtime_error("the preference store could not be written");
}

// Removes every key that matches, in the store's key order; one flush carries all removals.
template<typename Predicate>
QCoro::Task<> removeKeys(PreferenceStore *store, Predicate matches)
{
    // Stays false when nothing matches, which spares the store a needless write.
    bool removed = false;
    for (const QString &key : store->keys()) {
        if (matches(key)) {
            store->remove(key);
            removed = true;
        }
    }
    if (removed)
        co_await flushOrThrow(store);
}

QString newDeviceId()
{
    std::array<quint32, 6> words;   // 24 bytes from the system's strong source
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof words);
    // 24 bytes give exactly 32 characters (24 / 3 * 4), and the URL alphabet uses "-" and "_" in
    // place of "+" and "/".
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

namespace apiinternal {

// Missing or blank text, unparsable JSON, a non-object and a null or blank token all give nullopt.
// Blankness is tested on a trimmed copy, but the token itself is returned untrimmed.
std::optional<QString> legacyTokenFromUserData(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = jsonParse(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &token = jsonAt(*parsed, "token");
    if (token.is_null())
        return std::nullopt;
    const QString value = jsonText(token);
    if (value.trimmed().isEmpty())
        return std::nullopt;
    return value;
}

// The record's own id comes first, then the id of a nested user object: a record with id 0 and a
// user with id 7 gives 7. The result 0 means that no id is known.
qint64 userIdFromAccountResource(const Resource &record)
{
    if (record.id() > 0)
        return record.id();
    const Json &user = jsonAt(record.json(), "user");
    if (user.is_object()) {
        const qint64 id = jsonInt(jsonAt(user, "id"));
        if (id > 0)
            return id;
    }
    return 0;
}

} // namespace apiinternal

void ApiClient::installPreferenceCleanup()
{
    // Runs under the store's file lock as the file is loaded; the store writes the result back
    // atomically, so a crash here leaves the old file or the cleaned one.
    PreferenceStore::setLoadHook([](Json &fileObject) {
        if (!fileObject.is_object())
            return;
        // Keys in the file carry the store's prefix, while the cache prefixes here don't, so it is
        // stripped before the comparison.
        const QString prefix = PreferenceStore::keyPrefix();
        // The loop head doesn't advance: erase already returns the following entry, and a further
        // step would skip it.
        for (auto it = fileObject.begin(); it != fileObject.end();) {
            const QString key = toQString(it.key());
            if (key.startsWith(prefix) && isResponseCacheKey(key.mid(prefix.size())))
                it = fileObject.erase(it);
            else
                ++it;
        }
    });
}

QCoro::Task<PreferenceStore *> ApiClient::openStore()
{
    PreferenceStore *store = co_await PreferenceStore::open();
    // The QPointer turns null when its store is destroyed, so a new store is checked again even if
    // it lands at the same address.
    if (g_checkedStore != store) {
        // Set before the removal suspends, so a call arriving during the flush doesn't start a
        // second removal.
        g_checkedStore = store;
        co_await removeKeys(store, isResponseCacheKey);
    }
    co_return store;
}

// The hook must be set before the store is opened, since it acts only while a file is being
// loaded. The token is then taken from the newest key present, with the two legacy keys as
// fallbacks; a remember_token entry hides both.
QCoro::Task<> ApiClient::restoreToken()
{
    installPreferenceCleanup();
    PreferenceStore *store = co_await openStore();
    d->deviceId = co_await stableDeviceId(store);
    co_await removeKeys(store, [](const QString &key) { return key.startsWith(kLegacyJsonCachePrefix); });
    if (store->contains(kRememberToken))
        d->token = store->getString(kRememberToken);
    else if (store->contains(kLegacyToken))
        d->token = store->getString(kLegacyToken);
    else
        d->token = legacyTokenFromUserData(store->getString(kLegacyUserData));
}

// A blank stored id counts as absent. A new one is flushed before it is returned, so no caller
// gets an id from here that failed to save.
QCoro::Task<QString> ApiClient::stableDeviceId(PreferenceStore *store)
{
    const QString stored = store->getString(kDeviceIdKey).value_or(QString()).trimmed();
    if (!stored.isEmpty())
        co_return stored;
    const QString created = newDeviceId();
    store->setString(kDeviceIdKey, created);
    co_await flushOrThrow(store);
    co_return created;
}

QCoro::Task<> ApiClient::clearToken()
{
    // Memory is cleared before the first suspension, so requests made during the store work no
    // longer see the old token.
    d->token.reset();
    d->userId.reset();
    PreferenceStore *store = co_await openStore();
    // All three keys must go, because restoreToken falls back from one to the next and would sign
    // the user in again from a leftover.
    for (const QString &key : {kRememberToken, kLegacyToken, kLegacyUserData})
        store->remove(key);
    co_await flushOrThrow(store);
    // The ":auth:" marker is the one listCacheKey puts into keys for user paths; this drops the
    // signed-in user's cached answers and leaves the public lists.
    co_await removeKeys(store, [](const QString &key) {
        return key.contains(QLatin1String(":auth:")) || key.contains(QLatin1String("/user/"))
            || key.contains(QLatin1String("/user?"));
    });
}

// Throws before any state changes if the token is missing, not a string or blank. The path serves
// only to describe that failure.
QCoro::Task<Resource> ApiClient::saveAuth(Json answer, QString path)
{
    const Json &data = jsonAt(answer, "data");
    const Json &token = jsonAt(data, "token");
    // An answer without a token signs no one in: taken as a sign-in, it would close the sign-in page
    // and sign out whoever was signed in. The sign-in failed, and the user is told so.
    if (!token.is_string() || toQString(token.get<std::string>()).trimmed().isEmpty())
        throw unreadableAnswer(AnswerOf::write, "POST", toStd(path), "no_token");
    d->token = toQString(token.get<std::string>());
    PreferenceStore *store = co_await openStore();
    store->setString(kRememberToken, *d->token);
    co_await flushOrThrow(store);
    const Resource user = Resource::fromJson(jsonAt(data, "user"));
    if (user.id() > 0)
        d->userId = user.id();
    co_return user;
}

// Returns 0 when nobody is signed in or no record yields a positive id. Each id found is kept in
// d->userId, so later calls return at once.
QCoro::Task<qint64> ApiClient::currentUserId()
{
    if (d->userId && *d->userId > 0)
        co_return *d->userId;
    if (!d->token)
        co_return 0;
    // The cache key contains the current token's hash, so a record cached under another token
    // isn't found here.
    if (const auto cached = co_await cachedMe()) {
        const qint64 id = userIdFromAccountResource(*cached);
        if (id > 0) {
            d->userId = id;
            co_return id;
        }
    }
    const Resource record = co_await me();
    const qint64 id = userIdFromAccountResource(record);
    if (id > 0)
        d->userId = id;
    co_return id;
}

// Besides returning the record, this refreshes the remembered user id; a record without a positive
// id leaves the old value.
QCoro::Task<Resource> ApiClient::me()
{
    Resource record = co_await data(QStringLiteral("/user/me"), RecordKind::account);
    const qint64 id = userIdFromAccountResource(record);
    if (id > 0)
        d->userId = id;
    co_return record;
}

QCoro::Task<std::optional<Resource>> ApiClient::cachedMe()
{
    return readCachedData(QStringLiteral("/user/me"));
}

// For path /user/me the key reads api_list_cache:, base URL, :/user/me, :auth: with the hash, then
// a colon and the query. Other paths have no auth part and share one entry across sign-ins.
QString ApiClient::listCacheKey(const QString &path, const Json &query) const
{
    QString key = kListCachePrefix + d->baseUrl + QLatin1Char(':') + path;
    // Without a token the hash is that of "anon", which keeps signed-out entries apart from those
    // of a signed-in user.
    if (path.startsWith(QLatin1String("/user")))
        key += QStringLiteral(":auth:") + cacheHash(d->token.value_or(QStringLiteral("anon")));
    return key + QLatin1Char(':') + cacheQueryJson(query);
}

// Wraps the whole list key, so single records get the same auth part as lists but can't collide
// with them. isResponseCacheKey recognises them by the outer prefix.
QString ApiClient::dataCacheKey(const QString &path) const
{
    return kDataCachePrefix + listCacheKey(path);
}

// The cache is optional: an absent entry, unreadable JSON or any exception, even from opening the
// store, gives nullopt and the caller carries on as with a miss.
QCoro::Task<std::optional<ResourceList>> ApiClient::readCachedList(QString path, Json query)
{
    try {
        // Built before the first suspension, so the key uses the token held when the read began,
        // even if a sign-out happens meanwhile.
        const QString key = listCacheKey(path, query);
        PreferenceStore *store = co_await openStore();
        const std::optional<QString> text = store->getString(key);
        if (!text || text->isEmpty())
            co_return std::nullopt;
        const auto parsed = jsonParse(*text);
        if (!parsed)
            co_return std::nullopt;
        co_return resourceList(*parsed);
    } catch (...) {
    }
    co_return std::nullopt;
}

// Follows the same miss rules as readCachedList, but looks under the data key and builds one
// Resource instead of a list.
QCoro::Task<std::optional<Resource>> ApiClient::readCachedData(QString path)
{
    try {
        const QString key = dataCacheKey(path);
        PreferenceStore *store = co_await openStore();
        const std::optional<QString> text = store->getString(key);
        if (!text || text->isEmpty())
            co_return std::nullopt;
        const auto parsed = jsonParse(*text);
        if (!parsed)
            co_return std::nullopt;
        co_return Resource::fromJson(*parsed);
    } catch (...) {
    }
    co_return std::nullopt;
}
