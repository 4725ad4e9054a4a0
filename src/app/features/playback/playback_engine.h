#pragma once
// One file's engine, made by the playback session for each file it plays: the libmpv player, the
// driver the view state seeks and pauses through, and the view state. The view that shows the file
// holds it too, so it lasts until both have let it go.
#include "features/playback/mpv_player.h"
#include "features/playback/software_player_view_state.h"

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

private:
    class Driver;

    std::shared_ptr<PlayerDiagnostics> m_diagnostics;
    std::shared_ptr<MpvPlayer> m_player;
    std::unique_ptr<Driver> m_driver;
    std::unique_ptr<SoftwarePlayerViewState> m_state;   // after the driver: it goes first
};
