/*
 * Nudges a window that is visible but not exposed: a single-shot timer starts on show, and when it
 * runs out the window is hidden and shown again, with a growing wait between tries, until it is
 * exposed, hidden or minimised.
 */
#include "expose_watch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

ExposeWatch::ExposeWatch(QWidget *window, ExposeWatchTimings timings, std::function<bool()> exposed)
    : QObject(window), m_window(window), m_timings(timings), m_exposed(std::move(exposed)), m_wait(timings.first)
{
    m_timings.longest = std::max(m_timings.first, m_timings.longest);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ExposeWatch::retry);
    window->installEventFilter(this);
    if (window->isVisible())
        arm();
}

bool ExposeWatch::exposed() const
{
    if (m_exposed)
        return m_exposed();
    return m_handle && m_handle->isExposed();
}

bool ExposeWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The retry's own hide and show pass through here too; unguarded, the show would reset the
    // wait and undo the doubling.
    if (watched == m_window && !m_reshowing) {
        if (event->type() == QEvent::Show) {
            m_wait = m_timings.first;
            arm();
        } else if (event->type() == QEvent::Hide) {
            m_timer.stop();
        }
    } else if (watched == m_handle && event->type() == QEvent::Expose && exposed()) {
        m_timer.stop();
    }
    return false;
}

void ExposeWatch::arm()
{
    if (!m_window)
        return;
    // The native window may be created or replaced after construction, so each arming moves the
    // filter to the current one.
    if (QWindow *handle = m_window->windowHandle(); handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    if (!exposed())
        m_timer.start(m_wait);
}

void ExposeWatch::retry()
{
    // Minimised is unexposed on purpose; hidden means the application no longer wants it.
    if (!m_window || !m_window->isVisible() || m_window->isMinimized() || exposed())
        return;
    ++m_retries;
    m_reshowing = true;
    m_window->hide();
    m_window->show();
    m_reshowing = false;
    // With first 1 and longest 5, the waits run 1, 2, 4, 5, 5.
    m_wait = std::min(m_wait * 2, m_timings.longest);
    arm();
}
