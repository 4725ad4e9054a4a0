// The session's saving, exit, window close, lifecycle, full screen, cursor and back handling.
#include "features/playback/playback_session.h"

#include "core/app_logger.h"
#include "features/playback/playback_resume.h"
#include "features/playback/player_session_rules.h"
#include "shared/app_notifiers.h"

using namespace std::chrono;
using namespace std::chrono_literals;

// ---- Position saving ----

void PlaybackSession::onSoftwarePlaybackChanged(milliseconds position, bool playing)
{
    // Leaving has saved its last position: what the engine reports on its way to a stop is not
    // saved again (and sent again) as the page goes.
    if (m_positionSettled)
        return;
    m_softwarePosition = position;
    m_softwarePlaying = playing;
    maybeSaveWatchPosition();
}

void PlaybackSession::maybeSaveWatchPosition()
{
    if (m_trackAwareActive && m_softwarePlaying &&
        shouldSaveWatchPosition(m_positions.lastSavedSeconds(), duration_cast<seconds>(m_softwarePosition).count()))
        spawn(saveCurrentWatchPosition());
}

QCoro::Task<> PlaybackSession::saveCurrentWatchPosition(bool force)
{
    if (!m_trackAwareActive)
        co_return;
    // Never touches the session after the write: the save at disposal outlives it.
    co_await m_positions.save(m_softwarePosition, force);
}

void PlaybackSession::onSoftwareExplicitPause()
{
    m_diagnostics->recordState(PlayerDiagnosticPlaybackState::paused);
    spawn(saveCurrentWatchPosition(true));
}

void PlaybackSession::onSoftwareCompleted()
{
    spawn(handlePlaybackCompleted());
}

QCoro::Task<> PlaybackSession::handlePlaybackCompleted()
{
    if (m_completionInProgress)
        co_return;
    m_completionInProgress = true;
    QPointer<PlaybackSession> self(this);
    co_await saveCurrentWatchPosition(true);
    if (!self)
        co_return;
    // The next episode starts from its beginning, whatever was stored for it.
    if (const std::optional<PlayerPlaylistItem> next = m_disposed ? std::nullopt : nearEpisode(1)) {
        co_await playItem(*next, false, true);
        if (!self)
            co_return;
    }
    m_completionInProgress = false;
}

// ---- Leaving ----

QCoro::Task<bool> PlaybackSession::settleBeforeLeaving()
{
    QPointer<PlaybackSession> self(this);
    if (const std::shared_ptr<PlaybackEngine> engine = m_engine) {
        // Every engine call waits its turn on one queue: a stalled one must not hold the exit.
        QCoro::Task<> bounded = withTimeout(engine->pauseForExit(), m_timings.leavePause);
        try {
            co_await std::move(bounded);
        } catch (const TimeoutException &) {
            appLogger().warning(QStringLiteral("player pause before leaving timed out"),
                                Json{{"file_id", currentFileId()}});
        }
        if (!self)
            co_return false;
    }
    m_positionSettled = true;
    co_await saveCurrentWatchPosition(true);
    if (!self)
        co_return false;
    co_await flushPendingSubtitleSettings();
    co_return bool(self);
}

void PlaybackSession::leave()
{
    spawn(exitPlayer());
}

QCoro::Task<> PlaybackSession::exitPlayer()
{
    if (m_standaloneWindow) {
        co_await closePlayerWindow();
        co_return;
    }
    // A close of the window under way ends the session itself.
    if (m_windowClosing)
        co_return;
    QPointer<PlaybackSession> self(this);
    // A named value: g++ 12 miscompiles a co_await inside the condition.
    const bool settled = co_await settleBeforeLeaving();
    if (!settled || m_disposed || m_windowClosing)
        co_return;
    // Full screen goes first, so the route pops into a window with its title bar back.
    leaveFullScreen();
    m_canPop = true;
    co_await delay(0ms);
    if (!self || m_disposed || m_windowClosing)
        co_return;
    Q_EMIT popRequested();
}

void PlaybackSession::exitDeclined()
{
    m_positionSettled = false;
    m_canPop = false;
}

