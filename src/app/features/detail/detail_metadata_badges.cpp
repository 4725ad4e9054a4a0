// The Top-250 and awards readers, and the story and cast readers of the information tab.
#include "features/detail/detail_metadata.h"

#include "core/utils.h"
#include "data/bounded_json.h"
#include "shared/truthy.h"

namespace {

using namespace DetailMetadata;

// Read in two ways. firstInt looks these names up exactly and in this order at the top level, so
// both top_ranking and topRanking are needed. firstIntFromMap compares normalised keys, where
// those two are the same alias and the map's own order decides.
const std::initializer_list<std::string_view> kRankKeys = {
    "top250_imdb_rank", "top_250_imdb_rank", "imdb_top250_rank", "imdb_top_250_rank", "top250_rank",
    "top_250_rank",     "top_ranking",       "topRanking",       "top250",            "top_250"};
const std::initializer_list<std::string_view> kFlagKeys = {"top250_imdb",     "top_250_imdb", "is_top250_imdb",
                                                               "is_top_250_imdb", "imdb_top250",  "imdb_top_250"};
const std::initializer_list<std::string_view> kMetadataNodes = {"fast_meta", "meta", "metadata", "post_metadata"};
const std::initializer_list<std::string_view> kAwardTextKeys = {"awards_text", "award_text", "awards_summary",
                                                                    "award_summary", "imdb_awards"};
const std::initializer_list<std::string_view> kWinKeys = {"award_count", "awards_count", "wins", "win_count",
                                                              "award_wins"};
const std::initializer_list<std::string_view> kNominationKeys = {"nomination_count", "nominations_count",
                                                                     "nominations", "nominee_count"};
const std::initializer_list<std::string_view> kPrizeWinKeys = {"wins", "total_wins", "award_wins"};
// Matched as a set by firstIntFromMap: the place of a name in this list gives it no priority over
// the others.
const std::initializer_list<std::string_view> kPrizeNominationKeys = {"nominations_exclude_wins", "nomination_count",
                                                                          "nominations_count", "nominations"};

// A number outside the list's 250 places counts as no rank, so a top250 key holding 0 or 2024 does
// not end the search.
bool inRankRange(qint64 rank)
{
    return rank >= 1 && rank <= 250;
}

bool matchesAlias(std::string_view key, std::initializer_list<std::string_view> aliases)
{
    // Both sides are normalised, so "Top-250_Rank" meets "top250_rank" as "top250rank".
    const QString normalized = normalizedKey(key);
    for (std::string_view alias : aliases) {
        if (normalizedKey(alias) == normalized)
            return true;
    }
    return false;
}

// Depth-first: an object's own keys are tried before its children, and 0 means nothing was found.
// Callers start at depth 1 because the node already sits one level below the record's root.
qint64 firstTop250RankFromNode(const Json &node, int depth)
{
    if (depth > kMaxRecordDepth)
        return 0;
    if (node.is_object()) {
        if (const qint64 rank = firstIntFromMap(node, kRankKeys); inRankRange(rank))
            return rank;
    } else if (!node.is_array()) {
        // Scalars must leave here: iterating over a JSON scalar yields the scalar itself, so the
        // loop below would recurse on it down to the depth limit.
        return 0;
    }
    for (const Json &value : node) {
        if (const qint64 rank = firstTop250RankFromNode(value, depth + 1); rank > 0)
            return rank;
    }
    return 0;
}

bool hasTop250FlagInNode(const Json &node, int depth)
{
    if (depth > kMaxRecordDepth)
        return false;
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            // A matching key with a false value does not settle the answer; later keys and nested
            // nodes may still set the flag.
            if (matchesAlias(it.key(), kFlagKeys) && detailTruthy(it.value()))
                return true;
        }
    } else if (!node.is_array()) {
        return false;
    }
    for (const Json &value : node) {
        if (hasTop250FlagInNode(value, depth + 1))
            return true;
    }
    return false;
}

// Counts below 1 are treated as absent. Wins 3 and nominations 5 name both, 0 and 5 name the
// nominations alone, and 0 and 0 give an empty string, which callers take as "look further".
QString countText(qint64 wins, qint64 nominations)
{
    if (wins > 0 && nominations > 0)
        return QStringLiteral("برنده ") + faDigits(wins) + QStringLiteral(" جایزه و ") + faDigits(nominations) +
            QStringLiteral(" نامزدی");
    if (wins > 0)
        return QStringLiteral("برنده ") + faDigits(wins) + QStringLiteral(" جایزه");
    if (nominations > 0)
        return faDigits(nominations) + QStringLiteral(" نامزدی");
    return {};
}

