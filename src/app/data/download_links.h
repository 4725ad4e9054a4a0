#pragma once
// File links as the service sends them (absolute URLs, "//" forms, short forms naming a numbered
// download host, paths relative to a media base) made into absolute URLs.
#include "data/resource.h"

#include <QString>

// An absolute URL, or empty text when none can be made: a relative path needs a media base.
QString normalizeDownloadUrl(const QString &path, const QString &mediaUrl = {});

// The file's absolute download URL, or empty text. fallbackPath stands in when the record has no link.
QString downloadUrlFromResource(const Resource &file, const QString &fallbackPath = {});
