/*
 * Turns libmpv's track list into plain track values, then into the menu options and default
 * choices built from them. A decoded list goes through trackOf into three per-kind lists;
 * concreteOf strips the "auto" and "no" entries before options are labelled and numbered. For an
 * external subtitle, playerSubtitleAddCommand checks the link and builds the command, and the two
 * "loaded" lookups then find the track in the lists libmpv reports. The functions keep no state
 * between calls, so a caller must hold on to the earlier list or remembered option itself.
 */
#include "features/playback/player_tracks.h"

#include "core/isolated_join.h"
#include "core/utils.h"
#include "data/download_groups.h"

#include <QJsonDocument>
#include <QFileInfo>
#include <QUrl>

namespace {

// These words come before the number in a label when a track has neither a usable title nor a
// language name.
const QString kSubtitleWord = QStringLiteral("زیرنویس");
const QString kAudioWord = QStringLiteral("صدا");

// Missing and blank text both come out empty, so callers need only one isEmpty() test.
QString trimmedOf(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// libmpv's ids are integers; a decoded JSON number may arrive as a real.
QString idText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double) {
        const double real = value.toDouble();
        // Only whole numbers take the integer route: 2.0 becomes "2", while 2.5 falls through to
        // QVariant's own text. Ids are later compared as strings, so one track must give the same
        // text each time.
        if (real == double(qint64(real)))
            return QString::number(qint64(real));
    }
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap &entry, const char *key)
{
    const QVariant value = entry.value(QLatin1String(key));
    // A key that is absent and a JSON null both count as missing. A present but empty string is
    // kept, which is why readers go through trimmedOf.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// Numeric text such as "2" is accepted, while a word gives no value. Zero is a value here and not
// the same as missing, which matters to the fallback in playerAudioTrackDetails.
std::optional<int> optionalCount(const QVariantMap &entry, const char *key)
{
    const QVariant value = entry.value(QLatin1String(key));
    bool ok = false;
    const int count = value.toInt(&ok);
    return value.isValid() && ok ? std::optional<int>(count) : std::nullopt;
}

PlayerTrack trackOf(const QVariantMap &entry)
{
    PlayerTrack track;
    track.id = idText(entry.value(QStringLiteral("id")));
    track.title = optionalText(entry, "title");
    track.language = optionalText(entry, "lang");
    // An absent flag stays unset rather than false, so PlayerTrack's equality tells the two apart;
    // the option builders treat both as not default.
    if (const QVariant flag = entry.value(QStringLiteral("default")); flag.isValid())
        track.isDefault = flag.toBool();
    track.codec = optionalText(entry, "codec");
    track.channelCount = optionalCount(entry, "demux-channel-count");
    track.audioChannels = optionalCount(entry, "audio-channels");
    return track;
}

// Keeps list order, and so fixes the numbers in labels: with "auto", "no", "1", "2" the track "1"
// gets index 0. Filtering an already filtered list changes nothing.
QList<PlayerTrack> concreteOf(const QList<PlayerTrack> &tracks)
{
    QList<PlayerTrack> concrete;
    for (const PlayerTrack &track : tracks)
        if (isConcretePlayerTrackId(track.id))
            concrete.append(track);
    return concrete;
}

QString languageDetail(const std::optional<QString> &language)
{
    return trimmedOf(language).isEmpty() ? QString() : playerTrackLanguageLabel(language);
}

// The test is one-sided. No wanted language accepts any listed one, but a wanted "en" rejects a
// track without a language and also "eng", because the codes are compared as text and not by
// meaning.
bool languageMatches(const std::optional<QString> &wanted, const std::optional<QString> &listed)
{
    const QString language = trimmedOf(wanted).toLower();
    return language.isEmpty() || trimmedOf(listed).toLower() == language;
}

} // namespace

PlayerTrack PlayerTrack::externalUri(QString uri, std::optional<QString> title, std::optional<QString> language)
{
    PlayerTrack track = withId(std::move(uri));
    track.title = std::move(title);
    track.language = std::move(language);
    track.source = PlayerTrackSource::externalUri;
    return track;
}

