/*
 * Turns hold and release into platform calls, once repeats of the current state are dropped. On
 * the bus the cookie comes back asynchronously, so the lock and the pending reply share one
 * Inhibition record, and a release works whether it comes before or after the reply.
 */
#include "platform/wake_lock.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef CORVANE_HAS_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

DisplayWakeLock::CallRecorder &recorder()
{
    static DisplayWakeLock::CallRecorder callRecorder;
    return callRecorder;
}

#ifdef CORVANE_HAS_DBUS
const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";
#endif

} // namespace

// The bus answers later: a release that comes before the cookie lets it go as soon as it arrives.
struct DisplayWakeLock::Inhibition {
    // The latest wish, read when the reply arrives: hold, release, hold during one request ends as
    // true and keeps that request's cookie.
    bool wanted = false;
    quint32 cookie = 0;
    bool requesting = false;
};

DisplayWakeLock::DisplayWakeLock(QObject *parent) : QObject(parent), m_inhibition(std::make_shared<Inhibition>())
{
}

DisplayWakeLock::~DisplayWakeLock()
{
    // A reply still pending finds wanted false and gives its cookie straight back.
    setHeld(false);
}

void DisplayWakeLock::setCallRecorderForTesting(CallRecorder callRecorder)
{
    recorder() = std::move(callRecorder);
}

void DisplayWakeLock::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (recorder())
        recorder()(this, held ? QStringLiteral("hold") : QStringLiteral("release"));
#ifdef Q_OS_WIN
    // ES_CONTINUOUS keeps the flags in force until this thread's next such call; passed alone it
    // clears them.
    SetThreadExecutionState(held ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
#elif defined(CORVANE_HAS_DBUS)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto inhibition = m_inhibition;
    inhibition->wanted = held;
    const auto unInhibit = [](quint32 cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << cookie;
        QDBusConnection::sessionBus().asyncCall(call);
    };
    if (!held) {
        // Zeroed as it is sent, so the next hold asks for a new cookie.
        if (inhibition->cookie != 0)
            unInhibit(std::exchange(inhibition->cookie, 0));
        return;
    }
    // A second Inhibit would overwrite the first cookie, which could then never be given back.
    if (inhibition->requesting || inhibition->cookie != 0)
        return;
    inhibition->requesting = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Corvane") << QStringLiteral("Playing a video");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // Captures the shared record and not the lock, which may be destroyed before the bus answers.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [inhibition, unInhibit](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        inhibition->requesting = false;
        const QDBusPendingReply<quint32> reply = *w;
        // No screen saver on the bus: nothing to hold.
        if (reply.isError())
            return;
        if (inhibition->wanted)
            inhibition->cookie = reply.value();
        else
            unInhibit(reply.value());
    });
#endif
}
