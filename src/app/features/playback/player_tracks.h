#pragma once
// Audio and subtitle tracks as the player's menus offer them: libmpv's track list read into three
// lists, their Persian names, and the rules that find an earlier choice again in a new list.
#include "data/resource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stdexcept>

// One menu entry; immutable once built.
struct PlayerMediaTrackOption {
    QString id;
    QString label;
    QString detail;
    bool isDefault = false;

    bool operator==(const PlayerMediaTrackOption &) const = default;
};

// Where a track comes from, and so how the engine is told to select it.
enum class PlayerTrackSource {
    engine,        // listed by libmpv (or "auto"/"no"): selected by its id
    externalUri,   // a subtitle file or URL: added by its URI, which is its id
    externalData,  // a subtitle's whole text: written to a temporary file and added from there
};

// One entry of libmpv's track list, or a subtitle the view is about to add.
struct PlayerTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<bool> isDefault;
    std::optional<QString> codec;
    std::optional<int> channelCount;    // audio
    std::optional<int> audioChannels;   // audio; used when the channel count is absent
    PlayerTrackSource source = PlayerTrackSource::engine;
    QString data;   // the subtitle text of an externalData track

    static PlayerTrack automatic() { return withId(QStringLiteral("auto")); }
    static PlayerTrack none() { return withId(QStringLiteral("no")); }
    static PlayerTrack withId(QString id)
    {
        PlayerTrack track;
        track.id = std::move(id);
        return track;
    }
    static PlayerTrack externalUri(QString uri, std::optional<QString> title, std::optional<QString> language = {});
    static PlayerTrack externalData(QString text, std::optional<QString> title, std::optional<QString> language = {});

    bool operator==(const PlayerTrack &) const = default;
};

// The three lists, each beginning with "auto" and "no" followed by libmpv's tracks of that kind in
// libmpv's order.
struct PlayerTrackList {
    QList<PlayerTrack> video{PlayerTrack::automatic(), PlayerTrack::none()};
    QList<PlayerTrack> audio{PlayerTrack::automatic(), PlayerTrack::none()};
    QList<PlayerTrack> subtitle{PlayerTrack::automatic(), PlayerTrack::none()};

    bool operator==(const PlayerTrackList &) const = default;
};

// The selection as the view knows it.
struct PlayerCurrentTracks {
    PlayerTrack video = PlayerTrack::automatic();
    PlayerTrack audio = PlayerTrack::automatic();
    PlayerTrack subtitle = PlayerTrack::automatic();
};

// libmpv's "track-list" (a list of maps, as observed or decoded from its JSON text).
PlayerTrackList playerTrackListFromMpv(const QVariant &trackList);
// The tracks libmpv marks selected; "no" for a kind with none.
PlayerCurrentTracks playerCurrentTracksFromMpv(const QVariant &trackList);
// The JSON text libmpv gives when "track-list" is read as a string; an empty list when it is not JSON.
QVariant playerTrackListVariantFromText(const QString &json);

bool isConcretePlayerTrackId(const QString &id);
QList<PlayerTrack> concretePlayerSubtitleTracks(const PlayerTrackList &tracks);
QList<PlayerTrack> concretePlayerAudioTracks(const PlayerTrackList &tracks);

// The trimmed title unless empty or "unknown"; else the language's name; else the kind word and the
// index (from 0 among the concrete tracks of its kind) plus one in Persian digits.
QString playerMediaTrackLabel(const QString &kindWord, int index, const std::optional<QString> &language,
                              const std::optional<QString> &title);
// The Persian name of a language code; "" for "und" and none; any other code upper-cased whole.
QString playerTrackLanguageLabel(const std::optional<QString> &code);

QList<PlayerMediaTrackOption> playerSubtitleTrackOptions(const QList<PlayerTrack> &subtitleTracks);
QList<PlayerMediaTrackOption> playerAudioTrackOptions(const PlayerTrackList &tracks);
// Language name, codec and channel count, the parts there are, each isolated, joined by " • ".
QString playerAudioTrackDetails(const PlayerTrack &audioTrack);

// The option that stands for a remembered one: same label and detail (they survive a change of file
// where ids may not), else the same id; "" for none.
QString preferredPlayerTrackId(const QList<PlayerMediaTrackOption> &options,
                               const std::optional<PlayerMediaTrackOption> &remembered);
// The current id when an option has it, else the first default, else the first; "" without options.
QString selectedConcretePlayerTrackId(const QList<PlayerMediaTrackOption> &options, const QString &currentId);

// The listed track that stands for `track`: an engine track by id, an external one by title (and
// language when it has one), the last match in list order.
std::optional<PlayerTrack> equivalentLoadedPlayerSubtitleTrack(const PlayerTrack &track,
                                                               const QList<PlayerTrack> &subtitleTracks);
// The concrete track of `current` that is new against `earlier` and stands for `track`; with a new
// track but no match, the last new one.
std::optional<PlayerTrack> newlyLoadedPlayerSubtitleTrack(const QList<PlayerTrack> &current,
                                                          const QList<PlayerTrack> &earlier, const PlayerTrack &track);

// Dubbed and hard-subtitled files start without a subtitle unless the user chose one.
bool sourceSkipsExternalSubtitle(const std::optional<Resource> &file);

// Thrown when a subtitle's link is one libmpv must not be handed.
class PlayerSubtitleLinkRefused : public std::invalid_argument {
public:
    PlayerSubtitleLinkRefused() : std::invalid_argument("this subtitle link cannot be loaded") {}
};

// The "sub-add" command for an external subtitle at `uri`, selecting it, titled ("external" without a
// title) and with its language when it has one. Only http(s) URLs with a host and file URIs of
// existing files pass, like the files the player opens. Throws PlayerSubtitleLinkRefused.
QStringList playerSubtitleAddCommand(const QString &uri, const std::optional<QString> &title,
                                     const std::optional<QString> &language);
