/*
 * Engine events, user input and timer firings change one set of playback flags, from which
 * redraws, session signals, the wake lock and the loading layer follow. Handlers set a flag first
 * and then call the sync and schedule helpers, which read it back, so that order matters. An
 * engine error is held as pending and judged after a delay that buffering, playing, seeks and the
 * app's lifecycle stop or restart. Seeks write a pending target that a single drain loop hands to
 * the engine; until it settles, the engine's own positions are ignored. Coroutines that touch the
 * state after an await check a QPointer first.
 */
#include "features/playback/software_player_view_state.h"

#include "core/app_logger.h"
#include "features/playback/playback_resume.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_session_rules.h"
#include "platform/wake_lock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>

using namespace std::chrono;

namespace {

// Double taps use this step too, not the keyboard alone.
constexpr milliseconds kKeyboardSeekStep{10000};
// Leads the error limiter's key, before the cleaned error text, so repeats of one text share a
// key.
const char kErrorLimiterWord[] = "software_player";

// Ids count up from 1, which keeps 0 free to mean "no timer" in the state's slots. The map owns
// the QTimers, which have no parent: an entry leaves it on cancel or on firing, and whatever is
// left goes with the clock.
class SteadyPlayerViewClock final : public PlayerViewClock {
public:
    SteadyPlayerViewClock() { m_stopwatch.start(); }
    ~SteadyPlayerViewClock() override
    {
        // Deleted at once rather than later: a timer that outlived the clock would call back into
        // a destroyed map.
        for (auto &[id, timer] : m_timers)
            delete timer;
    }

    milliseconds now() const override { return milliseconds(m_stopwatch.elapsed()); }

    TimerId startTimer(milliseconds delay, std::function<void()> fire) override
    {
        const TimerId id = ++m_lastId;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        // Precise: a coarse timer may fire up to 5 % early, and these delays are promises.
        timer->setTimerType(Qt::PreciseTimer);
        // The entry is removed before the callback runs, so the callback can start new timers and
        // a cancel of this id then finds nothing.
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fire = std::move(fire)] {
            cancelTimer(id);
            fire();
        });
        m_timers[id] = timer;
        timer->start(delay);
        return id;
    }

    void cancelTimer(TimerId id) override
    {
        if (auto it = m_timers.find(id); it != m_timers.end()) {
            it->second->stop();
            // When a timer fires, this runs inside that timer's own signal, and the callback still
            // to be called lives in its connection. Deleting the timer here would destroy both
            // while they are in use.
            it->second->deleteLater();
            m_timers.erase(it);
        }
    }

private:
    QElapsedTimer m_stopwatch;
    TimerId m_lastId = 0;
    std::map<TimerId, QTimer *> m_timers;
};

} // namespace

std::shared_ptr<PlayerViewClock> makeSteadyPlayerViewClock()
{
    return std::make_shared<SteadyPlayerViewClock>();
}

SoftwarePlayerViewState::SoftwarePlayerViewState(PlayerViewEngine *engine, Context context, QObject *parent)
    : QObject(parent), m_engine(engine), m_context(std::move(context)),
      m_wakeLock(std::make_unique<DisplayWakeLock>())
{
    m_clock = m_context.clock ? m_context.clock : makeSteadyPlayerViewClock();
    if (!m_context.diagnostics)
        m_context.diagnostics = std::make_shared<PlayerDiagnostics>();
    AppLifecycleSource *lifecycle = m_context.lifecycle ? m_context.lifecycle : &appLifecycle();
    // The signal only tells of later changes, so the present state is read here; an error judged
    // before the first change needs it.
    m_lifecycleState = lifecycle->state();
    connect(lifecycle, &AppLifecycleSource::changed, this, &SoftwarePlayerViewState::handleLifecycle);
}

SoftwarePlayerViewState::~SoftwarePlayerViewState()
{
    dispose();
}

void SoftwarePlayerViewState::redraw()
{
    // The one gate for redraws: the methods that change state during clean-up can call this
    // freely, as nothing is emitted once the state is disposed.
    if (!m_disposed)
        Q_EMIT redrawRequested();
}

