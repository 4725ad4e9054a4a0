#pragma once
// The view that plays one file: over the engine its session made for it (player and view state), it
// owns one video output for its whole life, opens the file, feeds the engine's events to the state,
// and shuts the engine down exactly once. It follows the session's settings through the session's
// change signals, each piece of it connected to what it shows, and sends what the user asks of the
// session out as its own signals and those of its overlay's commands, which the page connects.
#include "core/async.h"
#include "features/playback/mpv_player.h"
#include "features/playback/playback_engine.h"
#include "features/playback/picked_player_subtitle.h"
#include "features/playback/player_keyboard_command.h"
#include "features/playback/player_source.h"
#include "features/playback/player_tracks.h"
#include "features/playback/software_player_view_state.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MpvVideoOutput;
class PlaybackSession;
class PlayerControls;
struct PlayerControlsValues;
class PlayerDiagnostics;
class PlayerLoadingLayer;
class PlayerPlaybackErrorView;
class PlayerSubtitleLayer;
class QTemporaryFile;

// The headers every request for a streamed file carries: "accept" and the player's own user agent.
MpvHeaderList playerRequestHeaders();
QString playerUserAgent();

class SoftwarePlayerView : public QWidget {
    Q_OBJECT
public:
    using Timings = SoftwarePlayerViewTimings;

    // Shows the file `engine` plays: the session's source as it is now, from the session's position.
    // The view holds the engine while it lives; the session outlives the view.
    SoftwarePlayerView(std::shared_ptr<PlaybackEngine> engine, const PlaybackSession *session, QWidget *parent = nullptr,
                       Timings timings = {});
    ~SoftwarePlayerView() override;

    bool hasTerminalError() const { return m_state->hasTerminalError(); }
    QString terminalErrorText() const { return m_state->terminalErrorText(); }
    // Pauses the engine unless it is closed; never fails.
    QCoro::Task<> pauseForExit();
    // Starts the clean-up once (the engine's shut-down among it); every caller gets the same one.
    SharedFuture<void> prepareForReplacement();
    // Seeks to a resume position that arrived late, unless it is not ahead of the current one by
    // more than the tolerance.
    void applyRemoteResume(std::chrono::milliseconds position);

    // The session's keys: play and pause, seeks, showing the controls and back.
    void handleKeyboardCommand(PlayerKeyboardCommand command) { m_state->handleKeyboardCommand(command); }
    // A held arrow key: seeks that arrive within the commit window reach the engine as one.
    void handleKeyboardSeek(std::chrono::milliseconds delta) { m_state->handleKeyboardSeek(delta); }

    // The layers above the video. The subtitle layer stands right above the surface, below the
    // loading layer; the controls content fills the controls layer, which shows and hides as the
    // view decides. The view owns both; a new one replaces (and deletes) the old.
    void setSubtitleLayer(QWidget *layer);
    void setControlsContent(QWidget *content);
    QWidget *controlsContent() const { return m_controlsContent; }
    // The overlay the view puts in the controls layer; null once other content replaces it.
    PlayerControls *controls() const;
    // What the overlay shows, from the state, the tracks and the session.
    PlayerControlsValues controlsValues() const;
    bool controlsVisible() const { return m_state->controlsVisible(); }
    // A menu of the controls opened or closed: while one is open the controls stay.
    void setPopupOpen(bool open) { m_state->setControlsPopupOpen(open); }

    bool isLoading() const { return m_state->isLoading(); }
    bool isPlaying() const { return m_state->isPlaying(); }
    bool isDisposed() const { return m_state->isDisposed(); }
    bool firstFrameRendered() const { return m_state->firstFrameRendered(); }
    std::chrono::milliseconds position() const { return m_state->position(); }
    std::chrono::milliseconds duration() const { return m_state->duration(); }
    QSize videoSize() const { return {m_state->videoWidth().value_or(0), m_state->videoHeight().value_or(0)}; }
    MpvPlayer *player() const { return m_player.get(); }
    MpvVideoOutput *videoOutput() const { return m_output; }
    SoftwarePlayerViewState *state() const { return m_state; }
    const std::shared_ptr<PlaybackEngine> &engine() const { return m_playback; }

