// The view's controls overlay: built once, fed from the view's state on every redraw while it shows,
// its actions sent to the state, the tracks or the session.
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

// A session callback with no argument, called only when the session gave one.
std::function<void()> forward(const std::function<void()> *callback)
{
    return [callback] {
        if (*callback)
            (*callback)();
    };
}

} // namespace

void SoftwarePlayerView::setUpControls()
{
    // The callbacks point into m_callbacks, which lives as long as the view and its overlay.
    const SoftwarePlayerViewCallbacks *session = &m_callbacks;
    PlayerControlsCallbacks callbacks;
    callbacks.popupOpenChanged = [this](bool open) { setPopupOpen(open); };
    callbacks.seekBy = [this](milliseconds delta) { m_state->seek(delta); };
    callbacks.seekTo = [this](milliseconds position) { spawn(quietly(m_state->seekTo(position))); };
    callbacks.togglePlayback = [this] { spawn(quietly(m_state->togglePlayback())); };
    callbacks.speedChanged = [this](double rate) { spawn(quietly(m_state->changeSpeed(rate))); };
    callbacks.selectAudioTrack = [this](const PlayerMediaTrackOption &option) { spawn(selectAudioTrack(option)); };
    callbacks.selectSubtitleTrack = [this](const PlayerMediaTrackOption &option) { spawn(selectSubtitleTrack(option)); };
    callbacks.pickLocalSubtitle = [this] { spawn(pickLocalSubtitle()); };
    callbacks.back = forward(&session->exit);
    callbacks.toggleSubtitles = forward(&session->toggleSubtitles);
    callbacks.externalPlayer = forward(&session->openExternalPlayer);
    callbacks.toggleFullScreen = forward(&session->toggleFullScreen);
    callbacks.subtitleSizeDown = forward(&session->subtitleSizeDown);
    callbacks.subtitleSizeUp = forward(&session->subtitleSizeUp);
    callbacks.subtitlePositionDown = forward(&session->subtitlePositionDown);
    callbacks.subtitlePositionUp = forward(&session->subtitlePositionUp);
    callbacks.subtitleShiftBack = forward(&session->subtitleShiftBack);
    callbacks.subtitleShiftForward = forward(&session->subtitleShiftForward);
    callbacks.copyDiagnostics = forward(&session->copyDiagnostics);
    callbacks.previousEpisode = forward(&session->previousEpisode);
    callbacks.nextEpisode = forward(&session->nextEpisode);
    callbacks.volumeChanged = [session](double volume) {
        if (session->volumeChanged)
            session->volumeChanged(volume);
    };
    callbacks.selectQuality = [session](const PlayerPlaylistItem &item) {
        if (session->selectQuality)
            session->selectQuality(item);
    };
    auto *controls = new PlayerControls(controlsValues(), std::move(callbacks));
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
