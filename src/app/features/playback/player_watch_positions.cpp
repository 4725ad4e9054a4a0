/*
 * Finds where a file resumes and records how far it was watched. A save that passes the save rule
 * joins a chain of local writes, each waiting for the one before; when signed in with a positive
 * file id it also starts a second path that queues the position and flushes the queue to the
 * service. Both paths take copies of what they need and can outlive the object, but the store and
 * the queue are plain pointers that have to outlive them. For a resume, a requested start comes
 * first, else the larger of the stored and the source's position. A resumed position counts as
 * saved, so both directions share the last saved second.
 */
#include "features/playback/player_watch_positions.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "data/api_client.h"
#include "data/last_playbacks.h"
#include "data/playback_state_store.h"
#include "data/watch_history_sync_queue.h"
#include "features/playback/playback_resume.h"
#include "features/playback/player_diagnostics.h"
#include "platform/preference_store.h"
#include "shared/navigation.h"

#include <cmath>

using namespace std::chrono_literals;

namespace {

// One JSON object under this key maps watch keys to whole seconds. It is read when the state file
// gives no position and written when the state file cannot be saved.
const QString kLegacyPositionsKey = QStringLiteral("watch_positions_by_file");

// Cuts off the fraction: 12999 ms gives 12.
qint64 wholeSeconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// The stored object of positions; none when it is missing, blank or not an object.
std::optional<Json> legacyPositions(PreferenceStore *store, bool failOnText)
{
    const std::optional<QString> text = store->getString(kLegacyPositionsKey);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    std::optional<Json> parsed = jsonParse(text->toUtf8());
    // Reading passes false and takes broken text as nothing stored. The fallback write passes
    // true, so it stops here instead of replacing text it could not parse.
    if (!parsed) {
        if (failOnText)
            throw std::runtime_error("the stored watch positions are not JSON");
        return std::nullopt;
    }
    return parsed->is_object() ? parsed : std::nullopt;
}

// A number is rounded, so 12.6 gives 13. Anything else is read from its text as an integer, and
// text that is no integer gives 0, which the caller treats as nothing stored.
qint64 legacyValue(const Json &value)
{
    if (value.is_number())
        return qint64(std::llround(value.get<double>()));
    bool ok = false;
    const qint64 parsed = jsonText(value).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

} // namespace

// Shared so that a suspended coroutine can keep it: localResumePosition and restoreAndFlush hold
// their own pointer while they wait.
struct PlayerWatchPositions::Private {
    Private(PlayerSource s, std::shared_ptr<PlayerDiagnostics> d, PlaybackStateFileStore *st, WatchHistorySyncQueue *q)
        : source(std::move(s)), diagnostics(std::move(d)), store(st), queue(q)
    {
    }

    PlayerSource source;
    std::shared_ptr<PlayerDiagnostics> diagnostics;
    PlaybackStateFileStore *store;
    WatchHistorySyncQueue *queue;
    // Set when a save is accepted, not when its write has ended, and also by a resume.
    qint64 lastSavedSeconds = -1;
    std::optional<std::chrono::milliseconds> requestedStart;
    // The tail of the local writes. It starts out ready, so the first write has nothing to wait
    // for.
    SharedFuture<void> chain = SharedFuture<void>::ready();
    // Gives the user id the position was queued for, or 0; kept apart from the delivery so that
    // delivered() can learn that id.
    SharedFuture<qint64> handOff = SharedFuture<qint64>::ready(0);
    SharedFuture<void> delivery = SharedFuture<void>::ready();

    void recordFailure(std::exception_ptr error) const
    {
        diagnostics->recordException(error, PlayerDiagnosticErrorCategory::watchHistory, true);
    }

    qint64 currentFileId() const
    {
        if (source.fileId() > 0)
            return source.fileId();
        return source.file() ? source.file()->integer("id") : 0;
    }

    QString watchKey() const { return playbackWatchKey(currentFileId(), source.localPath(), source.url()); }

