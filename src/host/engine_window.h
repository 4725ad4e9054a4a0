#pragma once
// The host's one top-level window: the engine's view, created hidden and shown on the first frame,
// with the notification-area icon and its channel as options.
#include "engine.h"
#include "host_startup.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

class QObject;
class TrayIcon;

class EngineWindow {
public:
    EngineWindow(EngineProject project, EngineWindowOptions options);
    ~EngineWindow();

    // Creates the engine and its view at `origin` with `size` (logical pixels), registers the native
    // plug-ins and starts the application; false when any of that fails.
    bool open(const QString &title, const QPoint &origin, const QSize &size, const char *programPath);

    // Closing the window ends the event loop.
    void setQuitOnDestroy(bool quit);

    // Runs until the window is gone; answers the exit code.
    int runMessageLoop();

private:
    bool registerNativePlugins();
    void addTray();
    void onFirstFrame();
    void showAndRaise();
    void exitFromTray();
    void teardown();

    EngineProject m_project;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<QObject> m_windowHooks;
    std::unique_ptr<TrayIcon> m_trayIcon;
    bool m_channelOpen = false;
    bool m_startHidden;
    bool m_trayEnabled;
    bool m_exiting = false;
};

// The engine window behind the start-up's window interface; `programPath` is what the toolkit is
// told the program is (null: "tarnel").
std::unique_ptr<HostWindow> createQtHostWindow(EngineProject project, EngineWindowOptions options,
                                               const char *programPath);
