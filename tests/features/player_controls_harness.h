/*
 * Gives tests of the player's controls their input and a record of their output. Small builders
 * return fresh objects that a test can change without touching another case. ControlsLog turns
 * signals into strings in one shared list, so a single comparison checks names, arguments and
 * order together. It listens to its own command object from construction, and listen() adds
 * another source to the same list.
 */
#pragma once
// What the view would hand the player's controls: values to set per case, and a log that writes each
// command the controls send into one list, in order, so a test compares what went out and when.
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

// The connections capture `this` without a context object, so the log must outlive an outside
// source that can still emit. `calls` is declared before `commands` and is therefore destroyed
// after it.
struct ControlsLog {
    QStringList calls;
    PlayerControlCommands commands;   // for a menu made without an overlay

    ControlsLog() { listen(&commands); }

    // Notes every command `source` sends, by name.
    void listen(const PlayerControlCommands *source)
    {
        using C = PlayerControlCommands;
        // Fits signals without arguments; the others need their own lambda to format the value.
        // The name is kept as a pointer, which string literals allow.
        auto note = [&](void (C::*signal)(), const char *name) {
            QObject::connect(source, signal, [this, name] { calls << QString::fromLatin1(name); });
        };
        note(&C::back, "back");
        // Times are logged as whole milliseconds, so ten seconds back reads "seekBy:-10000".
        QObject::connect(source, &C::seekBy, [this](std::chrono::milliseconds d) { calls << QStringLiteral("seekBy:%1").arg(d.count()); });
        QObject::connect(source, &C::seekTo, [this](std::chrono::milliseconds p) { calls << QStringLiteral("seekTo:%1").arg(p.count()); });
        note(&C::togglePlayback, "togglePlayback");
        note(&C::toggleFullScreen, "toggleFullScreen");
        note(&C::toggleSubtitles, "toggleSubtitles");
        note(&C::subtitleSizeDown, "sizeDown");
        note(&C::subtitleSizeUp, "sizeUp");
        note(&C::subtitlePositionDown, "positionDown");
        note(&C::subtitlePositionUp, "positionUp");
        note(&C::subtitleShiftBack, "shiftBack");
        note(&C::subtitleShiftForward, "shiftForward");
        // Doubles take their short form: 1.5 gives "speed:1.5" and 1.0 gives "speed:1".
        QObject::connect(source, &C::speedChanged, [this](double r) { calls << QStringLiteral("speed:%1").arg(r); });
        QObject::connect(source, &C::volumeChanged, [this](double v) { calls << QStringLiteral("volume:%1").arg(v); });
        QObject::connect(source, &C::selectAudioTrack,
                         [this](const PlayerMediaTrackOption &o) { calls << QStringLiteral("audio:") + o.id; });
        QObject::connect(source, &C::selectSubtitleTrack,
                         [this](const PlayerMediaTrackOption &o) { calls << QStringLiteral("subtitle:") + o.id; });
        note(&C::pickLocalSubtitle, "pickLocalSubtitle");
        note(&C::externalPlayer, "externalPlayer");
        note(&C::copyDiagnostics, "copyDiagnostics");
        QObject::connect(source, &C::popupOpenChanged, [this](bool open) {
            calls << (open ? QStringLiteral("popup:open") : QStringLiteral("popup:closed"));
        });
        QObject::connect(source, &C::selectQuality,
                         [this](const PlayerPlaylistItem &item) { calls << QStringLiteral("quality:%1").arg(item.fileId()); });
        note(&C::previousEpisode, "previousEpisode");
        note(&C::nextEpisode, "nextEpisode");
    }
};

} // namespace testsupport
