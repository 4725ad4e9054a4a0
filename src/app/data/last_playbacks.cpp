/*
 * Gathers continue-watching entries from a local record, a cached list and the service's history,
 * and writes them back in reduced form. loadLastPlaybacksFromApi drives the flow: it reads the
 * local entry, then, when signed in, the cache and one page of history records, which
 * entryFromHistory turns into entries that replace the cache. Stored objects go through
 * entryFromStored, which throws on a malformed number; the coroutines calling it catch that and
 * return an empty result. Both stored-entry loaders also save what they read, so a load brings
 * older data into the current form.
 */
#include "data/last_playbacks.h"

#include "core/async.h"
#include "data/api_client.h"
#include "data/download_links_p.h"
#include "data/playback_state_store.h"
#include "data/watch_history_records.h"
#include "platform/preference_store.h"

#include <QSet>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Up to 20 history records are requested, but only the first 8 get a post-detail request. Later
// records rely on the post data carried in the history record itself.
constexpr int kHistoryPerPage = 20;
constexpr int kDetailRecords = 8;

QString textForm(const Json &object, const char *key, const QString &fallback = {})
{
    const Json &value = jsonAt(object, key);
    return value.is_null() ? fallback : jsonText(value);
}

// A stored number, rounded; absent or null is 0. Anything else is a malformed entry.
qint64 storedNumber(const Json &object, const char *key)
{
    const Json &value = jsonAt(object, key);
    if (value.is_null())
        return 0;
    if (value.is_number_integer())
        return value.get<qint64>();
    // Halves round away from zero: a stored 12.5 becomes 13.
    if (value.is_number())
        return qint64(std::llround(value.get<double>()));
    // The throw leaves the caller's whole load, not just this entry: one bad number in the cached
    // array makes the entire cached list come back empty.
    throw std::runtime_error(std::string("not a number: ") + key);
}

// A member that is absent or not an object counts as no file, whereas a malformed number in the
// same entry throws.
std::optional<Resource> storedFile(const Json &object)
{
    const Json &file = jsonAt(object, "file");
    if (file.is_object())
        return Resource::fromJson(file);
    return std::nullopt;
}

// The members every stored form shares; the caller fills the rest.
LastPlaybackEntry entryFromStored(const Json &object)
{
    // The URL and the two local paths stay empty here. loadLastPlayback adds the paths; nothing
    // restores a URL, because neither stored form contains one.
    LastPlaybackEntry entry;
    entry.title = textForm(object, "title");
    entry.subtitle = textForm(object, "subtitle");
    entry.poster = textForm(object, "poster");
    entry.cover = textForm(object, "cover");
    entry.postId = storedNumber(object, "post_id");
    entry.fileId = storedNumber(object, "file_id");
    entry.postType = textForm(object, "post_type", QStringLiteral("movie"));
    entry.position = storedNumber(object, "position");
    entry.duration = storedNumber(object, "duration");
    entry.file = storedFile(object);
    return entry;
}

// The strongest identity available wins: file id, then URL, then post id with title. The prefixes
// keep the kinds apart, so file 7 gives "file:7", while an entry without file or URL for post 7
// titled "A" gives "post:7:A". Two entries for one file match only if both carry its id.
QString mergeKey(const LastPlaybackEntry &entry)
{
    if (entry.fileId >= 1)
        return QStringLiteral("file:%1").arg(entry.fileId);
    if (!entry.url.isEmpty())
        return QStringLiteral("url:") + entry.url;
    return QStringLiteral("post:%1:").arg(entry.postId) + entry.title;
}

// Yields nothing unless the record has a position above 0, a file with an id and some title, since
// an entry lacking these could be neither resumed nor labelled. A detail that arrived replaces the
// post embedded in the record entirely; the two are not merged.
std::optional<LastPlaybackEntry> entryFromHistory(const Resource &record, const std::optional<Resource> &detail)
{
    const qint64 position = watchHistoryPositionSeconds(record);
    if (position <= 0)
        return std::nullopt;
    const Resource file = watchHistoryFile(record);
    if (file.id() <= 0)
        return std::nullopt;
    const Resource post = detail ? *detail : watchHistoryPost(record);
    // Titles are tried in the listed order on the post first, then on the history record. Trimming
    // comes before the emptiness test, so a title of blanks moves on to the record.
    QString title = post.firstString({"title", "title_original", "original_title", "name", "title_fa", "fa_title"}).trimmed();
    if (title.isEmpty())
        title = record.firstString({"post_title", "title", "name"}).trimmed();
    if (title.isEmpty())
        return std::nullopt;

    LastPlaybackEntry entry;
    entry.title = title;
    entry.subtitle = lastPlaybackMetadata(file);
    entry.url = downloadUrlFromResource(file);
    entry.poster = watchHistoryImageUrl({post, record, file}, {"poster_url", "thumbnail_url", "poster", "thumbnail"});
    entry.cover = watchHistoryImageUrl({post, record, file}, {"backdrop_url", "cover_url", "backdrop", "cover"});
    entry.postId = post.integer("id");
    entry.fileId = file.id();
    QString type = post.string("post_type");
    if (type.isEmpty())
        type = post.string("type");
    entry.postType = type.isEmpty() ? QStringLiteral("movie") : type;
    entry.position = position;
    entry.duration = watchHistoryDurationSeconds(record, file, post);
    entry.file = file;
    return entry;
}

} // namespace

