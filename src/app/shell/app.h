#pragma once
// The root of the main window and its start-up gate. The root fixes the look (dark theme, the "Irs"
// font, right to left) and stacks the navigator under the custom title bar, with a full-window layer
// above both for what floats over every page. The gate shows the splash while the start-up work runs
// (token, version check, home and continue-watching preloads, download queue), then the required-
// update screen or the shell.
#include "build_config.h"
#include "core/async.h"
#include "shell/splash.h"
#include "data/resource.h"
#include "data/last_playback_entry.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class DesktopWindowFrame;
class Navigator;
class QStackedLayout;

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

struct StartupGateSetup {
    StartupOperations operations = StartupOperations::live();
    StartupTimings timings;
    SplashTimings splash;
    // The shell in its place; null builds ShellScreen.
    std::function<QWidget *(QWidget *parent)> buildShell;
};

class AppStartupGate : public QWidget {
    Q_OBJECT
public:
    enum class Stage { Splash, UpdateRequired, Shell };
    Q_ENUM(Stage)

    explicit AppStartupGate(QWidget *parent = nullptr, StartupGateSetup setup = {});
    ~AppStartupGate() override;

    Stage stage() const { return m_stage; }
    FastStartupFrame *splash() const { return m_splash; }
    QWidget *content() const { return m_content; }
    bool isWorkDone() const { return m_workDone; }
    int runCount() const { return m_run; }

signals:
    void stageChanged(AppStartupGate::Stage stage);

private:
    // Each run is numbered; what an earlier run reports after a retry is dropped.
    void startRun();
    QCoro::Task<> drive(int run, SharedFuture<FrameTime> firstFrame);
    void retryStartup();
    void onSplashExitComplete(int run);
    void rebuild();
    // The shell is built, laid out and drawn once off screen while the splash exits, so the exit's
    // end only swaps it in.
    void prepareShell(int run);
    QWidget *takeShell();
    void setContent(QWidget *widget);
    void setStage(Stage stage);

    StartupGateSetup m_setup;
    QStackedLayout *m_stack;
    QPointer<FastStartupFrame> m_splash;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_preparedShell;
    bool m_workDone = false;
    std::optional<StartupPayload> m_payload;   // none when the work failed
    bool m_splashExitDone = false;
    int m_run = 0;
    Stage m_stage = Stage::Splash;
};

// The root application of the main window.
class CorvaneApp : public QWidget {
    Q_OBJECT
public:
    explicit CorvaneApp(QWidget *parent = nullptr, StartupGateSetup gate = {});
    ~CorvaneApp() override;

    Navigator *navigator() const { return m_navigator; }
    DesktopWindowFrame *frame() const { return m_frame; }
    // Above the navigator and the title bar, over the whole window; takes the pointer only where it
    // has a visible child.
    QWidget *overlayLayer() const { return m_overlay; }

    // Theme, font, locale and reading direction for the whole application; once per process.
    static void applyApplicationLook();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    DesktopWindowFrame *m_frame;
    Navigator *m_navigator;
    QWidget *m_overlay;
};
