#pragma once
// The root of the main window and its start-up gate. The root fixes the look (dark theme, the "Irs"
// font, right to left) and stacks the navigator under the custom title bar, with a full-window layer
// above both for what floats over every page. The gate shows the splash while the start-up work runs
// (token, version check, home and continue-watching preloads, download queue), then the required-
// update screen or the shell.
#include "core/async.h"
#include "shell/splash.h"
#include "shell/startup_work.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DesktopWindowFrame;
class Navigator;
class QStackedLayout;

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

Q_SIGNALS:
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
