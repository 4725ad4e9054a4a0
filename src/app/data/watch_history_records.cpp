/*
 * Reads watch-history records whose fields may sit under different keys or nesting levels. The
 * readers share one pattern: a list of keys is tried in the order given and the first usable value
 * wins, so reordering a list changes which value is chosen. File and post are first brought into
 * Resource form, and the duration and image lookups then search across such resources. Only
 * watchHistoryPostDetail uses the network, and it does so after the local readers have shown that
 * something is missing. Nothing is kept between calls.
 */
#include "data/watch_history_records.h"

#include "core/async.h"
#include "core/isolated_join.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/download_groups.h"

#include <QStringList>

#include <cmath>

namespace {

// Null and whitespace-only text count as blank. A number, including 0, does not, so a season 0
// still reaches the label.
bool blank(const Json &value)
{
    return value.is_null() || (value.is_string() && toQString(value.get<std::string>()).trimmed().isEmpty());
}

// The first non-blank value's text form, trimmed; empty when none.
QString firstText(const Json &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(map, key);
        if (!blank(value))
            return jsonText(value).trimmed();
    }
    return {};
}

// The result refers into `map` or to the static null value, so it must not outlive the map.
// Returning null rather than an optional lets a caller feed the result straight into a second
// lookup, as watchHistoryPost does.
const Json &firstObject(const Json &map, std::initializer_list<std::string_view> keys)
{
    static const Json none;
    for (std::string_view key : keys) {
        const Json &value = jsonAt(map, key);
        if (value.is_object())
            return value;
    }
    return none;
}

qint64 rounded(const Json &number)
{
    // Integers skip the double conversion, which would lose precision above 2^53. Fractions round
    // half away from zero, so 12.5 becomes 13.
    if (number.is_number_integer())
        return number.get<qint64>();
    return qint64(std::llround(number.get<double>()));
}

// A duration text: a positive integer, "m:ss" or "h:mm:ss".
std::optional<qint64> durationText(const QString &text)
{
    if (const auto whole = parseIntText(text)) {
        if (*whole > 0)
            return whole;
        return std::nullopt;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    qint64 total = 0;
    for (const QString &part : parts) {
        const auto value = parseIntText(part);
        if (!value)
            return std::nullopt;
        // Each part shifts the total by a factor of 60, which serves both lengths: "1:02:03" goes
        // 1, 62, 3723, and "2:05" goes 2, 125.
        total = total * 60 + *value;
    }
    return total;
}

// A number at or below zero, or a text that does not read as a duration, does not end the search;
// the next key is tried.
std::optional<qint64> durationIn(const Json &map)
{
    for (std::string_view key : {"duration_seconds", "runtime_seconds", "duration", "runtime"}) {
        const Json &value = jsonAt(map, key);
        if (value.is_number()) {
            if (value.get<double>() > 0)
                return rounded(value);
        } else if (value.is_string()) {
            if (const auto seconds = durationText(toQString(value.get<std::string>())))
                return seconds;
        }
    }
    return std::nullopt;
}

} // namespace

qint64 firstHistoryInt(const Json &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(map, key);
        if (value.is_null())
            continue;
        // A present number ends the search even when it is 0: a position of 0 beside
        // played_seconds of 40 gives 0.
        if (value.is_number())
            return rounded(value);
        if (const auto parsed = parseIntText(jsonText(value)))
            return *parsed;
    }
    return 0;
}

Json firstHistoryMap(const Json &map, std::initializer_list<std::string_view> keys)
{
    // jsonCopy: a damaged answer may nest this member thousands of levels deep.
    const Json &found = firstObject(map, keys);
    return found.is_object() ? jsonCopy(found) : Json::object();
}

qint64 watchHistoryPositionSeconds(const Resource &record)
{
    return firstHistoryInt(record.json(),
                           {"position", "position_seconds", "played_seconds", "current_time", "progress_seconds"});
}

// A positive flat id overrides the id inside the nested object. Without a nested object the result
// holds just that id, and without either it is an empty object.
Resource watchHistoryFile(const Resource &record)
{
    Json file = firstHistoryMap(record.json(), {"file", "product_file"});
    const qint64 id = firstHistoryInt(record.json(), {"file_id", "product_file_id"});
    if (id > 0)
        file["id"] = id;
    return Resource::fromJson(std::move(file));
}

