#pragma once
// The entry point of the application logic, started once per process by the host with the process's
// command-line arguments and the view to fill.
#include <QCoroTask>
#include <QStringList>

class QWidget;

namespace app {
// Logging and the last-resort hooks first, then the video back-end, then the main window in `view`.
// Completes once the root application has been started.
QCoro::Task<> main(QStringList arguments, QWidget *view);

// The two process-wide last-resort hooks: the toolkit's messages (printed as the toolkit does, then
// logged once per text, its errors with their library, the rest as warnings with their category) and
// failures that reach the event loop uncaught ("uncaught platform error", logged and treated as
// handled).
void installErrorHooks();
} // namespace app
