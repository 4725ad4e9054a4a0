/*
 * Takes a request to play a file, a title or a continue-watching entry down to one pushed player
 * page. A title is first turned into a file and a position, then handed to the file path, which
 * refreshes the file, resolves its URL, looks for a finished download and fills a PlayerSource. An
 * entry takes that same path when it holds a usable file, and otherwise goes to the push with its
 * stored fields. The launch gate is shared by these routes and stays held while a player page is
 * open. Since each await can outlast the calling page, the page is held in a QPointer and tested
 * again before it is used.
 */
#include "features/playback/open_player.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "core/isolated_join.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/download_groups.h"
#include "data/download_links.h"
#include "data/download_manager.h"
#include "data/last_playbacks.h"
#include "data/managed_download_lookup.h"
#include "data/playback_quality_preferences.h"
#include "data/watch_history_records.h"
#include "features/playback/mpv_library.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/screens.h"

#include <QPointer>
#include <QWidget>

namespace {

// One page is asked for, so a title further back than the first 100 records counts as not found.
constexpr int kHistoryPerPage = 100;

// The calling page is still on screen: not destroyed, and in a window that is shown.
bool mounted(const QPointer<QWidget> &context)
{
    // The QPointer turns null when the widget is destroyed, so it is tested before anything is
    // called on it. Visibility is asked of the window, not the page: a page covered by another one
    // in a shown window still counts.
    return context && context->window() && context->window()->isVisible();
}

void showFailure(const QPointer<QWidget> &context, std::exception_ptr failure)
{
    // The snack bar is spawned, not awaited, so the failed request completes without waiting for
    // it. When the page has gone the failure is only in the log, which callers write first.
    if (mounted(context))
        spawn(showSnackBar(context, failureText(failure)));
}

// The first non-empty of "post_type" and "type" wins, else "movie". The result goes into the
// player source and is also the key under which the remembered quality is looked up.
QString postTypeOf(const Resource &post)
{
    QString type = post.string("post_type");
    if (type.isEmpty())
        type = post.string("type");
    return type.isEmpty() ? QStringLiteral("movie") : type;
}

QString fileSubtitle(const Resource &file, bool offline)
{
    // Empty parts are left out before joining: an offline file with neither an episode nor a
    // quality label gets the offline label alone.
    QStringList parts;
    const QString episode = file.firstString({"episode", "episode_number", "number"}).trimmed();
    if (!episode.isEmpty())
        parts << QStringLiteral("قسمت ") + faDigits(episode);
    const QString quality = downloadQualityLabel(file);
    if (!quality.isEmpty())
        parts << quality;
    if (offline)
        parts << QStringLiteral("پخش آفلاین");
    return joinIsolated(parts);
}

// An empty `file` means that no source has named one yet; the position counts only together with a
// file.
struct Choice {
    std::optional<Resource> file;
    qint64 position = 0;
};

// The first record of the title that names a file wins, and records without a file id are passed
// over. An empty Choice means the history answered but had nothing, while a failed request throws;
// the caller falls back differently for the two.
QCoro::Task<Choice> choiceFromHistory(qint64 postId)
{
    Choice choice;
    const QList<Resource> records = co_await api().watchHistory(false, 1, kHistoryPerPage);
    for (const Resource &record : records) {
        if (watchHistoryPost(record).integer("id") != postId)
            continue;
        const Resource file = watchHistoryFile(record);
        if (file.id() > 0) {
            choice.file = file;
            choice.position = watchHistoryPositionSeconds(record);
            break;
        }
    }
    co_return choice;
}

// The continue-watching entries kept here, when the history cannot be asked.
QCoro::Task<std::optional<Choice>> choiceFromKeptEntries(qint64 postId)
{
    QList<LastPlaybackEntry> entries;
    if (const auto local = co_await loadLastPlayback())
        entries.append(*local);
    entries.append(co_await loadCachedApiLastPlaybacks());
    const auto entry = lastPlaybackEntryForPost(entries, postId);
    if (!entry)
        co_return std::nullopt;
    Choice choice;
    // An entry without its file still gives a resource holding just the id, enough for
    // openPlayerFromFileLink to fetch the rest. An id below 1 is turned down by the caller.
    choice.file = entry->file ? *entry->file : Resource::fromJson(Json{{"id", entry->fileId}});
    choice.position = entry->position;
    co_return choice;
}

// A navigator's own page factory, kept as its child.
class PageFactoryHolder : public QObject {
public:
    PageFactoryHolder(PlayerPageFactory make, QObject *parent) : QObject(parent), factory(std::move(make)) {}
    PlayerPageFactory factory;
};

PageFactoryHolder *factoryHolder(const QObject *navigator)
{
    for (QObject *child : navigator->children()) {
        // The holder has no Q_OBJECT macro, so qobject_cast could not tell it from other children;
        // dynamic_cast can.
        if (auto *holder = dynamic_cast<PageFactoryHolder *>(child))
            return holder;
    }
    return nullptr;
}

QWidget *playerPage(const PlayerSource &source, Navigator *parent)
{
    if (const PageFactoryHolder *holder = factoryHolder(parent))
        return holder->factory(source, parent);
    return Screens::playerScreen(source, false, parent);
}

} // namespace

