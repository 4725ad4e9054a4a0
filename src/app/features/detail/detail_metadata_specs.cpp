// The rows of the info card (year, runtime, creators, countries, languages, ...) and the readers behind them.
#include "features/detail/detail_metadata.h"

#include "core/utils.h"
#include "data/bounded_json.h"

namespace {

// A joined value equal to this placeholder counts as missing, so the next key is tried.
const QString kUntitled = QStringLiteral("بدون عنوان");

bool isRegionalIndicator(char32_t c)
{
    // The 26 regional indicator symbols stand for A to Z; a pair of them spells a country code and
    // is shown as a flag.
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

QString joinFirstTwo(const QStringList &parts, const QString &separator)
{
    return parts.mid(0, 2).join(separator);
}

} // namespace

// Leftover seconds are dropped: 5400 gives 90 minutes, shown as 1 hour and 30 minutes. A full hour
// still shows its 0 minutes, and anything under 60 seconds gives 0 minutes.
QString runtimeLabel(qint64 seconds)
{
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    if (hours == 0)
        return faDigits(minutes) + QStringLiteral(" دقیقه");
    return faDigits(hours) + QStringLiteral(" ساعت و ") + faDigits(minutes % 60) + QStringLiteral(" دقیقه");
}

namespace DetailMetadata {

QList<Resource> boundedList(const Resource &post, std::string_view key)
{
    return resourceList(boundedJsonCopy(jsonAt(post.json(), key)));
}

// Goes by the order of the keys, unlike firstIntFromMap. A missing or unreadable value moves on to
// the next key, but a readable 0 is returned at once and looks the same as "none found".
qint64 firstInt(const Resource &post, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (auto value = jsonInteger(jsonAt(post.json(), key)))
            return *value;
    }
    return 0;
}

QString postYearLabel(const Resource &post)
{
    const QString range = post.firstString({"release_year_range", "year_range", "release_range", "aired_years"});
    // A range written by the service wins over one built from separate years.
    if (!range.isEmpty())
        return faDigits(range);
    const qint64 start = post.integer("release_year");
    const qint64 end = firstInt(post, {"end_year", "ended_year", "last_release_year", "release_year_end"});
    // Years 2019 and 2023 give a range. An end that is missing or equal to the start leaves the
    // single year, and an end without a start gives nothing.
    if (start > 0 && end > 0 && start != end)
        return faDigits(start) + QStringLiteral(" تا ") + faDigits(end);
    if (start < 1)
        return {};
    return faDigits(start);
}

// Accepts the three shapes a field may take: a string is used as it is, one object gives its
// title, and a list gives at most its first two non-blank titles. Objects and lists are copied to
// a bounded depth before a Resource is made from them.
QString joinedResourceTitles(const Json &value)
{
    if (value.is_string())
        return valueText(value).trimmed();
    if (value.is_object())
        return Resource::fromJson(boundedJsonCopy(value)).title().trimmed();
    QStringList titles;
    for (const Resource &entry : resourceList(boundedJsonCopy(value))) {
        const QString title = entry.title().trimmed();
        if (!title.isEmpty())
            titles.append(title);
    }
    return joinFirstTwo(titles, QStringLiteral("، "));
}

// Keys are alternatives, not parts: the first one that yields a real title supplies the whole
// value.
QString joinedFirstAvailableResourceTitles(const Resource &post, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const QString joined = joinedResourceTitles(jsonAt(post.json(), key));
        if (!joined.isEmpty() && joined != kUntitled)
            return joined;
    }
    return {};
}

