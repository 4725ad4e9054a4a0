#pragma once
// The start-up work the gate runs behind its splash: the token restore, the version check, the home
// and continue-watching preloads and the download queue, each within its time limit.
#include "build_config.h"
#include "core/async.h"
#include "data/last_playback_entry.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct AppVersionCheckResult {
    bool updateRequired = false;
    int currentBuild = 0;
    int latestBuild = 0;   // 0 when none could be read
    QString description;
    QString downloadUrl;

    // What every failure of the check gives.
    static AppVersionCheckResult notRequired() { return {}; }
};

// The build number of this program; a larger one from the service means this build may not go on.
inline constexpr int kCurrentAppBuild = BuildConfig::appBuild();

// Reads the service's version record.
AppVersionCheckResult appVersionCheckResultFrom(const Resource &record);

struct StartupPayload {
    AppVersionCheckResult result;
};

// The limits of the start-up work; tests shorten them.
struct StartupTimings {
    std::chrono::milliseconds minimumSplash{900};
    std::chrono::milliseconds tokenRestoreWait{700};
    std::chrono::milliseconds versionCheck{3000};
    std::chrono::milliseconds homePreload{8000};
    std::chrono::milliseconds historyChain{9000};
    std::chrono::milliseconds historyFromService{8000};
};

// What the start-up work calls. live() binds the service client, the download queue, the
// notification service and the continue-watching loaders; tests wrap single operations.
struct StartupOperations {
    std::function<QCoro::Task<>()> restoreToken;
    std::function<bool()> signedIn;
    std::function<QCoro::Task<Resource>()> latestAppVersion;
    std::function<QCoro::Task<QList<Resource>>()> mainPageLists;
    std::function<QCoro::Task<std::optional<QList<Resource>>>()> cachedMainPageLists;
    std::function<QCoro::Task<std::optional<LastPlaybackEntry>>()> loadLastPlayback;
    std::function<QCoro::Task<QList<LastPlaybackEntry>>()> loadLastPlaybacksFromService;
    std::function<QCoro::Task<QList<LastPlaybackEntry>>()> loadCachedServiceLastPlaybacks;
    std::function<QCoro::Task<>()> firstNotificationStartup;
    std::function<QCoro::Task<>()> secondNotificationStartup;
    // Started and not awaited.
    std::function<void()> restoreDownloads;

    static StartupOperations live();
};

// The start-up work of one run, in its fixed order; `firstFrame` completes once the splash is on
// screen, with the moment its first frame ended, from which the minimum splash time counts. Fills
// preloadedHomeSections and preloadedLastPlaybacks.
using FrameTime = std::chrono::steady_clock::time_point;
QCoro::Task<StartupPayload> runStartupWork(SharedFuture<FrameTime> firstFrame, StartupOperations operations,
                                           StartupTimings timings);
