// The session's start and end, its initialisation, the content and the engine of the file on show, its
// logs, its diagnostics and the external player.
#include "features/playback/playback_session.h"

#include "core/app_logger.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/playback_quality_preferences.h"
#include "data/playback_state_store.h"
#include "features/playback/mpv_player.h"
#include "features/playback/playback_resume.h"
#include "features/playback/player_playlist.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/video_backend.h"
#include "platform/url_launcher.h"
#include "shared/app_notifiers.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

const char kEngineSummary[] = "libmpv track-aware engine";

// The cast truncates towards zero, so 59,999 ms gives 59.
qint64 wholeSeconds(milliseconds value)
{
    return duration_cast<seconds>(value).count();
}

} // namespace

// ---- The session: start and end ----

PlaybackSession::PlaybackSession(PlayerSource source, bool standaloneWindow, PlayerScreenTimings timings,
                                 PlayerScreenEnvironment environment, QObject *parent)
    : QObject(parent), m_source(source), m_qualityOptions(playerQualityOptions(m_source)),
      m_previousEpisode(playerNearEpisode(m_source, -1)), m_nextEpisode(playerNearEpisode(m_source, 1)),
      m_standaloneWindow(standaloneWindow), m_timings(timings), m_environment(std::move(environment)),
      m_store(m_environment.store ? m_environment.store : &windowsPlaybackStateStore()),
      m_lifecycle(m_environment.lifecycle ? m_environment.lifecycle : &appLifecycle()),
      m_clock(m_environment.clock ? m_environment.clock : makeSteadyPlayerViewClock()),
      m_positions(std::move(source), m_diagnostics, {m_environment.store, m_environment.queue}),
      m_subtitleAppearance(std::make_shared<PlayerSubtitleAppearanceController>())
{
}

PlaybackSession::~PlaybackSession()
{
    // Does nothing when dispose() has already run, since m_disposed makes the second call return
    // at once.
    dispose();
}

void PlaybackSession::start(std::optional<double> displayRefreshRate)
{
    // dispose() reads this flag to tell whether the steps below have to be undone.
    m_started = true;
    m_displayRefreshRateHertz = normalizedPlayerDisplayRefreshRate(displayRefreshRate);
    m_frameTimingAggregator = std::make_unique<PlayerFrameTimingAggregator>(
        playerFrameBudgetMilliseconds(m_displayRefreshRateHertz));
    connect(m_lifecycle, &AppLifecycleSource::changed, this, &PlaybackSession::didChangeAppLifecycleState);

    m_diagnostics->recordPhase(PlayerDiagnosticPhase::session, QStringLiteral("player opened"));
    m_diagnostics->recordState(PlayerDiagnosticPlaybackState::loading);
    m_diagnostics->record(PlayerMetricsDiagnostic({.displayRefreshRateHz = m_displayRefreshRateHertz,
                                                   .frameBudgetMs = playerFrameBudgetMilliseconds(m_displayRefreshRateHertz)}));
    // Paired with the -1 in dispose(); one without the other would leave the depth off by one.
    schedulePlayerScreenDepthDelta(1);
    if (const std::optional<Resource> &file = m_source.file())
        spawn(PlaybackQualityPreferences::remember(m_source.postType(), *file));

    spawn(init());
    spawn(m_positions.restoreAndFlush());
    // Kept as a shared future instead of being spawned, so that subtitleSettingsRestore() can hand
    // it to code that has to wait for the restored values.
    m_subtitleSettingsRestoreFuture = SharedFuture<void>(restoreSubtitleSettings());
    scheduleMouseHide();
}

