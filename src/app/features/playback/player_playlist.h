#pragma once
// Which playlist items are the other qualities of the playing file, and which one is the previous or
// next episode. Pure: the session asks again after every change of its source.
#include "features/playback/player_source.h"

#include <optional>

// The title a source belongs to: its own post id, else the one its file record names; 0 when none.
qint64 playerSourcePostId(const PlayerSource &source);

// The playlist items that are qualities of the source's file (the file itself among them), best
// first. A film's are its files of the same version; a series file's those of the same season and
// episode and version, so a file without a season number has none.
QList<PlayerPlaylistItem> playerQualityOptions(const PlayerSource &source);

// The previous (direction -1) or next (1) episode of the source's file; none for a film.
std::optional<PlayerPlaylistItem> playerNearEpisode(const PlayerSource &source, int direction);

// The file of the nearest episode before (negative direction) or after (positive) the current file,
// in the version and quality nearest to what plays; none without one or for direction 0.
std::optional<PlayerPlaylistItem> adjacentSeriesEpisode(const Resource &currentFile, const QList<PlayerPlaylistItem> &playlist,
                                                        int direction);
