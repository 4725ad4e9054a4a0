/*
 * Remembers one quality label per kind of title as a small JSON map stored as text under a single
 * preference key. remember merges a label into that map, and preferredFile compares it with each
 * candidate; both go through category and quality, so the stored and compared forms agree.
 */
#include "data/playback_quality_preferences.h"

#include "data/download_groups.h"
#include "platform/preference_store.h"

namespace {

// The stored map, each member as text; an absent, undecodable or non-object value is empty.
Json storedQualities(const std::optional<QString> &text)
{
    Json result = Json::object();
    if (!text)
        return result;
    const auto parsed = jsonParse(*text);
    if (!parsed || !parsed->is_object())
        return result;
    // Members that are not strings become text, so a stored number 720 is matched as "720".
    for (const auto &[key, value] : parsed->items())
        result[key] = toStd(jsonText(value));
    return result;
}

// Built outside the coroutine: GCC 12 mishandles lambdas that capture a coroutine's locals.
PreferenceStore::Merge rememberQuality(const QString &kind, const QString &label)
{
    // The callback owns its strings, so it does not depend on the coroutine's variables when the
    // store runs it.
    return [kind = toStd(kind), label = toStd(label)](const std::optional<Json> &stored) {
        std::optional<QString> text;
        if (stored && stored->is_string())
            text = toQString(stored->get<std::string>());
        Json qualities = storedQualities(text);
        qualities[kind] = label;
        // The map is JSON text inside a JSON string value, hence the decoding above. With
        // {"movie":"720p"} stored, remembering "1080p" for a series keeps the movie member and
        // adds the series one.
        return std::optional<Json>(Json(jsonDumpUtf8(qualities)));
    };
}

} // namespace

QString PlaybackQualityPreferences::category(const QString &postType)
{
    return postType.trimmed().toLower() == QLatin1String("movie") ? QStringLiteral("movie") : QStringLiteral("series");
}

QString PlaybackQualityPreferences::quality(const Resource &file)
{
    return downloadQualityLabel(file).trimmed().toLower();
}

QCoro::Task<std::optional<Resource>> PlaybackQualityPreferences::preferredFile(QString postType, QList<Resource> files)
{
    if (files.isEmpty())
        co_return std::nullopt;
    PreferenceStore *store = co_await PreferenceStore::open();
    const Json qualities = storedQualities(store->getString(preferenceKey()));
    const Json &remembered = jsonAt(qualities, toStd(category(postType)));
    if (remembered.is_string() && !remembered.get_ref<const std::string &>().empty()) {
        const QString wanted = toQString(remembered.get<std::string>());
        for (const Resource &file : files) {
            // The comparison is exact because both sides were trimmed and lowered by quality; the
            // list's order decides between files of equal quality.
            if (quality(file) == wanted)
                co_return file;
        }
    }
    co_return files.first();
}

QCoro::Task<> PlaybackQualityPreferences::remember(QString postType, Resource file)
{
    const QString label = quality(file);
    if (label.isEmpty())
        co_return;
    PreferenceStore *store = co_await PreferenceStore::open();
    // Against the stored value under the lock: the other process may have remembered the other kind.
    const QString key = preferenceKey();
    PreferenceStore::Merge merge = rememberQuality(category(postType), label);
    co_await store->update(key, std::move(merge));
}
