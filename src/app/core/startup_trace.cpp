#include "core/startup_trace.h"

#include "build_config.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
const QString &traceFile()
{
#if CORVANE_DEV_HOOKS
    static const QString path = qEnvironmentVariable("CORVANE_STARTUP_TRACE");
#else
    static const QString path;
#endif
    return path;
}

class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget *widget, const char *milestone) : QObject(widget), m_milestone(milestone)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Once the paint has gone out, not when it starts.
            QTimer::singleShot(0, [milestone = m_milestone] { startupTrace(milestone); });
            deleteLater();
        }
        return false;
    }

private:
    const char *m_milestone;
};
} // namespace

void startupTrace(const char *milestone)
{
    startupTrace(milestone, std::chrono::steady_clock::now());
}

void startupTrace(const char *milestone, std::chrono::steady_clock::time_point when)
{
    if (traceFile().isEmpty())
        return;
    const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - when);
    const qint64 at = QDateTime::currentMSecsSinceEpoch() - ago.count();
    // A few bytes, and only in benchmark runs.
    QFile file(traceFile());
    if (file.open(QIODevice::Append))
        file.write(QByteArray(milestone) + ' ' + QByteArray::number(at) + '\n');
}

void startupTraceOnFirstPaint(QWidget *widget, const char *milestone)
{
    if (!traceFile().isEmpty() && widget)
        new FirstPaintWatcher(widget, milestone);
}
