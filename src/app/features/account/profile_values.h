#pragma once
// How the profile pages read the user record: texts and maps of loosely typed members, the service's
// date-time texts and the subscription's remaining-days label.
#include "core/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace ProfileValues {

// The member's text form (numbers in decimal) when present, not null and not blank; else `fallback`.
// The text comes back untrimmed.
QString string(const Json &map, std::string_view key, const QString &fallback = {});
// A copy of the value when it is an object, else an empty object.
Json map(const Json &value);

struct DateTimeText {
    QDateTime instant;   // in UTC for a text with a zone, local time otherwise
    bool hasZone = false;
    // The calendar date as written (after rolling over), in UTC for a zoned text.
    QDate date() const { return instant.date(); }
};
// The service's date-time texts: [+-]YYYY[YY][-]MM[-]DD, then optionally [ T]HH[[:]MM[[:]SS]][.,frac]
// and a zone [ ]Z or [ ]±HH[[:]MM]. Months and days past their range roll over into the next ones.
std::optional<DateTimeText> parseDateTime(const QString &text);

// The pill text for `subscription_expire_at`; "" means no pill. `today` is the local date.
QString subscriptionRemainingLabel(const QString &text, QDate today = QDate::currentDate());

} // namespace ProfileValues
