// The view's controls overlay: built once, fed from the view's state on every redraw while it shows
// and from the session when a setting it shows changes, its playback and track commands carried out
// by the view's state and tracks.
#include "features/playback/software_player_view.h"

#include "features/playback/mpv_video_output.h"
#include "features/playback/playback_session.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_subtitle_layer.h"
#include "features/playback/player_subtitle_appearance.h"

using namespace std::chrono;

namespace {

// The overlay's actions have nobody to report a failure to; the state stays as the engine left it.
QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

void SoftwarePlayerView::setUpControls()
{
    // The overlay's commands about this file's playback and tracks are the view's; the rest (back,
    // full screen, subtitle appearance, volume, episodes) are the session's, which connects to them.
    auto *controls = new PlayerControls(controlsValues());
    const PlayerControlCommands *commands = controls->commands();
    connect(commands, &PlayerControlCommands::popupOpenChanged, this, &SoftwarePlayerView::setPopupOpen);
    connect(commands, &PlayerControlCommands::seekBy, this, [this](milliseconds delta) { m_state->seek(delta); });
    connect(commands, &PlayerControlCommands::seekTo, this,
            [this](milliseconds position) { spawn(quietly(m_state->seekTo(position))); });
    connect(commands, &PlayerControlCommands::togglePlayback, this, [this] { spawn(quietly(m_state->togglePlayback())); });
    connect(commands, &PlayerControlCommands::speedChanged, this,
            [this](double rate) { spawn(quietly(m_state->changeSpeed(rate))); });
    connect(commands, &PlayerControlCommands::selectAudioTrack, this,
            [this](const PlayerMediaTrackOption &option) { spawn(selectAudioTrack(option)); });
    connect(commands, &PlayerControlCommands::selectSubtitleTrack, this,
            [this](const PlayerMediaTrackOption &option) { spawn(selectSubtitleTrack(option)); });
    connect(commands, &PlayerControlCommands::pickLocalSubtitle, this, [this] { spawn(pickLocalSubtitle()); });
    m_controls = controls;
    setControlsContent(controls);
    connect(this, &SoftwarePlayerView::redrawn, this, &SoftwarePlayerView::refreshControls);
    connect(controls, &PlayerControls::bottomClearanceChanged, this, [this] {
        if (m_subtitles && m_controls)
            m_subtitles->setControlsClearance(m_controls->bottomClearance() + 12);
    });
}

void SoftwarePlayerView::refreshControls()
{
    // Hidden controls are brought up to date when they show again: that is a redraw too.
    if (m_controls && m_state->controlsVisible() && !m_state->hasTerminalError())
        m_controls->update(controlsValues());
}

PlayerControls *SoftwarePlayerView::controls() const
{
    return m_controls;
}

PlayerControlsValues SoftwarePlayerView::controlsValues() const
{
    const SoftwarePlayerViewState &state = *m_state;
    PlayerControlsValues values;
    values.position = state.position();
    values.duration = state.duration();
    values.bufferedPosition = state.bufferEnd();
    values.playing = state.isPlaying();
    const PlaybackSession &session = *m_session;
    values.source = session.source();
    values.fileId = m_source.fileId();
    values.qualityOptions = session.qualityOptions();
    values.previousEpisode = session.nearEpisode(-1);
    values.nextEpisode = session.nearEpisode(1);
    values.offline = session.isOffline();
    values.fullScreen = session.isFullScreen();
    values.subtitlesVisible = session.subtitlesVisible();
    values.subtitleFontSize = session.subtitleAppearance().fontSize();
    values.subtitleVerticalOffset = session.subtitleAppearance().verticalOffset();
    values.subtitleDelay = session.subtitleDelaySeconds();
    values.speed = session.playbackSpeed();
    values.volume = session.volume();
    values.audioOptions = audioTrackOptions();
    values.selectedAudioId = selectedAudioTrackId();
    values.subtitleOptions = subtitleTrackOptions();
    values.selectedSubtitleId = selectedSubtitleTrackId();
    return values;
}