// Differs from firstMetadataString in passing over maps and lists, so a text key that holds an
// object is not written into a label as JSON.
QString firstMetadataScalarString(const Json &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(map, key);
        if (value.is_null() || value.is_structured())
            continue;
        const QString text = valueText(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Needs both a count and a name, otherwise the caller moves on to the next entry. An entry named
// "Best Film" with wins 2, and otherWins 5, reads as winner of 2 Best Film, then winner of 5 other
// awards.
QString awardEntryLabel(const Json &entry, qint64 otherWins)
{
    const qint64 count = firstIntFromMap(entry, {"wins", "count"});
    const QString name = firstMetadataScalarString(entry, {"title", "name"});
    if (count < 1 || name.isEmpty())
        return {};
    QString label = QStringLiteral("برنده ") + faDigits(count) + QLatin1Char(' ') + faDigits(name);
    if (otherWins >= 1)
        label += QStringLiteral("، برنده ") + faDigits(otherWins) + QStringLiteral(" جایزه دیگر");
    return label;
}

QString prizesAwardsLabel(const Json &prizes)
{
    // The total serves twice: as the "other awards" part behind a named award, and as the plain
    // count when no entry gives a label.
    const qint64 wins = firstIntFromMap(prizes, kPrizeWinKeys);
    const qint64 nominations = firstIntFromMap(prizes, kPrizeNominationKeys);
    const Json &awards = jsonAt(prizes, "awards");
    if (awards.is_object()) {
        if (QString label = awardEntryLabel(awards, wins); !label.isEmpty())
            return label;
    } else if (awards.is_array()) {
        for (const Json &element : awards) {
            if (!element.is_object())
                continue;
            if (QString label = awardEntryLabel(element, wins); !label.isEmpty())
                return label;
        }
    }
    // Nominations alone give nothing here, which lets firstAwardsString try the node's text and
    // counts first. Its walk over the children can still reach this same map and report them
    // through kNominationKeys.
    if (wins < 1)
        return {};
    return countText(wins, nominations);
}

// Tries the most specific source first within one object: the prizes map, then a ready-made text,
// then bare counts. The children are searched only when all three are empty, so an outer label
// wins over a nested one.
QString firstAwardsString(const Json &node, int depth)
{
    if (depth > kMaxRecordDepth)
        return {};
    if (node.is_object()) {
        if (const Json &prizes = jsonAt(node, "prizes"); prizes.is_object()) {
            if (QString label = prizesAwardsLabel(prizes); !label.isEmpty())
                return label;
        }
        if (QString label = normalizeAwardsLabel(firstMetadataScalarString(node, kAwardTextKeys)); !label.isEmpty())
            return label;
        if (QString label = countText(firstIntFromMap(node, kWinKeys), firstIntFromMap(node, kNominationKeys));
            !label.isEmpty())
            return label;
    } else if (!node.is_array()) {
        return {};
    }
    for (const Json &value : node) {
        if (QString label = normalizeAwardsLabel(firstAwardsString(value, depth + 1)); !label.isEmpty())
            return label;
    }
    return {};
}

} // namespace

namespace DetailMetadata {

// Returns the first match in the map's own order, not in alias order. A matching key whose value
// does not read as an integer is passed over, but a readable 0 ends the search. Since 0 also means
// "not found", callers test the sign or range of the result.
qint64 firstIntFromMap(const Json &map, std::initializer_list<std::string_view> aliases)
{
    if (!map.is_object())
        return 0;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!matchesAlias(it.key(), aliases))
            continue;
        if (auto value = jsonInteger(it.value()))
            return *value;
    }
    return 0;
}

qint64 postTop250Rank(const Resource &post)
{
    // The top level is read by exact key; the metadata nodes are then walked with normalised keys,
    // in the order of kMetadataNodes.
    if (const qint64 rank = firstInt(post, kRankKeys); inRankRange(rank))
        return rank;
    for (std::string_view node : kMetadataNodes) {
        if (const qint64 rank = firstTop250RankFromNode(jsonAt(post.json(), node), 1); rank > 0)
            return rank;
    }
    return 0;
}