// Tries three sources from richest to poorest: a post object on the record itself, one inside its
// file object, and last a minimal post put together from the flat fields.
Resource watchHistoryPost(const Resource &record)
{
    const Json &json = record.json();
    const Json &direct = firstObject(json, {"post", "resource", "post_data", "media", "titleable"});
    if (direct.is_object())
        return Resource::fromJson(direct);
    const Json &nested = firstObject(firstObject(json, {"file", "product_file"}), {"post", "resource"});
    if (nested.is_object())
        return Resource::fromJson(nested);
    Json built = Json::object();
    // A missing id becomes 0 and a missing slug an empty text. The empty slug is what later keeps
    // watchHistoryPostDetail from sending a request.
    built["id"] = firstHistoryInt(json, {"post_id", "resource_id"});
    built["slug"] = toStd(firstText(json, {"post_slug", "slug"}));
    built["title"] = toStd(record.title());
    for (const char *key : {"images", "thumbnail", "cover"}) {
        // The contains check must come first, because indexing a const JSON object with an absent
        // key is undefined.
        if (json.is_object() && json.contains(key))
            built[key] = jsonCopy(json[key]);
    }
    return Resource::fromJson(std::move(built));
}

qint64 watchHistoryDurationSeconds(const Resource &record, const Resource &file, const Resource &post)
{
    const Json *owners[] = {&record.json(), &file.json(), &post.json()};
    for (const Json *owner : owners) {
        if (const auto seconds = durationIn(*owner))
            return *seconds;
    }
    // Runs after the direct keys of all three owners have failed, so a duration written directly
    // on the post beats one nested in the record's media_summary.
    for (const Json *owner : owners) {
        for (std::string_view key : {"media_summary", "media_info", "metadata"}) {
            const Json &inner = jsonAt(*owner, key);
            if (!inner.is_object())
                continue;
            if (const auto seconds = durationIn(inner))
                return *seconds;
        }
    }
    return 0;
}

QString watchHistoryImageUrl(const QList<Resource> &records, std::initializer_list<std::string_view> keys)
{
    // One key naming a backdrop or cover is enough to ask every record for its cover image before
    // its thumbnail.
    const bool wide = std::any_of(keys.begin(), keys.end(), [](std::string_view key) {
        return key.find("backdrop") != std::string_view::npos || key.find("cover") != std::string_view::npos;
    });
    // All sources of one record are tried before the next record, so the order of the list sets
    // the priority.
    for (const Resource &record : records) {
        const QString image = (wide ? record.image(QStringLiteral("post_cover"), QStringLiteral("post_thumbnail"))
                                    : record.image(QStringLiteral("post_thumbnail")))
                                  .trimmed();
        if (!image.isEmpty())
            return image;
        const QString own = firstText(record.json(), keys);
        if (!own.isEmpty())
            return own;
        for (std::string_view key : {"media_summary", "media", "metadata"}) {
            const QString inner = firstText(jsonAt(record.json(), key), keys);
            if (!inner.isEmpty())
                return inner;
        }
    }
    return {};
}

// The record is taken by value because the coroutine may still need it after the caller has moved
// on.
QCoro::Task<std::optional<Resource>> watchHistoryPostDetail(Resource record, std::chrono::milliseconds limit)
{
    const Resource post = watchHistoryPost(record);
    const QString slug = post.string("slug").trimmed();
    if (slug.isEmpty())
        co_return std::nullopt;
    const bool hasArtwork = !post.poster().trimmed().isEmpty() || !post.cover().trimmed().isEmpty();
    // The empty Resource stands for the file, so a duration known only from the file object does
    // not prevent the request.
    if (hasArtwork && watchHistoryDurationSeconds(record, Resource(), post) >= 1)
        co_return std::nullopt;
    try {
        // Awaiting inside the try turns a failed or timed-out request into "no detail" instead of
        // an exception for the caller.
        co_return co_await withTimeout(api().post(slug), limit);
    } catch (...) {
        co_return std::nullopt;
    }
}

QString lastPlaybackMetadata(const Resource &file)
{
    // Blank parts are left out of the list, so the joined label has no empty segment.
    QStringList parts;
    const QString season = firstText(file.json(), {"season", "season_number"});
    if (!season.isEmpty())
        parts << QStringLiteral("فصل ") + faDigits(season);
    const QString episode = firstText(file.json(), {"episode", "episode_number", "number"});
    if (!episode.isEmpty())
        parts << QStringLiteral("قسمت ") + faDigits(episode);
    const QString quality = downloadQualityLabel(file).trimmed();
    if (!quality.isEmpty())
        parts << quality;
    return joinIsolated(parts);
}