void PlaybackSession::dispose()
{
    if (m_disposed)
        return;
    // The raised epoch and the flag both make epochActive() false, so a coroutine that resumes
    // later ends at its next check. They are set before anything is shut down, and m_disposed also
    // keeps setContentState() from making a new engine from here on.
    ++m_epoch;
    m_disposed = true;
    // A session never started has nothing running to end.
    if (!m_started) {
        if (m_engine)
            m_engine->shutDown();
        // Leaving here also skips the depth change of -1, which would have no +1 from start() to
        // match it.
        return;
    }
    const milliseconds sessionElapsed = m_clock->now();
    disconnect(m_lifecycle, nullptr, this, nullptr);
    schedulePlayerScreenDepthDelta(-1);
    cancelTimer(m_mouseHideTimer);
    cancelTimer(m_hintTimer);
    // The pending subtitle save is not dropped: the flush writes it now.
    spawn(flushPendingSubtitleSettings());
    spawn(saveCurrentWatchPosition(true));
    // The view lets its engine go when the page deletes it; the engine stops now.
    if (m_engine)
        m_engine->shutDown();
    m_diagnostics->recordState(PlayerDiagnosticPlaybackState::stopped);
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::teardown);
    const QString backend = m_trackAwareActive ? QString::fromLatin1(kPlayerEngineLabel)
                                               : videoBackendName(WindowsPrimaryVideoBackend::mdk);
    appLogger().info(QStringLiteral("player disposed"), Json{{"post_id", m_source.postId()},
                                                             {"file_id", currentFileId()},
                                                             {"backend", backend.toStdString()},
                                                             {"initializing", m_initializing},
                                                             {"position_seconds", wholeSeconds(m_softwarePosition)},
                                                             {"session_elapsed_ms", sessionElapsed.count()}});
    // The window itself was given back on the way out, by the page, while it still stood.
    if (m_isFullScreen)
        scheduleDesktopPlayerFullscreenReset();
}

void PlaybackSession::setSource(PlayerSource source)
{
    // Copied here because the next line moves the parameter away. The qualities and neighbouring
    // episodes below are worked out from m_source, so it has to be replaced first, and the signal
    // comes last so that listeners find all of them belonging to the same source.
    m_source = source;
    m_positions.setSource(std::move(source));
    m_qualityOptions = playerQualityOptions(m_source);
    m_previousEpisode = playerNearEpisode(m_source, -1);
    m_nextEpisode = playerNearEpisode(m_source, 1);
    Q_EMIT sourceChanged();
}

const std::optional<PlayerPlaylistItem> &PlaybackSession::nearEpisode(int direction) const
{
    // Static, because the method returns a reference: direction 0 needs an empty value that
    // outlives the call.
    static const std::optional<PlayerPlaylistItem> none;
    return direction < 0 ? m_previousEpisode : direction > 0 ? m_nextEpisode : none;
}

// ---- The content and the engine ----

PlaybackSession::Content PlaybackSession::content() const
{
    // The order of the checks sets the priority: loading hides everything else, and playing hides
    // an error text. A text stored while m_trackAwareActive is true therefore does not turn the
    // content into an error.
    if (m_initializing)
        return Content::loading;
    if (m_trackAwareActive)
        return Content::playing;
    return m_errorText.isEmpty() ? Content::empty : Content::error;
}

void PlaybackSession::setContentState(bool initializing, bool trackAwareActive, QString errorText)
{
    // Equal values end here, with no signal and no change of engine.
    if (m_initializing == initializing && m_trackAwareActive == trackAwareActive && m_errorText == errorText)
        return;
    // Worked out from the arguments, as the members still hold the old state. An engine that
    // already exists is kept while the content stays playing, so a new file gets its own engine
    // only after a state that is not playing. For example, (true, false, "") releases the old one
    // and (false, true, "") then makes the next.
    const bool playing = !m_disposed && !initializing && trackAwareActive;
    // Made first: an engine that cannot be made leaves the content as it was.
    if (playing && !m_engine)
        makeEngine();
    m_initializing = initializing;
    m_trackAwareActive = trackAwareActive;
    m_errorText = std::move(errorText);
    // After dispose() the fields still take the new values, but no signal goes out, and the engine
    // is left alone because dispose() has already shut it down.
    if (m_disposed)
        return;
    // Released before the signal, so a listener to contentChanged that asks for engine() already
    // gets null.
    if (!playing && m_engine)
        releaseEngine();
    Q_EMIT contentChanged();
}

void PlaybackSession::makeEngine()
{
    // Title and file id are read from m_source at this moment, so the source of the file to be
    // played has to be set before the content turns to playing.
    m_engine = std::make_shared<PlaybackEngine>(
        m_source.title(), m_diagnostics, int(m_source.fileId()), m_timings.view,
        SoftwarePlayerViewEnvironment{m_environment.viewClock, m_environment.lifecycle, m_environment.engineLibrary});
    const SoftwarePlayerViewState *state = m_engine->state();
    connect(state, &SoftwarePlayerViewState::playbackChanged, this, &PlaybackSession::onSoftwarePlaybackChanged);
    connect(state, &SoftwarePlayerViewState::explicitPause, this, &PlaybackSession::onSoftwareExplicitPause);
    connect(state, &SoftwarePlayerViewState::playbackCompleted, this, &PlaybackSession::onSoftwareCompleted);
    // A seek by the user fixes the position, after which a server position that arrives late is no
    // longer applied.
    connect(state, &SoftwarePlayerViewState::userSeek, this, &PlaybackSession::markUserSeek);
    connect(state, &SoftwarePlayerViewState::rateChanged, this, &PlaybackSession::setPlaybackSpeed);
}