void SoftwarePlayerViewState::reportPlayback()
{
    Q_EMIT playbackChanged(m_position, m_playing);
}

void SoftwarePlayerViewState::exit()
{
    Q_EMIT exitRequested();
}

void SoftwarePlayerViewState::cancel(PlayerViewClock::TimerId &timer)
{
    // The slot is zeroed as the id is taken out, so cancelling twice does nothing.
    if (timer != 0)
        m_clock->cancelTimer(std::exchange(timer, 0));
}

// Arms the timer kept in the given member, replacing one already running there, so each slot holds
// at most one timer and calling again restarts the full delay.
PlayerViewClock::TimerId SoftwarePlayerViewState::start(milliseconds delay, void (SoftwarePlayerViewState::*fire)(),
                                                        PlayerViewClock::TimerId SoftwarePlayerViewState::*slot)
{
    cancel(this->*slot);
    QPointer<SoftwarePlayerViewState> self(this);
    this->*slot = m_clock->startTimer(delay, [self, fire, slot] {
        if (!self)
            return;
        // Cleared before the call because the method may arm the same slot again; clearing
        // afterwards would lose the new timer's id and leave it impossible to cancel.
        self.data()->*slot = 0;
        (self.data()->*fire)();
    });
    return this->*slot;
}

// ---- engine events ----

void SoftwarePlayerViewState::handlePosition(milliseconds position)
{
    // While a seek is pending the shown position is its target. A report from before the jump
    // would pull the progress bar back for a moment.
    if (m_disposed || isSeekPending())
        return;
    m_position = position;
    // Playback that moves on past the error has survived it. With an error at 60000 ms, a position
    // of 60500 ms or more clears it without waiting for the judgement, provided a frame has been
    // shown.
    if (m_firstFrameRendered && hasPendingPlaybackError() && m_errorPosition
        && position >= *m_errorPosition + milliseconds(500))
        clearPendingPlaybackError();
    const milliseconds now = m_clock->now();
    // With the default 400 ms and positions arriving at 0, 250 and 500 ms, the first and the third
    // redraw. Hidden controls skip this and leave the last refresh time alone.
    if (m_controlsVisible
        && (!m_lastPositionRefresh || now - *m_lastPositionRefresh >= m_context.timings.positionRefreshInterval)) {
        m_lastPositionRefresh = now;
        redraw();
    }
    // Throttled apart from the redraw, so the session keeps hearing the position while the
    // controls are hidden.
    if (!m_lastPositionReport || now - *m_lastPositionReport >= m_context.timings.playbackReportInterval) {
        m_lastPositionReport = now;
        reportPlayback();
    }
}

void SoftwarePlayerViewState::handleDuration(milliseconds duration)
{
    if (m_disposed)
        return;
    m_duration = duration;
    redraw();
}

void SoftwarePlayerViewState::handlePlaying(bool playing)
{
    // The view reports its own play and pause at once; the engine's echo is no change.
    if (m_disposed || playing == m_playing)
        return;
    // Set before the helpers below, since the buffering indicator, the wake lock and the hide
    // timer all decide from m_playing.
    m_playing = playing;
    if (!playing)
        m_skipNextCoreIdle = true;
    if (playing) {
        // Playing again by whatever route ends the user's pause, and a pending error gets a fresh
        // full delay to show whether playback recovers.
        m_pausedByUser = false;
        if (hasPendingPlaybackError())
            scheduleErrorJudgement();
    }
    syncBufferingIndicator();
    syncWakeLock();
    redraw();
    if (playing)
        scheduleControlsHide();
    else
        cancel(m_controlsHideTimer);
    // A change of play state is reported at once, outside the throttle in handlePosition().
    reportPlayback();
}

void SoftwarePlayerViewState::handlePausedForCache(bool paused)
{
    // Shares m_buffering with handleCoreIdle(); a report that repeats the current value is dropped
    // in setBuffering().
    setBuffering(paused);
}