void setPlayerPageFactory(QWidget *navigator, PlayerPageFactory factory)
{
    // The old holder goes first because factoryHolder returns the first one it finds, and a second
    // would be ignored. Deleting null does nothing, and an empty factory leaves no holder, which
    // brings the normal page back.
    delete factoryHolder(navigator);
    if (factory)
        new PageFactoryHolder(std::move(factory), navigator);
}

// A plain flag without locking: callers have to be on one thread. Whoever gets true must call
// release(), or later launches are refused.
bool PlayerLaunchGate::tryAcquire()
{
    if (m_held)
        return false;
    m_held = true;
    return true;
}

PlayerLaunchGate &playerLaunchGate()
{
    // Allocated once and not deleted, so it stays valid for code that runs during static
    // destruction.
    static auto *gate = new PlayerLaunchGate;
    return *gate;
}

QCoro::Task<> openPlayerScreen(QWidget *context, PlayerSource source)
{
    const QPointer<QWidget> page(context);
    if (!mounted(page))
        co_return;
    // Taken after the mounted check, so that early return leaves no gate held. A second request
    // while a player is open completes quietly, without an exception.
    if (!playerLaunchGate().tryAcquire()) {
        appLogger().warning(QStringLiteral("duplicate player launch suppressed"),
                            Json{{"post_id", source.postId()}, {"file_id", source.fileId()}});
        co_return;
    }
    try {
        Navigator *navigator = Navigator::of(page);
        if (!navigator)
            throw std::runtime_error("no navigator to open the player on");
        // The route's builder keeps its own copy of the source and does not depend on this
        // coroutine's variables.
        auto route = fastRoute([source](Navigator *parent) { return playerPage(source, parent); });
        co_await navigator->push(std::move(route));
    } catch (...) {
        // Released by hand on both ways out, here and after the push returns. The exception goes
        // on to the caller.
        playerLaunchGate().release();
        throw;
    }
    playerLaunchGate().release();
}

QCoro::Task<> openPlayerFromFileLink(QWidget *context, Resource file, Resource post, QString directUrl,
                                     qint64 resumePosition)
{
    const QPointer<QWidget> page(context);
    const qint64 postId = post.id();
    const qint64 givenFileId = file.id();
    appLogger().info(QStringLiteral("playback requested"), Json{{"post_id", postId},
                                                                {"file_id", givenFileId},
                                                                {"has_direct_url", !directUrl.trimmed().isEmpty()},
                                                                {"has_media_url", false}});
    try {
        Resource refreshed = file;
        // A fresh copy is fetched only for a real id. An API error falls back to the file as
        // given, so a finished download may still play; other exceptions end the request in the
        // outer handler.
        if (givenFileId >= 1) {
            try {
                refreshed = co_await api().file(givenFileId);
            } catch (const ApiException &) {
                refreshed = file;
            }
        }
        const QString url = co_await resolveFileUrl(directUrl, refreshed.id(), refreshed);
        const QString subtitleUrl = subtitleUrlFromFile(refreshed);
        const QList<ManagedDownloadPtr> items = downloads().items();
        // Downloads are matched by URL, so the URL has to be resolved before this.
        const ManagedDownloadPtr local = co_await completedDownloadForUrl(url, items);
        const QString localPath = local ? local->filePath() : QString();
        appLogger().info(QStringLiteral("playback source resolved"), Json{{"post_id", postId},
                                                                          {"file_id", refreshed.id()},
                                                                          {"has_url", !url.isEmpty()},
                                                                          {"has_local_file", !localPath.isEmpty()}});
        // Either one is enough to play; the request fails only when both are empty.
        if (url.isEmpty() && localPath.isEmpty())
            throw ApiException(0, QStringLiteral("لینک پخش دریافت نشد. ممکن است ورود یا اشتراک فعال لازم باشد."));
        // The awaits above may have outlasted the page. Leaving now is no failure, so nothing is
        // shown; from here to openPlayerScreen there is no further suspension.
        if (!mounted(page))
            co_return;

        PlayerSource::Fields f;
        f.title = post.title();
        f.subtitle = fileSubtitle(refreshed, !localPath.isEmpty());
        f.url = url;
        f.localPath = localPath;
        f.subtitleUrl = subtitleUrl;
        f.subtitlePath = local ? local->subtitlePath() : QString();
        f.poster = post.poster();
        f.cover = post.cover();
        f.postId = postId;
        f.fileId = refreshed.id();
        // A negative position becomes 0, the start: -5 gives 0, 90 stays 90.
        f.resumePosition = std::max<qint64>(resumePosition, 0);
        f.postType = postTypeOf(post);
        f.file = refreshed;
        f.playlist = {PlayerPlaylistItem(refreshed, url)};
        PlayerSource source(std::move(f));
        co_await openPlayerScreen(page, std::move(source));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        appLogger().error(QStringLiteral("playback request failed before player opened"),
                          Json{{"post_id", postId}, {"file_id", givenFileId}}, failure);
        showFailure(page, failure);
    }
}

