/*
 * Turns a player request in JSON into the immutable value the player works from, makes altered
 * copies of that value, and gathers the files of a post as a playlist. A request comes in the last
 * launch argument, inline or through a file, and both routes end in the same check for a player
 * window before any field is read. Input that is not such a request gives no source. The remaining
 * functions describe one file in words and merge two records of a file.
 */
#include "features/playback/player_source.h"

#include "core/isolated_join.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/download_groups.h"
#include "data/download_links.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

#include <cmath>
#include <limits>

namespace {

const QString kFilePrefixes[] = {QStringLiteral("tarnel-player-source-file="), QStringLiteral("--player-source-file=")};

// Null and whitespace-only text count as blank; 0, false and empty arrays do not, so in
// mergeFileData they still replace a known value.
bool blank(const Json &value)
{
    return value.is_null() || (value.is_string() && toQString(value.get<std::string>()).trimmed().isEmpty());
}

QString textForm(const Json &object, std::string_view key, const QString &fallback = {})
{
    const Json &value = jsonAt(object, key);
    return value.is_null() ? fallback : jsonText(value);
}

// A number truncated; anything else by its decimal text; 0 when that does not read.
qint64 windowInt(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number()) {
        const double number = std::trunc(value.get<double>());
        // Written as a negation so that NaN, which fails the comparison, also gives 0. The bound
        // lies just under 2^63 (about 9.22e18), where the cast would stop being defined.
        if (!(std::abs(number) < 9.2e18))
            return 0;
        return qint64(number);
    }
    if (value.is_null())
        return 0;
    return parseIntText(jsonText(value)).value_or(0);
}

std::optional<PlayerSource> sourceFromRequest(const std::optional<Json> &decoded)
{
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    const Json &window = jsonAt(*decoded, "window");
    const Json &source = jsonAt(*decoded, "source");
    if (!window.is_string() || window.get<std::string>() != "player" || !source.is_object())
        return std::nullopt;
    return PlayerSource::fromWindowJson(source);
}

struct FileRead {
    std::optional<PlayerSource> source;
};

FileRead readRequestFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kPlayerSourceFileLimit)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Asks for one byte more than allowed, so a file that grew after the size check above is still
    // noticed and refused instead of being parsed cut short.
    const QByteArray bytes = file.read(kPlayerSourceFileLimit + 1);
    file.close();
    if (bytes.size() > kPlayerSourceFileLimit || bytes.trimmed().isEmpty())
        return {};
    FileRead read{sourceFromRequest(jsonParse(bytes))};
    // A request is handed over once; anything else was not ours to delete.
    if (read.source)
        QFile::remove(path);
    return read;
}

} // namespace

qint64 PlayerPlaylistItem::fileId() const
{
    return m_file.id();
}

QString PlayerPlaylistItem::quality() const
{
    return downloadQualityLabel(m_file);
}

QString PlayerPlaylistItem::fileType() const
{
    return downloadFileTypeKey(m_file).toLower();
}

QString PlayerPlaylistItem::codec() const
{
    return m_file.firstString({"codec", "encode"}).trimmed().toLower();
}