void SoftwarePlayerViewState::handleCoreIdle(bool idle)
{
    // The engine is idle right after a pause or a stop without waiting for data; that first report
    // is no buffering. Any report uses the exception up.
    const bool skip = std::exchange(m_skipNextCoreIdle, false);
    if (idle && skip)
        return;
    setBuffering(idle);
}

void SoftwarePlayerViewState::setBuffering(bool buffering)
{
    if (m_disposed || buffering == m_buffering)
        return;
    m_buffering = buffering;
    // No judgement runs while data is awaited. When buffering ends the delay starts from zero
    // again, so time spent stalled does not count against the stream.
    if (hasPendingPlaybackError()) {
        if (buffering)
            cancel(m_errorJudgementTimer);
        else
            scheduleErrorJudgement();
    }
    syncBufferingIndicator();
    PlayerDiagnostics &diagnostics = *m_context.diagnostics;
    const milliseconds now = m_clock->now();
    if (buffering)
        diagnostics.recordState(PlayerDiagnosticPlaybackState::buffering,
                                playerBufferingFollowsUserSeek(now, m_lastUserSeek)
                                    ? std::optional<QString>(QStringLiteral("after user seek"))
                                    : std::nullopt);
    else
        diagnostics.recordState(m_playing ? PlayerDiagnosticPlaybackState::playing : PlayerDiagnosticPlaybackState::paused);
    PlayerMetricsDiagnostic::Values metrics;
    metrics.position = m_position;
    metrics.duration = m_duration;
    metrics.bufferedPosition = m_bufferEnd;
    metrics.bufferAhead = playerBufferAhead(m_bufferEnd, m_position);
    metrics.isBuffering = buffering;
    diagnostics.record(PlayerMetricsDiagnostic(metrics));
    redraw();
}

void SoftwarePlayerViewState::handleCompleted(bool completed)
{
    if (m_disposed)
        return;
    if (!completed) {
        // Playing on from what was read, after a seek back.
        if (std::exchange(m_dataEnded, false) && hasPendingPlaybackError())
            redraw();
        return;
    }
    // A resume seek the engine could not carry out (a stream without an index, beyond what it has
    // read) leaves it at the end for a moment; playing then starts over, and nothing was watched.
    if (m_completed || m_resumeSeeksInFlight > 0)
        return;
    if (playbackEndedEarly(m_duration, m_position)) {
        // libmpv reports the end of what it could read as the end of the file: a body cut short, or
        // a stall it gave up on after its reconnects. That is a failure to judge, and no end of the
        // film to go on from; the engine, idle at its end, waits for no data.
        if (std::exchange(m_dataEnded, true))
            return;
        // Buffering off lets the judgement run; the loading layer still shows the wait for it.
        setBuffering(false);
        handlePlaybackError(QStringLiteral("stream data ended at %1 s of %2 s")
                                .arg(duration_cast<seconds>(m_position).count())
                                .arg(duration_cast<seconds>(m_duration).count()));
        redraw();
        return;
    }
    // Set first: the wake lock is worked out from it, and a second completed report returns above,
    // so playbackCompleted() is not sent twice.
    m_completed = true;
    clearPendingPlaybackError();
    syncWakeLock();
    m_context.diagnostics->recordState(PlayerDiagnosticPlaybackState::completed);
    Q_EMIT playbackCompleted();
}

void SoftwarePlayerViewState::handleVideoParams(int width, int height, int rotate)
{
    // A quarter turn exchanges the sides: 1920x1080 with a rotation of 90 is kept as 1080x1920,
    // while 180 leaves it as it is.
    if (rotate != 0 && rotate != 180)
        std::swap(width, height);
    m_videoWidth = width;
    m_videoHeight = height;
}

void SoftwarePlayerViewState::handleEngineLog(const QString &prefix, const QString &level, const QString &text)
{
    if (m_disposed)
        return;
    const QString component = prefix.trimmed(), line = text.trimmed();
    // This filter governs only what is recorded; whether the line counts as a playback error is
    // decided separately below. Warnings pass through the rate limiter, errors are recorded each
    // time.
    if (!isBenignPlayerEngineLog(component, line)) {
        const PlayerDiagnosticLogLevel mapped = playerEngineDiagnosticLevel(level);
        const bool warning = mapped == PlayerDiagnosticLogLevel::warning;
        if ((warning || mapped == PlayerDiagnosticLogLevel::error)
            && (!warning
                || m_warningLimiter.shouldRecord(m_clock->now(), playerDiagnosticName(mapped) + '|' + component + '|' + line)))
            m_context.diagnostics->recordEngineLog(component, mapped, line);
    }
    if (isPlayerEngineError(component, level, line))
        handlePlaybackError(line);
}

