#pragma once
// What a player session keeps on this machine, fresh for each test: a state folder of its own and
// an empty watch-history queue; and the film, the signed-in user and the stored queue the player
// tests speak of.
#include "../data/api_test_support.h"
#include "data/playback_state_store.h"
#include "data/watch_history_sync_queue.h"
#include "features/playback/player_source.h"

#include <QTemporaryDir>

namespace playertest {

inline PlayerSource filmSource(qint64 fileId, QString url, qint64 resume = 0)
{
    PlayerSource::Fields fields;
    fields.title = QStringLiteral("Film");
    fields.url = std::move(url);
    fields.postId = 9;
    fields.fileId = fileId;
    fields.resumePosition = resume;
    return PlayerSource(fields);
}

// User 3, so a position the player sends names its user.
inline void signIn()
{
    testsupport::waitTask(
        ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

// The watch-history queue as stored in the preferences.
inline Json queuedWatchHistory()
{
    PreferenceStore *store = testsupport::waitTask(PreferenceStore::open());
    const std::optional<QString> text = store->getString(WatchHistorySyncQueue::preferenceKey());
    const Json stored = text ? jsonParse(text->toUtf8()).value_or(Json()) : Json();
    return stored.is_object() ? stored.value("items", Json::array()) : Json::array();
}

struct PlayerStateBench {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<PlaybackStateFileStore> store;
    std::unique_ptr<WatchHistorySyncQueue> queue;

    // Clears the stored queue and the preference keys given with it; false when that was not written.
    bool open(std::initializer_list<QString> alsoCleared = {})
    {
        folder = std::make_unique<QTemporaryDir>();
        const QString path = folder->path();
        store = std::make_unique<PlaybackStateFileStore>(PlaybackStateFileStore::Settings{[path] { return path; }});
        PreferenceStore *preferences = testsupport::waitTask(PreferenceStore::open());
        preferences->remove(WatchHistorySyncQueue::preferenceKey());
        for (const QString &key : alsoCleared)
            preferences->remove(key);
        if (!testsupport::waitTask(preferences->flush()))
            return false;
        queue = std::make_unique<WatchHistorySyncQueue>(WatchHistorySyncQueue::Settings());
        testsupport::waitTask(queue->restore());
        return true;
    }

    std::optional<qint64> storedPosition(const QString &watchKey)
    {
        return testsupport::waitTask(store->watchPosition(watchKey));
    }

    void storePosition(const QString &watchKey, qint64 seconds)
    {
        testsupport::waitTask(store->save({.watchKey = watchKey, .position = seconds}));
    }
};

} // namespace playertest
