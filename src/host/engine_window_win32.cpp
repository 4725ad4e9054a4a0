// The Windows program's engine layer, over the toolkit's engine window.
#include "engine_window.h"

#include <cstdio>
#include <iostream>

std::unique_ptr<HostWindow> createEngineWindow(EngineProject project, EngineWindowOptions options)
{
    return createQtHostWindow(std::move(project), options, nullptr);
}

// The toolkit writes through the C streams, which the console step has already reopened; only the
// C++ streams need to be tied to them again.
void resyncEngineOutput()
{
    std::ios::sync_with_stdio(true);
}
