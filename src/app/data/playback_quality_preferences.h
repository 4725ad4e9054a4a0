#pragma once
// The quality last played, per kind of title (film or series), so the play button can pick a file
// of that quality when it has to choose one.
#include "data/resource.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class PlaybackQualityPreferences {
public:
    static QString preferenceKey() { return QStringLiteral("playback_quality_by_post_type"); }
    // "movie" for the type "movie" (trimmed, any case), else "series".
    static QString category(const QString &postType);
    // The file's quality label, trimmed and in lower case; empty when it names none.
    static QString quality(const Resource &file);

    // The first file of the remembered quality for the type's kind, else the first file; none only
    // for an empty list. A stored value that cannot be decoded counts as nothing remembered.
    static QCoro::Task<std::optional<Resource>> preferredFile(QString postType, QList<Resource> files);
    // Stores the file's quality for the type's kind; a file without a quality changes nothing.
    static QCoro::Task<> remember(QString postType, Resource file);
};
