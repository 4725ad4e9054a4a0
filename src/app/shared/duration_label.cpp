/*
 * Turns a duration into clock text, counting whole seconds only.
 */
#include "shared/duration_label.h"

QString durationLabel(std::chrono::milliseconds duration)
{
    // The cast drops the fraction: 3,661,999 ms becomes 3661 s and reads 1:01:01.
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(mmss) : mmss;
}
