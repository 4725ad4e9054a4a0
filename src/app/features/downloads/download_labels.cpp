/*
 * Turns a download's state, byte counts and speed, or a scheduled time, into the texts and bar
 * values that are shown. Nothing is kept between calls, and the current time comes in as an
 * argument, so equal input gives equal output.
 */
#include "features/downloads/download_labels.h"

#include "core/utils.h"

#include <cmath>

QString downloadListFilterName(DownloadListFilter filter)
{
    switch (filter) {
    case DownloadListFilter::active: return QStringLiteral("active");
    case DownloadListFilter::completed: return QStringLiteral("completed");
    case DownloadListFilter::attention: return QStringLiteral("attention");
    // `all` leaves the switch for the final return, which also catches a value outside the enum.
    case DownloadListFilter::all: break;
    }
    return QStringLiteral("all");
}

bool downloadMatchesFilter(const ManagedDownload &item, DownloadListFilter filter)
{
    const DownloadState state = item.state();
    switch (filter) {
    case DownloadListFilter::active:
        return state == DownloadState::queued || state == DownloadState::downloading || state == DownloadState::paused;
    case DownloadListFilter::completed: return state == DownloadState::completed;
    case DownloadListFilter::attention: return state == DownloadState::failed || state == DownloadState::canceled;
    case DownloadListFilter::all: break;
    }
    return true;
}

QString formatBytes(qint64 bytes)
{
    // Negative counts land here too, so the loop below starts from at least 1.
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // 1536 is divided once and reads "1.5 KB"; 15360 gives 15, which drops the decimal, "15 KB".
    // Stopping at index 4 keeps the lookup inside `units`, so larger sizes stay in TB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value >= 10 || unit == 0 ? 0 : 1;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString downloadSizeLabel(const ManagedDownload &item)
{
    QString label = formatBytes(item.receivedBytes());
    if (item.totalBytes() > 0)
        label += QStringLiteral(" / ") + formatBytes(item.totalBytes());
    if (item.state() == DownloadState::downloading)
        label += QStringLiteral(" | ") + formatBytes(item.speedBytesPerSecond()) + QStringLiteral("/s");
    return label;
}

QString progressText(const ManagedDownload &item)
{
    if (item.state() == DownloadState::completed)
        return QStringLiteral("100%");
    // The known total is checked first, so an unknown size never shows a misleading 0%; 0.456
    // rounds to "46%".
    if (item.totalBytes() > 0)
        return QString::number(std::lround(item.progress() * 100)) + QLatin1Char('%');
    return QStringLiteral("--");
}

std::optional<double> progressValue(const ManagedDownload &item)
{
    const DownloadState state = item.state();
    if (state == DownloadState::completed)
        return 1.0;
    // Queued, failed and canceled items get an empty bar even if bytes have arrived; the valueless
    // bar is kept for running or paused items of unknown size.
    if (state != DownloadState::downloading && state != DownloadState::paused)
        return 0.0;
    if (item.totalBytes() < 1)
        return std::nullopt;
    return item.progress();
}

bool shouldShowDownloadProgress(const ManagedDownload &item)
{
    // Full progress hides the bar even before the state turns to completed.
    return item.state() != DownloadState::completed && item.progress() < 1;
}

QString scheduledDownloadLabel(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    // Any date but today's gets the second word, which suits the times downloadStartFor makes, at
    // most a day ahead.
    const QString day = local.date() == now.toLocalTime().date() ? QStringLiteral("امروز") : QStringLiteral("فردا");
    return day + QStringLiteral("، ") + faDigits(local.time().toString(QStringLiteral("HH:mm")));
}

QDateTime downloadStartFor(const QDateTime &now, QTime chosen)
{
    const QDateTime local = now.toLocalTime();
    // Seconds are dropped, so picking 14:30 at 14:30:20 gives 14:30:00, already past, and the
    // start moves on 24 hours.
    QDateTime start(local.date(), QTime(chosen.hour(), chosen.minute()), Qt::LocalTime);
    if (start <= local)
        start = start.addSecs(86400);
    return start;
}
