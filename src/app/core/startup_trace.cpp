/*
 * Writes named moments with wall-clock times to the file an environment variable names. Both
 * public paths end in the two-argument startupTrace, which does nothing while that name is empty.
 */
#include "core/startup_trace.h"

#include "build_config.h"
#include "core/first_paint.h"

#include <QDateTime>
#include <QFile>
#include <QWidget>

namespace {
const QString &traceFile()
{
#if CORVANE_DEV_HOOKS
    // Read once, on the first call; changing the variable later has no effect.
    static const QString path = qEnvironmentVariable("CORVANE_STARTUP_TRACE");
#else
    static const QString path;
#endif
    return path;
}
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
    // Steady time has no calendar date, so the moment's age is taken off the wall clock: 120 ms
    // old at 5000 gives 4880.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() - ago.count();
    // A few bytes, and only in benchmark runs.
    QFile file(traceFile());
    if (file.open(QIODevice::Append))
        file.write(QByteArray(milestone) + ' ' + QByteArray::number(at) + '\n');
}

void startupTraceOnFirstPaint(QWidget *widget, const char *milestone)
{
    if (!traceFile().isEmpty() && widget)
        afterFirstPaint(widget, [milestone] { startupTrace(milestone); });
}