PlayerTrack PlayerTrack::externalData(QString text, std::optional<QString> title, std::optional<QString> language)
{
    // The text is copied here because it serves as both id and data; moving it into the id would
    // leave nothing for the last assignment.
    PlayerTrack track = withId(text);
    track.title = std::move(title);
    track.language = std::move(language);
    track.source = PlayerTrackSource::externalData;
    track.data = std::move(text);
    return track;
}

// Entries of another type are skipped. A value that is not a list yields no items, so the result
// is then just "auto" and "no" for each kind.
PlayerTrackList playerTrackListFromMpv(const QVariant &trackList)
{
    PlayerTrackList tracks;
    for (const QVariant &item : trackList.toList()) {
        const QVariantMap entry = item.toMap();
        const QString type = entry.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("video"))
            tracks.video.append(trackOf(entry));
        else if (type == QLatin1String("audio"))
            tracks.audio.append(trackOf(entry));
        else if (type == QLatin1String("sub"))
            tracks.subtitle.append(trackOf(entry));
    }
    return tracks;
}

PlayerCurrentTracks playerCurrentTracksFromMpv(const QVariant &trackList)
{
    // Starts from "no" instead of the struct's own "auto" defaults, so a kind without a selected
    // entry reads as switched off.
    PlayerCurrentTracks current{PlayerTrack::none(), PlayerTrack::none(), PlayerTrack::none()};
    for (const QVariant &item : trackList.toList()) {
        const QVariantMap entry = item.toMap();
        // Should several entries of one kind pass the checks, the last in the list wins. A
        // subtitle without a "main-selection" key counts as the primary one.
        if (!entry.value(QStringLiteral("selected")).toBool())
            continue;
        const QString type = entry.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("video"))
            current.video = trackOf(entry);
        else if (type == QLatin1String("audio"))
            current.audio = trackOf(entry);
        // The secondary subtitle is selected too; only the primary one is the current track.
        else if (type == QLatin1String("sub") && entry.value(QStringLiteral("main-selection"), 0).toInt() == 0)
            current.subtitle = trackOf(entry);
    }
    return current;
}

QVariant playerTrackListVariantFromText(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Text that does not parse, or whose top level is an object, also ends as an empty list, so
    // the result can go straight to the two readers above.
    return document.isArray() ? document.toVariant() : QVariant(QVariantList());
}

bool isConcretePlayerTrackId(const QString &id)
{
    // The id is normalized for this test only, so " Auto " is not concrete either; callers keep
    // the id as it was.
    const QString normalized = id.trimmed().toLower();
    return !normalized.isEmpty() && normalized != QLatin1String("auto") && normalized != QLatin1String("no");
}

QList<PlayerTrack> concretePlayerSubtitleTracks(const PlayerTrackList &tracks)
{
    return concreteOf(tracks.subtitle);
}

QList<PlayerTrack> concretePlayerAudioTracks(const PlayerTrackList &tracks)
{
    return concreteOf(tracks.audio);
}

QString playerMediaTrackLabel(const QString &kindWord, int index, const std::optional<QString> &language,
                              const std::optional<QString> &title)
{
    const QString name = trimmedOf(title);
    if (!name.isEmpty() && name.toLower() != QLatin1String("unknown"))
        return name;
    // "und" has an empty name and so falls through to the number: title "Unknown", language "und"
    // and index 1 give the kind word and a Persian 2.
    const QString languageName = playerTrackLanguageLabel(language);
    if (!languageName.isEmpty())
        return languageName;
    return kindWord + u' ' + faDigits(QString::number(index + 1));
}

