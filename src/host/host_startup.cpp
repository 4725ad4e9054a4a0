/*
 * Takes the program through a fixed order: console, thread services, a project on the folder
 * "data" with the process's arguments, then the window and its loop. The static adapter forwards
 * each system step to hostplatform, so runHost itself names no system call. The project is moved
 * into the factory and belongs to the window's side from then on.
 */
#include "host_startup.h"

#include "host_platform.h"

namespace {

class PlatformStartupSystem final : public StartupSystem {
public:
    void attachConsole() override { hostplatform::attachConsole(); }
    void initializeCom() override { hostplatform::initializeThreadServices(); }
    std::vector<std::string> collectEntrypointArguments() override
    {
        return hostplatform::collectEntrypointArguments();
    }
    void uninitializeCom() override { hostplatform::shutdownThreadServices(); }
};

} // namespace

StartupSystem &hostSystem()
{
    static PlatformStartupSystem system;
    return system;
}

int runHost(StartupSystem &system, const EngineWindowFactory &createWindow)
{
    system.attachConsole();
    system.initializeCom();

    EngineProject project = EngineProject::fromDataFolder("data");
    project.entrypointArguments = system.collectEntrypointArguments();

    // Shown by the engine's first frame; no notification-area icon.
    std::unique_ptr<HostWindow> window = createWindow(std::move(project), EngineWindowOptions{false, false});
    // Failure is the default: a null window from the factory or a refused openWindow leaves 1 in
    // place, and the loop is skipped.
    int exitCode = 1;
    if (window && window->openWindow("tarnel", WindowPoint{10, 10}, WindowSize{1280, 720})) {
        window->setQuitOnDestroy(true);
        window->runMessageLoop();
        system.uninitializeCom();
        exitCode = 0;
    }
    window.reset();
    return exitCode;
}
