/*
 * Reads loosely typed user-record members and turns a subscription's expiry text into a Persian
 * label. subscriptionRemainingLabel tries the text as a date-time through parseDateTime, then as
 * an epoch number through epochDate, and compares the resulting calendar date with today's. Text
 * that neither can read comes back trimmed but otherwise unchanged. The functions share no state
 * apart from one compiled pattern.
 */
#include "features/account/profile_values.h"

#include "core/utils.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace ProfileValues {

QString string(const Json &map, std::string_view key, const QString &fallback)
{
    const Json &value = jsonAt(map, key);
    if (value.is_null())
        return fallback;
    const QString text = jsonText(value);
    return text.trimmed().isEmpty() ? fallback : text;
}

Json map(const Json &value)
{
    return value.is_object() ? value : Json::object();
}

namespace {

const QRegularExpression &dateTimePattern()
{
    // Compiled on first use and kept. The anchors make trailing text a failure, and the greedy
    // year backs off until month and day fit, so 20240115 splits into 2024, 01 and 15.
    static const QRegularExpression pattern(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d{2})-?(\\d{2})"
        "(?:[ T](\\d{2})(?::?(\\d{2})(?::?(\\d{2}))?)?(?:[.,](\\d+))?)?"
        "(?: ?(?:([zZ])|([+-])(\\d{2})(?::?(\\d{2}))?))?$"));
    return pattern;
}

// Milliseconds of the fraction's first three digits, rounded from the fourth on.
qint64 fractionMs(const QString &digits)
{
    if (digits.isEmpty())
        return 0;
    // Six digits keep the number small however long the fraction is. 1235 becomes 123500, plus 500
    // gives 124000, so 124 ms; 9996 gives 1000 ms, which carries into the next second.
    const QString padded = (digits + QStringLiteral("000000")).left(6);
    return (padded.toLongLong() + 500) / 1000;
}

} // namespace

std::optional<DateTimeText> parseDateTime(const QString &text)
{
    const QRegularExpressionMatch match = dateTimePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    // The proleptic calendar has no year 0; QDate does not take it.
    if (year == 0)
        return std::nullopt;
    const QDate first(year, 1, 1);
    // Counting on from 1 January lets parts roll over: 2024-02-30 becomes 1 February plus 29 days,
    // which is 1 March.
    const QDate date = first.addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    const qint64 ms = ((match.captured(4).toLongLong() * 60 + match.captured(5).toLongLong()) * 60
                       + match.captured(6).toLongLong()) * 1000
        + fractionMs(match.captured(7));
    DateTimeText parsed;
    if (match.hasCaptured(8) || match.hasCaptured(9)) {
        parsed.hasZone = true;
        qint64 offsetMinutes = 0;
        if (match.hasCaptured(9)) {
            offsetMinutes = match.captured(10).toLongLong() * 60 + match.captured(11).toLongLong();
            if (match.captured(9) == QLatin1String("-"))
                offsetMinutes = -offsetMinutes;
        }
        // Subtracting the offset leads to UTC: 12:00+03:30 is 720 - 210 = 510 minutes, so 08:30.
        parsed.instant = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(ms - offsetMinutes * 60000);
    } else {
        parsed.instant = QDateTime(date, QTime(0, 0)).addMSecs(ms);
    }
    if (!parsed.instant.isValid())
        return std::nullopt;
    return parsed;
}

namespace {

bool digitsOnly(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<QDate> epochDate(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    constexpr qint64 kLimitMs = 8'640'000'000'000'000;
    // Numbers below this bound count as seconds, the rest as milliseconds: 1700000000 and
    // 1700000000000 give the same day in November 2023.
    if (n < 10'000'000'000) {
        if (n > kLimitMs / 1000 || n < -kLimitMs / 1000)
            return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(n).toLocalTime().date();
    }
    if (n > kLimitMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(n).toLocalTime().date();
}

} // namespace

QString subscriptionRemainingLabel(const QString &text, QDate today)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    std::optional<QDate> date;
    // All-digit text skips the date parser, which would read eight digits as YYYYMMDD, and goes
    // straight to epochDate.
    if (!digitsOnly(trimmed))
        if (const auto parsed = parseDateTime(trimmed))
            date = parsed->date();
    if (!date)
        date = epochDate(trimmed);
    if (!date || !date->isValid())
        return trimmed;
    // Measured from midnight to midnight, so the expiry's time of day plays no part: 1 May to 4
    // May is 72 hours, 3 days.
    const qint64 hours = QDateTime(today, QTime(0, 0)).secsTo(QDateTime(*date, QTime(0, 0))) / 3600;
    const qint64 days = hours / 24;
    if (days < 0)
        return QStringLiteral("اشتراک منقضی شده");
    if (days == 0)
        return QStringLiteral("امروز تمام می‌شود");
    return faDigits(days) + QStringLiteral(" روز باقی‌مانده");
}

} // namespace ProfileValues
