/*
 * Finds the link inside a file record and makes an absolute URL of it. Two depth-first walks over
 * the JSON supply raw text: one takes the first usable value under a given list of keys, the other
 * follows link keys through nested objects and lists. downloadUrlFromResource tries the named
 * fields, then the walk, then the caller's fallback, and hands the text with the record's media
 * base to normalizeDownloadUrl. Subtitle links leave here as sent, without that last step.
 */
#include "data/download_links.h"

#include "build_config.h"
#include "data/bounded_json.h"
#include "data/download_links_p.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <vector>

namespace {

constexpr std::array<std::string_view, 6> kMediaBaseKeys = {"media_url", "mediaUrl", "media_base_url",
                                                            "mediaBaseUrl", "base_url", "baseUrl"};

// Order is priority: findDownloadPath pushes these in reverse, so "file_url" comes off its stack
// first and the general "link" last.
constexpr std::array<std::string_view, 8> kDeepLinkKeys = {"file_url", "url_file", "download_url", "download_link",
                                                           "direct_url", "file", "url", "link"};

constexpr std::array<std::string_view, 21> kSubtitleKeys = {
    "vtt_url", "vttUrl", "vtt_file_url", "vttFileUrl", "vtt_path", "vttPath", "vtt",
    "subtitle_url", "subtitleUrl", "url_subtitle", "urlSubtitle", "subtitle_path", "subtitlePath",
    "subtitle_file_url", "subtitleFileUrl", "subtitle_vtt_url", "subtitleVttUrl", "caption_url", "captionUrl",
    "captions_url", "captionsUrl"};

// Not for text that still has its scheme: the "//" after it would shrink to one slash. Callers
// pass the part after the host.
QString collapseSlashes(const QString &text)
{
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    return QString(text).replace(slashes, QStringLiteral("/"));
}

QString withoutLeading(QString text, QChar c)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == c)
        ++n;
    return text.mid(n);
}

QString withoutTrailing(QString text, QChar c)
{
    while (text.endsWith(c))
        text.chop(1);
    return text;
}

// A base set on the record itself wins over one in a nested object, because an object's own keys
// are tried before its children.
QString mediaBaseOf(const Resource &file)
{
    return findFirstString(file.json(), kMediaBaseKeys);
}

} // namespace

bool isHttpUrl(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString normalizeDownloadUrl(const QString &path, const QString &mediaUrl)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return {};
    if (isHttpUrl(trimmed))
        return trimmed;
    if (trimmed.startsWith(QLatin1String("//")))
        return QStringLiteral("http:") + trimmed;

    // "dl3/a/b.mkv" names the numbered download host dl3, served over plain HTTP.
    static const QRegularExpression numberedHost(QStringLiteral("^(dl[0-9]+)/+(.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch host = numberedHost.match(trimmed);
    if (host.hasMatch()) {
        // "dl3//a//b.mkv" gives host "dl3" and rest "a/b.mkv". A bare "dl3/" has an empty rest and
        // falls through to the media base below.
        const QString rest = collapseSlashes(host.captured(2));
        if (!rest.isEmpty())
            return QStringLiteral("http://") + host.captured(1) + u'.' + BuildConfig::downloadDomain() + u'/' + rest;
    }

    QString base = mediaUrl.trimmed();
    if (base.isEmpty())
        return {};
    // A base that already has a scheme keeps it; "/host/media/" is cut to "host/media" and put
    // under https.
    if (isHttpUrl(base))
        base = withoutTrailing(base, u'/');
    else
        base = QStringLiteral("https://") + withoutTrailing(withoutLeading(base, u'/'), u'/');
    QString relative = trimmed;
    // Backslashes turn first, so that the slash clean-up below sees them too: "\a\\b.mkv" ends as
    // "a/b.mkv".
    relative.replace(u'\\', u'/');
    return base + u'/' + collapseSlashes(withoutLeading(relative, u'/'));
}

QString findFirstString(const Json &value, std::span<const std::string_view> keys)
{
    // Depth first with an explicit stack, children pushed in reverse so they come off in order.
    std::vector<const Json *> stack{&value};
    while (!stack.empty()) {
        const Json &node = *stack.back();
        stack.pop_back();
        if (node.is_object()) {
            for (std::string_view key : keys) {
                const Json &candidate = jsonAt(node, key);
                if (candidate.is_null())
                    continue;
                // Blank text and the literal word "null" count as absent, so the next key gets its
                // turn.
                const QString text = boundedJsonText(candidate).trimmed();
                if (!text.isEmpty() && text != QLatin1String("null"))
                    return text;
            }
        }
        if (node.is_structured()) {
            for (auto it = node.rbegin(); it != node.rend(); ++it) {
                if (it->is_structured())
                    stack.push_back(&*it);
            }
        }
    }
    return {};
}

QString findDownloadPath(const Json &value)
{
    std::vector<const Json *> stack{&value};
    while (!stack.empty()) {
        const Json &node = *stack.back();
        stack.pop_back();
        // A bare string is taken as the link itself; below the top level it was reached through a
        // link key or a list.
        if (node.is_string()) {
            const QString text = toQString(node.get_ref<const std::string &>()).trimmed();
            if (!text.isEmpty())
                return text;
        } else if (node.is_array()) {
            for (auto it = node.rbegin(); it != node.rend(); ++it)
                stack.push_back(&*it);
        } else if (node.is_object()) {
            // Only the link keys are followed; a link under any other key is not one.
            for (auto key = kDeepLinkKeys.rbegin(); key != kDeepLinkKeys.rend(); ++key) {
                auto it = node.find(*key);
                if (it != node.end())
                    stack.push_back(&*it);
            }
        }
    }
    return {};
}

QString downloadUrlFromResource(const Resource &file, const QString &fallbackPath)
{
    // "url" and "link" are missing here on purpose of order: they are reached by the walk below,
    // after the more specific keys.
    QString path = file.firstString({"file_url", "url_file", "download_url", "download_link", "direct_url", "file"});
    if (path.trimmed().isEmpty())
        path = findDownloadPath(file.json());
    return normalizeDownloadUrl(path.trimmed().isEmpty() ? fallbackPath : path, mediaBaseOf(file));
}

QString subtitleSourceFromFile(const Resource &file)
{
    return findFirstString(file.json(), kSubtitleKeys);
}
