/*
 * Turns loosely typed file records and free-form titles into what a download card displays: a
 * colour, badges, a season test, a source name and an average size. Text is normalised before it
 * is matched, by lowering case, making digits Latin or dropping joiners as the test needs, so that
 * spelling variants reach the same branch. The badges lean on movieFileFlag and the average on
 * fileSizeInMegabytes. Nothing is kept between calls but the compiled patterns.
 */
#include "features/detail/file_group_labels_p.h"

#include "core/utils.h"
#include "data/download_groups.h"

#include <QRegularExpression>

#include <cmath>

namespace {

QString withoutJoiners(QString text)
{
    // U+200C is the zero-width non-joiner that Persian typing puts inside words. With it gone, a
    // title matches the literals here, which are written without it.
    return text.remove(QChar(0x200C));
}

} // namespace

QColor fileTypeColor(const std::optional<Resource> &info, const QString &title)
{
    const QString fileType = info ? info->firstString({"file_type"}) : QString();
    const QString text = withoutJoiners((fileType + QLatin1Char(' ') + title).toLower());
    static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
    // "Soft-Sub", "soft_sub" and "soft sub" all become "softsub" here. The Persian phrases contain
    // a space, so they are looked up in the uncompacted text instead.
    const QString compact = QString(text).remove(separators);
    // The first match wins, so a title that names both soft and hard subtitles gets the soft-sub
    // colour.
    if (compact.contains(QLatin1String("softsub")) || text.contains(QStringLiteral("زیرنویس چسبیده"))
        || text.contains(QStringLiteral("زیرنویس چسپیده")))
        return QColor::fromRgba(0xFF22C55E);
    if (compact.contains(QLatin1String("hardsub")) || compact.contains(QLatin1String("hardcoded")))
        return QColor::fromRgba(0xFF8B5CF6);
    if (compact.contains(QLatin1String("raw")))
        return QColor::fromRgba(0xFFF59E0B);
    return QColor::fromRgba(0xFF4DA6FF);
}

bool movieFileFlag(const Resource &file, std::string_view key)
{
    const Json &json = file.json();
    if (!json.is_object())
        return false;
    const auto it = json.find(key);
    if (it == json.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // Any number other than zero sets the flag, so 2 counts as well as 1.
    if (it->is_number())
        return it->get<double>() != 0;
    const QString text = jsonText(*it).trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

QStringList fileExtraBadges(const Resource &file, const QString &qualityLabel)
{
    QStringList badges;
    // The comparison is exact: an edition of "HDR" together with is_hdr gives one badge, while
    // "hdr" and "HDR" would give two.
    const auto add = [&badges](const QString &text) {
        if (!badges.contains(text))
            badges.append(text);
    };
    const QString codec = codecDisplayLabel(file.string("codec"));
    const QString encode = downloadMetaDisplayLabel(file.string("encode"));
    const QString encoder = downloadMetaDisplayLabel(file.string("encoder"));
    const QString edition = file.firstString({"edition", "version", "title_extra", "description"});
    if (!codec.isEmpty() && !encode.isEmpty())
        add(codec + QLatin1Char(' ') + encode);
    else if (!codec.isEmpty())
        add(codec);
    else if (!encode.isEmpty())
        add(encode);
    if (!edition.isEmpty())
        add(edition);
    if (movieFileFlag(file, "extended") && !edition.toLower().contains(QLatin1String("extended")))
        add(QStringLiteral("نسخه Extended"));
    if (movieFileFlag(file, "is_hdr"))
        add(QStringLiteral("HDR"));
    // Latin digits let a quality label written "۴K" count as already saying 4K, so the badge does
    // not repeat it.
    if (movieFileFlag(file, "is_4k") && !latinDigits(qualityLabel).toLower().contains(QLatin1String("4k")))
        add(QStringLiteral("4K"));
    if (!encoder.isEmpty())
        add(encoder);
    return badges;
}

bool isFirstSeasonTitle(const QString &title)
{
    // Every digit is made Latin, not only the one: "فصل ۱۰" must not read as the first season.
    const QString text = withoutJoiners(latinDigits(title)).toLower();
    // The 1 must follow a season word or the start of the text, with only separators between, and
    // no digit may come after it: "season_1" matches, "season 12" does not.
    static const QRegularExpression pattern(QStringLiteral("(?:season|فصل|^)[_\\-\\s]*1(?:\\D|$)"));
    return pattern.match(text).hasMatch();
}

QString seriesSourceLabel(const DownloadQualityGroup &quality)
{
    QStringList candidates;
    candidates << (quality.info ? quality.info->firstString({"quality", "source", "release_type"}) : QString());
    for (const Resource &file : quality.files)
        candidates << file.firstString({"source", "release_type", "quality_source"});
    // The group's own info is tried before its files, and the first candidate that is neither
    // blank nor quality text wins.
    for (const QString &candidate : std::as_const(candidates)) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty() && !looksLikeQualityText(trimmed))
            return trimmed;
    }
    return {};
}

std::optional<double> fileSizeInMegabytes(const QString &text)
{
    // Commas go first so that "1,024 KB" is read as 1024 kb, which gives 1 megabyte.
    const QString normalized = text.trimmed().toLower().remove(QLatin1Char(','));
    static const QRegularExpression pattern(QStringLiteral("([0-9]+(?:\\.[0-9]+)?)\\s*(kb|mb|gb|tb)"));
    const QRegularExpressionMatch match = pattern.match(normalized);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    if (unit == QLatin1String("kb"))
        return value / 1024;
    if (unit == QLatin1String("gb"))
        return value * 1024;
    if (unit == QLatin1String("tb"))
        return value * 1024 * 1024;
    return value;
}

QString averageFileSizeLabel(const QList<Resource> &files)
{
    double sum = 0;
    int count = 0;
    for (const Resource &file : files) {
        // A file whose size does not convert is left out of the count as well as the sum, so it
        // does not pull the average down.
        if (const auto megabytes = fileSizeInMegabytes(file.firstString({"size", "file_size", "formatted_size"}))) {
            sum += *megabytes;
            ++count;
        }
    }
    if (count == 0)
        return QStringLiteral("نامشخص");
    const double average = sum / count;
    // 1.5 GB and 700 MB sum to 2236 MB and average 1118, which is past 1024 and becomes 1.09
    // gigabytes, shown as 1.1 in Persian digits.
    if (average < 1024)
        return faDigits(QString::number(qint64(std::round(average)))) + QStringLiteral(" MB");
    const double gigabytes = average / 1024;
    return faDigits(QString::number(gigabytes, 'f', gigabytes < 10 ? 1 : 0)) + QStringLiteral(" GB");
}

QString fileEpisodeNumber(const Resource &file)
{
    return file.firstString({"episode", "episode_number", "number"});
}
