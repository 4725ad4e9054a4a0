#pragma once
// One resumable playback of the continue-watching list.
#include "data/resource.h"

#include <QString>

#include <algorithm>
#include <optional>

struct LastPlaybackEntry {
    QString title;          // never empty
    QString subtitle;       // season, episode, quality
    QString url;            // entries from the service only
    QString localPath;      // the local entry only
    QString subtitlePath;   // the local entry only
    QString poster;
    QString cover;
    qint64 postId = 0;
    qint64 fileId = 0;
    QString postType = QStringLiteral("movie");
    qint64 position = 0;    // seconds
    qint64 duration = 0;    // seconds, 0 when unknown
    std::optional<Resource> file;

    double progress() const
    {
        if (duration < 1)
            return 0.0;
        return std::clamp(double(position) / double(duration), 0.0, 1.0);
    }
    QString artwork() const { return cover.isEmpty() ? poster : cover; }
};