void SoftwarePlayerViewState::handleFirstFrame()
{
    if (m_disposed)
        return;
    m_firstFrameRendered = true;
    clearPendingPlaybackError();
    // Loading ends when both the first frame and the start of playback have happened. They can
    // come in either order, so handleOpenPlaying() makes the same check from the other side.
    if (m_loading && m_openPlaying) {
        m_loading = false;
        redraw();
    }
    m_context.diagnostics->recordPhase(PlayerDiagnosticPhase::playback, QStringLiteral("first frame rendered"));
}

void SoftwarePlayerViewState::handleLifecycle(AppLifecycleState state)
{
    // Kept even after disposal; the judgement later reads it to learn whether the app is active.
    m_lifecycleState = state;
    if (m_disposed)
        return;
    // In any state but resumed the judgement stops while the error stays pending; coming back
    // gives it a full new delay.
    if (hasPendingPlaybackError()) {
        if (state == AppLifecycleState::resumed)
            scheduleErrorJudgement();
        else
            cancel(m_errorJudgementTimer);
    }
    // Playback that went to the background stays paused on return.
    if ((state == AppLifecycleState::paused || state == AppLifecycleState::detached) && m_playing) {
        // The engine and the pointer are passed as parameters, not captured: parameters are copied
        // into the coroutine's frame, while the lambda object is gone by the time the pause
        // completes. If the pause fails, the state goes on saying it plays. This pause is not
        // marked as the user's and sends no explicitPause().
        spawn([](PlayerViewEngine *engine, QPointer<SoftwarePlayerViewState> self) -> QCoro::Task<> {
            try {
                co_await engine->pause();
            } catch (...) {
                co_return;
            }
            if (self)
                self->handlePlaying(false);
        }(m_engine, QPointer<SoftwarePlayerViewState>(this)));
    }
}

// ---- the open sequence ----

void SoftwarePlayerViewState::endResumeSeek(std::optional<milliseconds> position)
{
    // The count drops even when the seek gave no position or the state is disposed, as positions
    // from the engine stay ignored while it is above zero. Without a position the old one stands.
    m_resumeSeeksInFlight = std::max(0, m_resumeSeeksInFlight - 1);
    if (m_disposed || !position)
        return;
    m_position = *position;
    rebasePendingPlaybackError(*position);
}

void SoftwarePlayerViewState::handleOpenPlaying()
{
    if (m_disposed)
        return;
    m_openPlaying = true;
    if (m_firstFrameRendered && m_loading) {
        m_loading = false;
        redraw();
    }
}

void SoftwarePlayerViewState::finishLoading()
{
    if (m_disposed)
        return;
    // Ends the loading without asking for a first frame, unlike handleFirstFrame() and
    // handleOpenPlaying().
    m_loading = false;
    redraw();
}

void SoftwarePlayerViewState::fail(const QString &message, std::exception_ptr error)
{
    if (m_disposed)
        return;
    clearPendingPlaybackError();
    appLogger().error(message, Json{{"file_id", m_context.fileId}, {"reason", toStd(playerExceptionTypeName(error))}});
    m_context.diagnostics->recordException(error, PlayerDiagnosticErrorCategory::decode, false);
    m_loading = false;
    m_terminalErrorText = PlayerDiagnosticSanitizer::text(describeException(error));
    // hasTerminalError() tests for a non-empty text, so an error without a description still needs
    // some words to count as one.
    if (m_terminalErrorText.isEmpty())
        m_terminalErrorText = QStringLiteral("playback failed");
    syncWakeLock();
    redraw();
}

// ---- the pending error ----

