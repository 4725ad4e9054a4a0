#pragma once
// One playing session, one per player page: the source and playlist, the engine of the file on show,
// the watch positions, subtitle settings and track choices, volume and speed, full screen, the pointer
// rule and the epoch. Its state reads through const accessors, each concern with its change signal;
// its commands are slots. It knows no widget: the page (player_screen.h) shows the loading, error and
// empty layers and the libmpv view over the engine, owns focus, navigation, snack bars and the
// cursor, and connects each of its pieces to the signals it shows and the slots it drives.
// Split over playback_session.cpp (start, end, initialisation, the engine, logs, diagnostics),
// playback_session_leaving.cpp (saving, exit, window close, lifecycle, full screen, pointer, back),
// playback_session_adjustments.cpp (volume, speed, subtitles, keyboard dispatch, hints) and
// playback_session_playlist.cpp (the playlist, quality and episode switches).
// Everything runs on the GUI thread. A step begun for an older epoch, or after dispose(), stops
// without touching the state.
#include "core/async.h"
#include "data/player_subtitle_settings.h"
#include "features/playback/picked_player_subtitle.h"
#include "features/playback/playback_engine.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_keyboard_command.h"
#include "features/playback/player_screen_timings.h"
#include "features/playback/player_source.h"
#include "features/playback/player_tracks.h"
#include "features/playback/player_watch_positions.h"
#include "platform/app_lifecycle.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class PlayerSubtitleAppearanceController;

// One frame as the toolkit would time it: the window's repaint and the picture's render.
struct PlayerFrameTiming {
    double buildMilliseconds = 0;
    double rasterMilliseconds = 0;
};

// The fixed word naming the libmpv engine in the session's logs.
inline constexpr char kPlayerEngineLabel[] = "libmpv";

