/*
 * An event filter owned by the widget waits for its first paint event, queues the action on the
 * event loop and then removes itself.
 */
#include "core/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget *widget, std::function<void()> action) : QObject(widget), m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Comes off at once, since a second paint would queue the already moved-out action.
            watched->removeEventFilter(this);
            // Once the paint has gone out, not when it starts.
            QTimer::singleShot(0, watched, std::move(m_action));
            deleteLater();
        }
        // The paint event still has to reach the widget.
        return false;
    }

private:
    std::function<void()> m_action;
};
} // namespace

void afterFirstPaint(QWidget *widget, std::function<void()> action)
{
    // With a null widget the action is dropped, not run.
    if (widget)
        new FirstPaintWatcher(widget, std::move(action));
}