void SoftwarePlayerViewState::handlePlaybackError(const QString &text)
{
    if (m_disposed || text.trimmed().isEmpty())
        return;
    const QString cleaned = PlayerDiagnosticSanitizer::text(text).trimmed();
    if (cleaned.isEmpty())
        return;
    // Recorded before the check for a pending error, so later errors reach the diagnostics even
    // though only the first one is kept for judgement.
    if (m_errorLimiter.shouldRecord(m_clock->now(), QLatin1String(kErrorLimiterWord) + '|' + cleaned))
        m_context.diagnostics->recordError(PlayerDiagnosticErrorCategory::decode, true, text);
    if (hasPendingPlaybackError())
        return;
    m_pendingErrorText = cleaned;
    // The position at the error is the mark that recovery is measured from.
    m_errorPosition = m_position;
    m_errorBeforeFirstFrame = !m_firstFrameRendered;
    // Without a picture there is nothing to watch while the error is judged, so the loading layer
    // comes back. In the other case the layer may newly show because an error is now pending
    // during buffering.
    if (m_errorBeforeFirstFrame && !m_loading) {
        m_loading = true;
        redraw();
    } else if (m_buffering) {
        redraw();
    }
    scheduleErrorJudgement();
}

void SoftwarePlayerViewState::rebasePendingPlaybackError(milliseconds position)
{
    if (!hasPendingPlaybackError())
        return;
    // Moves the mark to where the seek landed. With an error at 60000 ms and a seek to 300000 ms,
    // the first position after the seek would otherwise look like 240 s of progress and clear the
    // error unproven.
    m_errorPosition = position;
    scheduleErrorJudgement();
}

void SoftwarePlayerViewState::scheduleErrorJudgement()
{
    // Each call restarts the delay: with the default 5000 ms, an event 3000 ms after the error
    // moves the judgement to 8000 ms after it.
    start(m_context.timings.errorJudgementDelay, &SoftwarePlayerViewState::evaluatePendingPlaybackError,
          &SoftwarePlayerViewState::m_errorJudgementTimer);
}

void SoftwarePlayerViewState::clearPendingPlaybackError()
{
    // Compared before and after, so a redraw is asked for only when clearing the error really
    // changes the loading layer.
    const bool layerShown = loadingLayerShown();
    cancel(m_errorJudgementTimer);
    m_pendingErrorText.clear();
    m_errorPosition.reset();
    m_errorBeforeFirstFrame = false;
    if (layerShown != loadingLayerShown())
        redraw();
}

void SoftwarePlayerViewState::evaluatePendingPlaybackError()
{
    if (m_disposed || !hasPendingPlaybackError() || !m_errorPosition)
        return;
    const milliseconds now = m_clock->now();
    SoftwarePlaybackErrorFacts facts;
    facts.applicationActive = m_lifecycleState == AppLifecycleState::resumed;
    facts.buffering = m_buffering;
    // The engine also calls itself completed when the data merely ran out. That answer is left out
    // once m_dataEnded is set, or a cut-off stream would be taken for a finished film.
    facts.completed = m_completed || (!m_dataEnded && m_engine->completed());
    facts.position = m_position;
    facts.errorBeforeFirstFrame = m_errorBeforeFirstFrame;
    facts.pausedByUser = m_pausedByUser;
    facts.firstFrameRendered = m_firstFrameRendered;
    facts.errorPosition = *m_errorPosition;
    facts.bufferingFollowsUserSeek = playerBufferingFollowsUserSeek(now, m_lastUserSeek);
    facts.seekPending = isSeekPending();
    switch (softwarePlaybackErrorDisposition(facts)) {
    case SoftwarePlaybackErrorDisposition::recovered:
        clearPendingPlaybackError();
        return;
    case SoftwarePlaybackErrorDisposition::wait:
        return;   // judged again by the next event that could change the answer
    case SoftwarePlaybackErrorDisposition::terminal:
        break;
    }
    // Copied because clearing the pending error empties the member, and the text is still needed
    // for the diagnostics below.
    const QString text = m_pendingErrorText;
    appLogger().error(QStringLiteral("software player terminal playback error"),
                      Json{{"file_id", m_context.fileId},
                           {"position_seconds", duration_cast<seconds>(*m_errorPosition).count()},
                           {"before_first_frame", m_errorBeforeFirstFrame}});
    // The panel takes over from the wait at once, with no frame of the controls between them.
    m_loading = false;
    // Set before the pending error is cleared: the loading layer is then already off, so the
    // clearing asks for no redraw of its own and the one at the end shows the finished change.
    m_terminalErrorText = text;
    clearPendingPlaybackError();
    m_context.diagnostics->recordError(PlayerDiagnosticErrorCategory::decode, false, text);
    syncWakeLock();
    redraw();
}