    // Tracks and subtitles (software_player_view_tracks.cpp). The menus' entries and choices:
    QList<PlayerMediaTrackOption> audioTrackOptions() const;
    QString selectedAudioTrackId() const;
    QList<PlayerMediaTrackOption> subtitleTrackOptions() const;
    QString selectedSubtitleTrackId() const;
    QList<PlayerTrack> availableSubtitleTracks() const;
    QCoro::Task<> selectAudioTrack(PlayerMediaTrackOption option);
    QCoro::Task<> selectSubtitleTrack(PlayerMediaTrackOption option);
    QCoro::Task<> pickLocalSubtitle();
    const PlayerTrackList &tracks() const { return m_tracks; }
    const std::optional<PlayerTrack> &loadedSubtitleTrack() const { return m_loadedSubtitleTrack; }
    // The client-drawn subtitle layer the view puts in the slot; null once another widget fills it.
    PlayerSubtitleLayer *subtitleLayer() const;

Q_SIGNALS:
    // The first positive duration the engine reports.
    void durationKnown();
    // A frame of the picture reached the screen: its render and paint time.
    void frameTimed(double rasterMilliseconds);
    // What the view shows changed (position redraws included, at most every 400 ms): the controls
    // content reads the view's state again.
    void redrawn();
    // Every "track-list" report, after the view has taken it.
    void trackListReported();
    // The file plays: its duration as the engine reported it.
    void ready(std::chrono::milliseconds duration);
    // Back from the loading or error layer, or from the keys with nothing left to close.
    void exitRequested();
    // Only ever on the user's request, from the error layer.
    void externalPlayerRequested();
    // A subtitle was chosen while subtitles were hidden: they are to show again.
    void toggleSubtitlesRequested();
    // The user's track choices, for the session to remember across files.
    void audioOptionChosen(const PlayerMediaTrackOption &option);
    void subtitleOptionChosen(const std::optional<PlayerMediaTrackOption> &option,
                              const std::optional<PickedPlayerSubtitle> &picked);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void subscribe();
    void followSession();
    void applyState();
    void placeLayers();
    void watchPointer(QWidget *widget);
    QCoro::Task<> initializeVideoAndOpen();
    QCoro::Task<> open();
    QCoro::Task<> resumeSeek(std::chrono::milliseconds target);
    QCoro::Task<> remoteResume(std::chrono::milliseconds target);
    void recordFirstFrame();
    QCoro::Task<> sampleNativeMetrics();
    void setSetting(QCoro::Task<> task);

    const PlaybackSession *m_session;
    // The file this view opens and where it starts, as the session had them when it made the view.
    PlayerSource m_source;
    std::chrono::milliseconds m_startPosition;
    double m_engineVolume;   // the last volume the engine was given
    Timings m_timings;
    std::shared_ptr<PlaybackEngine> m_playback;
    std::shared_ptr<MpvPlayer> m_player;    // the engine's
    SoftwarePlayerViewState *m_state;       // the engine's
    std::shared_ptr<PlayerDiagnostics> m_diagnostics;   // the engine's
    QPointer<MpvVideoOutput> m_output;
    QList<QMetaObject::Connection> m_subscriptions;
    QTimer m_metricsTimer;
    QTimer m_tapTimer;   // a single tap waits out a possible second one
    bool m_releaseEndsDoubleTap = false;

    QWidget *m_surfaceLayer = nullptr;
    QPointer<QWidget> m_subtitleLayer;
    PlayerLoadingLayer *m_loadingLayer = nullptr;
    QWidget *m_controlsLayer = nullptr;
    QPointer<QWidget> m_controlsContent;
    PlayerPlaybackErrorView *m_errorView = nullptr;

    bool m_samplingMetrics = false;
    bool m_fileLoaded = false;
    bool m_released = false;

    // Tracks and subtitles (software_player_view_tracks.cpp).
    void setUpSubtitles();
    void handleTrackList(const QVariant &value);
    void handleSubtitleText(const QString &text, bool secondary);
    bool subtitleLayerShown() const;
    void followSubtitleVisibility();
    void releaseSubtitleFiles(SharedFuture<void> engineClosed);
    QCoro::Task<PlayerTrackList> readEngineTracks();
    QCoro::Task<> takeEngineTracks();
    QCoro::Task<bool> waitForTrackList(std::function<bool(const PlayerTrackList &)> accept);
    QCoro::Task<> applyPreferredAudioTrack();
    QCoro::Task<> configureSubtitles();
    QCoro::Task<> selectSubtitleOnEngine(PlayerTrack track);
    QCoro::Task<PlayerTrack> loadAndResolveSubtitleTrack(PlayerTrack track);
    QCoro::Task<bool> setSubtitleTrack(PlayerTrack track, QString successMessage);
    QCoro::Task<> applySubtitleVisibility();
    void showMediaTrackMessage(const QString &text);
    void updateSubtitleLayer();

    PlayerTrackList m_tracks;
    PlayerCurrentTracks m_currentTracks;
    std::optional<PlayerTrack> m_loadedSubtitleTrack;
    QString m_subtitleText, m_secondarySubtitleText;
    QPointer<PlayerSubtitleLayer> m_subtitles;
    // Subtitles given as text, written out for libmpv; removed once the engine is closed.
    std::shared_ptr<std::vector<std::unique_ptr<QTemporaryFile>>> m_subtitleFiles;

    // The controls overlay (software_player_view_controls.cpp).
    void setUpControls();
    void refreshControls();

    QPointer<PlayerControls> m_controls;
};
