#pragma once
// File links as the service sends them (absolute URLs, "//" forms, short forms naming a numbered
// download host, paths relative to a media base) made into absolute URLs.
#include "data/resource.h"

#include <QCoroTask>
#include <QString>

// An absolute URL, or empty text when none can be made: a relative path needs a media base.
QString normalizeDownloadUrl(const QString &path, const QString &mediaUrl = {});

// The file's absolute download URL, or empty text. fallbackPath stands in when the record has no link.
QString downloadUrlFromResource(const Resource &file, const QString &fallbackPath = {});

bool isHttpUrl(const QString &text);

// The file's absolute subtitle URL, or empty text; storage paths go under the service's subtitle storage.
QString subtitleUrlFromFile(const Resource &file);

// The playable URL of a file: the known URL or the record's link, else the record fetched once more
// from the service when fileId is positive. A result that is not http(s) means there is no link.
QCoro::Task<QString> resolveFileUrl(QString url, qint64 fileId, Resource file);