// Works as an allow-list: a member not named here, such as a download link, is dropped before the
// record reaches the disk. New members that must survive a restart have to be added to the set. A
// record whose JSON is not an object gives {}, not null.
Json persistablePlaybackFile(const std::optional<Resource> &file)
{
    if (!file)
        return nullptr;
    static const QSet<QString> kept{"id", "product_id", "title", "season", "season_number", "episode",
                                    "episode_number", "number", "quality", "quality_label", "resolution",
                                    "resolution_label", "codec", "encode", "file_type", "type", "has_subtitle",
                                    "subtitle_status"};
    Json reduced = Json::object();
    if (file->json().is_object()) {
        for (const auto &[key, value] : file->json().items()) {
            if (!value.is_null() && kept.contains(toQString(key)))
                reduced[key] = value;
        }
    }
    return reduced;
}

// The entry's URL is left out on purpose of the stored form, so an entry read back has local paths
// but no URL. The member names must match those read by entryFromStored and loadLastPlayback.
Json lastPlaybackPersistenceJson(const LastPlaybackEntry &entry)
{
    return Json{{"title", toStd(entry.title)},
                {"subtitle", toStd(entry.subtitle)},
                {"local_path", toStd(entry.localPath)},
                {"subtitle_path", toStd(entry.subtitlePath)},
                {"poster", toStd(entry.poster)},
                {"cover", toStd(entry.cover)},
                {"post_id", entry.postId},
                {"file_id", entry.fileId},
                {"post_type", toStd(entry.postType)},
                {"position", entry.position},
                {"duration", entry.duration},
                {"file", persistablePlaybackFile(entry.file)}};
}

// Differs from the state-file form by lacking the two local paths, which service entries do not
// have. With the URL also absent, a cached entry is identified by its file id alone, which is why
// the cache loader requires one above 0.
Json lastPlaybackCacheJson(const LastPlaybackEntry &entry)
{
    return Json{{"title", toStd(entry.title)},
                {"subtitle", toStd(entry.subtitle)},
                {"poster", toStd(entry.poster)},
                {"cover", toStd(entry.cover)},
                {"post_id", entry.postId},
                {"file_id", entry.fileId},
                {"post_type", toStd(entry.postType)},
                {"position", entry.position},
                {"duration", entry.duration},
                {"file", persistablePlaybackFile(entry.file)}};
}

