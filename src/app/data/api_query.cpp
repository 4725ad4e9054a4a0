/*
 * Writes request values into URL paths, query strings and cache keys. The sent query and the cache
 * query both skip nulls and join lists through the same helper, but treat maps differently and are
 * encoded for different readers. The hash and the dot segment check work on finished text and
 * URLs, and no function here keeps state between calls.
 */
#include "data/api_query.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace {

QByteArray formEncode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    for (const char c : utf8) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The cast keeps bytes above 0x7F from turning negative, and the padding keeps two
            // digits: a line feed gives "a", then "0A". As an example, "a b&c" becomes "a+b%26c".
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

// A list value as one text: its non-null items joined with ",".
QString joinedList(const Json &list)
{
    QStringList items;
    for (const auto &item : list) {
        if (!item.is_null())
            items << jsonText(item);
    }
    return items.join(QLatin1Char(','));
}

} // namespace

namespace apiinternal {

QString encodePathSegment(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            // An existing triplet is kept and only upper-cased, so encoding twice changes nothing
            // more: "a%2fb" gives "a%2Fb". A lone percent sign is escaped, "50%" giving "50%25".
            // The size test keeps the look-ahead inside the text.
            out += c;
        } else if (c == '%' && i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2])) {
            out += utf8.mid(i, 3).toUpper();
            i += 2;
        } else {
            out += '%';
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return QString::fromLatin1(out);
}

QByteArray encodeQuery(const Json &query)
{
    QList<QPair<QString, QString>> items;
    if (query.is_object()) {
        for (const auto &[key, value] : query.items()) {
            const QString name = toQString(key);
            if (value.is_null())
                continue;
            if (value.is_array()) {
                const QString joined = joinedList(value);
                // A list with nothing but nulls joins to an empty text and is left out like an
                // empty list.
                if (!joined.isEmpty())
                    items.append({name, joined});
            } else if (value.is_object()) {
                for (const auto &[entryKey, entryValue] : value.items()) {
                    // An entry "a" of the map "f" is named f[a], and formEncode later writes that
                    // name as f%5Ba%5D.
                    if (!entryValue.is_null())
                        items.append({name + QLatin1Char('[') + toQString(entryKey) + QLatin1Char(']'), jsonText(entryValue)});
                }
            } else {
                items.append({name, jsonText(value)});
            }
        }
    }
    QByteArray out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += formEncode(name) + '=' + formEncode(value);
    }
    return out;
}

QString cacheQueryJson(const Json &query)
{
    QList<QPair<QString, QString>> items;
    if (query.is_object()) {
        for (const auto &[key, value] : query.items()) {
            if (value.is_null())
                continue;
            if (value.is_array()) {
                const QString joined = joinedList(value);
                if (!joined.isEmpty())
                    items.append({toQString(key), joined});
            } else {
                // Unlike encodeQuery, a map is not flattened here but becomes one text under its
                // key.
                items.append({toQString(key), jsonText(value)});
            }
        }
    }
    // Sorting by key makes the order of the top-level entries irrelevant, so equal queries share
    // one cache key.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json object = Json::object();
    for (const auto &[key, value] : items)
        object[toStd(key)] = toStd(value);
    return jsonDump(object);
}

QString cacheHash(const QString &text)
{
    // The arithmetic is unsigned, so the multiplication wraps modulo 2^64 as the hash requires.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    const qint64 signedHash = static_cast<qint64>(hash);
    QString out;
    // The magnitude is negated as unsigned because the smallest signed value has no positive
    // counterpart. All bits set gives "-1".
    if (signedHash < 0)
        out = QLatin1Char('-') + QString::number(~hash + 1, 16);
    else
        out = QString::number(hash, 16);
    // Padding goes in front of the sign, so "-1" becomes fourteen zeros and then "-1"; a minus
    // with sixteen digits stays 17 characters long.
    return out.rightJustified(16, QLatin1Char('0'));
}

bool hasDotSegment(const QUrl &url)
{
    // Segments are compared whole: "/a/../b" matches, "/a..b" does not.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    return std::any_of(segments.begin(), segments.end(), [](const QString &segment) {
        return segment == QLatin1String(".") || segment == QLatin1String("..");
    });
}

} // namespace apiinternal