void PlaybackSession::releaseEngine()
{
    // The member is emptied first, so anything that asks for the engine during the shutdown finds
    // none, while the local pointer keeps it alive until this method returns.
    const std::shared_ptr<PlaybackEngine> engine = std::exchange(m_engine, nullptr);
    // Must come before shutDown(), which stops the state: a last report from the old file would
    // otherwise still reach the session and could overwrite the position of the next one.
    disconnect(engine->state(), nullptr, this, nullptr);
    // A view that is no longer shown has been replaced or has failed: its engine closes now, and
    // the next activation makes a new one.
    engine->shutDown();
}

void PlaybackSession::showItemSwitchFailure(const QString &message)
{
    setContentState(false, m_trackAwareActive, message);
}

void PlaybackSession::onViewReady(milliseconds duration)
{
    logPlayerReady(QString::fromLatin1(kPlayerEngineLabel), duration, m_epoch);
    // The server is asked only now because the check of its position needs the duration, which is
    // known once the view has opened the file. The future replaces that of the previous file.
    m_remoteResume = SharedFuture<void>(loadRemoteResumePosition(m_epoch, duration));
}

void PlaybackSession::cancelTimer(PlayerViewClock::TimerId &timer)
{
    // Zero stands for no timer. The id is cleared as it is handed over, so a second cancel does
    // nothing.
    if (timer != 0)
        m_clock->cancelTimer(std::exchange(timer, 0));
}

// ---- Initialisation ----

void PlaybackSession::beginPlayerInitialization(int epoch, const QString &reason)
{
    // The epoch is kept beside the stopwatch and the reason so that logPlayerReady() can tell
    // whether they belong to the start it is logging.
    m_initEpoch = epoch;
    m_initReason = reason;
    m_initStopwatch.start();
    appLogger().info(QStringLiteral("player initialization started"), Json{{"post_id", m_source.postId()},
                                                                           {"file_id", currentFileId()},
                                                                           {"offline", isOffline()},
                                                                           {"platform", "windows"},
                                                                           {"epoch", epoch},
                                                                           {"reason", reason.toStdString()}});
}

QCoro::Task<> PlaybackSession::init(QString reason, bool startAtBeginning)
{
    // Each initialisation takes a new epoch, which makes steps still waiting from the one before
    // stop at their next epochActive() check.
    const int e = ++m_epoch;
    beginPlayerInitialization(e, reason);
    // Without this reset, requestResumePosition() would swallow a request for the new file that
    // happens to equal the last one of the old file.
    m_requestedResumePosition.reset();
    m_positionFixed = false;
    if (startAtBeginning) {
        m_positions.requestStartPosition(0ms);
        // Also keeps the server's position out: loadRemoteResumePosition() returns early once the
        // position is fixed, so playback stays at the beginning.
        m_positionFixed = true;
    }
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::sourceResolution);
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::engineInitialization, QString::fromLatin1(kEngineSummary));
    co_await activateTrackAwarePlayer(e);
}

