/*
 * Decides how a home section is presented and picks out the texts and posts that go with it. The
 * service's data is loose, so the kind is told from types, slugs, words in the title and the posts
 * and collections inside. homeSectionKind runs these tests in a fixed order and the first match
 * wins. All functions here are stateless and work on the Resource values passed in.
 */
#include "features/home/home_sections.h"

#include "core/json.h"
#include "core/utils.h"

namespace {

// The service writes Persian words with and without the zero-width non-joiner; patterns are compared
// without it on both sides.
QString folded(QString text)
{
    return text.remove(QChar(0x200C)).toLower();
}

// The text must be folded already, since only the words are folded here. Words match as substrings
// in whatever order they stand, and an empty word list matches.
bool containsAll(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (!text.contains(folded(QString::fromUtf8(word))))
            return false;
    }
    return true;
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(folded(QString::fromUtf8(word))))
            return true;
    }
    return false;
}

QString sectionTitle(const Resource &section)
{
    return folded(section.title());
}

QString sectionSlug(const Resource &section)
{
    return folded(section.string("slug"));
}

// The order is the priority: the first key with a usable text wins, both at a post's top level and
// in its nested maps.
constexpr std::string_view kUpdateKeys[] = {
    "update_info", "updated_info", "last_update", "latest_update", "latest_episode",
    "latest_episode_title", "new_episode", "episode_update", "release_update",
};

// Nested maps are looser still: their texts are trimmed and a literal "null" counts as nothing.
QString firstNestedString(const Json &map)
{
    for (std::string_view key : kUpdateKeys) {
        const Json &value = jsonAt(map, key);
        if (value.is_null())
            continue;
        const QString text = jsonText(value).trimmed();
        if (!text.isEmpty() && text != QLatin1String("null"))
            return text;
    }
    return {};
}

} // namespace

bool isCollectionSection(const Resource &section)
{
    // A section without a type counts as "movie", so it is a collection section only by its slug
    // or its content.
    const QString type = section.firstString({"post_type", "type"}, QStringLiteral("movie")).toLower();
    return type == QLatin1String("collections") || sectionSlug(section).contains(QLatin1String("collection"))
        || !section.collections().isEmpty();
}

bool isUpdatedSeriesSection(const Resource &section)
{
    const QString title = sectionTitle(section);
    const QString slug = sectionSlug(section);
    // Folding removes the joiner but not a letter, so the two Persian spellings need a pattern
    // each.
    return containsAll(title, {"سریال", "بروز"}) || containsAll(title, {"سریال", "بهروز"})
        || containsAll(title, {"updated", "series"}) || containsAll(slug, {"updated", "series"});
}

bool isHotSeriesSection(const Resource &section)
{
    const QString title = sectionTitle(section);
    return containsAll(title, {"سریال", "داغ"})
        || (title.contains(QLatin1String("series")) && containsAny(title, {"hot", "popular", "trending"}))
        || containsAny(sectionSlug(section), {"hot-series", "popular-series", "trending-series"});
}

HomeSectionKind homeSectionKind(const Resource &section)
{
    // The order decides the overlaps: a section with collections and one post is Collections, and
    // a hot series section with one post becomes the banner, not a rail.
    if (isCollectionSection(section))
        return HomeSectionKind::Collections;
    if (section.posts().size() == 1)
        return HomeSectionKind::SinglePost;
    if (isUpdatedSeriesSection(section) || isHotSeriesSection(section))
        return HomeSectionKind::UpdatedSeries;
    return HomeSectionKind::Posters;
}

bool homeSectionHasHeader(HomeSectionKind kind)
{
    return kind != HomeSectionKind::SinglePost;
}

QList<Resource> keptHomeSections(const QList<Resource> &sections)
{
    QList<Resource> kept;
    for (const Resource &section : sections) {
        if (!section.posts().isEmpty() || !section.collections().isEmpty())
            kept.append(section);
    }
    return kept;
}

QString updatedSeriesInfo(const Resource &post)
{
    for (std::string_view key : kUpdateKeys) {
        // One key is asked at a time, which keeps the order of kUpdateKeys.
        if (const QString text = post.firstString({key}); !text.isEmpty())
            return text;
    }
    // Reached only when no top-level key gave a text. A value under these names that is not an
    // object is skipped.
    for (const char *key : {"media_summary", "fast_meta"}) {
        const Json &map = jsonAt(post.json(), key);
        if (map.is_object()) {
            if (const QString text = firstNestedString(map); !text.isEmpty())
                return text;
        }
    }
    // The last resort builds a text from numbers: season 2 and episode 5 name both, episode 5
    // alone names the episode, and a season alone gives nothing.
    const QString season = post.firstString({"latest_season", "last_season", "season_number"});
    const QString episode = post.firstString({"latest_episode_number", "last_episode", "episode_number"});
    if (!season.isEmpty() && !episode.isEmpty())
        return QStringLiteral("فصل ") + faDigits(season) + QStringLiteral(" قسمت ") + faDigits(episode);
    if (!episode.isEmpty())
        return QStringLiteral("قسمت ") + faDigits(episode);
    return {};
}

QList<Resource> homeHeroPosts(const QList<Resource> &sections)
{
    constexpr qint64 kUnordered = 1073741824;
    const Resource *chosen = nullptr;
    qint64 chosenOrder = 0;
    for (const Resource &section : sections) {
        if (section.posts().isEmpty())
            continue;
        const qint64 order = section.integer("sort_order", kUnordered);
        // The strict comparison keeps the earlier section on a tie: orders 5, 2, 2 choose the
        // second. Testing for no choice yet lets the first section with posts in even when its
        // order is kUnordered or more.
        if (!chosen || order < chosenOrder) {
            chosen = &section;
            chosenOrder = order;
        }
    }
    return chosen ? chosen->posts() : QList<Resource>();
}