QCoro::Task<> playPostFromLastPosition(QWidget *context, Resource post)
{
    const QPointer<QWidget> page(context);
    if (!co_await ensureAuthenticated(page) || !mounted(page))
        co_return;
    const qint64 postId = post.id();
    try {
        Choice choice;
        std::exception_ptr historyFailure;
        try {
            choice = co_await choiceFromHistory(postId);
        } catch (...) {
            // Only stored here, because C++ allows no co_await inside a handler; the fallback runs
            // after it.
            historyFailure = std::current_exception();
        }
        if (historyFailure) {
            const std::optional<Choice> kept = co_await choiceFromKeptEntries(postId);
            // With nothing kept either, the user sees why the history failed, not a message about
            // the fallback.
            if (!kept)
                std::rethrow_exception(historyFailure);
            choice = *kept;
        }
        // Reached when the history answered without a file for this title. The files of all
        // download groups are put in one list, without those lacking an id, and the remembered
        // quality for the post type picks one.
        if (!choice.file) {
            QList<Resource> files;
            const Json answer = co_await api().postFiles(postId);
            for (const DownloadGroup &group : buildDownloadGroups(answer)) {
                for (const Resource &file : allFilesFromDownloadGroup(group)) {
                    if (file.id() > 0)
                        files.append(file);
                }
            }
            const QString type = postTypeOf(post);
            choice.file = co_await PlaybackQualityPreferences::preferredFile(type, files);
            choice.position = 0;
        }
        if (!choice.file || choice.file->id() < 1)
            throw ApiException(0, QStringLiteral("فایلی برای پخش این عنوان وجود ندارد."));
        if (!mounted(page))
            co_return;
        const Resource file = *choice.file;
        const QString noDirectUrl;
        co_await openPlayerFromFileLink(page, file, post, noDirectUrl, choice.position);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        appLogger().error(QStringLiteral("playback selection failed"), Json{{"post_id", postId}}, failure);
        showFailure(page, failure);
    }
}

QCoro::Task<> openLastPlayback(QWidget *context, LastPlaybackEntry entry)
{
    // Either id will do, but the file itself must be there: an entry with file id 42 and no stored
    // file is played straight from its saved URL or local path, with no refresh.
    const bool hasFile = entry.file && (entry.fileId >= 1 || entry.file->id() >= 1);
    if (!hasFile) {
        PlayerSource::Fields f;
        f.title = entry.title;
        f.subtitle = entry.subtitle;
        f.url = entry.url;
        f.localPath = entry.localPath;
        f.subtitlePath = entry.subtitlePath;
        f.poster = entry.poster;
        f.cover = entry.cover;
        f.postId = entry.postId;
        f.fileId = entry.fileId;
        f.postType = entry.postType;
        f.file = entry.file;
        f.resumePosition = entry.position;
        PlayerSource source(std::move(f));
        co_await openPlayerScreen(context, std::move(source));
        co_return;
    }
    // The file path takes a post, so one is rebuilt from the entry's fields, with images only for
    // the addresses that are not empty.
    Json images = Json::array();
    if (!entry.poster.isEmpty())
        images.push_back({{"collection", "post_thumbnail"}, {"url", toStd(entry.poster)}});
    if (!entry.cover.isEmpty())
        images.push_back({{"collection", "post_cover"}, {"url", toStd(entry.cover)}});
    const Resource post = Resource::fromJson(Json{{"id", entry.postId},
                                                  {"title", toStd(entry.title)},
                                                  {"post_type", toStd(entry.postType)},
                                                  {"images", images}});
    const Resource file = *entry.file;
    const QString noDirectUrl;
    co_await openPlayerFromFileLink(context, file, post, noDirectUrl, entry.position);
}

void startLoadingPlaybackEngine()
{
    MpvLibrary::shared().loadInBackground();
}
