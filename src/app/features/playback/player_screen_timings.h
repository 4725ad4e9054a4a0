#pragma once
// What a player page and its session are given beside the source: their timings, and the services
// they use, each falling back to the process's own when unset.
#include "features/playback/software_player_view_state.h"

#include <chrono>
#include <functional>
#include <memory>

class AppLifecycleSource;
class MpvLibrary;
class PlaybackStateFileStore;
class WatchHistorySyncQueue;

struct PlayerScreenTimings {
    std::chrono::milliseconds cursorHide{5000};
    std::chrono::milliseconds subtitleSaveDelay{350};
    std::chrono::milliseconds hintDuration{900};
    std::chrono::milliseconds pointerActivityInterval{120};
    std::chrono::milliseconds volumeIndicator{1200};
    std::chrono::milliseconds copiedSnackBar{4000};
    // How long a closing window waits for its last position to reach the service.
    std::chrono::milliseconds windowCloseHandOff{2000};
    // How long leaving waits for the engine's pause before it saves and goes anyway.
    std::chrono::milliseconds leavePause{2000};
    SoftwarePlayerViewTimings view;
};

struct PlayerScreenEnvironment {
    PlaybackStateFileStore *store = nullptr;
    WatchHistorySyncQueue *queue = nullptr;
    AppLifecycleSource *lifecycle = nullptr;
    std::shared_ptr<PlayerViewClock> clock;       // the session's time and its timers
    std::shared_ptr<PlayerViewClock> viewClock;   // handed to each file's engine
    MpvLibrary *engineLibrary = nullptr;          // the process's libmpv when null
    // Run by a switch to another item once it shows the loading state; what it throws fails the switch.
    std::function<void()> itemSwitchFault;
};
