/*
 * Turns whatever subtitle reference a file record holds into one link, trying the cheapest reading
 * first and returning at the first that yields a result.
 */
#include "data/download_subtitle_link.h"

#include "data/api_client.h"
#include "data/download_links_p.h"

namespace {
constexpr std::string_view kMediaBaseKeys[] = {"media_url",      "mediaUrl", "media_base_url",
                                               "mediaBaseUrl",   "base_url", "baseUrl"};
} // namespace

QString subtitleUrlFromFile(const Resource &file)
{
    const QString source = subtitleSourceFromFile(file).trimmed();
    if (source.isEmpty())
        return {};
    if (isHttpUrl(source))
        return source;
    const QString mediaBase = findFirstString(file.json(), std::span(kMediaBaseKeys));
    if (const QString url = normalizeDownloadUrl(source, mediaBase); !url.isEmpty())
        return url;
    // Reached when no URL came out of the media base. Leading slashes go first so the prefix tests
    // can match: "/api/subtitles/storage/a/b.vtt" becomes "a/b.vtt".
    QString path = source;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.startsWith(QLatin1String("api/subtitles/storage/")))
        path.remove(0, int(qstrlen("api/subtitles/storage/")));
    else if (path.startsWith(QLatin1String("subtitles/storage/")))
        path.remove(0, int(qstrlen("subtitles/storage/")));
    return api().subtitleUri(path).toString();
}
