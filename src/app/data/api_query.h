#pragma once
// How the service client writes paths and queries into URLs and response-cache keys. Internal to the
// client and its tests.
#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace apiinternal {

// A path segment percent-encoded: only unreserved characters stay literal, and %XX triplets already
// in the text survive.
QString encodePathSegment(const QString &value);
// The query as sent: nulls and empty lists left out, lists joined with ",", a map flattened one
// level into key[entry]; encoded as a form does ("+" for a space).
QByteArray encodeQuery(const Json &query);
// The query of a response-cache key: values as texts, keys sorted, compact JSON.
QString cacheQueryJson(const Json &query);
// FNV-1a (64 bit) over UTF-8, as signed hexadecimal, left-padded with "0" to 16 characters.
QString cacheHash(const QString &text);
// Whether the path holds a "." or ".." segment, which a server would resolve.
bool hasDotSegment(const QUrl &url);

} // namespace apiinternal
