#pragma once
// SIGTERM and SIGINT (a logout, kill, Ctrl+C in a terminal) as a request to close, on the GUI thread.
#include <functional>

// Runs `onFirst` on the GUI thread when the first of the two signals arrives; a second one ends the
// process at once, as the signal itself would have. Call once, after the application object exists.
// Does nothing on Windows, where a console's Ctrl+C and a session's end do not come as signals.
void catchTerminationSignals(std::function<void()> onFirst);
