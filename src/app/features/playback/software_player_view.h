#pragma once
// The view that plays one file: it owns one libmpv player and one video output for its whole life,
// opens the file, keeps its own copy of the playback state from the engine's events, and shuts the
// engine down exactly once.
#include "core/async.h"
#include "features/playback/mpv_player.h"
#include "features/playback/picked_player_subtitle.h"
#include "features/playback/player_tracks.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MpvVideoOutput;
class PlayerDiagnostics;
class PlayerSubtitleAppearanceController;
class PlayerSubtitleLayer;
class QLabel;
class QTemporaryFile;

// The headers every request for a streamed file carries: "accept" and the player's own user agent.
MpvHeaderList playerRequestHeaders();
QString playerUserAgent();

// What the session gives the view; replaced on every rebuild of the session.
struct SoftwarePlayerViewInputs {
    QString title;
    QString url;
    QString localPath;
    QString subtitleUrl;
    QString subtitlePath;
    MpvHeaderList requestHeaders = playerRequestHeaders();
    std::chrono::milliseconds startPosition{0};
    std::optional<std::chrono::milliseconds> requestedResumePosition;
    std::shared_ptr<PlayerDiagnostics> diagnostics;
    int fileId = 0;
    bool subtitlesVisible = true;
    double subtitleDelay = 0;   // seconds
    double rate = 1;
    double volume = 1;          // 0..1
    // Tracks and subtitles: the source's file record, the session's remembered choices and picked
    // file, and the appearance every view of the session shares.
    std::optional<Resource> file;
    std::optional<PlayerMediaTrackOption> rememberedAudioOption;
    std::optional<PlayerMediaTrackOption> rememberedSubtitleOption;
    std::optional<PickedPlayerSubtitle> pickedSubtitle;
    std::shared_ptr<PlayerSubtitleAppearanceController> subtitleAppearance;
};

// Calls into the session; the view never waits for one. Any may be empty.
struct SoftwarePlayerViewCallbacks {
    std::function<void()> exit;
    std::function<void(std::chrono::milliseconds duration)> ready;
    std::function<void(std::chrono::milliseconds position, bool playing)> playbackChanged;
    std::function<void()> explicitPause;
    std::function<void()> completed;
    std::function<void()> userSeek;
    std::function<void()> toggleSubtitles;
    std::function<void(double rate)> rateChanged;
    std::function<void(const PlayerMediaTrackOption &option)> audioOptionChanged;
    std::function<void(const std::optional<PlayerMediaTrackOption> &option,
                       const std::optional<PickedPlayerSubtitle> &picked)> subtitleOptionChanged;
};

struct SoftwarePlayerViewTimings {
    std::chrono::milliseconds durationWait{3000};
    std::chrono::milliseconds metricsInterval{10000};
    std::chrono::milliseconds playbackReportInterval{1000};
    std::chrono::milliseconds remoteResumeTolerance{2000};
    std::chrono::milliseconds trackListWait{1200};
};

class SoftwarePlayerView : public QWidget {
    Q_OBJECT
public:
    using Timings = SoftwarePlayerViewTimings;

    SoftwarePlayerView(SoftwarePlayerViewInputs inputs, SoftwarePlayerViewCallbacks callbacks,
                       QWidget *parent = nullptr, Timings timings = {});
    ~SoftwarePlayerView() override;

    // A rebuild of the session: each setting that changed goes to the engine.
    void setInputs(SoftwarePlayerViewInputs inputs);

    bool hasTerminalError() const { return !m_terminalErrorText.isEmpty(); }
    QString terminalErrorText() const { return m_terminalErrorText; }
    // Pauses the engine unless it is closed; never fails.
    QCoro::Task<> pauseForExit();
    // Starts the clean-up once; every caller gets the same one.
    SharedFuture<void> prepareForReplacement();
    // Seeks to a resume position that arrived late, unless it is not ahead of the current one by
    // more than the tolerance.
    void applyRemoteResume(std::chrono::milliseconds position);

    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    bool isDisposed() const { return m_disposed; }
    bool firstFrameRendered() const { return m_firstFrameRendered; }
    std::chrono::milliseconds position() const { return m_position; }
    std::chrono::milliseconds duration() const { return m_duration; }
    QSize videoSize() const { return {m_videoWidth.value_or(0), m_videoHeight.value_or(0)}; }
    MpvPlayer *player() const { return m_player.get(); }
    MpvVideoOutput *videoOutput() const { return m_output; }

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
    const PlayerCurrentTracks &currentTracks() const { return m_currentTracks; }
    const std::optional<PlayerTrack> &loadedSubtitleTrack() const { return m_loadedSubtitleTrack; }
    PlayerSubtitleLayer *subtitleLayer() const { return m_subtitleLayer; }

Q_SIGNALS:
    // The first positive duration the engine reports.
    void durationKnown();
    // Every "track-list" report, after the view has taken it.
    void trackListReported();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void subscribe();
    QCoro::Task<> initializeVideoAndOpen();
    QCoro::Task<> open();
    QCoro::Task<> resumeSeek(std::chrono::milliseconds target);
    QCoro::Task<> remoteResume(std::chrono::milliseconds target);
    QCoro::Task<> recordFirstFrame();
    QCoro::Task<> sampleNativeMetrics();
    void fail(const QString &message, std::exception_ptr error);
    void handleEngineLog(const QString &prefix, const QString &level, const QString &text);
    void reportPlayback();
    void setSetting(QCoro::Task<> task);

    SoftwarePlayerViewInputs m_inputs;
    SoftwarePlayerViewCallbacks m_callbacks;
    Timings m_timings;
    QElapsedTimer m_stopwatch;
    std::shared_ptr<MpvPlayer> m_player;
    QPointer<MpvVideoOutput> m_output;
    QList<QMetaObject::Connection> m_subscriptions;
    QTimer m_metricsTimer;
    QLabel *m_errorLabel = nullptr;
    Qt::ApplicationState m_applicationState = Qt::ApplicationActive;

    bool m_loading = true;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_completed = false;
    double m_bufferingPercentage = 0;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_bufferEnd{0};
    std::optional<int> m_videoWidth;
    std::optional<int> m_videoHeight;
    bool m_firstFrameRendered = false;
    std::optional<std::chrono::milliseconds> m_pendingSeekTarget;
    int m_resumeSeeksInFlight = 0;
    std::optional<qint64> m_lastPositionReport;
    QString m_terminalErrorText;
    bool m_disposed = false;
    std::shared_ptr<bool> m_engineClosed = std::make_shared<bool>(false);
    bool m_samplingMetrics = false;
    SharedFuture<void> m_cleanup;

    // Tracks and subtitles (software_player_view_tracks.cpp).
    void setUpSubtitles();
    void subscribeTracks();
    void followSubtitleInputs(const SoftwarePlayerViewInputs &previous);
    void releaseSubtitleFiles();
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
    PlayerSubtitleLayer *m_subtitleLayer = nullptr;
    // Subtitles given as text, written out for libmpv; removed once the engine is closed.
    std::shared_ptr<std::vector<std::unique_ptr<QTemporaryFile>>> m_subtitleFiles;
};