// Falls back in three steps: the top-level creator fields, the creators inside meta, and finally
// the cast members whose cast_type is "creator" in any letter case.
QString postCreators(const Resource &post)
{
    if (QString creators = joinedFirstAvailableResourceTitles(post, {"creators", "creator", "created_by"});
        !creators.isEmpty())
        return creators;
    const Json &meta = jsonAt(post.json(), "meta");
    if (meta.is_object()) {
        if (QString creators = joinedResourceTitles(jsonAt(meta, "creators")); !creators.isEmpty())
            return creators;
    }
    QStringList names;
    for (const Resource &person : boundedList(post, "cast")) {
        if (person.firstString({"cast_type"}).toLower() != QLatin1String("creator"))
            continue;
        const QString name = person.title().trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return joinFirstTwo(names, QStringLiteral(", "));
}

QString countryFlagCode(const QString &text)
{
    const auto points = text.toUcs4();
    // Only a pair at the very start counts; a flag later in the text gives no code.
    if (points.size() < 2 || !isRegionalIndicator(points[0]) || !isRegionalIndicator(points[1]))
        return {};
    QString code;
    // The distance from the first indicator symbol is the letter's place in the alphabet: U+1F1EE
    // is 8 on, giving "i", and U+1F1F7 is 17 on, giving "r", so the pair becomes "ir".
    code.append(QChar(char16_t(u'a' + (points[0] - 0x1F1E6))));
    code.append(QChar(char16_t(u'a' + (points[1] - 0x1F1E6))));
    return code;
}

// Replaces a leading flag with its two-letter code, so that flag followed by "Iran" becomes "ir
// Iran". A name without a flag is only trimmed.
QString countryDisplayTitle(const Resource &country)
{
    const QString name = country.title().trimmed();
    if (name.isEmpty())
        return {};
    const QString code = countryFlagCode(name);
    QString rest = name;
    if (!code.isEmpty()) {
        // Two indicator symbols lie outside the basic plane: four UTF-16 units.
        rest = name.mid(4).trimmed();
    }
    rest = rest.trimmed();
    return code.isEmpty() ? rest : code + QLatin1Char(' ') + rest;
}

QString postCountries(const Resource &post)
{
    const QList<Resource> countries = boundedList(post, "countries");
    // countries is tried again here because joinedResourceTitles also reads a plain string or a
    // single object, which are not lists.
    if (countries.isEmpty())
        return joinedFirstAvailableResourceTitles(post, {"country", "countries"});
    QStringList titles;
    for (const Resource &country : countries) {
        const QString title = countryDisplayTitle(country);
        if (!title.isEmpty())
            titles.append(title);
    }
    return joinFirstTwo(titles, QStringLiteral("، "));
}

QList<PostInfoRowData> postSpecRows(const Resource &post)
{
    QString creators = postCreators(post);
    // Directors stand in under the same label only when no creator was found.
    if (creators.isEmpty())
        creators = joinedFirstAvailableResourceTitles(post, {"directors", "director"});
    const qint64 runtime = post.runtimeSeconds();
    // The order here is the order of the rows. Each value is worked out first, and an empty one
    // drops its row below. That is why a runtime of 0 must become an empty string: runtimeLabel
    // would give "0 minutes" and keep the row.
    const PostInfoRowData all[] = {
        {QStringLiteral("سال انتشار"), postYearLabel(post), SpecIcon::CalendarMonth, {0xFF8CC7FF, 0xFFE3A91B}},
        {QStringLiteral("مدت زمان"), runtime > 0 ? runtimeLabel(runtime) : QString(), SpecIcon::Clock,
         {0xFF31D27A, 0xFF6CB7FF}},
        {QStringLiteral("سازندگان"), creators, SpecIcon::Microphone, {0xFF5B8DFF, 0xFF8F6DF6}},
        {QStringLiteral("کشور"), postCountries(post), SpecIcon::Flag, {0xFF42D485, 0xFFF1B22E}},
        {QStringLiteral("زبان"), joinedFirstAvailableResourceTitles(post, {"languages", "language"}), SpecIcon::Translate,
         {0xFFFF7A32, 0xFFEF6DA8}},
        {QStringLiteral("شبکه پخش"),
         joinedFirstAvailableResourceTitles(post, {"streaming_channels", "streaming_channel", "network", "networks"}),
         SpecIcon::VideoCamera, {0xFF5578FF, 0xFF5AD28A}},
    };
    QList<PostInfoRowData> rows;
    for (const PostInfoRowData &row : all) {
        if (!row.value.isEmpty())
            rows.append(row);
    }
    return rows;
}

QList<PostInfoTabData> postFeatureChips(const Resource &post)
{
    // Exactly the boolean true: the service's "1" and "yes" do not count here.
    const Json flags = post.flags();
    const auto isTrue = [&](const char *key) {
        const Json &value = jsonAt(flags, key);
        // The type is tested first because get<bool>() throws on a value that is not a boolean.
        return value.is_boolean() && value.get<bool>();
    };
    QStringList labels;
    if (isTrue("is_subtitled"))
        labels.append(QStringLiteral("زیرنویس"));
    if (isTrue("is_dubbed"))
        labels.append(QStringLiteral("دوبله"));
    // With neither flag set the list itself is empty, rather than holding a strip without labels;
    // otherwise one strip carries both labels.
    if (labels.isEmpty())
        return {};
    return {PostInfoTabData{labels}};
}

} // namespace DetailMetadata
