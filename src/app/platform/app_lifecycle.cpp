/*
 * Keeps one lifecycle state for the application and announces its changes. The shared source
 * starts from the toolkit's current state, follows it from there, and ends in detached when the
 * application is about to quit.
 */
#include "platform/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>

AppLifecycleState appLifecycleStateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}

AppLifecycleSource::AppLifecycleSource(AppLifecycleState initial, QObject *parent) : QObject(parent), m_state(initial)
{
}

void AppLifecycleSource::setState(AppLifecycleState state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so a slot that reads state() sees the new value.
    m_state = state;
    Q_EMIT changed(state);
}

AppLifecycleSource &appLifecycle()
{
    static AppLifecycleSource *source = [] {
        auto *s = new AppLifecycleSource(AppLifecycleState::resumed, QCoreApplication::instance());
        // Without a GUI application there is no window state to follow, and the source stays
        // resumed until quitting.
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            s->setState(appLifecycleStateOf(QGuiApplication::applicationState()));
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, s, [s](Qt::ApplicationState state) {
                // A toolkit state arriving during the quit must not bring the source back from
                // detached.
                if (s->state() != AppLifecycleState::detached)
                    s->setState(appLifecycleStateOf(state));
            });
        }
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, s, [s] { s->setState(AppLifecycleState::detached); });
        return s;
    }();
    return *source;
}
