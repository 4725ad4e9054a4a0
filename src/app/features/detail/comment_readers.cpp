/*
 * Turns comment records of varying shape into the texts, counts and dates a comment card shows.
 * The readers keep no state between calls, so they can be used in any order. Where several keys
 * may hold a value they are tried in order, with a fixed text, an empty result or 0 at the end.
 * Dates go through commentDate, jalaliCommentDate and gregorianToJalali in turn.
 */
#include "features/detail/comment_readers.h"

#include "core/utils.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::string_view kAuthorObjects[] = {"author", "user", "profile"};

QString trimmedText(const Json &value)
{
    return value.is_null() ? QString() : jsonText(value).trimmed();
}

// A name the service made up from a number: never shown.
bool isPlaceholderName(const QString &name)
{
    // Empty counts as a placeholder too, so absent keys are passed over by the same test. "12345",
    // "User-7" and "member12" are refused; "user" and "user_42a" are kept, since the patterns have
    // to cover the whole name.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression generated(QStringLiteral("^(?:user|member)[-_]?[0-9]+$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return name.isEmpty() || digits.match(name).hasMatch() || generated.match(name).hasMatch();
}

QString firstName(const Json &object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const QString candidate = trimmedText(jsonAt(object, key));
        if (!isPlaceholderName(candidate))
            return candidate;
    }
    return {};
}

int clampedToInt(double value)
{
    // Clamped as a double before the cast, since converting an out-of-range double to int is
    // undefined: 3e9 becomes 2147483647.
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return int(std::clamp(std::round(value), low, high));
}

int clampedToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// An author object whose names are all placeholders does not end the search: {"author": {"name":
// "123"}, "user": {"name": "blue fox"}} gives "blue fox". Names on the record itself come after
// the objects, then the fixed text.
QString commentUser(const Resource &comment)
{
    const Json &record = comment.json();
    for (std::string_view objectKey : kAuthorObjects) {
        const Json &author = jsonAt(record, objectKey);
        if (!author.is_object())
            continue;
        const QString name = firstName(author, {"name", "display_name", "full_name", "username", "nickname"});
        if (!name.isEmpty())
            return name;
    }
    const QString own = firstName(record, {"author_name", "user_name", "display_name", "name"});
    return own.isEmpty() ? QStringLiteral("کاربر Corvane") : own;
}

QString commentInitial(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("ک");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

// Within one author object an empty "avatar" hides a filled "avatar_url"; the search then goes on
// with the next author object, not the next key. The picture may be a text or an object holding it
// under "url", "path" or "src".
QString commentAvatar(const Resource &comment)
{
    const Json &record = comment.json();
    for (std::string_view objectKey : kAuthorObjects) {
        const Json &author = jsonAt(record, objectKey);
        if (!author.is_object())
            continue;
        // The first key present decides, even when it holds an empty text.
        const Json *picked = nullptr;
        for (std::string_view key : {"avatar", "avatar_url", "photo_url"}) {
            const Json &value = jsonAt(author, key);
            if (!value.is_null()) {
                picked = &value;
                break;
            }
        }
        if (!picked)
            continue;
        if (picked->is_string()) {
            const QString url = trimmedText(*picked);
            if (!url.isEmpty())
                return url;
        } else if (picked->is_object()) {
            for (std::string_view key : {"url", "path", "src"}) {
                const QString url = trimmedText(jsonAt(*picked, key));
                if (!url.isEmpty())
                    return url;
            }
        }
    }
    return {};
}

QString commentDate(const Resource &comment)
{
    const QString text = comment.firstString({"created_at", "published_at"}).trimmed();
    if (text.isEmpty())
        return {};
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid()) {
        // A date alone is midnight, local time.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return {};
        when = day.startOfDay();
    }
    // Local time first, then the date: 2024-03-19T22:00:00Z is already 20 March at UTC+03:30, so
    // the card shows the first day of 1403.
    return jalaliCommentDate(when.toLocalTime().date());
}

QString jalaliCommentDate(const QDate &localDate)
{
    static const std::array<const char16_t *, 12> kMonths = {
        u"فروردین", u"اردیبهشت", u"خرداد", u"تیر", u"مرداد", u"شهریور",
        u"مهر", u"آبان", u"آذر", u"دی", u"بهمن", u"اسفند"};
    const JalaliDate jalali = gregorianToJalali(localDate.year(), localDate.month(), localDate.day());
    if (jalali.month < 1 || jalali.month > 12)
        return {};
    return faDigits(jalali.day) + u' ' + QString::fromUtf16(kMonths[jalali.month - 1]) + u' ' + faDigits(jalali.year);
}

