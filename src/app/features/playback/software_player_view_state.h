#pragma once
// The libmpv view's own copy of the playback state and everything it decides from the engine's
// events and the user's input: throttled redraws and reports, the buffering indicator, the judgement
// of engine errors, seeks (one engine seek at a time), play and pause, and when the controls show.
// It knows the engine only through PlayerViewEngine and time only through PlayerViewClock, so tests
// drive it with a fake engine and a clock of their own.
#include "core/async.h"
#include "features/playback/picked_player_subtitle.h"
#include "features/playback/player_engine_events.h"
#include "features/playback/player_keyboard_command.h"
#include "features/playback/player_source.h"
#include "features/playback/player_tracks.h"
#include "platform/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DisplayWakeLock;
class PlayerDiagnostics;


struct SoftwarePlayerViewTimings {
    std::chrono::milliseconds durationWait{3000};
    std::chrono::milliseconds fileLoadWait{15000};   // before a resume seek; past it the seek is tried anyway
    std::chrono::milliseconds metricsInterval{10000};
    std::chrono::milliseconds positionRefreshInterval{400};
    std::chrono::milliseconds playbackReportInterval{1000};
    std::chrono::milliseconds remoteResumeTolerance{2000};
    std::chrono::milliseconds controlsHide{4000};
    std::chrono::milliseconds bufferingIndicatorDelay{400};
    std::chrono::milliseconds errorJudgementDelay{5000};
    std::chrono::milliseconds seekCommitDelay{120};
    std::chrono::milliseconds trackListWait{1200};
};

// What the state asks of the engine.
class PlayerViewEngine {
public:
    virtual ~PlayerViewEngine() = default;
    // Completes once the engine stands at the target (or has given up getting there) and answers its
    // position then.
    virtual QCoro::Task<std::chrono::milliseconds> seek(std::chrono::milliseconds target) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    // A newer target waits: the seek under way may complete without waiting to land.
    virtual void abandonSeekWait() {}
    // The engine's own end-of-file state.
    virtual bool completed() const = 0;
};

// Monotonic time since the state began, and one-shot timers on it.
class PlayerViewClock {
public:
    using TimerId = quint64;   // 0 is never a timer
    virtual ~PlayerViewClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    virtual TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // An unknown or fired timer is ignored.
    virtual void cancelTimer(TimerId id) = 0;
};

// A stopwatch started now, with the toolkit's timers.
std::shared_ptr<PlayerViewClock> makeSteadyPlayerViewClock();

class SoftwarePlayerViewState : public QObject {
    Q_OBJECT
public:
    using Timings = SoftwarePlayerViewTimings;

    struct Context {
        std::shared_ptr<PlayerDiagnostics> diagnostics;
        int fileId = 0;
        Timings timings;
        std::shared_ptr<PlayerViewClock> clock;   // a steady one when none is given
        AppLifecycleSource *lifecycle = nullptr;  // the application's when none is given
    };

    SoftwarePlayerViewState(PlayerViewEngine *engine, Context context, QObject *parent = nullptr);
    ~SoftwarePlayerViewState() override;

    // Engine events, in the order the view subscribes to them.
    void handlePosition(std::chrono::milliseconds position);
    void handleDuration(std::chrono::milliseconds duration);
    void handlePlaying(bool playing);
    void handlePausedForCache(bool paused);
    void handleCoreIdle(bool idle);
    void handleBufferEnd(std::chrono::milliseconds end) { m_bufferEnd = end; }
    void handleBufferingPercentage(double percent) { m_bufferingPercentage = percent; }
    void handleCompleted(bool completed);
    void handleVideoParams(int width, int height, int rotate);
    // libmpv's lines and the binding's own; the errors among them go to the judgement too.
    void handleEngineLog(const QString &prefix, const QString &level, const QString &text);
    void handlePlaybackError(const QString &text);
    // The video output showed its first frame. It ends the loading once the open has started
    // playback, not before: the picture until then stands still, and may still seek.
    void handleFirstFrame();
    void handleLifecycle(AppLifecycleState state);

    // The open sequence's steps.
    void noteEngineStopped() { m_skipNextCoreIdle = true; }
    void beginResumeSeek() { ++m_resumeSeeksInFlight; }
    void endResumeSeek(std::optional<std::chrono::milliseconds> position);
    // Playback started; what the open does after it (the subtitle) goes on under a shown picture.
    void handleOpenPlaying();
    void finishLoading();
    void fail(const QString &message, std::exception_ptr error);
    void rebasePendingPlaybackError(std::chrono::milliseconds position);
    void reportPlayback();

    // The user's operations.
    void seek(std::chrono::milliseconds delta, bool deferCommit = false);
    QCoro::Task<> seekTo(std::chrono::milliseconds position);
    QCoro::Task<> togglePlayback(QString reason = QStringLiteral("player control"));
    QCoro::Task<> changeSpeed(double rate);
    void handleKeyboardCommand(PlayerKeyboardCommand command);
    void handleKeyboardSeek(std::chrono::milliseconds delta) { seek(delta, true); }
    void handleTap();
    // A double tap at `x` of a view `width` wide: the left half seeks back, the rest forward.
    void handleDoubleTap(double x, double width);
    void handlePointerActivity();
    void revealControls();
    void scheduleControlsHide();
    void setControlsPopupOpen(bool open);

