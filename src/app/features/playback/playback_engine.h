#pragma once
// One file's engine, made by the playback session for each file it plays: the libmpv player, the
// driver the view state seeks and pauses through, and the view state. The session holds it while the
// file is on show and the view that shows the file holds it too, so it lasts until both have let it
// go; either may end it, once.
#include "core/async.h"
#include "features/playback/mpv_player.h"
#include "features/playback/software_player_view_state.h"

#include <QElapsedTimer>

#include <memory>

class MpvLibrary;

// What the engine needs beside the file; tests give their own clock, lifecycle and engine library.
struct SoftwarePlayerViewEnvironment {
    std::shared_ptr<PlayerViewClock> clock;
    AppLifecycleSource *lifecycle = nullptr;
    MpvLibrary *engineLibrary = nullptr;   // the process's libmpv when null
};

class PlaybackEngine {
public:
    // The player titled `title`, and its state reporting to `diagnostics` (a new one when null).
    PlaybackEngine(const QString &title, std::shared_ptr<PlayerDiagnostics> diagnostics, int fileId,
                   SoftwarePlayerViewTimings timings = {}, SoftwarePlayerViewEnvironment environment = {});
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine &) = delete;
    PlaybackEngine &operator=(const PlaybackEngine &) = delete;

    const std::shared_ptr<MpvPlayer> &player() const { return m_player; }
    PlayerViewEngine *driver() const;
    SoftwarePlayerViewState *state() const { return m_state.get(); }
    const std::shared_ptr<PlayerDiagnostics> &diagnostics() const { return m_diagnostics; }
    int fileId() const { return m_fileId; }

    // Pauses the player unless it is closed, reports the pause to the state at once (libmpv sends
    // no change when the pause follows a play it has not reported yet) and keeps it: the view's
    // start plays no more. A pause the engine refuses is asked once more, then logged. Never fails.
    QCoro::Task<> pauseForExit();
    bool holdsExitPause() const { return m_exitPause; }
    // Ends the file once: the state stops, the player is paused and closed; every caller gets the same
    // future, which completes when the player is gone.
    SharedFuture<void> shutDown();
    bool isShutDown() const { return m_shutDown.isValid(); }

private:
    class Driver;

    std::shared_ptr<PlayerDiagnostics> m_diagnostics;
    int m_fileId;
    QElapsedTimer m_stopwatch;
    std::shared_ptr<MpvPlayer> m_player;
    std::unique_ptr<Driver> m_driver;
    std::unique_ptr<SoftwarePlayerViewState> m_state;   // after the driver: it goes first
    SharedFuture<void> m_shutDown;
    bool m_exitPause = false;
};
