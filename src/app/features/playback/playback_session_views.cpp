// What the player page is to show of its session: the content, the view's inputs and engine, and
// the view's reports and commands, each connected straight to the session's handler.
#include "features/playback/playback_session.h"

#include "features/playback/player_controls.h"
#include "features/playback/player_subtitle_appearance.h"

#include <algorithm>

using namespace std::chrono;

// ---- What the page shows ----

PlaybackSession::Content PlaybackSession::content() const
{
    // Loading wins over the two checks below: while m_initializing is set, neither an active track
    // nor a leftover error text shows.
    if (m_initializing)
        return Content::loading;
    if (m_trackAwareActive)
        return Content::playing;
    // An error is known only by its text, so a failure stored with an empty message shows as
    // empty, not as an error.
    return m_errorText.isEmpty() ? Content::empty : Content::error;
}

// Sends the session's current state out in a fixed order: contentChanged first, then fresh inputs
// to the view, then followViewOutput(), and rebuilt last. After disposal nothing is sent.
void PlaybackSession::rebuild()
{
    if (m_disposed)
        return;
    Q_EMIT contentChanged();
    // m_view is read after the emission, so a view attached or detached by a directly connected
    // slot is already taken into account. With no view the signals still go out.
    if (m_view)
        m_view->setInputs(viewInputs());
    followViewOutput();
    Q_EMIT rebuilt();
}

// Must run before attachView(), because connectView() reads the state out of m_engine. The session
// keeps one share of the engine and the caller gets another; a second call replaces the session's
// share.
std::shared_ptr<PlaybackEngine> PlaybackSession::startEngine(const SoftwarePlayerViewInputs &inputs)
{
    m_engine = std::make_shared<PlaybackEngine>(
        inputs.title, inputs.diagnostics, inputs.fileId, m_timings.view,
        SoftwarePlayerViewEnvironment{m_environment.viewClock, m_environment.lifecycle, m_environment.engineLibrary});
    return m_engine;
}

void PlaybackSession::attachView(SoftwarePlayerView *view)
{
    m_view = view;
    connectView(view);
}

// Hands the view back without deleting it, or null when none was attached. The session drops only
// its own share of the engine, which lives on while another holder keeps it. The connections are
// not cut here; they last until one end is destroyed.
SoftwarePlayerView *PlaybackSession::detachView()
{
    SoftwarePlayerView *old = m_view;
    m_view = nullptr;
    m_engine.reset();
    return old;
}

// m_initializing has to be cleared before the rebuild, or content() would go on answering loading
// and hide the message. The error also needs m_trackAwareActive to be false.
void PlaybackSession::showItemSwitchFailure(const QString &message)
{
    m_initializing = false;
    m_errorText = message;
    rebuild();
}

// Takes a full snapshot of the session for the view. rebuild() sends it whole each time, so a
// session value the view must follow has to be copied here.
SoftwarePlayerViewInputs PlaybackSession::viewInputs() const
{
    SoftwarePlayerViewInputs inputs;
    inputs.title = m_source.title();
    inputs.url = m_source.url();
    inputs.localPath = m_source.localPath();
    inputs.subtitleUrl = m_source.subtitleUrl();
    inputs.subtitlePath = m_source.subtitlePath();
    inputs.requestHeaders = playerRequestHeaders();
    inputs.startPosition = m_softwarePosition;
    inputs.requestedResumePosition = m_requestedResumePosition;
    inputs.diagnostics = m_diagnostics;
    inputs.fileId = int(m_source.fileId());
    inputs.source = m_source;
    inputs.file = m_source.file();
    inputs.qualityOptions = qualityOptions();
    inputs.previousEpisode = nearEpisode(-1);
    inputs.nextEpisode = nearEpisode(1);
    inputs.offline = isOffline();
    inputs.subtitlesVisible = m_subtitlesVisible;
    inputs.subtitleAppearance = m_subtitleAppearance;
    inputs.subtitleDelay = m_subtitleDelaySeconds;
    inputs.rate = m_playbackSpeed;
    inputs.volume = m_volume;
    // These choices come from the view itself: the handlers in connectView() store them, and the
    // next snapshot hands them back.
    inputs.rememberedAudioOption = m_preferredAudioOption;
    inputs.rememberedSubtitleOption = m_preferredSubtitleOption;
    inputs.pickedSubtitle = m_pickedSubtitle;
    inputs.fullScreen = m_isFullScreen;
    return inputs;
}