QString playerTrackLanguageLabel(const std::optional<QString> &code)
{
    const QString trimmed = trimmedOf(code);
    // Only the part before the first separator is looked up, so "en_US" and "en-GB" both find
    // "en". The fallback uses the whole code: "pt-BR" is not in the table and becomes "PT-BR".
    const QString first = trimmed.toLower().replace(u'_', u'-').section(u'-', 0, 0);
    struct Name {
        std::initializer_list<const char *> codes;
        const char16_t *name;
    };
    // Each row lists the two-letter code and the three-letter forms of one language, all in lower
    // case because the lookup key is lower-cased. An initializer_list does not own its elements;
    // their arrays last as long as this static table.
    static const Name names[] = {
        {{"fa", "fas", "per"}, u"فارسی"},
        {{"en", "eng"}, u"انگلیسی"},
        {{"ar", "ara"}, u"عربی"},
        {{"de", "deu", "ger"}, u"آلمانی"},
        {{"es", "spa"}, u"اسپانیایی"},
        {{"fr", "fra", "fre"}, u"فرانسوی"},
        {{"hi", "hin"}, u"هندی"},
        {{"it", "ita"}, u"ایتالیایی"},
        {{"ja", "jpn"}, u"ژاپنی"},
        {{"ko", "kor"}, u"کره‌ای"},
        {{"ru", "rus"}, u"روسی"},
        {{"tr", "tur"}, u"ترکی"},
    };
    if (first.isEmpty() || first == QLatin1String("und"))
        return {};
    for (const Name &entry : names)
        for (const char *known : entry.codes)
            if (first == QLatin1String(known))
                return QString::fromUtf16(entry.name);
    return trimmed.toUpper();
}

QList<PlayerMediaTrackOption> playerSubtitleTrackOptions(const QList<PlayerTrack> &subtitleTracks)
{
    QList<PlayerMediaTrackOption> options;
    const QList<PlayerTrack> concrete = concreteOf(subtitleTracks);
    for (int i = 0; i < concrete.size(); ++i) {
        // The index counts concrete tracks only, so the caller may pass the full list or a
        // filtered one and get the same labels.
        const PlayerTrack &track = concrete[i];
        options.append({track.id, playerMediaTrackLabel(kSubtitleWord, i, track.language, track.title),
                        joinIsolated({languageDetail(track.language), trimmedOf(track.codec).toUpper()}),
                        track.isDefault.value_or(false)});
    }
    return options;
}

QList<PlayerMediaTrackOption> playerAudioTrackOptions(const PlayerTrackList &tracks)
{
    QList<PlayerMediaTrackOption> options;
    const QList<PlayerTrack> concrete = concretePlayerAudioTracks(tracks);
    for (int i = 0; i < concrete.size(); ++i) {
        const PlayerTrack &track = concrete[i];
        options.append({track.id, playerMediaTrackLabel(kAudioWord, i, track.language, track.title),
                        playerAudioTrackDetails(track), track.isDefault.value_or(false)});
    }
    return options;
}

QString playerAudioTrackDetails(const PlayerTrack &audioTrack)
{
    // The fallback applies only when the channel count is missing. A count of 0 is taken as it is,
    // and the channel part then stays empty even if audioChannels holds a number.
    const int channels = audioTrack.channelCount ? *audioTrack.channelCount : audioTrack.audioChannels.value_or(0);
    return joinIsolated({languageDetail(audioTrack.language), trimmedOf(audioTrack.codec).toUpper(),
                       channels > 0 ? faDigits(QString::number(channels)) + QStringLiteral(" کاناله") : QString()});
}

QString preferredPlayerTrackId(const QList<PlayerMediaTrackOption> &options,
                               const std::optional<PlayerMediaTrackOption> &remembered)
{
    if (!remembered)
        return {};
    const auto key = [](const QString &text) { return text.trimmed().toLower(); };
    // All options are tried by label and detail before any id is considered. If the remembered
    // track had id "2" and its label and detail now belong to id "1", the answer is "1", even
    // though another track has "2". Among equal options the first wins.
    for (const PlayerMediaTrackOption &option : options)
        if (key(option.label) == key(remembered->label) && key(option.detail) == key(remembered->detail))
            return option.id;
    for (const PlayerMediaTrackOption &option : options)
        if (option.id == remembered->id)
            return option.id;
    return {};
}

QString selectedConcretePlayerTrackId(const QList<PlayerMediaTrackOption> &options, const QString &currentId)
{
    // The options built in this file hold only concrete ids, so a current "auto" or "no" matches
    // nothing here and falls through to the default.
    for (const PlayerMediaTrackOption &option : options)
        if (option.id == currentId)
            return currentId;
    for (const PlayerMediaTrackOption &option : options)
        if (option.isDefault)
            return option.id;
    return options.isEmpty() ? QString() : options.first().id;
}

