#pragma once
// The host's start-up, from the console to the end of the message loop: the same sequence on every
// system, over the system layer and the engine's window, both replaceable so it can be watched.
#include "engine_project.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the start-up asks of the operating system.
class StartupSystem {
public:
    virtual ~StartupSystem() = default;
    virtual void attachConsole() = 0;
    virtual void initializeCom() = 0;
    virtual std::vector<std::string> collectEntrypointArguments() = 0;
    virtual void uninitializeCom() = 0;
};

// The real one, over the host platform layer.
StartupSystem &hostSystem();

struct WindowPoint {
    int x = 0;
    int y = 0;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

// The engine's window as the start-up drives it. Destroying the object shuts the engine down.
class HostWindow {
public:
    virtual ~HostWindow() = default;
    // Opens hidden; origin and size are logical pixels. False when the window, the engine or its
    // view cannot be created.
    virtual bool openWindow(const std::string &title, WindowPoint origin, WindowSize size) = 0;
    virtual void setQuitOnDestroy(bool quit) = 0;
    // Returns once the window is destroyed.
    virtual void runMessageLoop() = 0;
};

struct EngineWindowOptions {
    bool startHidden = false;
    bool trayEnabled = false;
};

using EngineWindowFactory =
    std::function<std::unique_ptr<HostWindow>(EngineProject project, EngineWindowOptions options)>;

// A Windows program's engine layer; each such program links one definition of both.
std::unique_ptr<HostWindow> createEngineWindow(EngineProject project, EngineWindowOptions options);
// Brings the engine's own output streams to a console opened after the process started.
void resyncEngineOutput();

// Runs the program and answers its exit code: 0 once the window is gone, 1 when it cannot open.
int runHost(StartupSystem &system, const EngineWindowFactory &createWindow);