QCoro::Task<> PlaybackSession::closePlayerWindow()
{
    if (m_windowClosing)
        co_return;
    m_windowClosing = true;
    QPointer<PlaybackSession> self(this);
    // A named value: g++ 12 miscompiles a co_await inside the condition.
    const bool settled = co_await settleBeforeLeaving();
    if (!settled)
        co_return;
    // The process ends as its window goes, cutting off what is in flight: the last position is sent
    // first. Bounded: finding the user may need the service.
    QCoro::Task<> delivery = m_positions.delivered();
    QCoro::Task<> bounded = withTimeout(std::move(delivery), m_timings.windowCloseHandOff);
    try {
        co_await std::move(bounded);
    } catch (const TimeoutException &) {
    }
    if (!self || m_disposed)
        co_return;
    // Saved first, then the window goes back to normal while it still stands.
    leaveFullScreen();
    Q_EMIT windowCloseRequested();
}

void PlaybackSession::onWindowClose()
{
    spawn(closePlayerWindow());
}

void PlaybackSession::didChangeAppLifecycleState(AppLifecycleState state)
{
    QString name;
    switch (state) {
    case AppLifecycleState::resumed:
        return;
    case AppLifecycleState::inactive: name = QStringLiteral("inactive"); break;
    case AppLifecycleState::hidden: name = QStringLiteral("hidden"); break;
    case AppLifecycleState::paused: name = QStringLiteral("paused"); break;
    case AppLifecycleState::detached: name = QStringLiteral("detached"); break;
    }
    m_diagnostics->recordPhase(PlayerDiagnosticPhase::playback, QStringLiteral("application ") + name);
    spawn(saveCurrentWatchPosition(true));
}

// ---- Full screen ----

void PlaybackSession::toggleFullScreen()
{
    if (m_disposed)
        return;
    const bool target = !m_isFullScreen;
    m_isFullScreen = target;
    desktopPlayerFullscreen().setValue(target);
    Q_EMIT fullScreenChanged(target);
}

void PlaybackSession::leaveFullScreen()
{
    if (!m_isFullScreen)
        return;
    m_isFullScreen = false;
    if (desktopPlayerFullscreen().value())
        desktopPlayerFullscreen().setValue(false);
    Q_EMIT fullScreenChanged(false);
}

// ---- The pointer and the cursor ----

void PlaybackSession::onMouseActivity(bool enter)
{
    if (m_disposed)
        return;
    const milliseconds now = m_clock->now();
    if (m_cursorVisible && !enter &&
        !shouldProcessPlayerPointerActivity(now, m_lastPointerActivity, m_timings.pointerActivityInterval))
        return;
    m_lastPointerActivity = now;
    if (!m_cursorVisible)
        setCursorVisible(true);
    scheduleMouseHide();
    if (!m_trackAwareActive)
        revealControls();
}

void PlaybackSession::scheduleMouseHide()
{
    cancelTimer(m_mouseHideTimer);
    QPointer<PlaybackSession> self(this);
    m_mouseHideTimer = m_clock->startTimer(m_timings.cursorHide, [self] {
        if (!self || self->m_disposed)
            return;
        self->m_mouseHideTimer = 0;
        if (self->m_cursorVisible)
            self->setCursorVisible(false);
    });
}

void PlaybackSession::setCursorVisible(bool visible)
{
    m_cursorVisible = visible;
    Q_EMIT cursorVisibleChanged(visible);
}

void PlaybackSession::revealControls()
{
    if (m_disposed || m_controlsVisible)
        return;
    m_controlsVisible = true;
}

// ---- Back ----

void PlaybackSession::handleRefusedPop()
{
    if (m_trackAwareActive && m_engine)
        m_engine->state()->handleKeyboardCommand(PlayerKeyboardCommand::back);
    else
        backWithoutView();
}

void PlaybackSession::backWithoutView()
{
    if (m_errorText.isEmpty() && m_controlsVisible) {
        m_controlsVisible = false;
        return;
    }
    leave();
}
