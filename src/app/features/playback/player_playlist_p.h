#pragma once
// The rules that player_playlist is built from, for its tests. Not part of its interface.
#include "features/playback/player_playlist.h"

#include <compare>

// Ordered by season, then episode.
struct SeriesEpisodeKey {
    qint64 season = 0;
    qint64 episode = 0;
    friend auto operator<=>(const SeriesEpisodeKey &, const SeriesEpisodeKey &) = default;
};

// The episode and season a file record names; none without an episode number. A record without a
// season number takes `fallbackSeason`, else 0.
std::optional<SeriesEpisodeKey> seriesEpisodeKey(const Resource &file, std::optional<qint64> fallbackSeason = std::nullopt);
// The first run of digits in the text (Persian digits read as ASCII ones); none without a digit or
// when the run does not fit.
std::optional<qint64> intFromText(const QString &text);
// "۱۰۸۰p" 1080, "4K" 2160, "1440p" 1440; 0 for a label without digits.
int qualityRank(const QString &label);
// How far a label's rank lies from `targetRank`; a label without a rank sorts after every real distance.
qint64 qualityDistance(const QString &label, int targetRank);
// Equal after trimming and lower-casing.
bool sameText(const QString &a, const QString &b);
// Both records name the same season and episode; a record without either matches nothing.
bool sameSeriesEpisode(const Resource &a, const Resource &b);
// Negative when `a` is the better stand-in for `current` in another episode, positive when `b` is.
int compareEpisodeVariants(const PlayerPlaylistItem &a, const PlayerPlaylistItem &b, const Resource &current);