std::optional<PlayerTrack> equivalentLoadedPlayerSubtitleTrack(const PlayerTrack &track,
                                                               const QList<PlayerTrack> &subtitleTracks)
{
    if (track.source == PlayerTrackSource::engine) {
        // Ids are compared exactly and without a concrete check, so "auto" and "no" are found too
        // when the list has them.
        for (const PlayerTrack &listed : subtitleTracks)
            if (listed.id == track.id)
                return listed;
        return std::nullopt;
    }
    const QString title = trimmedOf(track.title);
    // An external track's own id is its URI or its text, not an id given by libmpv, so without a
    // title there is nothing to match on.
    if (title.isEmpty())
        return std::nullopt;
    // Walks backwards so that the later of two entries with the same title wins. Titles are
    // compared with case, languages without.
    for (auto it = subtitleTracks.crbegin(); it != subtitleTracks.crend(); ++it) {
        if (isConcretePlayerTrackId(it->id) && trimmedOf(it->title) == title && languageMatches(track.language, it->language))
            return *it;
    }
    return std::nullopt;
}

std::optional<PlayerTrack> newlyLoadedPlayerSubtitleTrack(const QList<PlayerTrack> &current,
                                                          const QList<PlayerTrack> &earlier, const PlayerTrack &track)
{
    QList<PlayerTrack> candidates;
    for (const PlayerTrack &listed : current) {
        if (!isConcretePlayerTrackId(listed.id))
            continue;
        // Newness is judged by id alone. With an empty earlier list, each concrete track counts as
        // new.
        const bool known = std::any_of(earlier.begin(), earlier.end(),
                                       [&listed](const PlayerTrack &old) { return old.id == listed.id; });
        if (!known)
            candidates.append(listed);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    const QString title = trimmedOf(track.title);
    // A subtitle without a title skips this pass, since playerSubtitleAddCommand has it listed
    // under a substitute title that the track itself does not carry.
    if (!title.isEmpty()) {
        for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
            if (trimmedOf(it->title) == title && languageMatches(track.language, it->language))
                return *it;
    }
    // With ids 1 and 2 before and 1, 2, 3 now, track 3 is returned even if its title differs from
    // the one asked for.
    return candidates.last();
}

bool sourceSkipsExternalSubtitle(const std::optional<Resource> &file)
{
    if (!file)
        return false;
    QString key;
    // Lower-casing must come first, because the filter keeps only a-z and 0-9. "Hard-Sub" becomes
    // "hardsub" and matches; the whole key must be equal, so "hardsub2" does not.
    for (const QChar c : downloadFileTypeKey(*file).toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    static const QStringList skipping{"dub", "dubbed", "dubbedsound", "hardsub", "hardcoded", "hardcodedsubtitles"};
    return skipping.contains(key);
}

QStringList playerSubtitleAddCommand(const QString &uri, const std::optional<QString> &title,
                                     const std::optional<QString> &language)
{
    const QUrl url(uri.trimmed());
    const QString scheme = url.scheme().toLower();
    // A bare path has no scheme and is refused, as is empty text. For file URIs the disk is
    // checked at this moment, and a directory does not pass.
    const bool stream = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool localFile = scheme == QLatin1String("file") && QFileInfo(url.toLocalFile()).isFile();
    if (!url.isValid() || !(stream || localFile))
        throw PlayerSubtitleLinkRefused();
    const QString name = trimmedOf(title), lang = trimmedOf(language);
    // The arguments are positional. The title slot is filled even without a title, because a
    // language appended after it would otherwise be read as the title.
    QStringList command{QStringLiteral("sub-add"), uri.trimmed(), QStringLiteral("select"),
                        name.isEmpty() ? QStringLiteral("external") : name};
    // libmpv keeps a language word as given: "auto" would be listed, and named, as a language.
    if (!lang.isEmpty())
        command.append(lang);
    return command;
}