QCoro::Task<> PlaybackSession::activateTrackAwarePlayer(int e)
{
    if (!epochActive(e) || m_activationInProgress)
        co_return;
    // Lets one activation run at a time. Each way out below must clear it while the session still
    // exists, or later activations would return without doing anything.
    m_activationInProgress = true;
    // The session can be deleted while the coroutine waits. The pointer then turns null, and no
    // member may be touched after that, so the diagnostics are held by a pointer of their own.
    QPointer<PlaybackSession> self(this);
    const std::shared_ptr<PlayerDiagnostics> diagnostics = m_diagnostics;
    std::exception_ptr failure;
    try {
        ensureMpvInitialized();
        milliseconds start{0};
        std::exception_ptr resumeFailure;
        try {
            start = co_await m_positions.localResumePosition(0ms);
        } catch (...) {
            resumeFailure = std::current_exception();
        }
        if (!self)
            co_return;
        // A stored position that cannot be read does not stop playback: the failure is recorded
        // and the file starts at zero.
        if (resumeFailure) {
            diagnostics->recordException(resumeFailure, PlayerDiagnosticErrorCategory::watchHistory, true);
            start = 0ms;
        }
        // Checked again because a newer initialisation or dispose() may have come during the wait;
        // the position read would then belong to an outdated start.
        if (!epochActive(e)) {
            m_activationInProgress = false;
            co_return;
        }
        // Set before the content changes, since setContentState() emits contentChanged and a
        // listener may read softwarePosition() straight away.
        m_softwarePosition = start;
        setContentState(false, true, QString());
        spawn(ensurePlaylistLoaded(e, m_source));
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures are kept and handled after the block, so that this check comes before the log line
    // reads a member.
    if (!self)
        co_return;
    if (failure) {
        appLogger().error(QStringLiteral("track-aware player initialization failed"), Json{{"file_id", currentFileId()}}, failure);
        diagnostics->recordException(failure, PlayerDiagnosticErrorCategory::decode, true);
    }
    m_activationInProgress = false;
}

QCoro::Task<> PlaybackSession::loadRemoteResumePosition(int e, milliseconds duration)
{
    if (m_positionFixed || !api().isSignedIn() || currentFileId() <= 0)
        co_return;
    QPointer<PlaybackSession> self(this);
    const std::shared_ptr<PlayerDiagnostics> diagnostics = m_diagnostics;
    try {
        const qint64 fileId = currentFileId();
        const std::optional<qint64> stored = co_await api().watchPositionForFile(fileId);
        // Positions under 5 s are not worth a jump: a stored 4 is ignored, a stored 5 goes on to
        // the checks below.
        if (!self || !epochActive(e) || !stored || *stored < 5)
            co_return;
        const milliseconds target = validatedPlaybackResumePosition(duration, seconds(*stored));
        // Compares with the position as it is after the wait, not as it was when the request
        // began. In a film of 3600 s, a stored 120 is applied while playback is at 3 s, but
        // refused at 118 s, as 118 + 2 is not below 120. A seek made meanwhile refuses it too.
        if (target <= 0ms || !shouldApplyRemotePlaybackResume(m_softwarePosition, target, m_positionFixed))
            co_return;
        m_positions.setLastSavedSeconds(*stored);
        if (m_trackAwareActive)
            requestResumePosition(target);
        diagnostics->recordPhase(PlayerDiagnosticPhase::playback, QStringLiteral("remote resume applied"));
    } catch (...) {
        // Uses the local pointer, so a request that fails after the session is gone can still be
        // recorded.
        diagnostics->recordException(std::current_exception(), PlayerDiagnosticErrorCategory::watchHistory, true);
    }
}

void PlaybackSession::requestResumePosition(milliseconds position)
{
    // An empty request never equals a position, so the first one after init() is always sent;
    // repeating the same target sends no second seek to the view.
    if (m_requestedResumePosition == position)
        return;
    m_requestedResumePosition = position;
    Q_EMIT resumePositionRequested(position);
}

void PlaybackSession::logPlayerReady(const QString &backend, milliseconds duration, int e)
{
    // One entry for each epoch: a view that reports ready again within the same epoch adds
    // nothing.
    if (e == m_readyLoggedEpoch)
        return;
    m_readyLoggedEpoch = e;
    Json elapsed = nullptr;
    QString reason = QStringLiteral("unknown");
    // The stopwatch counts only for the epoch that started it, and only once, as it is invalidated
    // after reading. Otherwise the entry carries a null time and the reason "unknown".
    if (e == m_initEpoch && m_initStopwatch.isValid()) {
        elapsed = m_initStopwatch.elapsed();
        m_initStopwatch.invalidate();
        reason = m_initReason;
    }
    appLogger().info(QStringLiteral("player initialization completed"), Json{{"post_id", m_source.postId()},
                                                                             {"file_id", currentFileId()},
                                                                             {"backend", backend.toStdString()},
                                                                             {"epoch", e},
                                                                             {"reason", reason.toStdString()},
                                                                             {"elapsed_ms", elapsed},
                                                                             {"duration_seconds", wholeSeconds(duration)}});
}

// ---- Diagnostics, errors and the external player ----

QString PlaybackSession::playerErrorMessage(std::exception_ptr error)
{
    // An exception pointer reveals its type only when rethrown. An ApiException gives its own
    // message; anything else passes through the empty handler and is matched by its text below.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &apiError) {
        return apiError.message();
    } catch (...) {
    }
    const QString text = describeException(error);
    if (text.contains(QLatin1String("Cleartext")) || text.contains(QLatin1String("cleartext")))
        return QStringLiteral("پخش HTTP روی این نصب اندروید مجاز نیست. برنامه را کامل rebuild و دوباره نصب کنید.");
    if (text.contains(QLatin1String("Source error")) || text.contains(QLatin1String("ExoPlaybackException")) ||
        text.contains(QLatin1String("PlatformException")))
        return QStringLiteral("پلیر داخلی نتوانست این لینک را پخش کند. در حال ارسال لینک به پلیر خارجی...");
    return PlayerDiagnosticSanitizer::text(text);
}