    // Clean-up: every timer stops and the pending error goes; nothing is done after it.
    void dispose();

    bool isDisposed() const { return m_disposed; }
    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    bool isBuffering() const { return m_buffering; }
    bool isBufferingIndicatorShown() const { return m_bufferingIndicatorShown; }
    bool isCompleted() const { return m_completed; }
    bool isPausedByUser() const { return m_pausedByUser; }
    bool firstFrameRendered() const { return m_firstFrameRendered; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool controlsPopupOpen() const { return m_controlsPopupOpen; }
    bool hasPendingPlaybackError() const { return !m_pendingErrorText.isEmpty(); }
    bool isSeekPending() const { return m_pendingSeekTarget.has_value() || m_resumeSeeksInFlight > 0; }
    bool hasTerminalError() const { return !m_terminalErrorText.isEmpty(); }
    QString terminalErrorText() const { return m_terminalErrorText; }
    std::chrono::milliseconds position() const { return m_position; }
    std::chrono::milliseconds duration() const { return m_duration; }
    std::chrono::milliseconds bufferEnd() const { return m_bufferEnd; }
    std::optional<int> videoWidth() const { return m_videoWidth; }
    std::optional<int> videoHeight() const { return m_videoHeight; }
    std::chrono::milliseconds now() const { return m_clock->now(); }
    const DisplayWakeLock &wakeLock() const { return *m_wakeLock; }
    // The loading layer shows: while loading, with the buffering indicator, or with an error pending
    // while buffering or after the data ended early. Its fraction only outside loading and strictly
    // between 0 and 100 %.
    bool loadingLayerShown() const;
    std::optional<double> loadingFraction() const;

Q_SIGNALS:
    // What the view shows has changed.
    void redrawRequested();
    // A tap: the keyboard focus goes to the player's surface.
    void focusRequested();
    // What the session hears of the playback; nothing here waits for it.
    void playbackChanged(std::chrono::milliseconds position, bool playing);   // throttled
    void explicitPause();
    void playbackCompleted();
    void userSeek();
    void rateChanged(double rate);
    // Back with nothing left to close: the player is to be left.
    void exitRequested();

private:
    void redraw();
    void syncBufferingIndicator();
    void syncWakeLock();
    void setBuffering(bool buffering);
    void scheduleErrorJudgement();
    void clearPendingPlaybackError();
    void evaluatePendingPlaybackError();
    void hideControls();
    void cancel(PlayerViewClock::TimerId &timer);
    PlayerViewClock::TimerId start(std::chrono::milliseconds delay, void (SoftwarePlayerViewState::*fire)(),
                                   PlayerViewClock::TimerId SoftwarePlayerViewState::*slot);
    QCoro::Task<> drainPendingSeeks();
    void drainInBackground();
    void exit();

    PlayerViewEngine *m_engine;
    Context m_context;
    std::shared_ptr<PlayerViewClock> m_clock;
    std::unique_ptr<DisplayWakeLock> m_wakeLock;
    PlayerEngineLogRateLimiter m_warningLimiter;
    PlayerEngineLogRateLimiter m_errorLimiter;

    PlayerViewClock::TimerId m_controlsHideTimer = 0;
    PlayerViewClock::TimerId m_bufferingIndicatorTimer = 0;
    PlayerViewClock::TimerId m_errorJudgementTimer = 0;
    PlayerViewClock::TimerId m_seekCommitTimer = 0;

    bool m_loading = true;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_bufferingIndicatorShown = false;
    bool m_completed = false;
    bool m_dataEnded = false;   // the engine is at the end of what it read, short of the file's end
    bool m_skipNextCoreIdle = true;   // the engine starts idle and paused
    double m_bufferingPercentage = 0;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_bufferEnd{0};
    std::optional<int> m_videoWidth;
    std::optional<int> m_videoHeight;
    bool m_controlsVisible = true;
    bool m_controlsPopupOpen = false;
    bool m_pausedByUser = false;
    bool m_firstFrameRendered = false;
    bool m_openPlaying = false;
    std::optional<std::chrono::milliseconds> m_pendingSeekTarget;
    int m_resumeSeeksInFlight = 0;
    std::optional<std::chrono::milliseconds> m_lastUserSeek;
    std::optional<std::chrono::milliseconds> m_lastPositionRefresh;
    std::optional<std::chrono::milliseconds> m_lastPositionReport;
    std::optional<std::chrono::milliseconds> m_lastPointerActivity;
    QString m_pendingErrorText;
    std::optional<std::chrono::milliseconds> m_errorPosition;
    bool m_errorBeforeFirstFrame = false;
    QString m_terminalErrorText;
    bool m_disposed = false;
    bool m_drainingSeeks = false;
    AppLifecycleState m_lifecycleState = AppLifecycleState::resumed;
};
