#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifndef Q_OS_WIN
namespace {

// The write end of the self-pipe. The handler touches nothing else, since nothing of the toolkit may
// run inside a signal handler.
volatile sig_atomic_t g_writeEnd = -1;

// Signal context: only async-signal-safe calls.
void onSignal(int signal)
{
    // From now on both signals take their default course, so a second one ends the process at once.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTERM, &byDefault, nullptr);
    sigaction(SIGINT, &byDefault, nullptr);
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

void catchTerminationSignals(std::function<void()> onFirst)
{
    if (g_writeEnd >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;   // the signals keep their default course
    g_writeEnd = ends[1];
    auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onFirst = std::move(onFirst)] {
        char bytes[8];
        while (::read(int(notifier->socket()), bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);   // only the first signal asks; the next ends the process itself
        if (onFirst)
            onFirst();
    });
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &handler, nullptr);
    sigaction(SIGINT, &handler, nullptr);
}
#else
void catchTerminationSignals(std::function<void()>)
{
}
#endif