bool postHasTop250Flag(const Resource &post)
{
    for (std::string_view key : kFlagKeys) {
        if (detailTruthy(jsonAt(post.json(), key)))
            return true;
    }
    for (std::string_view node : kMetadataNodes) {
        if (hasTop250FlagInNode(jsonAt(post.json(), node), 1))
            return true;
    }
    return false;
}

QString postTop250Label(const Resource &post)
{
    // A known rank wins over the flag, whose label can name no position. postTop250Rank gives 0 or
    // a rank from 1 to 250, so no upper check is needed.
    if (const qint64 rank = postTop250Rank(post); rank >= 1)
        return QStringLiteral("جزو ۲۵۰ عنوان برتر با رتبه ") + faDigits(rank);
    if (postHasTop250Flag(post))
        return QStringLiteral("جزو ۲۵۰ عنوان برتر IMDb");
    return {};
}

QString normalizeAwardsLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // This key serves only to recognise the ways of saying "none". Without case, spaces and
    // separators, "No Awards" becomes "noawards" and "0.0" becomes "00". The escapes are the
    // Arabic semicolon, the Arabic comma and the zero-width non-joiner.
    QString key;
    for (QChar c : trimmed.toLower()) {
        if (c.isSpace() || c == u'-' || c == u'_' || c == u'.' || c == u',' || c == u':' || c == u'\u061B' ||
            c == u'\u060C' || c == u'\u200C')
            continue;
        key.append(c);
    }
    static const QStringList kNone = {
        QStringLiteral("0"),       QStringLiteral("00"),   QStringLiteral("n/a"),    QStringLiteral("na"),
        QStringLiteral("none"),    QStringLiteral("null"), QStringLiteral("noawards"), QStringLiteral("بدون"),
        QStringLiteral("ندارد"),   QStringLiteral("نامشخص")};
    // Text made of separators alone, such as "--", leaves an empty key and counts as no award.
    if (key.isEmpty() || kNone.contains(key))
        return {};
    return faDigits(trimmed);
}

QString postAwardsLabel(const Resource &post)
{
    if (QString label = normalizeAwardsLabel(firstMetadataScalarString(post.json(), kAwardTextKeys)); !label.isEmpty())
        return label;
    for (std::string_view node : kMetadataNodes) {
        if (QString label = normalizeAwardsLabel(firstAwardsString(jsonAt(post.json(), node), 1)); !label.isEmpty())
            return label;
    }
    // Top-level counts come last, so a text or a named award inside a metadata node is preferred
    // to bare numbers.
    return countText(firstInt(post, kWinKeys), firstInt(post, kNominationKeys));
}

QString postStory(const Resource &post)
{
    const QString top = post.firstString({"persian_plot", "plot", "summary", "description", "story", "synopsis"});
    if (!top.trimmed().isEmpty())
        return top.trimmed();
    // Here meta is tried before fast_meta, the reverse of kMetadataNodes. english_plot is read
    // only inside these nodes and last, so the other keys of the same node go first.
    for (std::string_view node : {"meta", "fast_meta", "metadata", "post_metadata"}) {
        const Json &value = jsonAt(post.json(), node);
        if (!value.is_object())
            continue;
        const QString story = firstMetadataString(
            value, {"persian_plot", "plot", "summary", "description", "story", "synopsis", "english_plot"});
        if (!story.isEmpty())
            return story;
    }
    return {};
}

bool isSeries(const Resource &post)
{
    // post_type takes precedence over type, and a title with neither is treated as a movie.
    const QString type = post.string("post_type", post.string("type", QStringLiteral("movie")));
    return type == QLatin1String("tv_show") || type == QLatin1String("mini_series");
}

QString personImage(const Resource &person)
{
    return person.firstString({"avatar", "image", "url"});
}

QString personRole(const Resource &person)
{
    return person.firstString({"character", "character_name", "role", "as", "job", "department"});
}

qint64 episodeCount(const Resource &person)
{
    const Json &value = jsonAt(person.json(), "episode_count");
    if (value.is_null())
        return 0;
    // Going through text lets the number 12 and the string "12" take the same path; a negative or
    // unreadable count becomes 0.
    const auto count = parseIntText(valueText(value));
    return count && *count > 0 ? *count : 0;
}

} // namespace DetailMetadata
