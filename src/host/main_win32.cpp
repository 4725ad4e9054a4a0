// tarnel on Windows: a GUI program (no console of its own) entered with its wide command line, which
// the start-up reads again from the process; the window shows itself on the engine's first frame.
#include "host_platform.h"
#include "host_startup.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    hostplatform::setOutputResync(&resyncEngineOutput);
    return runHost(hostSystem(), &createEngineWindow);
}
