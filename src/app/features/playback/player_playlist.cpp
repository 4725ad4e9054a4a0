/*
 * Picks playlist items by reading numbers and labels out of loosely filled file records. Stepping
 * to a neighbouring episode turns each record into a season and episode key, groups the playlist
 * by key in sorted order, moves one key away and ranks the files found there against the playing
 * one. The quality list instead filters the playlist down to the same title part and file type and
 * sorts it by resolution rank. Both paths share the text-to-number helpers, and nothing is kept
 * between calls, so results depend only on the arguments.
 */
#include "features/playback/player_playlist_p.h"

#include "core/utils.h"
#include "data/download_groups.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Finite, so two labels without a rank are equally far away and the next rule in the comparison
// decides between them.
constexpr qint64 kNoQualityDistance = qint64(1) << 30;

QString episodeText(const Resource &file)
{
    // The title is the last resort, so digits inside a title can serve as the episode number.
    return file.firstString({"episode", "episode_number", "episode_index", "number", "title"});
}

std::optional<qint64> seasonNumber(const Resource &file)
{
    return intFromText(file.firstString({"season", "season_number", "season_index"}));
}

QString codecOf(const Resource &file)
{
    return file.firstString({"codec", "encode"});
}

// A post id member: a number rounded, anything else by its text; 0 when that is no integer.
qint64 postIdMember(const Json &value)
{
    // Integers are taken directly, because a detour through double would lose digits above 2^53.
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number()) {
        // The bound lies just under the qint64 maximum, since converting a double outside the
        // range is undefined. NaN fails the comparison too and gives 0.
        const double number = std::round(value.get<double>());
        return std::abs(number) < 9.2e18 ? qint64(number) : 0;
    }
    return parseIntText(jsonText(value)).value_or(0);
}

bool isFilm(const PlayerSource &source)
{
    return source.postType() == QLatin1String("movie");
}

// Earlier wins: -1 when only `a` holds, 1 when only `b` does.
int preferHolding(bool a, bool b)
{
    return a == b ? 0 : (a ? -1 : 1);
}

template<typename T>
int preferSmaller(T a, T b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

} // namespace

std::optional<qint64> intFromText(const QString &text)
{
    // Only the Persian digits count here, not the Arabic-Indic ones.
    QString digits;
    // Stops at the first non-digit after a digit, so "S02E05" gives 2, not 25 or 205.
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            u = u'0' + (u - 0x06F0);
        if (u >= u'0' && u <= u'9')
            digits.append(QChar(u));
        else if (!digits.isEmpty())
            break;
    }
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<SeriesEpisodeKey> seriesEpisodeKey(const Resource &file, std::optional<qint64> fallbackSeason)
{
    const std::optional<qint64> episode = intFromText(episodeText(file));
    if (!episode)
        return std::nullopt;
    return SeriesEpisodeKey{seasonNumber(file).value_or(fallbackSeason.value_or(0)), *episode};
}

int qualityRank(const QString &label)
{
    const QString text = latinDigits(label.toLower());
    // Known sizes are looked for before digits are collected, so other numbers in a label do no
    // harm: "1080p 10bit" gives 1080, where joining its digits would give 108010.
    static const std::pair<const char *, int> kKnown[] = {
        {"2160", 2160}, {"4k", 2160}, {"1080", 1080}, {"720", 720}, {"480", 480}, {"360", 360},
    };
    for (const auto &[needle, rank] : kKnown) {
        if (text.contains(QLatin1String(needle)))
            return rank;
    }
    QString digits;
    for (QChar c : std::as_const(text)) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    bool ok = false;
    const int rank = digits.toInt(&ok);
    return ok ? rank : 0;
}

qint64 qualityDistance(const QString &label, int targetRank)
{
    const int rank = qualityRank(label);
    return rank > 0 ? std::abs(qint64(rank) - targetRank) : kNoQualityDistance;
}

bool sameText(const QString &a, const QString &b)
{
    return a.trimmed().toLower() == b.trimmed().toLower();
}

bool sameSeriesEpisode(const Resource &a, const Resource &b)
{
    const std::optional<qint64> season = seasonNumber(a);
    const std::optional<qint64> episode = intFromText(episodeText(a));
    // Presence is tested first because two empty optionals compare equal, which would make records
    // without numbers match each other.
    return season && episode && season == seasonNumber(b) && episode == intFromText(episodeText(b));
}

