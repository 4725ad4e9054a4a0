#pragma once
// The continue-watching entries: the local last playback kept in the playback-state file, the
// user's watch history on the service, and the list last built from the service, cached in the
// preference store.
#include "core/json.h"
#include "data/last_playback_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct LastPlaybackTimings {
    std::chrono::milliseconds detailTimeout{6000};   // each post-detail request
};

inline QString lastPlaybacksCacheKey() { return QStringLiteral("last_playbacks_api_items"); }
inline QString legacyLastPlaybackKey() { return QStringLiteral("last_playback_item"); }

// The local entry, from the state file, else from the older preference key; none on any problem.
QCoro::Task<std::optional<LastPlaybackEntry>> loadLastPlayback();
// The list from the service's watch history; signed out, only the local entry (when it has a
// position); when the service fails, the cached list merged with the local entry.
QCoro::Task<QList<LastPlaybackEntry>> loadLastPlaybacksFromApi(LastPlaybackTimings timings = {});
// The cached list; empty when it is missing or any of it is malformed.
QCoro::Task<QList<LastPlaybackEntry>> loadCachedApiLastPlaybacks();
// Failures are ignored.
QCoro::Task<> saveCachedApiLastPlaybacks(QList<LastPlaybackEntry> entries);

// The first list then the second, keeping the first entry of each file, URL or title.
QList<LastPlaybackEntry> mergeLastPlaybackEntries(const QList<LastPlaybackEntry> &first,
                                                  const QList<LastPlaybackEntry> &second);
// The first entry of the title with a file and a position; none for an identifier of 0 or below.
std::optional<LastPlaybackEntry> lastPlaybackEntryForPost(const QList<LastPlaybackEntry> &entries, qint64 postId);

// The file record's identifying and labelling members only; null without a record.
Json persistablePlaybackFile(const std::optional<Resource> &file);
// The entry as the state file keeps it.
Json lastPlaybackPersistenceJson(const LastPlaybackEntry &entry);
// The entry as the cached list keeps it.
Json lastPlaybackCacheJson(const LastPlaybackEntry &entry);
