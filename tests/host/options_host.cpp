// The host program with the window options that the product leaves off, for the host test:
// TARNEL_TEST_TRAY=1 switches the notification-area icon and its channel on, TARNEL_TEST_START_HIDDEN=1
// keeps the window hidden after the first frame.
#include "engine_window.h"
#include "host_startup.h"

#include <cstdlib>
#include <cstring>

namespace {
bool switchedOn(const char *name)
{
    const char *value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}
} // namespace

int main(int argc, char **argv)
{
    const char *programPath = argc > 0 ? argv[0] : nullptr;
    return runHost(hostSystem(), [programPath](EngineProject project, EngineWindowOptions options) {
        options.trayEnabled = switchedOn("TARNEL_TEST_TRAY");
        options.startHidden = switchedOn("TARNEL_TEST_START_HIDDEN");
        return createQtHostWindow(std::move(project), options, programPath);
    });
}
