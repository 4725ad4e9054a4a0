// The shared text rules of the metadata readers, the title line and the score search.
#include "features/detail/detail_metadata.h"

#include "core/utils.h"
#include "data/bounded_json.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace DetailMetadata {

QString normalizedKey(std::string_view key)
{
    QString out;
    out.reserve(qsizetype(key.size()));
    // Works on bytes and ASCII ranges, so the locale has no say and the bytes of a multi-byte
    // UTF-8 character are dropped. A key written wholly in Persian therefore normalises to an
    // empty string.
    for (char c : key) {
        if (c >= 'A' && c <= 'Z')
            out.append(QChar(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out.append(QChar(c));
    }
    return out;
}

QString valueText(const Json &value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    // Maps and lists are written out by recursion: keep that bounded.
    return value.is_structured() ? boundedJsonText(value) : jsonText(value);
}

QString firstMetadataString(const Json &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(map, key);
        if (value.is_null())
            continue;
        const QString text = valueText(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

bool isMostlyLatin(const QString &text)
{
    int latin = 0;
    int counted = 0;
    for (char32_t c : text.toUcs4()) {
        if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) {
            ++latin;
            ++counted;
        } else if (c >= 0x0600 && c <= 0x06FF) {
            ++counted;
        }
    }
    // Strictly more than half: 3 Latin letters against 2 from the Arabic block pass (6 > 5), 2
    // against 2 do not (4 > 4). Spaces and ASCII digits are not counted, and text with nothing
    // counted is not Latin.
    return counted > 0 && latin * 2 > counted;
}

QString titleLine(const Resource &post)
{
    const QString title = post.firstString({"title_fa", "fa_title"});
    return title.isEmpty() ? post.title() : title;
}

QString imdbScoreText(const Resource &post)
{
    const double rating = post.rating();
    return rating > 0 ? faDigits(QString::number(rating, 'f', 1)) : QString();
}

namespace {

// Unwraps nested objects until it meets a value, trying the keys in the listed order. For example
// {"score": {"value": 87}} goes through score and then value to give "87%".
QString scoreTextAt(const Json &value, int depth)
{
    if (value.is_null() || depth > kMaxRecordDepth)
        return {};
    if (value.is_object()) {
        for (const char *key : {"value", "score", "rating", "meter"}) {
            const QString text = scoreTextAt(jsonAt(value, key), depth + 1);
            if (!text.isEmpty())
                return text;
        }
        return {};
    }
    const QString text = valueText(value).trimmed();
    // A zero is read as "no score", so the search continues elsewhere.
    if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("0.0"))
        return {};
    // Text that carries its own scale, such as "87%" or "7.5/10", is kept as written.
    if (text.endsWith(QLatin1Char('%')) || text.contains(QLatin1Char('/')))
        return text;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    // Anything that is not a plain number is returned unchanged; the conversion below relies on
    // this check.
    if (!number.match(text).hasMatch())
        return text;
    const double n = text.toDouble();
    // The size of a bare number decides its scale: 7.5 becomes "7.5/10" and 10 becomes "10.0/10",
    // while 87.6 is rounded to "88%".
    if (n <= 10)
        return QString::number(n, 'f', 1) + QStringLiteral("/10");
    return QString::number(std::llround(n)) + QLatin1Char('%');
}

} // namespace

QString scoreText(const Json &value)
{
    return scoreTextAt(value, 0);
}

// Strips the scale that scoreText adds or keeps: 87 goes through "87%" to "87", and 7.5 through
// "7.5/10" to "7.5".
QString metacriticScoreText(const Json &value)
{
    const QString s = scoreText(value);
    if (s.isEmpty())
        return s;
    if (s.endsWith(QLatin1Char('%')))
        return s.chopped(1);
    const qsizetype slash = s.indexOf(QLatin1Char('/'));
    // A slash in the first place is not cut at, since nothing would remain.
    return slash > 0 ? s.left(slash) : s;
}

} // namespace DetailMetadata

namespace {

using namespace DetailMetadata;

// What sets one score search apart from another. Aliases must equal a normalised key, while label
// words need only occur within a lower-cased label, so they must be lower case themselves. The
// reader returns an empty string to let the search go on.
struct ScoreSearch {
    QStringList aliases;   // normalised
    QString (*reader)(const Json &);
    QStringList labelWords;
};

// Looks through an object in three passes: keys that name the score, then a record labelled with
// it, then the nested nodes. The passes keep a score on this level ahead of one buried deeper.
QString scoreFromMetadataNode(const Json &node, const ScoreSearch &search, int depth)
{
    if (depth > kMaxRecordDepth)
        return {};
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (search.aliases.contains(normalizedKey(it.key()))) {
                const QString found = search.reader(it.value());
                if (!found.isEmpty())
                    return found;
            }
        }
        // Handles records such as {"source": "Metacritic", "value": 87}, where the name is a value
        // and not a key. Only the first non-blank label field is consulted. It is lower-cased but
        // not normalised, so spaces stay and "meta critic" needs its own label word.
        const QString label = firstMetadataString(
            node, {"source", "name", "key", "meta_key", "post_meta_key", "label", "title", "slug", "field"}).toLower();
        const bool labelled = !label.isEmpty() && std::any_of(search.labelWords.begin(), search.labelWords.end(),
                                                              [&](const QString &w) { return label.contains(w); });
        if (labelled) {
            for (const char *key : {"value", "score", "rating", "rate", "meter", "meta_value", "post_meta_value", "data"}) {
                const QString found = search.reader(jsonAt(node, key));
                if (!found.isEmpty())
                    return found;
            }
        }
        for (const Json &value : node) {
            if (!value.is_structured())
                continue;
            const QString found = scoreFromMetadataNode(value, search, depth + 1);
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    if (node.is_array()) {
        for (const Json &element : node) {
            const QString found = scoreFromMetadataNode(element, search, depth + 1);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QString scoreFromPostMetadata(const Resource &post, const ScoreSearch &search)
{
    const Json &root = post.json();
    // Starting at the root lets a score key at the top level win over one inside a metadata node.
    if (QString found = scoreFromMetadataNode(root, search, 0); !found.isEmpty())
        return found;
    for (const char *key : {"fast_meta", "meta", "metadata", "post_meta", "post_metadata", "ratings", "scores"}) {
        // The check must precede root[key]: on a const JSON object, operator[] requires the key to
        // exist.
        if (!root.contains(key))
            continue;
        if (QString found = scoreFromMetadataNode(root[key], search, 1); !found.isEmpty())
            return found;
    }
    return {};
}

QStringList normalizedAll(std::initializer_list<const char *> keys)
{
    // Different spellings can collapse into the same entry; repeats do not matter to the
    // contains() lookup.
    QStringList out;
    for (const char *key : keys)
        out.append(normalizedKey(key));
    return out;
}

} // namespace

QString rottenTomatoesScore(const Resource &post)
{
    // Static, so the aliases are normalised once, on the first call.
    static const ScoreSearch search{
        normalizedAll({"rotten_tomatoes", "rotten_tomatoes_score", "rotten_tomato_score", "rottentomatoes", "tomato_meter",
                       "tomatometer", "rotten tomatoes", "rotten tomatoes score", "tomato meter"}),
        &DetailMetadata::scoreText,
        {QStringLiteral("rotten"), QStringLiteral("tomato")}};
    return scoreFromPostMetadata(post, search);
}

QString metacriticScoreText(const Resource &post)
{
    // The reader named here is the overload taking a single JSON value, chosen by the type of the
    // field, not this function, which takes the whole post.
    static const ScoreSearch search{
        normalizedAll({"metacritic", "metacritic_score", "meta_critic", "meta_critic_score", "metascore", "meta_score",
                       "meta critic", "meta critic score"}),
        &DetailMetadata::metacriticScoreText,
        {QStringLiteral("metacritic"), QStringLiteral("meta critic"), QStringLiteral("metascore")}};
    return scoreFromPostMetadata(post, search);
}