// Uses the session as the context of each connection, so the lambdas that capture it stop running
// once it is destroyed.
void PlaybackSession::connectView(SoftwarePlayerView *view)
{
    connect(view, &SoftwarePlayerView::redrawn, this, &PlaybackSession::followViewOutput);
    // m_epoch is read when ready fires, not when the view is connected, so the log and the resume
    // lookup both carry the epoch of that moment.
    connect(view, &SoftwarePlayerView::ready, this, [this](milliseconds duration) {
        logPlayerReady(QString::fromLatin1(kPlayerEngineLabel), duration, m_epoch);
        m_remoteResume = SharedFuture<void>(loadRemoteResumePosition(m_epoch, duration));
    });
    connect(view, &SoftwarePlayerView::exitRequested, this, &PlaybackSession::leave);
    connect(view, &SoftwarePlayerView::externalPlayerRequested, this, &PlaybackSession::launchExternalPlayer);
    connect(view, &SoftwarePlayerView::toggleSubtitlesRequested, this, &PlaybackSession::toggleSubtitles);
    connect(view, &SoftwarePlayerView::audioOptionChosen, this,
            [this](const PlayerMediaTrackOption &option) { m_preferredAudioOption = option; });
    // Both values are replaced together, so an empty optional clears the earlier choice. No
    // rebuild follows; the pair reaches the view with the next snapshot.
    connect(view, &SoftwarePlayerView::subtitleOptionChosen, this,
            [this](const std::optional<PlayerMediaTrackOption> &option, const std::optional<PickedPlayerSubtitle> &picked) {
                m_preferredSubtitleOption = option;
                m_pickedSubtitle = picked;
            });

    // The playback reports come from the engine's state rather than the view, hence the need for a
    // started engine here.
    const SoftwarePlayerViewState *state = m_engine->state();
    connect(state, &SoftwarePlayerViewState::playbackChanged, this, &PlaybackSession::onSoftwarePlaybackChanged);
    connect(state, &SoftwarePlayerViewState::explicitPause, this, &PlaybackSession::onSoftwareExplicitPause);
    connect(state, &SoftwarePlayerViewState::playbackCompleted, this, &PlaybackSession::onSoftwareCompleted);
    connect(state, &SoftwarePlayerViewState::userSeek, this, &PlaybackSession::markUserSeek);
    // The rate is stored before the rebuild because viewInputs() reads m_playbackSpeed; in the
    // other order the view would be handed the old rate.
    connect(state, &SoftwarePlayerViewState::rateChanged, this, [this](double rate) {
        m_playbackSpeed = rate;
        rebuild();
    });

    // The overlay's commands that belong to the session, each straight to its handler.
    const PlayerControls *controls = view->controls();
    // A view may come without an overlay. Its own reports and the engine's are connected by now,
    // so only connections that need the overlay belong below this return.
    if (!controls)
        return;
    const PlayerControlCommands *commands = controls->commands();
    connect(commands, &PlayerControlCommands::back, this, &PlaybackSession::leave);
    connect(commands, &PlayerControlCommands::toggleSubtitles, this, &PlaybackSession::toggleSubtitles);
    connect(commands, &PlayerControlCommands::externalPlayer, this, &PlaybackSession::launchExternalPlayer);
    connect(commands, &PlayerControlCommands::toggleFullScreen, this, &PlaybackSession::toggleFullScreen);
    connect(commands, &PlayerControlCommands::subtitleSizeDown, this, &PlaybackSession::subtitleSizeDown);
    connect(commands, &PlayerControlCommands::subtitleSizeUp, this, &PlaybackSession::subtitleSizeUp);
    connect(commands, &PlayerControlCommands::subtitlePositionDown, this, &PlaybackSession::subtitlePositionDown);
    connect(commands, &PlayerControlCommands::subtitlePositionUp, this, &PlaybackSession::subtitlePositionUp);
    connect(commands, &PlayerControlCommands::subtitleShiftBack, this, &PlaybackSession::subtitleShiftBack);
    connect(commands, &PlayerControlCommands::subtitleShiftForward, this, &PlaybackSession::subtitleShiftForward);
    connect(commands, &PlayerControlCommands::volumeChanged, this, &PlaybackSession::setVolume);
    connect(commands, &PlayerControlCommands::copyDiagnostics, this, &PlaybackSession::copyDiagnostics);
    connect(commands, &PlayerControlCommands::selectQuality, this, &PlaybackSession::selectQuality);
    connect(commands, &PlayerControlCommands::previousEpisode, this, &PlaybackSession::previousEpisode);
    connect(commands, &PlayerControlCommands::nextEpisode, this, &PlaybackSession::nextEpisode);
}

