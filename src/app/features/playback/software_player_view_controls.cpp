// The view's controls overlay: built once, fed from the view's state on every redraw while it shows,
// its playback and track commands carried out by the view's state and tracks.
#include "features/playback/software_player_view.h"

#include "features/playback/mpv_video_output.h"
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
    if (m_inputs.source) {
        values.source = *m_inputs.source;
    } else {
        PlayerSource::Fields titled;
        titled.title = m_inputs.title;
        values.source = PlayerSource(std::move(titled));
    }
    values.fileId = m_inputs.fileId;
    values.qualityOptions = m_inputs.qualityOptions;
    values.previousEpisode = m_inputs.previousEpisode;
    values.nextEpisode = m_inputs.nextEpisode;
    values.offline = m_inputs.offline;
    values.fullScreen = m_inputs.fullScreen;
    values.subtitlesVisible = m_inputs.subtitlesVisible;
    if (const PlayerSubtitleAppearanceController *appearance = m_inputs.subtitleAppearance.get()) {
        values.subtitleFontSize = appearance->fontSize();
        values.subtitleVerticalOffset = appearance->verticalOffset();
    }
    values.subtitleDelay = m_inputs.subtitleDelay;
    values.speed = m_inputs.rate;
    values.volume = m_inputs.volume;
    values.audioOptions = audioTrackOptions();
    values.selectedAudioId = selectedAudioTrackId();
    values.subtitleOptions = subtitleTrackOptions();
    values.selectedSubtitleId = selectedSubtitleTrackId();
    return values;
}