    // Built when the save is asked for, so a later setSource does not change a record that still
    // waits in the chain.
    Json lastPlaybackRecord(qint64 position) const
    {
        return Json{{"title", source.title().toStdString()},
                    {"subtitle", source.subtitle().toStdString()},
                    {"local_path", source.localPath().toStdString()},
                    {"subtitle_path", source.subtitlePath().toStdString()},
                    {"poster", source.poster().toStdString()},
                    {"cover", source.cover().toStdString()},
                    {"post_id", source.postId()},
                    {"file_id", currentFileId()},
                    {"post_type", source.postType().toStdString()},
                    {"position", position},
                    {"duration", 0},
                    {"file", persistablePlaybackFile(source.file())}};
    }

    // Everything a write needs is taken by value: it outlives the session when the session ends
    // with a forced save.
    static QCoro::Task<> writeLocal(PlaybackStateFileStore *store, QString key, qint64 position, Json record)
    {
        // Without a key nothing identifies the file, so neither the state file nor the preferences
        // are touched.
        if (key.isEmpty())
            co_return;
        // A coroutine cannot await inside a catch handler, so the exception is kept and the
        // fallback runs after the block.
        std::exception_ptr failure;
        try {
            // A named value: g++ 12 mishandles a temporary that lives across the suspension.
            PlaybackStateFileStore::Changes changes{.watchKey = key, .position = position, .lastPlayback = record};
            co_await store->save(std::move(changes));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // The state file could not be written: the older preference keys keep the position.
        PreferenceStore *preferences = co_await PreferenceStore::open();
        // The whole object is read, one key changed and the object written back, so the positions
        // of other files stay.
        Json positions = legacyPositions(preferences, true).value_or(Json::object());
        positions[key.toStdString()] = position;
        preferences->setString(kLegacyPositionsKey, jsonDump(positions));
        preferences->setString(legacyLastPlaybackKey(), jsonDump(record));
        // The state file's failure is thrown on only when the flush reports false as well; a
        // fallback that was stored counts as a successful save.
        if (!co_await preferences->flush())
            std::rethrow_exception(failure);
    }

    // One link of the chain. It reports the failure of its own write and ends normally, so neither
    // the next link nor save() gets that exception.
    static QCoro::Task<> chained(SharedFuture<void> before, std::shared_ptr<PlayerDiagnostics> diagnostics, PlaybackStateFileStore *store,
                                 QString key, qint64 position, Json record)
    {
        try {
            co_await before;
        } catch (...) {
            // The write before failed: this one still goes ahead.
        }
        std::exception_ptr failure;
        try {
            co_await writeLocal(store, key, position, std::move(record));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            diagnostics->recordException(failure, PlayerDiagnosticErrorCategory::watchHistory, true);
    }

    static QCoro::Task<> flush(WatchHistorySyncQueue *queue, qint64 userId)
    {
        const WatchHistoryFlushResult result = co_await queue->flush(
            [](WatchHistorySyncItem item) -> QCoro::Task<bool> {
                // Each item goes out under the user stored in it. The callback has no false
                // result: it returns true or leaves by an exception.
                co_await api().saveWatchHistory(item.fileId, item.position, item.userId);
                co_return true;
            },
            userId);
        // Failed items are logged, not thrown, so the callers go on as after a full flush.
        if (result.failed > 0) {
            appLogger().warning(QStringLiteral("watch history sync deferred"),
                             Json{{"failed", result.failed},
                                  {"remaining", result.remaining},
                                  {"retry_after_seconds",
                                   std::chrono::duration_cast<std::chrono::seconds>(queue->retryAfter()).count()}});
        }
    }

    // The user the item was queued for; 0 when signed out meanwhile.
    static QCoro::Task<qint64> enqueue(WatchHistorySyncQueue *queue, qint64 fileId, qint64 position)
    {
        const qint64 userId = co_await api().currentUserId();
        if (userId < 1)
            co_return 0;
        co_await queue->enqueue(userId, fileId, position);
        co_return userId;
    }

    static QCoro::Task<> enqueueAndFlush(SharedFuture<qint64> enqueued, WatchHistorySyncQueue *queue,
                                         std::shared_ptr<PlayerDiagnostics> diagnostics, qint64 fileId, qint64 position)
    {
        std::exception_ptr failure;
        try {
            const qint64 userId = co_await enqueued;
            if (userId < 1)
                co_return;
            co_await flush(queue, userId);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached when queueing or flushing threw. The user id is asked for again because the
        // first attempt may have failed before it had one, and the original failure is reported
        // even when this second enqueue works.
        try {
            const qint64 userId = co_await api().currentUserId();
            if (userId >= 1)
                co_await queue->enqueue(userId, fileId, position);
        } catch (...) {
            // The item is kept when it can be: a second failure adds nothing to report.
        }
        diagnostics->recordException(failure, PlayerDiagnosticErrorCategory::watchHistory, true);
    }
};

PlayerWatchPositions::PlayerWatchPositions(PlayerSource source, std::shared_ptr<PlayerDiagnostics> diagnostics)
    : PlayerWatchPositions(std::move(source), std::move(diagnostics), Services())
{
}

PlayerWatchPositions::PlayerWatchPositions(PlayerSource source, std::shared_ptr<PlayerDiagnostics> diagnostics,
                                           Services services)
    : d(std::make_shared<Private>(std::move(source), std::move(diagnostics),
                                  services.store ? services.store : &windowsPlaybackStateStore(),
                                  services.queue ? services.queue : &watchHistorySyncQueue()))
{
}

// The local writes and the hand-off hold copies, so they run on after this.
PlayerWatchPositions::~PlayerWatchPositions() = default;

// The last saved second and a requested start carry over to the new source until their own setters
// change them.
void PlayerWatchPositions::setSource(PlayerSource source)
{
    d->source = std::move(source);
}

const PlayerSource &PlayerWatchPositions::source() const
{
    return d->source;
}

qint64 PlayerWatchPositions::currentFileId() const
{
    return d->currentFileId();
}

// Goes by the path text alone; whether the file exists is not checked.
bool PlayerWatchPositions::isOffline() const
{
    return !d->source.localPath().trimmed().isEmpty();
}

QString PlayerWatchPositions::watchKey() const
{
    return d->watchKey();
}

qint64 PlayerWatchPositions::lastSavedSeconds() const
{
    return d->lastSavedSeconds;
}

void PlayerWatchPositions::setLastSavedSeconds(qint64 seconds)
{
    d->lastSavedSeconds = seconds;
}

void PlayerWatchPositions::requestStartPosition(std::chrono::milliseconds position)
{
    d->requestedStart = position;
}

void PlayerWatchPositions::clearRequestedStartPosition()
{
    d->requestedStart.reset();
}

QCoro::Task<std::chrono::milliseconds> PlayerWatchPositions::localResumePosition(std::chrono::milliseconds duration)
{
    // Taken out at once, so one request serves one call.
    const std::optional<std::chrono::milliseconds> requested = std::exchange(d->requestedStart, std::nullopt);
    const bool unknown = duration <= 0ms;
    if (requested) {
        // Once there was a request the stored position is not consulted, even when the validated
        // start is 0.
        const std::chrono::milliseconds start = validatedPlaybackResumePosition(duration, *requested);
        if (start > 0ms)
            d->lastSavedSeconds = wholeSeconds(start);
        co_return start;
    }
    // Keeps the state alive while the read waits; after the wait the code uses this pointer, not
    // the member.
    const std::shared_ptr<Private> self = d;
    const qint64 local = co_await localWatchPosition();
    const qint64 chosen = std::max(local, self->source.resumePosition());
    // Resumes from 5 seconds on and only with more than 10 left: of 100 seconds, 89 resumes and 90
    // starts at 0. With an unknown duration only the lower bound counts.
    if (chosen >= 5 && (unknown || chosen < wholeSeconds(duration) - 10)) {
        self->lastSavedSeconds = chosen;
        co_return std::chrono::seconds(chosen);
    }
    co_return 0ms;
}

QCoro::Task<qint64> PlayerWatchPositions::localWatchPosition()
{
    const QString key = d->watchKey();
    if (key.isEmpty())
        co_return 0;
    // Copied so that nothing after the first wait reaches through the object.
    PlaybackStateFileStore *store = d->store;
    std::optional<qint64> stored;
    try {
        stored = co_await store->watchPosition(key);
    } catch (...) {
        // An unreadable state file: the older key may still hold the position.
    }
    // A stored 0 is an answer too; only a missing value or a failed read leads to the older key.
    if (stored)
        co_return *stored;
    qint64 value = 0;
    try {
        PreferenceStore *preferences = co_await PreferenceStore::open();
        const std::optional<Json> positions = legacyPositions(preferences, false);
        const std::string name = key.toStdString();
        if (positions && positions->contains(name))
            value = legacyValue(positions->at(name));
    } catch (...) {
        value = 0;
    }
    // Copying a positive value lets the next read find it in the state file. No last-playback
    // record goes with it.
    if (value >= 1) {
        try {
            PlaybackStateFileStore::Changes changes{.watchKey = key, .position = value};
            co_await store->save(std::move(changes));
        } catch (...) {
            // Still resumable from the older key next time.
        }
    }
    co_return value;
}

QCoro::Task<> PlayerWatchPositions::save(std::chrono::milliseconds position, bool force)
{
    const qint64 seconds = wholeSeconds(position);
    if (!shouldSaveWatchPosition(d->lastSavedSeconds, seconds, force))
        co_return;
    // Set before any wait, so the save rule already counts this second when the next save comes
    // while the write is still pending. A failed write does not take it back.
    d->lastSavedSeconds = seconds;
    if (force)
        lastPlaybackRevision().setValue(lastPlaybackRevision().value() + 1);
    const qint64 fileId = d->currentFileId();
    // The old tail goes in and the new one replaces it at once, so saves of 10 and then 15 seconds
    // are written in that order and 15 stays. The key and record are worked out here, before the
    // wait.
    d->chain = SharedFuture<void>(Private::chained(d->chain, d->diagnostics, d->store, d->watchKey(), seconds,
                                                   d->lastPlaybackRecord(seconds)));
    // A later save replaces the member and the object may go meanwhile, so the wait is on a copy.
    const SharedFuture<void> mine = d->chain;
    if (api().isSignedIn() && fileId > 0) {
        d->handOff = SharedFuture<qint64>(Private::enqueue(d->queue, fileId, seconds));
        // Never fails: it reports its own failures.
        d->delivery = SharedFuture<void>(Private::enqueueAndFlush(d->handOff, d->queue, d->diagnostics, fileId, seconds));
    }
    co_await mine;
}

QCoro::Task<> PlayerWatchPositions::delivered()
{
    // All three are copied before the first wait, since a later save replaces the futures and the
    // object may be gone afterwards.
    WatchHistorySyncQueue *queue = d->queue;
    const SharedFuture<qint64> handOff = d->handOff;
    const SharedFuture<void> delivery = d->delivery;
    try {
        co_await delivery;
        // A flush already under way when the position was queued sent only what it had taken: one
        // more sends the rest.
        const qint64 userId = co_await handOff;
        if (userId >= 1 && !queue->isEmpty() && !queue->isBackingOff())
            co_await Private::flush(queue, userId);
    } catch (...) {
        // Reported by the hand-off itself; what stays queued goes with the next session.
    }
}

QCoro::Task<> PlayerWatchPositions::restoreAndFlush()
{
    const std::shared_ptr<Private> self = d;
    try {
        // The restore has to end first: the check for an empty queue below would otherwise miss
        // the stored items.
        co_await self->queue->restore();
        if (!api().isSignedIn() || self->queue->isEmpty())
            co_return;
        const qint64 userId = co_await api().currentUserId();
        if (userId >= 1)
            co_await Private::flush(self->queue, userId);
    } catch (...) {
        self->recordFailure(std::current_exception());
    }
}