QCoro::Task<std::optional<LastPlaybackEntry>> loadLastPlayback()
{
    std::optional<Json> stored;
    try {
        // A state file that cannot be read is treated like one without an entry, so the older
        // preference key still gets its turn.
        stored = co_await windowsPlaybackStateStore().lastPlayback();
    } catch (...) {
        stored.reset();
    }
    if (stored && stored->is_null())
        stored.reset();
    try {
        bool fromLegacy = false;
        PreferenceStore *preferences = nullptr;
        if (!stored) {
            preferences = co_await PreferenceStore::open();
            const QString text = preferences->getString(legacyLastPlaybackKey()).value_or(QString());
            if (text.trimmed().isEmpty())
                co_return std::nullopt;
            stored = jsonParse(text);
            fromLegacy = true;
        }
        // Text from the preference key that did not parse leaves this empty, and ends here as no
        // entry.
        if (!stored || !stored->is_object())
            co_return std::nullopt;
        if (textForm(*stored, "title").trimmed().isEmpty())
            co_return std::nullopt;
        LastPlaybackEntry entry = entryFromStored(*stored);
        entry.title = entry.title.trimmed();
        entry.localPath = textForm(*stored, "local_path");
        entry.subtitlePath = textForm(*stored, "subtitle_path");

        // Writing the entry back through the reduced form drops members the file allow-list does
        // not name and stores numbers as rounded integers.
        const Json persisted = lastPlaybackPersistenceJson(entry);
        try {
            // Named: g++ 12 may destroy an aggregate temporary of a co_await expression twice.
            PlaybackStateFileStore::Changes changes;
            // Only this member is set, so the save leaves watch positions and subtitle settings in
            // the state file as they are.
            changes.lastPlayback = persisted;
            co_await windowsPlaybackStateStore().save(std::move(changes));
        } catch (...) {
            // The entry is still good; the next save rewrites the file.
        }
        if (fromLegacy) {
            // The older key is rewritten rather than removed, so it also holds the reduced form.
            // If the flush reports failure the load returns nothing, although the entry itself was
            // readable.
            preferences->setString(legacyLastPlaybackKey(), jsonDump(persisted));
            if (!co_await preferences->flush())
                co_return std::nullopt;
        }
        co_return entry;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<LastPlaybackEntry>> loadCachedApiLastPlaybacks()
{
    try {
        PreferenceStore *preferences = co_await PreferenceStore::open();
        const QString text = preferences->getString(lastPlaybacksCacheKey()).value_or(QString());
        if (text.trimmed().isEmpty())
            co_return {};
        const std::optional<Json> decoded = jsonParse(text);
        if (!decoded || !decoded->is_array())
            co_return {};
        QList<LastPlaybackEntry> entries;
        for (const Json &element : *decoded) {
            if (!element.is_object())
                continue;
            LastPlaybackEntry entry = entryFromStored(element);
            // An entry without a title or file id is skipped on its own, unlike a malformed
            // number, which abandons the list.
            if (!entry.title.isEmpty() && entry.fileId > 0)
                entries.append(std::move(entry));
        }
        // Stores the filtered list, so skipped elements disappear from the cache. The call
        // swallows its own failures and cannot affect the result.
        co_await saveCachedApiLastPlaybacks(entries);
        co_return entries;
    } catch (...) {
        co_return {};
    }
}

// The list is taken by value so it lives in the coroutine's frame across the suspensions below,
// whatever the caller does with its own.
QCoro::Task<> saveCachedApiLastPlaybacks(QList<LastPlaybackEntry> entries)
{
    try {
        Json list = Json::array();
        for (const LastPlaybackEntry &entry : entries)
            list.push_back(lastPlaybackCacheJson(entry));
        PreferenceStore *preferences = co_await PreferenceStore::open();
        preferences->setString(lastPlaybacksCacheKey(), jsonDump(list));
        co_await preferences->flush();
    } catch (...) {
        // A cache that is not written is rebuilt by the next load.
    }
}

// Order decides which duplicate survives: with file 5 at 100 seconds in the first list and at 300
// in the second, the result has 100.
QList<LastPlaybackEntry> mergeLastPlaybackEntries(const QList<LastPlaybackEntry> &first,
                                                  const QList<LastPlaybackEntry> &second)
{
    QList<LastPlaybackEntry> merged;
    QSet<QString> seen;
    for (const auto *list : {&first, &second}) {
        for (const LastPlaybackEntry &entry : *list) {
            const QString key = mergeKey(entry);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            merged.append(entry);
        }
    }
    return merged;
}

std::optional<LastPlaybackEntry> lastPlaybackEntryForPost(const QList<LastPlaybackEntry> &entries, qint64 postId)
{
    if (postId <= 0)
        return std::nullopt;
    for (const LastPlaybackEntry &entry : entries) {
        // Entries for the post without a file or position are passed over, so a later usable one
        // can still match.
        if (entry.postId == postId && entry.fileId > 0 && entry.position > 0)
            return entry;
    }
    return std::nullopt;
}

QCoro::Task<QList<LastPlaybackEntry>> loadLastPlaybacksFromApi(LastPlaybackTimings timings)
{
    QList<LastPlaybackEntry> local;
    if (const auto entry = co_await loadLastPlayback(); entry && entry->position >= 1)
        local.append(*entry);
    if (!api().isSignedIn())
        co_return local;

    // Read before the request because a co_await is not allowed inside a catch handler, where this
    // list is needed.
    const QList<LastPlaybackEntry> cached = co_await loadCachedApiLastPlaybacks();
    QList<Resource> records;
    try {
        records = co_await api().watchHistory(true, 1, kHistoryPerPage);
    } catch (...) {
        // The cached list goes first, so for a file in both lists the cached position wins over
        // the local one.
        co_return mergeLastPlaybackEntries(cached, local);
    }

    // Started together, awaited together.
    std::vector<SharedFuture<std::optional<Resource>>> details;
    for (int i = 0; i < std::min<int>(kDetailRecords, int(records.size())); ++i)
        details.emplace_back(watchHistoryPostDetail(records[i], timings.detailTimeout));

    QList<LastPlaybackEntry> entries;
    QSet<qint64> files;
    for (int i = 0; i < int(records.size()); ++i) {
        std::optional<Resource> detail;
        if (i < int(details.size()))
            detail = co_await details[size_t(i)];
        auto entry = entryFromHistory(records[i], detail);
        // The first usable record of a file wins. The id is noted only after an entry was built,
        // so a rejected record does not block a later one of the same file.
        if (!entry || files.contains(entry->fileId))
            continue;
        files.insert(entry->fileId);
        entries.append(std::move(*entry));
    }
    // A successful answer replaces the whole cache, even with an empty list, and the local entry
    // is not merged in.
    co_await saveCachedApiLastPlaybacks(entries);
    co_return entries;
}