// ---- indicator and wake lock ----

void SoftwarePlayerViewState::syncBufferingIndicator()
{
    // The indicator appears late and disappears at once. With the default 400 ms delay, a stall of
    // 300 ms shows nothing, and pausing during a stall takes the indicator away.
    cancel(m_bufferingIndicatorTimer);
    if (!(m_buffering && m_playing)) {
        if (std::exchange(m_bufferingIndicatorShown, false))
            redraw();
        return;
    }
    if (m_bufferingIndicatorShown)
        return;
    QPointer<SoftwarePlayerViewState> self(this);
    m_bufferingIndicatorTimer = m_clock->startTimer(m_context.timings.bufferingIndicatorDelay, [self] {
        if (!self)
            return;
        self->m_bufferingIndicatorTimer = 0;
        // Checked again at firing, so that the indicator shows only if playback is still stalled.
        if (self->m_disposed || !self->m_buffering || !self->m_playing)
            return;
        self->m_bufferingIndicatorShown = true;
        self->redraw();
    });
}

void SoftwarePlayerViewState::syncWakeLock()
{
    // Worked out afresh from the flags on each call, so whoever changes one of them must call this
    // afterwards.
    m_wakeLock->setHeld(!m_disposed && m_playing && !m_completed && !hasTerminalError());
}

bool SoftwarePlayerViewState::loadingLayerShown() const
{
    // An error pending while buffering or at the early end of the data: the judgement is a wait too.
    return !hasTerminalError()
        && (m_loading || m_bufferingIndicatorShown || (hasPendingPlaybackError() && (m_buffering || m_dataEnded)));
}

std::optional<double> SoftwarePlayerViewState::loadingFraction() const
{
    // A percentage of 40 gives 0.4.
    if (m_loading || !(m_bufferingPercentage > 0 && m_bufferingPercentage < 100))
        return std::nullopt;
    return m_bufferingPercentage / 100.0;
}

// ---- controls ----

void SoftwarePlayerViewState::revealControls()
{
    if (m_disposed)
        return;
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        redraw();
    }
    // Runs even when the controls were already visible, so each new activity puts the hiding off
    // by the full delay.
    scheduleControlsHide();
}

void SoftwarePlayerViewState::scheduleControlsHide()
{
    // Cancelled before the checks, so that with playback paused or a popup open no earlier timer
    // is left to hide the controls.
    cancel(m_controlsHideTimer);
    if (m_disposed || !m_playing || m_controlsPopupOpen)
        return;
    start(m_context.timings.controlsHide, &SoftwarePlayerViewState::hideControls, &SoftwarePlayerViewState::m_controlsHideTimer);
}

void SoftwarePlayerViewState::hideControls()
{
    // The back key hides the controls too, with the timer possibly still running.
    cancel(m_controlsHideTimer);
    if (m_disposed || !m_controlsVisible)
        return;
    m_controlsVisible = false;
    redraw();
}

void SoftwarePlayerViewState::handleTap()
{
    if (m_disposed)
        return;
    Q_EMIT focusRequested();
    m_controlsVisible = !m_controlsVisible;
    redraw();
    if (m_controlsVisible)
        scheduleControlsHide();
    else
        cancel(m_controlsHideTimer);
}

void SoftwarePlayerViewState::setControlsPopupOpen(bool open)
{
    m_controlsPopupOpen = open;
    cancel(m_controlsHideTimer);
    if (!open)
        scheduleControlsHide();
}

