#pragma once
// What the downloads page and its settings sheet write about an item and a scheduled start; pure
// functions, so the page and its tests read the same texts.
#include "data/download_manager.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

enum class DownloadListFilter { active, completed, attention, all };

QString downloadListFilterName(DownloadListFilter filter);
bool downloadMatchesFilter(const ManagedDownload &item, DownloadListFilter filter);

// "0 B" below 1; one decimal below 10 of a unit above bytes.
QString formatBytes(qint64 bytes);
// Received, " / " total when known, and " | " speed "/s" while downloading.
QString downloadSizeLabel(const ManagedDownload &item);
// "100%" when completed, a whole percentage of a known size, else "--".
QString progressText(const ManagedDownload &item);
// The bar's value; none for a bar that moves without one.
std::optional<double> progressValue(const ManagedDownload &item);
bool shouldShowDownloadProgress(const ManagedDownload &item);

// "امروز" or "فردا", then the 24-hour time in Persian digits.
QString scheduledDownloadLabel(const QDateTime &time, const QDateTime &now);
// The moment a time of day picked at `now` names: today at that minute, or tomorrow when that is
// not after now.
QDateTime downloadStartFor(const QDateTime &now, QTime chosen);