// Counts days from a fixed start, then takes the Jalali year, month and day out of the remainder.
// 20 March 2024 gives d = 154923 and j = 154863, which is twelve 33-year cycles (year 1375) and
// seven 4-year blocks with r = 0 left: 1403/1/1.
JalaliDate gregorianToJalali(int gy, int gm, int gd)
{
    // Remainders of the method are taken non-negative; C++ division already rounds toward zero.
    const auto mod = [](int a, int b) { return ((a % b) + b) % b; };
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Days from 1 January 1600 to 1 January of gy, with the leap days of the years before gy; gy's
    // own is added below once March is reached.
    int d = 365 * (gy - 1600) + (gy - 1597) / 4 - (gy - 1501) / 100 + (gy - 1201) / 400;
    for (int m = 1; m < gm && m <= 12; ++m)
        d += kMonthDays[m - 1];
    const bool leap = (gy % 4 == 0 && gy % 100 != 0) || gy % 400 == 0;
    if (gm >= 3 && leap)
        d += 1;
    const int j = d + gd - 80;
    // A cycle of 33 years has 12053 days, 33 * 365 plus 8 leap days, and a block of four years has
    // 1461.
    int jy = 979 + 33 * (j / 12053);
    int r = mod(j, 12053);
    jy += 4 * (r / 1461);
    r = mod(r, 1461);
    // The first year of a block is the long one with 366 days, so r = 366 is the first day of the
    // second year: (366 - 1) / 365 adds one year and leaves r = 0.
    if (r >= 366) {
        jy += (r - 1) / 365;
        r = mod(r - 1, 365);
    }
    if (r < 186)
        return {jy, r / 31 + 1, r % 31 + 1};
    return {jy, (r - 186) / 30 + 7, (r - 186) % 30 + 1};
}

// Zero under the first key is an answer: {"likes_count": 0, "like_count": 7} gives 0. Null, or a
// value whose text is not an integer, passes on to the next key.
int commentReactionCount(const Resource &comment, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json &value = jsonAt(comment.json(), key);
        // Tested before the signed case, which accepts unsigned values as well; the cap keeps a
        // value above the qint64 range from turning negative in the cast.
        if (value.is_number_unsigned())
            return clampedToInt(qint64(std::min<quint64>(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max()))));
        if (value.is_number_integer())
            return clampedToInt(value.get<qint64>());
        if (value.is_number_float())
            return clampedToInt(value.get<double>());
        if (value.is_null())
            continue;
        if (const auto parsed = parseIntText(jsonText(value)))
            return clampedToInt(*parsed);
        // An integer text too long for 64 bits is still a count: clamp it by its sign.
        static const QRegularExpression longInteger(QStringLiteral("^\\s*([+-]?)[0-9]+\\s*$"));
        const auto match = longInteger.match(jsonText(value));
        if (match.hasMatch())
            return match.captured(1) == QLatin1String("-") ? std::numeric_limits<int>::min()
                                                            : std::numeric_limits<int>::max();
    }
    return 0;
}

int commentLikes(const Resource &comment)
{
    return commentReactionCount(comment, {"likes_count", "like_count", "likes"});
}

int commentDislikes(const Resource &comment)
{
    return commentReactionCount(comment, {"dislikes_count", "dislike_count", "dislikes"});
}

QList<Resource> commentReplies(const Resource &comment)
{
    for (std::string_view key : {"children", "replies"}) {
        QList<Resource> replies = resourceList(jsonAt(comment.json(), key));
        if (!replies.isEmpty())
            return replies;
    }
    return {};
}

QString commentText(const Resource &comment)
{
    const QString text = comment.firstString({"body", "comment", "content"});
    return text.isEmpty() ? comment.title() : text;
}

QString commentRating(const Resource &comment)
{
    return comment.firstString({"nesk_rate", "rate", "rating"});
}

bool commentIsSpoiler(const Resource &comment)
{
    const Json &value = jsonAt(comment.json(), "is_spoiler");
    // The type is tested first because get<bool> throws on any other type, so 1 or "true" reads as
    // no spoiler.
    return value.is_boolean() && value.get<bool>();
}
