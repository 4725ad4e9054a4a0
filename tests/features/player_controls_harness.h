#pragma once
// What the view would hand the player's controls: values to set per case and callbacks that write
// each call into one log, in order, so a test compares what went out and when.
#include "features/playback/player_controls.h"

#include <QStringList>

namespace testsupport {

inline PlayerPlaylistItem qualityItem(qint64 id, const char *quality)
{
    return PlayerPlaylistItem(Resource::fromJson(Json{{"id", id}, {"quality", quality}}),
                              QStringLiteral("https://files.invalid/%1.mkv").arg(id));
}

inline PlayerControlsValues controlsValues()
{
    PlayerSource::Fields fields;
    fields.title = QStringLiteral("A Title");
    fields.subtitle = QStringLiteral("S1 E2");
    PlayerControlsValues values;
    values.source = PlayerSource(fields);
    values.duration = std::chrono::seconds(100);
    values.position = std::chrono::seconds(10);
    return values;
}

struct ControlsLog {
    QStringList calls;

    PlayerControlsCallbacks callbacks()
    {
        PlayerControlsCallbacks c;
        auto note = [this](const QString &name) { return [this, name] { calls << name; }; };
        c.back = note("back");
        c.seekBy = [this](std::chrono::milliseconds d) { calls << QStringLiteral("seekBy:%1").arg(d.count()); };
        c.seekTo = [this](std::chrono::milliseconds p) { calls << QStringLiteral("seekTo:%1").arg(p.count()); };
        c.togglePlayback = note("togglePlayback");
        c.toggleFullScreen = note("toggleFullScreen");
        c.toggleSubtitles = note("toggleSubtitles");
        c.subtitleSizeDown = note("sizeDown");
        c.subtitleSizeUp = note("sizeUp");
        c.subtitlePositionDown = note("positionDown");
        c.subtitlePositionUp = note("positionUp");
        c.subtitleShiftBack = note("shiftBack");
        c.subtitleShiftForward = note("shiftForward");
        c.speedChanged = [this](double r) { calls << QStringLiteral("speed:%1").arg(r); };
        c.volumeChanged = [this](double v) { calls << QStringLiteral("volume:%1").arg(v); };
        c.selectAudioTrack = [this](const PlayerMediaTrackOption &o) { calls << QStringLiteral("audio:") + o.id; };
        c.selectSubtitleTrack = [this](const PlayerMediaTrackOption &o) { calls << QStringLiteral("subtitle:") + o.id; };
        c.pickLocalSubtitle = note("pickLocalSubtitle");
        c.externalPlayer = note("externalPlayer");
        c.copyDiagnostics = note("copyDiagnostics");
        c.popupOpenChanged = [this](bool open) { calls << (open ? QStringLiteral("popup:open") : QStringLiteral("popup:closed")); };
        c.selectQuality = [this](const PlayerPlaylistItem &item) { calls << QStringLiteral("quality:%1").arg(item.fileId()); };
        c.previousEpisode = note("previousEpisode");
        c.nextEpisode = note("nextEpisode");
        return c;
    }
};

} // namespace testsupport
