#pragma once
// The link readers of download_links that the download manager and the tests share. Not part of its
// interface.
#include "data/download_links.h"
#include "data/resource.h"

#include <initializer_list>
#include <span>
#include <string_view>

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