void SoftwarePlayerViewState::handlePointerActivity()
{
    const milliseconds now = m_clock->now();
    if (!shouldProcessPlayerPointerActivity(now, m_lastPointerActivity))
        return;
    // Moved only by activity that was let through; ignored events do not push the next accepted
    // one further away.
    m_lastPointerActivity = now;
    revealControls();
}

void SoftwarePlayerViewState::handleDoubleTap(double x, double width)
{
    // In a view 1000 wide, a tap at 499 seeks back 10 s and one at 500 seeks forward 10 s.
    seek(x < width / 2 ? -kKeyboardSeekStep : kKeyboardSeekStep);
}

void SoftwarePlayerViewState::handleKeyboardCommand(PlayerKeyboardCommand command)
{
    if (m_disposed)
        return;
    switch (command) {
    case PlayerKeyboardCommand::togglePlayback:
        spawn([](QCoro::Task<> toggle) -> QCoro::Task<> {
            try {
                co_await std::move(toggle);
            } catch (...) {
                // A key press has nobody to tell; the state stays as the engine left it.
            }
        }(togglePlayback(QStringLiteral("keyboard shortcut"))));
        break;
    case PlayerKeyboardCommand::seekBack:
        seek(-kKeyboardSeekStep);
        break;
    case PlayerKeyboardCommand::seekForward:
        seek(kKeyboardSeekStep);
        break;
    case PlayerKeyboardCommand::showControls:
        revealControls();
        break;
    case PlayerKeyboardCommand::back:
        // The first press closes visible controls and the next one leaves the player. With a
        // terminal error showing, one press leaves.
        if (!hasTerminalError() && m_controlsVisible)
            hideControls();
        else
            exit();
        break;
    default:
        break;
    }
}

// ---- play, pause, speed ----

QCoro::Task<> SoftwarePlayerViewState::togglePlayback(QString reason)
{
    if (m_disposed)
        co_return;
    QPointer<SoftwarePlayerViewState> self(this);
    PlayerViewEngine *engine = m_engine;
    if (m_playing) {
        // Marked before the await, so a judgement that runs while the engine is still pausing
        // already knows the user asked for it.
        m_pausedByUser = true;
        cancel(m_errorJudgementTimer);   // the pending error stays
        co_await engine->pause();
        if (!self)
            co_return;
        // Does nothing if the engine's own report arrived during the await; explicitPause() is
        // sent in either case.
        handlePlaying(false);
        Q_EMIT explicitPause();
        m_context.diagnostics->recordState(PlayerDiagnosticPlaybackState::paused, reason);
    } else {
        m_pausedByUser = false;
        co_await engine->play();
        if (!self)
            co_return;
        handlePlaying(true);
        m_context.diagnostics->recordState(PlayerDiagnosticPlaybackState::playing, reason);
    }
    // Shows the result of the toggle. The hide timer starts only while playing, so paused controls
    // stay up.
    revealControls();
}

QCoro::Task<> SoftwarePlayerViewState::changeSpeed(double rate)
{
    QPointer<SoftwarePlayerViewState> self(this);
    co_await m_engine->setRate(rate);
    if (!self)
        co_return;
    // Sent only once the engine has taken the rate; if it throws, the exception goes to the caller
    // and no change is announced.
    Q_EMIT rateChanged(rate);
    revealControls();
}

// ---- seeking ----

void SoftwarePlayerViewState::seek(milliseconds delta, bool deferCommit)
{
    if (m_disposed)
        return;
    // Steps add up from the pending target, not from where the engine is: three forward steps from
    // 60000 ms give 70000, 80000 and 90000 ms. The result is kept between zero and the duration; a
    // duration of zero sets no upper limit.
    milliseconds target = m_pendingSeekTarget.value_or(m_position) + delta;
    target = std::max(target, milliseconds::zero());
    if (m_duration > milliseconds::zero())
        target = std::min(target, m_duration);
    m_pendingSeekTarget = target;
    m_lastUserSeek = m_clock->now();
    Q_EMIT userSeek();
    m_position = target;
    redraw();
    revealControls();
    // A deferred commit restarts on each step, so key presses closer together than the delay (120
    // ms by default) end in one engine seek. A drain already running takes the new target without
    // waiting for the timer.
    cancel(m_seekCommitTimer);
    if (deferCommit)
        start(m_context.timings.seekCommitDelay, &SoftwarePlayerViewState::drainInBackground,
              &SoftwarePlayerViewState::m_seekCommitTimer);
    else
        drainInBackground();
}

