#pragma once
// The player session's positions: where the current file starts (the requested start, else the
// stored or the source's position), saving while playing and at the forced points, the local
// writes chained one after another with the older preference keys as their fallback, and the
// hand-off of saved positions to the watch-history queue.
#include "features/playback/player_source.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class PlaybackStateFileStore;
class PlayerDiagnostics;
class WatchHistorySyncQueue;

class PlayerWatchPositions {
public:
    struct Services {
        PlaybackStateFileStore *store = nullptr;   // the process's store when null
        WatchHistorySyncQueue *queue = nullptr;    // the process's queue when null
    };

    PlayerWatchPositions(PlayerSource source, std::shared_ptr<PlayerDiagnostics> diagnostics);
    PlayerWatchPositions(PlayerSource source, std::shared_ptr<PlayerDiagnostics> diagnostics, Services services);
    ~PlayerWatchPositions();

    void setSource(PlayerSource source);
    const PlayerSource &source() const;
    // The source's file id when positive, else its record's "id", else 0.
    qint64 currentFileId() const;
    bool isOffline() const;
    QString watchKey() const;

    // Whole seconds of the last saved or resumed-to position; -1 when none.
    qint64 lastSavedSeconds() const;
    void setLastSavedSeconds(qint64 seconds);
    // Where the next initialisation starts instead of the stored position (a quality switch keeps
    // the old position, the next episode starts at 0). Taken by the next localResumePosition.
    void requestStartPosition(std::chrono::milliseconds position);
    void clearRequestedStartPosition();

    // Never fails. `duration` zero means unknown.
    QCoro::Task<std::chrono::milliseconds> localResumePosition(std::chrono::milliseconds duration);
    // The stored whole seconds of the current file: the state file, else the older preference key,
    // whose value is then copied into the state file. 0 when nothing is stored; never fails.
    QCoro::Task<qint64> localWatchPosition();

    // Saves the whole seconds of `position` when the save rule allows; a forced save also counts one
    // more last-playback revision. Completes when its local write has ended (after every write asked
    // for before it); the hand-off to the service is not waited for. Never fails. The write still
    // happens when this object is destroyed meanwhile.
    QCoro::Task<> save(std::chrono::milliseconds position, bool force = false);
    // Completes once the position of the last save has reached the service, or its sending has
    // failed or been put off by the queue's back-off. Never fails.
    QCoro::Task<> delivered();
    // At the start of a session: the stored queue restored, then flushed for the signed-in user.
    QCoro::Task<> restoreAndFlush();

private:
    struct Private;
    std::shared_ptr<Private> d;
};