QString PlayerPlaylistItem::label() const
{
    QStringList parts;
    for (const QString &part : {quality().trimmed(), codec().trimmed()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("کیفیت") : parts.join(QLatin1Char(' '));
}

PlayerSource PlayerSource::fromWindowJson(const Json &source)
{
    Fields f;
    f.title = textForm(source, "title");
    f.subtitle = textForm(source, "subtitle");
    f.url = textForm(source, "url");
    f.localPath = textForm(source, "local_path");
    f.subtitleUrl = textForm(source, "subtitle_url");
    f.subtitlePath = textForm(source, "subtitle_path");
    f.poster = textForm(source, "poster");
    f.cover = textForm(source, "cover");
    f.postId = windowInt(jsonAt(source, "post_id"));
    f.fileId = windowInt(jsonAt(source, "file_id"));
    f.resumePosition = windowInt(jsonAt(source, "resume_position"));
    f.postType = textForm(source, "post_type", QStringLiteral("movie"));
    if (const Json &file = jsonAt(source, "file"); file.is_object())
        f.file = Resource::fromJson(file);
    if (const Json &playlist = jsonAt(source, "playlist"); playlist.is_array()) {
        for (const Json &element : playlist) {
            // Elements that are not objects are skipped without dropping the rest. The URL is
            // taken from the request, not derived from the file record.
            if (element.is_object())
                f.playlist.append(PlayerPlaylistItem(Resource::fromJson(jsonAt(element, "file")), textForm(element, "url")));
        }
    }
    return PlayerSource(std::move(f));
}

PlayerSource PlayerSource::copyWith(Changes c) const
{
    // Starts from a full copy, so an unset change keeps the old value, while a set but empty text
    // clears it. For the file, unset also means keep, so a copy can replace it but not remove it.
    Fields f = m;
    if (c.subtitle)
        f.subtitle = std::move(*c.subtitle);
    if (c.url)
        f.url = std::move(*c.url);
    if (c.localPath)
        f.localPath = std::move(*c.localPath);
    if (c.subtitleUrl)
        f.subtitleUrl = std::move(*c.subtitleUrl);
    if (c.subtitlePath)
        f.subtitlePath = std::move(*c.subtitlePath);
    if (c.postId)
        f.postId = *c.postId;
    if (c.fileId)
        f.fileId = *c.fileId;
    if (c.resumePosition)
        f.resumePosition = *c.resumePosition;
    if (c.file)
        f.file = std::move(c.file);
    if (c.playlist)
        f.playlist = std::move(*c.playlist);
    return PlayerSource(std::move(f));
}

std::optional<PlayerSource> playerSourceFromWindowArguments(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return sourceFromRequest(jsonParse(text));
}

QCoro::Task<std::optional<PlayerSource>> loadPlayerSourceFromEntrypointArguments(QStringList arguments)
{
    if (arguments.isEmpty())
        co_return std::nullopt;
    const QString last = arguments.last();
    for (const QString &prefix : kFilePrefixes) {
        if (!last.startsWith(prefix))
            continue;
        // Once a prefix matches, the argument is no longer tried as inline JSON, even when the
        // path is empty or the file holds no request.
        const QString path = last.mid(prefix.size()).trimmed();
        if (path.isEmpty())
            co_return std::nullopt;
        // The lambda holds its own copy of the path because it runs on a pool thread; the
        // coroutine is suspended meanwhile, so the calling thread is not blocked by the read.
        QFuture<FileRead> read = QtConcurrent::run([path] { return readRequestFile(path); });
        const FileRead result = co_await read;
        co_return result.source;
    }
    co_return playerSourceFromWindowArguments(last);
}

QCoro::Task<QList<PlayerPlaylistItem>> playerPlaylistForPost(Resource post, Resource currentFile, QString currentUrl)
{
    QList<Resource> files;
    try {
        const Json answer = co_await api().postFiles(post.id());
        for (const DownloadGroup &group : buildDownloadGroups(answer))
            files.append(allFilesFromDownloadGroup(group));
    } catch (const ApiException &) {
        // Replaces whatever was gathered, so a failed call still leaves the current file in the
        // list.
        files = {currentFile};
    }
    const qint64 currentId = currentFile.id();
    if (std::none_of(files.begin(), files.end(), [&](const Resource &file) { return file.id() == currentId; }))
        files.append(currentFile);

    QList<PlayerPlaylistItem> items;
    QSet<qint64> seen;
    // The first record of an id wins, and ids below 1 are left out, even the current file's. With
    // ids 5, 0, 5, 7 and 7 current, the result is 5 and 7, where 7 carries the caller's record and
    // URL.
    for (const Resource &file : files) {
        const qint64 id = file.id();
        if (id < 1 || seen.contains(id))
            continue;
        seen.insert(id);
        if (id == currentId)
            items.append(PlayerPlaylistItem(currentFile, currentUrl));
        else
            items.append(PlayerPlaylistItem(file, downloadUrlFromResource(file)));
    }
    co_return items;
}

QString playerSubtitleForFile(const Resource &file)
{
    QStringList parts;
    const QString episode = file.firstString({"episode", "episode_number", "episode_index", "number"}).trimmed();
    if (!episode.isEmpty())
        parts << QStringLiteral("قسمت ") + faDigits(episode);
    const QString quality = downloadQualityLabel(file);
    if (!quality.isEmpty())
        parts << quality;
    return joinIsolated(parts);
}

Resource mergeFileData(const Resource &known, const Resource &fresh)
{
    // Works on top-level members only: a nested object is replaced whole. Known {quality: 720p,
    // codec: x264} with fresh {quality: "", codec: x265} gives {quality: 720p, codec: x265}.
    Json merged = known.json().is_object() ? known.json() : Json::object();
    if (fresh.json().is_object()) {
        for (const auto &[key, value] : fresh.json().items()) {
            if (!blank(value))
                merged[key] = value;
        }
    }
    return Resource::fromJson(std::move(merged));
}
