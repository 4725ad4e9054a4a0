#pragma once
// Tolerant readers of the service's watch-history records, whose shape differs between answers:
// the position, file and title may sit under several keys, nested or flat.
#include "core/json.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string_view>

// The first key holding a number (rounded) or a text that reads as a decimal integer, even 0 or
// below; 0 when none does.
qint64 firstHistoryInt(const Json &map, std::initializer_list<std::string_view> keys);
// A copy of the first value among the keys that is an object, else an empty object.
Json firstHistoryMap(const Json &map, std::initializer_list<std::string_view> keys);

qint64 watchHistoryPositionSeconds(const Resource &record);
Resource watchHistoryFile(const Resource &record);
Resource watchHistoryPost(const Resource &record);
// The first positive duration of the record, the file or the post (or their media summaries);
// "h:mm:ss" and "m:ss" texts are read too.
qint64 watchHistoryDurationSeconds(const Resource &record, const Resource &file, const Resource &post);
QString watchHistoryImageUrl(const QList<Resource> &records, std::initializer_list<std::string_view> keys);
// The full post record when the record lacks artwork or a duration and names a slug; none when
// nothing is missing, or the request fails or outlasts `limit`.
QCoro::Task<std::optional<Resource>> watchHistoryPostDetail(Resource record,
                                                            std::chrono::milliseconds limit = std::chrono::seconds(6));
// Season, episode and quality of a file, joined by " • ".
QString lastPlaybackMetadata(const Resource &file);
