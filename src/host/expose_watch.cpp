#include "expose_watch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

ExposeWatch::ExposeWatch(QWidget *window, std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : QObject(window), m_window(window), m_first(first), m_longest(std::max(first, longest)), m_wait(first)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ExposeWatch::retry);
    window->installEventFilter(this);
    if (window->isVisible())
        arm();
}

bool ExposeWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show && !m_reshowing) {
            m_wait = m_first;
            arm();
        } else if (event->type() == QEvent::Hide && !m_reshowing) {
            m_timer.stop();
        }
    } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
        m_timer.stop();
    }
    return false;
}

void ExposeWatch::arm()
{
    if (!m_window)
        return;
    if (QWindow *handle = m_window->windowHandle(); handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    if (m_handle && m_handle->isExposed())
        return;
    m_timer.start(m_wait);
}

void ExposeWatch::retry()
{
    // Minimised is unexposed on purpose; hidden means the application no longer wants it.
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return;
    if (m_handle && m_handle->isExposed())
        return;
    ++m_retries;
    m_reshowing = true;
    m_window->hide();
    m_window->show();
    m_reshowing = false;
    m_wait = std::min(m_wait * 2, m_longest);
    arm();
}
