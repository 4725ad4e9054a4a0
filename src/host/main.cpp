// tarnel: starts the application library from the data folder beside the program in one window.
#include "engine_window.h"
#include "host_platform.h"

int main(int argc, char **argv)
{
    hostplatform::attachConsole();
    hostplatform::initializeThreadServices();

    EngineProject project = EngineProject::fromDataFolder("data");
    project.entrypointArguments = hostplatform::entrypointArguments(argc, argv);

    int exitCode = 1;
    {
        EngineWindow window(std::move(project), false);
        if (window.open(QStringLiteral("tarnel"), QPoint(10, 10), QSize(1280, 720), argc > 0 ? argv[0] : nullptr)) {
            window.setQuitOnDestroy(true);
            exitCode = window.runMessageLoop();
        }
    }
    hostplatform::shutdownThreadServices();
    return exitCode;
}
