// The session's playlist, and the switches to another quality or episode of it: a switch saves the
// file being left, replaces the view through the loading state and starts a new initialisation.
#include "features/playback/playback_session.h"

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/download_links.h"
#include "data/playback_quality_preferences.h"
#include "features/playback/player_playlist.h"

using namespace std::chrono;

QCoro::Task<> PlaybackSession::ensurePlaylistLoaded(int e, PlayerSource source)
{
    const qint64 postId = playerSourcePostId(source);
    if (source.playlist().size() > 1 || !api().isSignedIn() || postId <= 0 || !source.file())
        co_return;
    QPointer<PlaybackSession> self(this);
    const std::shared_ptr<PlayerDiagnostics> diagnostics = m_diagnostics;
    try {
        const Resource post = Resource::fromJson(Json{{"id", postId},
                                                      {"title", source.title().toStdString()},
                                                      {"post_type", source.postType().toStdString()}});
        QList<PlayerPlaylistItem> items = co_await playerPlaylistForPost(post, *source.file(), source.url());
        if (!self || !epochActive(e) || items.size() < 2)
            co_return;
        // The source as it is now: a switch may have replaced it while the files were asked for.
        setSource(m_source.copyWith({.postId = postId, .playlist = std::move(items)}));
    } catch (...) {
        diagnostics->recordException(std::current_exception(), PlayerDiagnosticErrorCategory::network, true);
    }
}

void PlaybackSession::selectQuality(const PlayerPlaylistItem &item)
{
    spawn(playItem(item, true));
}

void PlaybackSession::previousEpisode()
{
    if (const std::optional<PlayerPlaylistItem> item = nearEpisode(-1))
        spawn(playItem(*item));
}

void PlaybackSession::nextEpisode()
{
    if (const std::optional<PlayerPlaylistItem> item = nearEpisode(1))
        spawn(playItem(*item));
}

QCoro::Task<> PlaybackSession::playItem(PlayerPlaylistItem item, bool preservePosition, bool startAtBeginning)
{
    // One switch at a time: a request meanwhile is dropped, not queued.
    if (m_switchInProgress || m_disposed || item.fileId() == currentFileId())
        co_return;
    m_switchInProgress = true;
    const int e = ++m_epoch;
    const milliseconds position = m_softwarePosition;
    QPointer<PlaybackSession> self(this);
    const std::shared_ptr<PlayerDiagnostics> diagnostics = m_diagnostics;
    bool loadingShown = false;
    std::exception_ptr failure;
    try {
        co_await saveCurrentWatchPosition(true);
        if (!self)
            co_return;
        Resource record = item.file();
        if (item.fileId() >= 1) {
            try {
                const Resource fresh = co_await api().file(item.fileId());
                record = mergeFileData(item.file(), fresh);
            } catch (const ApiException &) {
                // The playlist's record is enough to play from.
            }
            if (!self)
                co_return;
        }
        const QString url = co_await resolveFileUrl(item.url(), item.fileId(), record);
        if (!self)
            co_return;
        if (!epochActive(e)) {
            m_switchInProgress = false;
            co_return;
        }
        if (url.trimmed().isEmpty())
            throw ApiException(0, QStringLiteral("لینک پخش دریافت نشد."));
        if (preservePosition)
            m_positions.requestStartPosition(position);

        const std::shared_ptr<PlaybackEngine> old = m_engine;
        setContentState(true, m_trackAwareActive, QString());
        loadingShown = true;
        if (old) {
            // The old engine is closed and released before the new one opens.
            const SharedFuture<void> cleanup = old->shutDown();
            co_await cleanup;
            if (!self)
                co_return;
        }
        if (!epochActive(e)) {
            m_switchInProgress = false;
            co_return;
        }
        if (m_environment.itemSwitchFault)
            m_environment.itemSwitchFault();

        // A switched file is always streamed: the local paths go.
        setSource(m_source.copyWith({.subtitle = playerSubtitleForFile(record),
                                     .url = url,
                                     .localPath = QString(),
                                     .subtitleUrl = subtitleUrlFromFile(record),
                                     .subtitlePath = QString(),
                                     .fileId = item.fileId(),
                                     .resumePosition = preservePosition ? duration_cast<seconds>(position).count() : 0,
                                     .file = record}));
        if (!preservePosition)
            clearTrackPreferences();
        spawn(PlaybackQualityPreferences::remember(m_source.postType(), record));
        setContentState(m_initializing, false, m_errorText);
        m_softwarePosition = milliseconds(0);
        m_softwarePlaying = false;
        m_externalPlayerOpened = false;
        m_positions.setLastSavedSeconds(-1);
        co_await init(preservePosition ? QStringLiteral("quality_switch") : QStringLiteral("playlist_switch"),
                      startAtBeginning);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_positions.clearRequestedStartPosition();
        diagnostics->recordException(failure, PlayerDiagnosticErrorCategory::source, true);
        if (epochActive(e)) {
            const QString message = playerErrorMessage(failure);
            if (loadingShown) {
                // The old view was released with the loading state: none is left to show.
                setContentState(false, false, message);
            }
            Q_EMIT messageRequested(message, std::nullopt);
        }
    }
    m_switchInProgress = false;
}
