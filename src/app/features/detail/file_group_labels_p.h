#pragma once
// What the download tab reads off a title's file groups: colours, badges, season and size labels.
// Shared by the film and series cards; pure, so tests check them one by one.
#include "data/download_groups.h"
#include "data/resource.h"

#include <QColor>
#include <QStringList>

#include <optional>

// The colour of a version: green soft-subbed, violet hard-subbed, amber raw, blue otherwise.
QColor fileTypeColor(const std::optional<Resource> &info, const QString &title);
// Codec and encode, edition, extended, HDR, 4K and encoder badges of a file, each text once, in that order.
QStringList fileExtraBadges(const Resource &file, const QString &qualityLabel);
// A flag that the service sends as a boolean, a number or a text ("true", "1", "yes").
bool movieFileFlag(const Resource &file, std::string_view key);

// Whether a season or group title names the first season ("فصل ۱", "Season 1", "season_1", "1 ...").
bool isFirstSeasonTitle(const QString &title);
// The quality group's source ("WEB-DL", ...) that is not a resolution, else empty.
QString seriesSourceLabel(const DownloadQualityGroup &quality);
// The files' average size ("۱.۱ GB", "۳۵۱ MB"), "نامشخص" when no size converts.
QString averageFileSizeLabel(const QList<Resource> &files);
// A size text ("1.5 GB", "700 mb", "1,024 KB") in megabytes; none when it names no size.
std::optional<double> fileSizeInMegabytes(const QString &text);

// The episode number a file carries under "episode", "episode_number" or "number", else empty.
QString fileEpisodeNumber(const Resource &file);
