#pragma once
// The process's libmpv with some of its client functions replaced, for tests that make the engine
// stall, refuse or stay silent at one call. `engine` receives the real functions, for the
// replacements to pass the other calls on. Never freed: the last calls of the players that used it
// still drain on the engine queue after them.
#include "features/playback/mpv_library.h"

namespace testsupport {

inline MpvLibrary *wrappedMpvLibrary(const MpvClientFunctions *&engine, void (*replace)(MpvClientFunctions &))
{
    engine = MpvLibrary::shared().load();
    MpvClientFunctions functions = *engine;
    replace(functions);
    return new MpvLibrary(functions);
}

} // namespace testsupport