QCoro::Task<> SoftwarePlayerViewState::seekTo(milliseconds position)
{
    if (m_disposed)
        co_return;
    QPointer<SoftwarePlayerViewState> self(this);
    position = std::max(position, milliseconds::zero());
    if (m_duration > milliseconds::zero())
        position = std::min(position, m_duration);
    m_pendingSeekTarget = position;
    m_position = position;
    m_lastUserSeek = m_clock->now();
    Q_EMIT userSeek();
    redraw();
    // If another drain is running, this returns at once and that drain carries the target out, so
    // the task can complete before the engine has arrived there.
    co_await drainPendingSeeks();
    if (self)
        revealControls();
}

void SoftwarePlayerViewState::drainInBackground()
{
    spawn([](QCoro::Task<> drain) -> QCoro::Task<> {
        try {
            co_await std::move(drain);
        } catch (...) {
            // A seek that nobody awaits: the last position stays shown.
        }
    }(drainPendingSeeks()));
}

// Keeps one engine seek in flight and goes on until no target is left. If the target moves from
// 70000 to 80000 and then 90000 ms during the first seek, the loop next seeks to 90000 and the
// engine never hears of 80000.
QCoro::Task<> SoftwarePlayerViewState::drainPendingSeeks()
{
    if (m_disposed)
        co_return;
    if (m_drainingSeeks) {
        // The drain under way takes the newest target next; its engine seek need not land first.
        m_engine->abandonSeekWait();
        co_return;
    }
    m_drainingSeeks = true;
    QPointer<SoftwarePlayerViewState> self(this);
    PlayerViewEngine *engine = m_engine;
    while (true) {
        const std::optional<milliseconds> target = m_pendingSeekTarget;
        if (!target) {
            m_drainingSeeks = false;
            co_return;
        }
        milliseconds settled{0};
        std::exception_ptr failure;
        try {
            settled = co_await engine->seek(*target);
        } catch (...) {
            // Held back until the state is known to exist and the draining flag is down; left up,
            // the flag would turn away later drains.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            m_drainingSeeks = false;
            // A newer target is not lost with the failed one and gets a drain of its own.
            // Otherwise the target is dropped, which lets the engine's positions through again.
            if (!m_disposed && m_pendingSeekTarget && *m_pendingSeekTarget != *target)
                drainInBackground();
            else
                m_pendingSeekTarget.reset();
            std::rethrow_exception(failure);
        }
        if (m_disposed) {
            m_drainingSeeks = false;
            co_return;
        }
        if (m_pendingSeekTarget != target)
            continue;   // a newer target arrived while the engine sought
        // The target goes first, so positions count again, and the place the engine reports
        // replaces the requested one, as the two may differ.
        m_pendingSeekTarget.reset();
        m_position = settled;
        rebasePendingPlaybackError(settled);
        redraw();
        reportPlayback();
        m_drainingSeeks = false;
        // A receiver of the signals just sent may have asked for another seek. Its own drain
        // turned back because the flag was still up, so this loop has to take the target.
        if (!m_pendingSeekTarget)
            co_return;
        m_drainingSeeks = true;
    }
}

// ---- clean-up ----

void SoftwarePlayerViewState::dispose()
{
    if (m_disposed)
        return;
    // Raised before the rest: the redraws asked for below are muted, the wake lock works out as
    // not held, and a drain still awaiting the engine stops when it resumes. The destructor calls
    // this too, so a second call must do nothing.
    m_disposed = true;
    cancel(m_controlsHideTimer);
    cancel(m_bufferingIndicatorTimer);
    cancel(m_seekCommitTimer);
    clearPendingPlaybackError();
    syncWakeLock();
}