int compareEpisodeVariants(const PlayerPlaylistItem &a, const PlayerPlaylistItem &b, const Resource &current)
{
    const QString currentQuality = downloadQualityLabel(current);
    if (int order = preferHolding(sameText(a.quality(), currentQuality), sameText(b.quality(), currentQuality)))
        return order;
    // Equal distances fall through to the later rules. With 1080p playing, 720p and 1440p are both
    // 360 away, so file type, then codec, decide, and only then does the higher rank win. If the
    // current label has no rank, distance is skipped.
    if (const int currentRank = qualityRank(currentQuality); currentRank > 0) {
        if (int order = preferSmaller(qualityDistance(a.quality(), currentRank), qualityDistance(b.quality(), currentRank)))
            return order;
    }
    const QString currentType = downloadFileTypeKey(current);
    if (int order = preferHolding(sameText(a.fileType(), currentType), sameText(b.fileType(), currentType)))
        return order;
    const QString currentCodec = codecOf(current);
    if (int order = preferHolding(sameText(a.codec(), currentCodec), sameText(b.codec(), currentCodec)))
        return order;
    // Negated so that the smaller value is the higher quality.
    if (int order = preferSmaller(-qualityRank(a.quality()), -qualityRank(b.quality())))
        return order;
    return preferSmaller(a.fileId(), b.fileId());
}

std::optional<PlayerPlaylistItem> adjacentSeriesEpisode(const Resource &currentFile, const QList<PlayerPlaylistItem> &playlist,
                                                        int direction)
{
    if (direction == 0)
        return std::nullopt;
    std::optional<SeriesEpisodeKey> current = seriesEpisodeKey(currentFile);
    // The playing record may lack an episode number that the playlist's entry for the same file id
    // has.
    if (!current && currentFile.id() > 0) {
        for (const PlayerPlaylistItem &item : playlist) {
            if (item.fileId() != currentFile.id())
                continue;
            if ((current = seriesEpisodeKey(item.file())))
                break;
        }
    }
    if (!current)
        return std::nullopt;

    // Items without a season are placed in the current one: with season 2 episode 5 playing, a
    // bare episode 6 becomes (2, 6) and follows it.
    std::map<SeriesEpisodeKey, QList<PlayerPlaylistItem>> episodes;
    for (const PlayerPlaylistItem &item : playlist) {
        if (const std::optional<SeriesEpisodeKey> key = seriesEpisodeKey(item.file(), current->season))
            episodes[*key].append(item);
    }
    // The current key need not be in the map, and gaps and season ends need no special case. With
    // (1, 9), (1, 10) and (2, 1), the next after (1, 10) is (2, 1) and the previous is (1, 9).
    QList<PlayerPlaylistItem> *target = nullptr;
    if (direction > 0) {
        if (auto next = episodes.upper_bound(*current); next != episodes.end())
            target = &next->second;
    } else if (auto after = episodes.lower_bound(*current); after != episodes.begin()) {
        target = &std::prev(after)->second;
    }
    if (!target)
        return std::nullopt;
    // A key enters the map only together with an item, so the list has a first element. Full ties
    // keep playlist order.
    std::stable_sort(target->begin(), target->end(), [&](const PlayerPlaylistItem &a, const PlayerPlaylistItem &b) {
        return compareEpisodeVariants(a, b, currentFile) < 0;
    });
    return target->first();
}

qint64 playerSourcePostId(const PlayerSource &source)
{
    if (source.postId() > 0)
        return source.postId();
    if (!source.file())
        return 0;
    const Json &record = source.file()->json();
    // Ids directly on the record win over those in nested objects; a value that is not positive
    // passes the search on to the next key.
    for (std::string_view key : {"post_id", "resource_id"}) {
        if (const qint64 id = postIdMember(jsonAt(record, key)); id > 0)
            return id;
    }
    for (std::string_view key : {"post", "resource", "media"}) {
        const Json &member = jsonAt(record, key);
        if (!member.is_object())
            continue;
        if (const qint64 id = postIdMember(jsonAt(member, "id")); id > 0)
            return id;
    }
    return 0;
}

QList<PlayerPlaylistItem> playerQualityOptions(const PlayerSource &source)
{
    if (!source.file())
        return {};
    const Resource &current = *source.file();
    const QString currentType = downloadFileTypeKey(current).toLower();
    const bool film = isFilm(source);
    QList<PlayerPlaylistItem> options;
    for (const PlayerPlaylistItem &item : source.playlist()) {
        if (item.fileType() == currentType && (film || sameSeriesEpisode(item.file(), current)))
            options.append(item);
    }
    // Stable, so files of equal rank keep their playlist order; labels without a rank count as 0
    // and go last.
    std::stable_sort(options.begin(), options.end(), [](const PlayerPlaylistItem &a, const PlayerPlaylistItem &b) {
        return qualityRank(a.quality()) > qualityRank(b.quality());
    });
    return options;
}

std::optional<PlayerPlaylistItem> playerNearEpisode(const PlayerSource &source, int direction)
{
    // Films are turned away here because digits in their titles could otherwise be read as episode
    // numbers.
    if (!source.file() || isFilm(source))
        return std::nullopt;
    return adjacentSeriesEpisode(*source.file(), source.playlist(), direction);
}
