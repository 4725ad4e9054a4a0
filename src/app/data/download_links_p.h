#pragma once
// The link readers of download_links that the download manager, the play paths and the title's
// download tab share. Not part of its interface.
#include "data/download_links.h"
#include "data/resource.h"

#include <QCoroTask>

#include <initializer_list>
#include <span>
#include <string_view>

bool isHttpUrl(const QString &text);

// The first usable text under one of the keys, searched depth first through the whole value: an
// object's own keys before its children.
QString findFirstString(const Json &value, std::span<const std::string_view> keys);
inline QString findFirstString(const Json &value, std::initializer_list<std::string_view> keys)
{
    return findFirstString(value, std::span(keys.begin(), keys.size()));
}

// A link found by following only the link keys ("file_url" ... "url", "link") through objects and lists.
QString findDownloadPath(const Json &value);

// The file's subtitle link as sent (a URL or a storage path), or empty text.
QString subtitleSourceFromFile(const Resource &file);

// The file's absolute subtitle URL, or empty text; storage paths go under the service's subtitle storage.
QString subtitleUrlFromFile(const Resource &file);

// The playable URL of a file: the known URL or the record's link, else the record fetched once more
// from the service when fileId is positive. A result that is not http(s) means there is no link.
QCoro::Task<QString> resolveFileUrl(QString url, qint64 fileId, Resource file);
