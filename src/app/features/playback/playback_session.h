#pragma once
// One playing session, one per player page: the source and playlist, the engine of the file on show
// (its player and view state, which the libmpv view shows), the watch positions, subtitle settings
// and track choices, volume and speed, full screen, the pointer rule and the epoch. Its state reads
// through accessors with change signals; its commands are slots, which the page, the view's overlay
// and the keyboard scope connect to directly.
// Split over playback_session.cpp (start, end, initialisation, logs, diagnostics),
// playback_session_views.cpp (what the page is to show and the view's connections),
// playback_session_leaving.cpp (saving, exit, window close, lifecycle, full screen, pointer, back),
// playback_session_adjustments.cpp (volume, subtitles, keyboard dispatch, hints),
// playback_session_playlist.cpp (the playlist, quality and episode switches) and
// playback_session_keys.cpp (the keyboard scope over the page).
// Everything runs on the GUI thread. A step begun for an older epoch, or after dispose(), stops
// without touching the page.
#include "core/async.h"
#include "data/player_subtitle_settings.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/picked_player_subtitle.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_screen.h"
#include "features/playback/player_tracks.h"
#include "features/playback/player_watch_positions.h"
#include "features/playback/software_player_view.h"
#include "platform/app_lifecycle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PlayerKeyboardScope;
class PlayerSubtitleAppearanceController;
enum class WindowEvent;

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
    PlaybackSession(PlayerScreen *page, PlayerSource source, bool standaloneWindow, PlayerScreenTimings timings,
                      PlayerScreenEnvironment environment);
    ~PlaybackSession() override;

    // Start (the constructor builds; this runs the start order once the page exists).
    void start();
    // The page goes: every pending step stops, the last saves are started.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    bool epochActive(int epoch) const { return !m_disposed && m_epoch == epoch; }

    // Initialisation.
    QCoro::Task<> init(QString reason = QStringLiteral("initial"), bool startAtBeginning = false);
    QCoro::Task<> activateTrackAwarePlayer(int epoch);
    QCoro::Task<> loadRemoteResumePosition(int epoch, std::chrono::milliseconds duration);
    void logPlayerReady(const QString &backend, std::chrono::milliseconds duration, int epoch);
    void markUserSeek() { m_positionFixed = true; }
    // One rebuild: the content follows the fields, the view gets the current inputs.
    void rebuild();

    // The view's reports and asks.
    void onSoftwarePlaybackChanged(std::chrono::milliseconds position, bool playing);
    void onSoftwareExplicitPause();
    void onSoftwareCompleted();
    QCoro::Task<> handlePlaybackCompleted();
    QCoro::Task<> saveCurrentWatchPosition(bool force = false);
    QCoro::Task<> openExternalPlayer();
    QCoro::Task<> copyPlaybackDiagnostics();
    static QString playerErrorMessage(std::exception_ptr error);

    // Leaving, closing, the lifecycle, full screen and the pointer.
    QCoro::Task<> exitPlayer();
    // Pauses, saves the position and writes a pending subtitle pair; false when the session went meanwhile.
    QCoro::Task<bool> settleBeforeLeaving();
    QCoro::Task<> closePlayerWindow();
    void onWindowClose();
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Pointer activity over the page; `enter` for the pointer entering it.
    void onMouseActivity(bool enter);
    void scheduleMouseHide();
    void revealControls();
    // A pop the route refused, and back while no view shows.
    void handleRefusedPop();
    void backWithoutView();

    // Volume and subtitles.
    void shiftSubtitles(double delta);
    void changeSubtitleSize(double delta);
    void changeSubtitlePosition(double delta);
    QCoro::Task<> restoreSubtitleSettings();
    void scheduleSubtitleSettingsSave();
    void queueSubtitleSettingsSave();
    QCoro::Task<> flushPendingSubtitleSettings();
    // Shows `text` over the picture until the hint time has passed, unless a newer hint replaces it.
    void showHint(const QString &text);

    // Frame timings: a batch of frames, as the toolkit hands them over.
    void recordFrameTimings(const QList<PlayerFrameTiming> &frames);

    // The session's file identity.
    const PlayerSource &source() const { return m_source; }
    void setSource(PlayerSource source);
    qint64 currentFileId() const { return m_positions.currentFileId(); }
    bool isOffline() const { return m_positions.isOffline(); }
    QString watchPositionKeyForCurrentFile() const { return m_positions.watchKey(); }

    // What the page shows.
    enum class Content { loading, playing, error, empty };
    Content content() const;
    SoftwarePlayerViewInputs viewInputs() const;
    // The engine for the file on show, made for `inputs`; the session keeps it while its view shows.
    std::shared_ptr<PlaybackEngine> startEngine(const SoftwarePlayerViewInputs &inputs);
    // The view the page made over that engine: the session drives it and hears its reports.
    void attachView(SoftwarePlayerView *view);
    // The view is no longer shown: the session lets it and its engine go, the page deletes it.
    SoftwarePlayerView *detachView();

    // Read by the page, the tests and the playlist switching.
    PlayerScreen *page() const { return m_page; }
    SoftwarePlayerView *view() const { return m_view; }
    // The engine of the file on show, with its view state; null while no view shows.
    PlaybackEngine *engine() const { return m_engine.get(); }
    PlayerWatchPositions &positions() { return m_positions; }
    const std::shared_ptr<PlayerDiagnostics> &diagnostics() const { return m_diagnostics; }
    PlayerSubtitleAppearanceController &subtitleAppearance() const { return *m_subtitleAppearance; }
    const PlayerScreenTimings &timings() const { return m_timings; }
    bool standaloneWindow() const { return m_standaloneWindow; }
    // The hint over the picture; empty while none shows.
    const QString &hint() const { return m_hintText; }
    // The server resume begun last; done at once before the first.
    SharedFuture<void> remoteResume() const { return m_remoteResume; }
    SharedFuture<void> subtitleSettingsRestore() const { return m_subtitleSettingsRestoreFuture; }

    double displayRefreshRateHertz() const { return m_displayRefreshRateHertz; }
    int epoch() const { return m_epoch; }
    bool initializing() const { return m_initializing; }
    const QString &errorText() const { return m_errorText; }
    // The view state's rule while a view shows; the session's own before and after.
    bool controlsVisible() const { return m_engine ? m_engine->state()->controlsVisible() : m_controlsVisible; }
    bool subtitlesVisible() const { return m_subtitlesVisible; }
    double subtitleDelaySeconds() const { return m_subtitleDelaySeconds; }
    double volume() const { return m_volume; }
    int volumeRevision() const { return m_volumeRevision; }
    bool isFullScreen() const { return m_isFullScreen; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool trackAwareActive() const { return m_trackAwareActive; }
    std::chrono::milliseconds softwarePosition() const { return m_softwarePosition; }
    bool softwarePlaying() const { return m_softwarePlaying; }
    std::optional<std::chrono::milliseconds> requestedResumePosition() const { return m_requestedResumePosition; }
    bool positionFixed() const { return m_positionFixed; }
    bool canPop() const { return m_canPop; }
    // The tail of the subtitle writes: a new future for every write queued.
    SharedFuture<void> subtitleSaveChain() const { return m_subtitleSaveChain; }
    std::optional<std::chrono::milliseconds> lastPointerActivity() const { return m_lastPointerActivity; }

    // A switch to another item failed after the loading state showed: the error state with `message`.
    void showItemSwitchFailure(const QString &message);

    // The playlist and the switches to another of its items.
    QCoro::Task<> ensurePlaylistLoaded(int epoch, PlayerSource source);
    QList<PlayerPlaylistItem> qualityOptions() const;
    std::optional<PlayerPlaylistItem> nearEpisode(int direction) const;
    QCoro::Task<> playItem(PlayerPlaylistItem item, bool preservePosition = false, bool startAtBeginning = false);
    void clearTrackPreferences();

    // The early key handler over the page, for its whole life.
    void installKeyboardScope();

    bool switchInProgress() const { return m_switchInProgress; }
    bool completionInProgress() const { return m_completionInProgress; }
    bool externalPlayerOpened() const { return m_externalPlayerOpened; }
    // The tracks chosen in this session, kept across a switch of quality.
    const std::optional<PlayerMediaTrackOption> &preferredAudioOption() const { return m_preferredAudioOption; }
    const std::optional<PlayerMediaTrackOption> &preferredSubtitleOption() const { return m_preferredSubtitleOption; }
    const std::optional<PickedPlayerSubtitle> &pickedSubtitle() const { return m_pickedSubtitle; }

public Q_SLOTS:
    // The commands: the overlay's buttons and menu, the keys and the page's own layers all end here.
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
    void copyDiagnostics();
    void launchExternalPlayer();    // only ever on the user's request
    void selectQuality(const PlayerPlaylistItem &item);
    void previousEpisode();
    void nextEpisode();
    void performPlayerKeyboardCommand(PlayerKeyboardCommand command);
    void performPlayerKeyboardSeek(std::chrono::milliseconds offset);

Q_SIGNALS:
    // Every rebuild, before the view takes its inputs: the page shows the layer content() names.
    void contentChanged();
    // Every rebuild, after the page follows it.
    void rebuilt();
    void volumeChanged(double volume, int revision);
    // Empty: the hint went.
    void hintChanged(const QString &text);
    void cursorVisibleChanged(bool visible);

private:
    friend class PlayerScreen;
    // The view's reports, its state's and its overlay's commands, each to the session's handler.
    void connectView(SoftwarePlayerView *view);
    void beginPlayerInitialization(int epoch, const QString &reason);
    void followViewOutput();
    void cancelTimer(PlayerViewClock::TimerId &timer);
    void maybeSaveWatchPosition();
    bool keyboardScopeActive() const;
    void followKeyboardSurface();
    void setCursorVisible(bool visible);
    void setHint(const QString &text);

    // The pair as the subtitle writes see it; shared with writes that outlive the session.
    struct SubtitleShared {
        PlayerSubtitleSettings restored;
        bool sizeChanged = false;
        bool offsetChanged = false;
    };

    PlayerScreen *m_page;
    PlayerSource m_source;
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

    int m_epoch = 0;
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

    // The page's view of the file on show (null while another layer shows) and the keyboard scope.
    std::shared_ptr<PlaybackEngine> m_engine;   // m_view's; the view holds it while it lives
    QPointer<SoftwarePlayerView> m_view;
    QPointer<MpvVideoOutput> m_timedOutput;
    PlayerKeyboardScope *m_keyboardScope = nullptr;
    QPointer<QWidget> m_keyboardSurface;
};