class PlaybackSession : public QObject {
    Q_OBJECT
public:
    PlaybackSession(PlayerSource source, bool standaloneWindow = false, PlayerScreenTimings timings = {},
                    PlayerScreenEnvironment environment = {}, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // Runs the start order; the refresh rate is that of the display the page is on, when known.
    void start(std::optional<double> displayRefreshRate);
    // The page goes: every pending step stops, the engine is shut down, the last saves are started.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    bool epochActive(int epoch) const { return !m_disposed && m_epoch == epoch; }
    int epoch() const { return m_epoch; }
    bool standaloneWindow() const { return m_standaloneWindow; }

    // Initialisation.
    QCoro::Task<> init(QString reason = QStringLiteral("initial"), bool startAtBeginning = false);
    QCoro::Task<> activateTrackAwarePlayer(int epoch);
    QCoro::Task<> loadRemoteResumePosition(int epoch, std::chrono::milliseconds duration);
    void logPlayerReady(const QString &backend, std::chrono::milliseconds duration, int epoch);

    // What the page shows (contentChanged), and the engine of the file on show: made as the content
    // turns to playing, shut down and let go as it turns to anything else.
    enum class Content { loading, playing, error, empty };
    Content content() const;
    bool initializing() const { return m_initializing; }
    bool trackAwareActive() const { return m_trackAwareActive; }
    const QString &errorText() const { return m_errorText; }
    std::shared_ptr<PlaybackEngine> engine() { return m_engine; }
    // A switch to another item failed after the loading state showed: the error state with `message`.
    void showItemSwitchFailure(const QString &message);

    // Source and playlist (sourceChanged): the file's identity, the qualities of the file on show
    // (best first) and the episodes either side, worked out once for each source.
    const PlayerSource &source() const { return m_source; }
    qint64 currentFileId() const { return m_positions.currentFileId(); }
    bool isOffline() const { return m_positions.isOffline(); }
    QString watchPositionKeyForCurrentFile() const { return m_positions.watchKey(); }
    const QList<PlayerPlaylistItem> &qualityOptions() const { return m_qualityOptions; }
    // The previous episode for a negative direction, the next for a positive one.
    const std::optional<PlayerPlaylistItem> &nearEpisode(int direction) const;

    // Positions: the last one the view reported, the server's resume (resumePositionRequested) and
    // the stored ones.
    std::chrono::milliseconds softwarePosition() const { return m_softwarePosition; }
    bool softwarePlaying() const { return m_softwarePlaying; }
    std::optional<std::chrono::milliseconds> requestedResumePosition() const { return m_requestedResumePosition; }
    // A resume position that arrived late: the view seeks there when it is well ahead.
    void requestResumePosition(std::chrono::milliseconds position);
    bool positionFixed() const { return m_positionFixed; }
    void markUserSeek() { m_positionFixed = true; }
    // The server resume begun last; done at once before the first.
    SharedFuture<void> remoteResume() const { return m_remoteResume; }
    PlayerWatchPositions &positions() { return m_positions; }

    // Tracks (subtitlesVisibleChanged): subtitles shown, and the choices made in this session, kept
    // across a switch of quality.
    bool subtitlesVisible() const { return m_subtitlesVisible; }
    const std::optional<PlayerMediaTrackOption> &preferredAudioOption() const { return m_preferredAudioOption; }
    const std::optional<PlayerMediaTrackOption> &preferredSubtitleOption() const { return m_preferredSubtitleOption; }
    const std::optional<PickedPlayerSubtitle> &pickedSubtitle() const { return m_pickedSubtitle; }
    void clearTrackPreferences();

    // Subtitle appearance: the delay (subtitleDelayChanged), and the size and height, whose
    // controller notifies itself; the pair is restored at the start and written after a change.
    double subtitleDelaySeconds() const { return m_subtitleDelaySeconds; }
    const PlayerSubtitleAppearanceController &subtitleAppearance() const { return *m_subtitleAppearance; }
    PlayerSubtitleAppearanceController &subtitleAppearance() { return *m_subtitleAppearance; }
    void shiftSubtitles(double delta);
    void changeSubtitleSize(double delta);
    void changeSubtitlePosition(double delta);
    QCoro::Task<> restoreSubtitleSettings();
    void scheduleSubtitleSettingsSave();
    void queueSubtitleSettingsSave();
    QCoro::Task<> flushPendingSubtitleSettings();
    SharedFuture<void> subtitleSettingsRestore() const { return m_subtitleSettingsRestoreFuture; }
    // The tail of the subtitle writes: a new future for every write queued.
    SharedFuture<void> subtitleSaveChain() const { return m_subtitleSaveChain; }

    // Volume and speed (volumeChanged, speedChanged).
    double volume() const { return m_volume; }
    int volumeRevision() const { return m_volumeRevision; }
    double playbackSpeed() const { return m_playbackSpeed; }

    // Full screen (fullScreenChanged), which the page gives the window.
    bool isFullScreen() const { return m_isFullScreen; }

    // The pointer (cursorVisibleChanged): activity over the page, `enter` for the pointer entering
    // it; the cursor hides after a quiet spell.
    void onMouseActivity(bool enter);
    void scheduleMouseHide();
    bool cursorVisible() const { return m_cursorVisible; }
    std::optional<std::chrono::milliseconds> lastPointerActivity() const { return m_lastPointerActivity; }

    // The hint over the picture (hintChanged); empty while none shows. `text` shows until the hint
    // time has passed, unless a newer hint replaces it.
    void showHint(const QString &text);
    const QString &hint() const { return m_hintText; }

    // Back while no view shows: the page's own controls flag, cleared by the first back while loading
    // and brought back by pointer activity and the keys. Whether a view's controls show is its
    // state's alone.
    bool pageControlsVisible() const { return m_controlsVisible; }
    void revealControls();
    void handleRefusedPop();
    void backWithoutView();

    // The view's reports, through the engine's state.
    void onSoftwarePlaybackChanged(std::chrono::milliseconds position, bool playing);
    void onSoftwareExplicitPause();
    void onSoftwareCompleted();
    QCoro::Task<> handlePlaybackCompleted();
    QCoro::Task<> saveCurrentWatchPosition(bool force = false);
    QCoro::Task<> openExternalPlayer();
    QCoro::Task<> copyPlaybackDiagnostics();
    static QString playerErrorMessage(std::exception_ptr error);
    bool externalPlayerOpened() const { return m_externalPlayerOpened; }

    // Leaving, closing and the lifecycle. The route may pop only once the exit allows it.
    QCoro::Task<> exitPlayer();
    // The page stayed after all (another page covers it, or its navigator keeps it): the session goes
    // on as before the exit began, and saves positions again.
    void exitDeclined();
    // Pauses, saves the position and writes a pending subtitle pair; false when the session went meanwhile.
    QCoro::Task<bool> settleBeforeLeaving();
    QCoro::Task<> closePlayerWindow();
    // The window's close button or a close request of the system; the page hears it from the window.
    void onWindowClose();
    bool windowClosing() const { return m_windowClosing; }
    void didChangeAppLifecycleState(AppLifecycleState state);
    bool canPop() const { return m_canPop; }

    // The playlist and the switches to another of its items.
    QCoro::Task<> ensurePlaylistLoaded(int epoch, PlayerSource source);
    QCoro::Task<> playItem(PlayerPlaylistItem item, bool preservePosition = false, bool startAtBeginning = false);
    bool switchInProgress() const { return m_switchInProgress; }
    bool completionInProgress() const { return m_completionInProgress; }

    // Diagnostics, and frame timings: a batch of frames, as the toolkit hands them over.
    std::shared_ptr<const PlayerDiagnostics> diagnostics() const { return m_diagnostics; }
    double displayRefreshRateHertz() const { return m_displayRefreshRateHertz; }
    void recordFrameTimings(const QList<PlayerFrameTiming> &frames);

public Q_SLOTS:
    // The commands: the overlay's buttons and menu, the keys, the view and the page's own layers all
    // end here.
    void leave();
    void toggleFullScreen();
    void toggleSubtitles();
    void subtitleSizeDown() { changeSubtitleSize(-2); }
    void subtitleSizeUp() { changeSubtitleSize(2); }
    void subtitlePositionDown() { changeSubtitlePosition(-16); }
    void subtitlePositionUp() { changeSubtitlePosition(16); }
    void subtitleShiftBack() { shiftSubtitles(-0.5); }
    void subtitleShiftForward() { shiftSubtitles(0.5); }
    void setVolume(double value);   // 0..1
    void setPlaybackSpeed(double rate);
    void rememberAudioOption(const PlayerMediaTrackOption &option);
    void rememberSubtitleChoice(const std::optional<PlayerMediaTrackOption> &option,
                                const std::optional<PickedPlayerSubtitle> &picked);
    void copyDiagnostics();
    void launchExternalPlayer();    // only ever on the user's request
    void selectQuality(const PlayerPlaylistItem &item);
    void previousEpisode();
    void nextEpisode();
    void performPlayerKeyboardCommand(PlayerKeyboardCommand command);
    void performPlayerKeyboardSeek(std::chrono::milliseconds offset);
    // The view opened its file and plays it: the ready log and the server's resume.
    void onViewReady(std::chrono::milliseconds duration);

Q_SIGNALS:
    // Loading, playing, error or empty, or the error's text: the page shows the layer content() names.
    void contentChanged();
    void sourceChanged();
    void subtitlesVisibleChanged(bool visible);
    void subtitleDelayChanged(double seconds);
    // Every change of the volume, also to the same value: the indicator shows it each time.
    void volumeChanged(double volume, int revision);
    void speedChanged(double rate);
    void fullScreenChanged(bool fullScreen);
    void cursorVisibleChanged(bool visible);
    // Empty: the hint went.
    void hintChanged(const QString &text);
    void resumePositionRequested(std::chrono::milliseconds position);
    // A message for the user, in a snack bar; without a duration, the bar's own.
    void messageRequested(const QString &text, std::optional<std::chrono::milliseconds> duration);
    // The exit is done: the page's route is to pop.
    void popRequested();
    // A close of the window is settled (paused, saved, the last position sent or its bound passed):
    // the window may go.
    void windowCloseRequested();

private:
    // The content fields, set together: the engine follows them, then the page.
    void setContentState(bool initializing, bool trackAwareActive, QString errorText);
    void makeEngine();
    void releaseEngine();
    void setSource(PlayerSource source);
    void setCursorVisible(bool visible);
    // Full screen off, on the way out; the page follows with the window.
    void leaveFullScreen();
    void setHint(const QString &text);
    void cancelTimer(PlayerViewClock::TimerId &timer);
    void beginPlayerInitialization(int epoch, const QString &reason);
    void maybeSaveWatchPosition();

    // The pair as the subtitle writes see it; shared with writes that outlive the session.
    struct SubtitleShared {
        PlayerSubtitleSettings restored;
        bool sizeChanged = false;
        bool offsetChanged = false;
    };

    PlayerSource m_source;
    QList<PlayerPlaylistItem> m_qualityOptions;
    std::optional<PlayerPlaylistItem> m_previousEpisode;
    std::optional<PlayerPlaylistItem> m_nextEpisode;
    bool m_standaloneWindow;
    PlayerScreenTimings m_timings;
    PlayerScreenEnvironment m_environment;
    PlaybackStateFileStore *m_store;
    AppLifecycleSource *m_lifecycle;
    std::shared_ptr<PlayerViewClock> m_clock;
    std::shared_ptr<PlayerDiagnostics> m_diagnostics = std::make_shared<PlayerDiagnostics>();
    PlayerWatchPositions m_positions;
    double m_displayRefreshRateHertz = 60;
    std::unique_ptr<PlayerFrameTimingAggregator> m_frameTimingAggregator;
    std::shared_ptr<PlayerSubtitleAppearanceController> m_subtitleAppearance;
    std::shared_ptr<SubtitleShared> m_subtitleShared = std::make_shared<SubtitleShared>();
    // The file on show's engine, while the content is playing; the view holds it too.
    std::shared_ptr<PlaybackEngine> m_engine;

    int m_epoch = 0;
    bool m_started = false;
    bool m_disposed = false;
    bool m_initializing = true;
    QString m_errorText;
    bool m_controlsVisible = true;
    bool m_subtitlesVisible = true;
    double m_subtitleDelaySeconds = 0;
    double m_playbackSpeed = 1;
    double m_volume = 1;
    int m_volumeRevision = 0;
    bool m_isFullScreen = false;
    bool m_cursorVisible = true;
    bool m_trackAwareActive = false;
    std::chrono::milliseconds m_softwarePosition{0};
    bool m_softwarePlaying = false;
    std::optional<std::chrono::milliseconds> m_requestedResumePosition;
    bool m_positionFixed = false;
    bool m_activationInProgress = false;
    bool m_canPop = false;
    bool m_windowClosing = false;
    bool m_positionSettled = false;
    std::optional<std::chrono::milliseconds> m_lastPointerActivity;
    PlayerViewClock::TimerId m_mouseHideTimer = 0;
    QElapsedTimer m_initStopwatch;
    int m_initEpoch = -1;
    QString m_initReason;
    int m_readyLoggedEpoch = -1;
    SharedFuture<void> m_remoteResume = SharedFuture<void>::ready();

    SharedFuture<void> m_subtitleSettingsRestoreFuture = SharedFuture<void>::ready();
    PlayerViewClock::TimerId m_subtitleSaveTimer = 0;
    SharedFuture<void> m_subtitleSaveChain = SharedFuture<void>::ready();
    PlayerViewClock::TimerId m_hintTimer = 0;
    QString m_hintText;
    bool m_switchInProgress = false;
    bool m_completionInProgress = false;
    bool m_externalPlayerOpened = false;
    std::optional<PlayerMediaTrackOption> m_preferredAudioOption;
    std::optional<PlayerMediaTrackOption> m_preferredSubtitleOption;
    std::optional<PickedPlayerSubtitle> m_pickedSubtitle;
};
