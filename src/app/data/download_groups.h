#pragma once
// A title's file tree (the answer of the post-files request, in any of its shapes) grouped by season
// or named node, then by version, then by quality. Keys and files keep the service's order; nothing
// is sorted. The group keys are the display labels themselves.
#include "data/resource.h"

#include <QList>
#include <QString>

#include <optional>

struct DownloadQualityGroup {
    QString title;                  // quality label in Persian digits, " • x265" appended for x265 files
    QString subtitle;               // version, codec and size labels
    std::optional<Resource> info;   // representative record; none for groups built from a flat file list
    QList<Resource> files;
};

struct DownloadFileTypeGroup {
    QString title;                  // version label, without the x265 marker
    QString subtitle;
    std::optional<Resource> info;   // the version node's "info", else its first file
    QList<DownloadQualityGroup> qualityGroups;

    qsizetype itemCount() const;
};

struct DownloadGroup {
    QString title;                  // a season title, a node's own title, or the generic links title
    QList<Resource> files;          // files placed directly in the group; readers list them first
    QList<DownloadFileTypeGroup> fileTypeGroups;
};

// Never fails on odd input: no file record gives an empty list. The post's title is accepted for
// callers that have it at hand; the grouping does not depend on it.
QList<DownloadGroup> buildDownloadGroups(const Json &answer, const QString &postTitle = {});

// Every file-like object anywhere in the value, depth first, also inside file objects.
QList<Resource> flattenResources(const Json &value);

// A file's quality label ("۱۰۸۰p", "۴K"), empty when the file names none; the player labels
// playlist items and remembers a preferred quality by it.
QString downloadQualityLabel(const Resource &file);
// A file's version key as sent ("SoftSub", "Dubbed", ...), else guessed from its title; "Raw" when
// nothing says otherwise.
QString downloadFileTypeKey(const Resource &file);

// All files of all groups regrouped into at most one group; x265 files share the file-type group of
// their version (their quality groups still stay apart). The download tab of a film shows this.
QList<DownloadGroup> movieDownloadGroups(const QList<DownloadGroup> &groups);
// The group's direct files, then those of every quality group of every file-type group, in order.
QList<Resource> allFilesFromDownloadGroup(const DownloadGroup &group);

// Labels of the download tab.
QString fileTypeLabel(const QString &type);
bool looksLikeQualityText(const QString &text);
QString codecDisplayLabel(const QString &text);
QString downloadMetaDisplayLabel(const QString &text);
