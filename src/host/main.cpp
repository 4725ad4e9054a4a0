// tarnel: starts the application library from the data folder beside the program in one window.
#include "engine_window.h"
#include "host_startup.h"

int main(int argc, char **argv)
{
    const char *programPath = argc > 0 ? argv[0] : nullptr;
    return runHost(hostSystem(), [programPath](EngineProject project, EngineWindowOptions options) {
        return createQtHostWindow(std::move(project), options, programPath);
    });
}
