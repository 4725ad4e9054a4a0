#pragma once
// Readers of a title's loosely structured metadata: the service puts scores, ranks, awards and
// values in no fixed place, so each reader tries exact keys at known places or walks the nodes in
// document order comparing normalised keys. Pure functions over Resource::json(); walks stop at
// kMaxRecordDepth levels, so a hostile nesting gives nothing instead of exhausting the stack.
#include "data/resource.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string_view>

// Rotten Tomatoes and Metacritic scores as the service wrote them, or "" when the title has none.
QString rottenTomatoesScore(const Resource &post);
QString metacriticScoreText(const Resource &post);
// "۱ ساعت و ۳۰ دقیقه", "۴۵ دقیقه": whole minutes of a runtime in seconds.
QString runtimeLabel(qint64 seconds);

// A info row of the info card; the icon is named by its picture.
enum class SpecIcon { CalendarMonth, Clock, Microphone, Flag, Translate, VideoCamera };
struct PostInfoRowData {
    QString label;
    QString value;
    SpecIcon icon;
    QRgb colors[2];   // the icon's gradient, the first at the top right
};
// The subtitled and dubbed strip, labels in display order.
struct PostInfoTabData {
    QStringList labels;
};

// The readers below are internal to the detail page; the header shows them for their tests.
namespace DetailMetadata {

// Lower case with everything but a-z and 0-9 removed: "Rotten_Tomatoes" gives "rottentomatoes".
QString normalizedKey(std::string_view key);
// A JSON string unchanged, any other value in its text form.
QString valueText(const Json &value);
// The first of `keys` (exact) whose value is not null and whose text is not blank, trimmed.
QString firstMetadataString(const Json &map, std::initializer_list<std::string_view> keys);
// Latin letters are more than half of the Latin and Arabic-block letters.
bool isMostlyLatin(const QString &text);

// The records of a list under `key` (as resourceList reads it), copied only to the record depth:
// copying a record nests as deep as the record does.
QList<Resource> boundedList(const Resource &post, std::string_view key);

// Quick meta.
QString titleLine(const Resource &post);
QString imdbScoreText(const Resource &post);   // Persian digits, one decimal; "" for no rating
QString scoreText(const Json &value);
QString metacriticScoreText(const Json &value);

// Info rows.
QList<PostInfoRowData> postSpecRows(const Resource &post);
QList<PostInfoTabData> postFeatureChips(const Resource &post);
QString postYearLabel(const Resource &post);
qint64 firstInt(const Resource &post, std::initializer_list<std::string_view> keys);
QString joinedResourceTitles(const Json &value);
QString joinedFirstAvailableResourceTitles(const Resource &post, std::initializer_list<std::string_view> keys);
QString postCreators(const Resource &post);
QString postCountries(const Resource &post);
QString countryDisplayTitle(const Resource &country);
QString countryFlagCode(const QString &text);

// Top-250 and awards.
QString postTop250Label(const Resource &post);
qint64 postTop250Rank(const Resource &post);
bool postHasTop250Flag(const Resource &post);
QString postAwardsLabel(const Resource &post);
QString normalizeAwardsLabel(const QString &text);
qint64 firstIntFromMap(const Json &map, std::initializer_list<std::string_view> aliases);

// Story and cast.
QString postStory(const Resource &post);
bool isSeries(const Resource &post);
QString personImage(const Resource &person);
QString personRole(const Resource &person);
qint64 episodeCount(const Resource &person);   // 0 unless a positive integer

} // namespace DetailMetadata