QCoro::Task<> PlaybackSession::openExternalPlayer()
{
    const QString link = m_source.url().trimmed();
    // The flag is raised before the wait, so a second request while the first is running returns
    // here. In this method only a failure lowers it again, so a successful launch also blocks a
    // repeat.
    if (m_externalPlayerOpened || link.isEmpty())
        co_return;
    m_externalPlayerOpened = true;
    QPointer<PlaybackSession> self(this);
    std::exception_ptr failure;
    try {
        // Strict mode makes a malformed link invalid instead of repairing it, so it ends in the
        // error below. A link without a scheme is refused as well.
        const QUrl url(link, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            throw std::invalid_argument("نشانی فایل پخش معتبر نیست.");
        // Only web links leave the application: any other scheme finds no player.
        const bool opened = co_await UrlLauncher::openExternal(url);
        if (!opened)
            throw std::runtime_error("هیچ پخش‌کننده‌ای برای باز کردن این فایل پیدا نشد.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    // Lowered so that the user can try again; the message is sent only while the session is not
    // disposed.
    m_externalPlayerOpened = false;
    if (!m_disposed)
        Q_EMIT messageRequested(playerErrorMessage(failure), std::nullopt);
}

void PlaybackSession::launchExternalPlayer()
{
    spawn(openExternalPlayer());
}

void PlaybackSession::copyDiagnostics()
{
    spawn(copyPlaybackDiagnostics());
}

QCoro::Task<> PlaybackSession::copyPlaybackDiagnostics()
{
    PlayerMetricsDiagnostic::Values values;
    // Outside playback the position stays unset, so the report does not show a leftover one as
    // current.
    if (m_trackAwareActive)
        values.position = m_softwarePosition;
    values.playbackRate = m_playbackSpeed;
    values.displayRefreshRateHz = m_displayRefreshRateHertz;
    values.frameBudgetMs = playerFrameBudgetMilliseconds(m_displayRefreshRateHertz);
    // Recorded before the export, so that the copied text is made from diagnostics that already
    // include these values.
    m_diagnostics->record(PlayerMetricsDiagnostic(values));
    QGuiApplication::clipboard()->setText(m_diagnostics->exportText());
    if (!m_disposed)
        Q_EMIT messageRequested(QStringLiteral("گزارش ایمن پخش در حافظه کپی شد."), m_timings.copiedSnackBar);
    // Nothing is awaited here, so this statement is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

// ---- Frame timings ----

void PlaybackSession::recordFrameTimings(const QList<PlayerFrameTiming> &frames)
{
    // The aggregator exists only from start() on, so batches that arrive earlier are dropped, as
    // are empty ones and those after dispose().
    if (frames.isEmpty() || m_disposed || !m_frameTimingAggregator)
        return;
    // The batch is reduced to its slowest build and its slowest raster, which may come from
    // different frames: (4, 9) and (7, 3) count as build 7 and raster 9.
    double build = 0, raster = 0;
    for (const PlayerFrameTiming &frame : frames) {
        build = std::max(build, frame.buildMilliseconds);
        raster = std::max(raster, frame.rasterMilliseconds);
    }
    // The whole batch goes in as one frame. Raster comes before build in this call; both are
    // doubles, so swapping them would compile without a word.
    const std::optional<PlayerMetricsDiagnostic> snapshot =
        m_frameTimingAggregator->addFrame(duration_cast<microseconds>(m_clock->now()), raster, build);
    if (!snapshot)
        return;
    // Built anew to put the display's refresh rate and frame budget beside the two times taken
    // from the snapshot.
    m_diagnostics->record(PlayerMetricsDiagnostic({.displayRefreshRateHz = m_displayRefreshRateHertz,
                                                   .frameBudgetMs = playerFrameBudgetMilliseconds(m_displayRefreshRateHertz),
                                                   .uiFrameTimeMs = snapshot->values().uiFrameTimeMs,
                                                   .rasterFrameTimeMs = snapshot->values().rasterFrameTimeMs}));
}
