#pragma once
// The session a libmpv view is made over in the view's own tests: a playback session that is never
// started, holding the file, where it starts, and the settings and choices the view opens with.
#include "features/playback/playback_session.h"
#include "features/playback/player_subtitle_appearance.h"

#include <memory>

namespace playertest {

struct ViewStart {
    PlayerSource::Fields source;
    std::shared_ptr<PlayerDiagnostics> diagnostics;   // the record the view's engine reports to; a new one when null
    std::chrono::milliseconds startPosition{0};
    std::optional<std::chrono::milliseconds> requestedResumePosition;
    bool subtitlesVisible = true;
    double subtitleFontSize = PlayerSubtitleSettings::kDefaultFontSize;
    std::optional<PlayerMediaTrackOption> rememberedAudioOption;
    std::optional<PlayerMediaTrackOption> rememberedSubtitleOption;
    std::optional<PickedPlayerSubtitle> pickedSubtitle;
};

inline std::unique_ptr<PlaybackSession> viewSession(const ViewStart &start, PlayerScreenEnvironment environment = {})
{
    auto session = std::make_unique<PlaybackSession>(PlayerSource(start.source), false, PlayerScreenTimings{},
                                                     std::move(environment));
    session->onSoftwarePlaybackChanged(start.startPosition, false);
    if (start.requestedResumePosition)
        session->requestResumePosition(*start.requestedResumePosition);
    if (!start.subtitlesVisible)
        session->toggleSubtitles();
    session->subtitleAppearance().setFontSize(start.subtitleFontSize);
    if (start.rememberedAudioOption)
        session->rememberAudioOption(*start.rememberedAudioOption);
    session->rememberSubtitleChoice(start.rememberedSubtitleOption, start.pickedSubtitle);
    return session;
}

} // namespace playertest
