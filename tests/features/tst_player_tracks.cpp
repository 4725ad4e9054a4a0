// The track model: libmpv's list read into menus, Persian names, and finding earlier choices again.
#include "features/playback/player_tracks.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using Option = PlayerMediaTrackOption;

// Fills only the id, title and language; a row that needs a codec or channel count sets it on the
// returned track. The title comes before the language, so a track with a language alone needs {}
// in the title's place.
PlayerTrack track(QString id, std::optional<QString> title = {}, std::optional<QString> language = {})
{
    PlayerTrack t;
    t.id = std::move(id);
    t.title = std::move(title);
    t.language = std::move(language);
    return t;
}

// Turns an empty result into "none", so a row can expect "nothing found" in the same string column
// as an id.
QString describe(const std::optional<PlayerTrack> &t)
{
    return t ? t->id : QStringLiteral("none");
}

// Writes one line per option as id|label|detail|default, in list order, so one string comparison
// also checks the order. An empty detail shows as two bars side by side, as in "3|Second||-".
QString describe(const QList<Option> &options)
{
    QStringList out;
    // The four strings go through a single arg call, which fills all places in one pass; a label
    // that itself held "%3" would stay as text.
    for (const Option &o : options)
        out << QStringLiteral("%1|%2|%3|%4").arg(o.id, o.label, o.detail, o.isDefault ? "default" : "-");
    return out.join(u'\n');
}

// What libmpv 0.35 gives for "track-list" read as text, shortened.
const char kTrackListJson[] = R"([
 {"id":1,"type":"video","src-id":0,"title":"Main","default":true,"selected":true,"codec":"h264"},
 {"id":1,"type":"audio","src-id":1,"lang":"eng","default":true,"selected":true,"codec":"aac","demux-channel-count":2},
 {"id":2,"type":"audio","src-id":2,"lang":"per","default":false,"selected":false,"codec":"aac","audio-channels":6},
 {"id":1,"type":"sub","src-id":3,"title":"Persian subtitle","lang":"per","default":false,"selected":false,"codec":"subrip"},
 {"id":2,"type":"sub","src-id":4,"default":true,"selected":true,"main-selection":0,"codec":"ass"},
 {"id":3,"type":"sub","src-id":5,"title":"Second","selected":true,"main-selection":1}
])";

} // namespace

// Qt Test pairs slots by name: for labels() it first calls labels_data() to build the table, then
// runs labels() once per row. Renaming one of a pair breaks the link. The columns are fetched by
// name and type, so those must match too. Only trackListFromEngine() has no table; it follows one
// JSON text through several functions.
class PlayerTracksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labels_data();
    void labels();
    void languageNames_data();
    void languageNames();
    void audioDetails_data();
    void audioDetails();
    void trackListFromEngine();
    void concreteIds_data();
    void concreteIds();
    void preferredId_data();
    void preferredId();
    void selectedId_data();
    void selectedId();
    void equivalentTrack_data();
    void equivalentTrack();
    void newlyLoadedTrack_data();
    void newlyLoadedTrack();
    void skipsExternalSubtitle_data();
    void skipsExternalSubtitle();
    void subtitleAddCommand_data();
    void subtitleAddCommand();
};

// The rows step down the sources of a label: a usable title, then the language's name, then the
// kind word with a number.
void PlayerTracksTest::labels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    // A value streamed into a row must have exactly the column's type. Qt turns a bare literal
    // into a QString, which suits the QString columns but not this one, hence the spelled-out
    // optionals in the rows.
    QTest::addColumn<std::optional<QString>>("language");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<QString>("expected");
    const QString sub = QStringLiteral("زیرنویس"), audio = QStringLiteral("صدا");
    // "Unknown" is a title in form only: it is passed over as if missing, and "eng" supplies the
    // label.
    QTest::newRow("title Unknown, language eng: the language's name")
        << sub << 0 << std::optional<QString>("eng") << std::optional<QString>("Unknown") << "انگلیسی";
    // The index counts from 0 and the label from 1, so index 1 gives ۲.
    QTest::newRow("neither: kind word and the Persian index from 1")
        << sub << 1 << std::optional<QString>() << std::optional<QString>() << "زیرنویس ۲";
    // Both better sources fall away here: the title is only spaces and "und" names no language.
    // Index 0 then gives ۱.
    QTest::newRow("a blank title counts as none")
        << audio << 0 << std::optional<QString>("und") << std::optional<QString>("   ") << "صدا ۱";
    // Neither "fa" nor index 3 leaves a trace once there is a real title.
    QTest::newRow("a title wins, trimmed")
        << audio << 3 << std::optional<QString>("fa") << std::optional<QString>("  Director's cut ") << "Director's cut";
    // A code without a known name still beats the kind word; it is shown in capitals.
    QTest::newRow("an unknown code stands as it is")
        << sub << 0 << std::optional<QString>("pt-BR") << std::optional<QString>() << "PT-BR";
}

void PlayerTracksTest::labels()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(std::optional<QString>, language);
    QFETCH(std::optional<QString>, title);
    QFETCH(QString, expected);
    QCOMPARE(playerMediaTrackLabel(kind, index, language, title), expected);
}

void PlayerTracksTest::languageNames_data()
{
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QString>("expected");
    // Taking the code as an optional lets a row pass a QString or nullopt, while the value
    // streamed always has the column's type.
    const auto row = [](const char *name, std::optional<QString> code, const QString &expected) {
        QTest::newRow(name) << code << expected;
    };
    row("fa", QStringLiteral("fa"), QStringLiteral("فارسی"));
    row("per, padded", QStringLiteral(" per "), QStringLiteral("فارسی"));
    row("eng", QStringLiteral("eng"), QStringLiteral("انگلیسی"));
    // The region is dropped because "en" alone has a name. Compare "pt-BR" below, where the first
    // part has none.
    row("en-US: the part before the dash", QStringLiteral("en-US"), QStringLiteral("انگلیسی"));
    row("de_AT: an underscore splits too", QStringLiteral("de_AT"), QStringLiteral("آلمانی"));
    row("fre", QStringLiteral("fre"), QStringLiteral("فرانسوی"));
    // The joiner is invisible, so it is written as an escape; without it the strings would look
    // alike and still differ.
    row("kor, with its joiner", QStringLiteral("kor"), QStringLiteral("کره\u200cای"));
    row("JPN in capitals", QStringLiteral("JPN"), QStringLiteral("ژاپنی"));
    // When the first part has no name, the result is the full code in capitals, not just "PT".
    row("pt-BR: the whole code", QStringLiteral("pt-BR"), QStringLiteral("PT-BR"));
    row("zh_Hans: the whole code, underscore kept", QStringLiteral("zh_Hans"), QStringLiteral("ZH_HANS"));
    // QString treats null and empty as equal in a comparison, so this row and the next two accept
    // either.
    row("und", QStringLiteral("und"), QString());
    row("blank", QStringLiteral("  "), QString());
    row("none", std::nullopt, QString());
}

void PlayerTracksTest::languageNames()
{
    QFETCH(std::optional<QString>, code);
    QFETCH(QString, expected);
    QCOMPARE(playerTrackLanguageLabel(code), expected);
}

// The detail text is built from up to three parts: language, codec and channels. Missing parts are
// left out along with their bullet.
void PlayerTracksTest::audioDetails_data()
{
    QTest::addColumn<PlayerTrack>("audio");
    QTest::addColumn<QString>("expected");
    PlayerTrack surround = track("1", {}, QStringLiteral("eng"));
    surround.codec = QStringLiteral("aac");
    surround.channelCount = 6;
    // With several parts, each stands between U+2068 and U+2069, which isolate its text direction;
    // otherwise Persian and Latin parts could change places on screen. The count 6 is written with
    // the Persian digit ۶.
    QTest::newRow("eng, aac, 6 channels") << surround << "\u2068انگلیسی\u2069 • \u2068AAC\u2069 • \u2068۶ کاناله\u2069";
    // channelCount is left unset, so audioChannels supplies the 2. The codec is trimmed and
    // capitalised: " opus " becomes OPUS.
    PlayerTrack fallback = track("2", {}, QStringLiteral("und"));
    fallback.codec = QStringLiteral(" opus ");
    fallback.audioChannels = 2;
    QTest::newRow("und: no language part; audio channels stand in") << fallback << "\u2068OPUS\u2069 • \u2068۲ کاناله\u2069";
    // Here channelCount is set to 0 rather than left unset, and the 8 in audioChannels does not
    // replace it, so there is no channel part. The language is then the only part and goes without
    // isolate marks.
    PlayerTrack counted = track("3", {}, QStringLiteral("fa"));
    counted.channelCount = 0;
    counted.audioChannels = 8;
    QTest::newRow("a channel count of 0 counts as none") << counted << "فارسی";
    QTest::newRow("nothing known") << track("4") << "";
}

void PlayerTracksTest::audioDetails()
{
    QFETCH(PlayerTrack, audio);
    QFETCH(QString, expected);
    QCOMPARE(playerAudioTrackDetails(audio), expected);
}

// The text libmpv gives becomes the three lists (pseudo-tracks first), the menus and the selection.
void PlayerTracksTest::trackListFromEngine()
{
    // Latin-1 is enough because the sample is plain ASCII; Persian text added to it would be
    // garbled by this call.
    const QVariant list = playerTrackListVariantFromText(QString::fromLatin1(kTrackListJson));
    const PlayerTrackList tracks = playerTrackListFromMpv(list);
    // One real video track plus the two pseudo-tracks, "auto" and "no", makes 3. The concrete
    // lists below leave those two out, which gives 2 audio and 3 subtitle tracks.
    QCOMPARE(tracks.video.size(), 3);
    QCOMPARE(tracks.audio.first().id, QStringLiteral("auto"));
    QCOMPARE(tracks.audio.at(1).id, QStringLiteral("no"));
    QCOMPARE(concretePlayerAudioTracks(tracks).size(), 2);
    QCOMPARE(concretePlayerSubtitleTracks(tracks).size(), 3);

    // Neither audio track has a title, so the language names become the labels. The channel counts
    // come from different keys: 2 from demux-channel-count, 6 from audio-channels.
    QCOMPARE(describe(playerAudioTrackOptions(tracks)),
             QStringLiteral("1|انگلیسی|\u2068انگلیسی\u2069 • \u2068AAC\u2069 • \u2068۲ کاناله\u2069|default\n"
                            "2|فارسی|\u2068فارسی\u2069 • \u2068AAC\u2069 • \u2068۶ کاناله\u2069|-"));
    // Subtitle 2 has no title or language, so it is numbered by its place among the concrete
    // tracks: index 1 gives ۲. The last field follows "default", not "selected": track 3 is
    // selected yet shows "-".
    QCOMPARE(describe(playerSubtitleTrackOptions(tracks.subtitle)),
             QStringLiteral("1|Persian subtitle|\u2068فارسی\u2069 • \u2068SUBRIP\u2069|-\n2|زیرنویس ۲|ASS|default\n3|Second||-"));

    // Two subtitles are marked selected, and main-selection tells them apart: 0 on track 2, 1 on
    // track 3.
    const PlayerCurrentTracks current = playerCurrentTracksFromMpv(list);
    QCOMPARE(current.audio.id, QStringLiteral("1"));
    QCOMPARE(current.subtitle.id, QStringLiteral("2"));   // not the secondary one
    // With no tracks at all, the current subtitle is the "no" pseudo-track rather than an empty
    // id.
    QCOMPARE(playerCurrentTracksFromMpv(QVariantList()).subtitle.id, QStringLiteral("no"));

    // Text that does not parse ends as a default-built list, with no error for the caller to
    // handle.
    QCOMPARE(playerTrackListFromMpv(playerTrackListVariantFromText(QStringLiteral("not json"))), PlayerTrackList());
}

void PlayerTracksTest::concreteIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("concrete");
    QTest::newRow("a number") << "3" << true;
    QTest::newRow("a URI") << "file:///tmp/a.srt" << true;
    // The pseudo ids are recognised after trimming and in any letter case, so " AUTO " is still
    // "auto".
    QTest::newRow("auto in capitals, padded") << " AUTO " << false;
    QTest::newRow("no") << "No" << false;
    QTest::newRow("blank") << "  " << false;
}

void PlayerTracksTest::concreteIds()
{
    QFETCH(QString, id);
    QFETCH(bool, concrete);
    QCOMPARE(isConcretePlayerTrackId(id), concrete);
}

// The remembered option comes from an earlier list, where ids may have differed. Label and detail
// together identify a track, an equal id is the other way to find it, and an empty string means
// neither did.
void PlayerTracksTest::preferredId_data()
{
    QTest::addColumn<QList<Option>>("options");
    QTest::addColumn<std::optional<Option>>("remembered");
    QTest::addColumn<QString>("expected");
    // The fields are id, label, detail and default flag.
    const QList<Option> afterSwitch{{"5", "انگلیسی", "انگلیسی • AAC", false}, {"6", "فارسی", "فارسی • AAC", false}};
    QTest::newRow("after a quality switch: found by label and detail under another id")
        << afterSwitch << std::optional<Option>(Option{"2", "فارسی", "فارسی • AAC", false}) << "6";
    QTest::newRow("label and detail compare trimmed, in any case")
        << QList<Option>{{"7", "Commentary", "ENG", false}} << std::optional<Option>(Option{"1", " commentary ", "eng ", false})
        << "7";
    QTest::newRow("label gone: found by id")
        << afterSwitch << std::optional<Option>(Option{"5", "Director", "", false}) << "5";
    // The label fits option 5, but AC3 is not AAC, so label alone is not a match. Id 6 then
    // decides, though that option's label is different.
    QTest::newRow("same label, other detail: the id decides")
        << afterSwitch << std::optional<Option>(Option{"6", "انگلیسی", "انگلیسی • AC3", false}) << "6";
    QTest::newRow("neither") << afterSwitch << std::optional<Option>(Option{"9", "Director", "", false}) << "";
    QTest::newRow("nothing remembered") << afterSwitch << std::optional<Option>() << "";
}

void PlayerTracksTest::preferredId()
{
    QFETCH(QList<Option>, options);
    QFETCH(std::optional<Option>, remembered);
    QFETCH(QString, expected);
    QCOMPARE(preferredPlayerTrackId(options, remembered), expected);
}

void PlayerTracksTest::selectedId_data()
{
    QTest::addColumn<QList<Option>>("options");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    // The default is placed second, so falling back to the default ("2") cannot be mistaken for
    // falling back to the first ("1").
    const QList<Option> options{{"1", "a", "", false}, {"2", "b", "", true}, {"3", "c", "", false}};
    QTest::newRow("the current one") << options << "3" << "3";
    QTest::newRow("current is auto: the default") << options << "auto" << "2";
    // "no" names no option and none is the default, so the first entry, "4", is taken.
    QTest::newRow("no default: the first") << QList<Option>{{"4", "a", "", false}, {"5", "b", "", false}} << "no" << "4";
    QTest::newRow("no options") << QList<Option>() << "1" << "";
}

void PlayerTracksTest::selectedId()
{
    QFETCH(QList<Option>, options);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    QCOMPARE(selectedConcretePlayerTrackId(options, current), expected);
}

void PlayerTracksTest::equivalentTrack_data()
{
    QTest::addColumn<PlayerTrack>("loaded");
    QTest::addColumn<QList<PlayerTrack>>("listed");
    QTest::addColumn<QString>("expected");
    // Entries 1 and 3 agree once the title is trimmed and letter case in the language is ignored.
    // The "auto" entry has the same title and comes last, so a search that let pseudo-tracks in
    // would return it instead of 3.
    const QList<PlayerTrack> twice{track("1", QStringLiteral("زیرنویس آنلاین"), QStringLiteral("per")),
                                   track("2", QStringLiteral("Other")),
                                   track("3", QStringLiteral(" زیرنویس آنلاین "), QStringLiteral("PER")),
                                   track("auto", QStringLiteral("زیرنویس آنلاین"))};
    // The URI matches no listed id, so such a track can only be found by its title and language.
    const auto external = [](std::optional<QString> title, std::optional<QString> language = {}) {
        return PlayerTrack::externalUri(QStringLiteral("https://example.com/a.srt"), title, language);
    };
    QTest::newRow("listed twice under one title: the later entry") << external(QStringLiteral("زیرنویس آنلاین")) << twice << "3";
    QTest::newRow("with a language, it must match (case aside)")
        << external(QStringLiteral("زیرنویس آنلاین"), QStringLiteral("Per")) << twice << "3";
    // The title fits twice, but a stated language is binding: "eng" matches neither "per" nor
    // "PER".
    QTest::newRow("another language: none")
        << external(QStringLiteral("زیرنویس آنلاین"), QStringLiteral("eng")) << twice << "none";
    // "other" does not find "Other": titles keep their letter case, unlike languages.
    QTest::newRow("titles compare with letter case") << external(QStringLiteral("other")) << twice << "none";
    QTest::newRow("no title: none") << external(std::nullopt) << twice << "none";
    QTest::newRow("an engine track by its id") << track("2") << twice << "2";
    // Track 2 has the same title, but a track with an engine id is looked up by id only, and 7 is
    // not listed.
    QTest::newRow("an engine track not listed") << track("7", QStringLiteral("Other")) << twice << "none";
}

void PlayerTracksTest::equivalentTrack()
{
    QFETCH(PlayerTrack, loaded);
    QFETCH(QList<PlayerTrack>, listed);
    QFETCH(QString, expected);
    QCOMPARE(describe(equivalentLoadedPlayerSubtitleTrack(loaded, listed)), expected);
}

// New tracks are those in the current list but not in the earlier one. Among them the title and
// language pick the match, and if nothing matches the last new track is taken.
void PlayerTracksTest::newlyLoadedTrack_data()
{
    QTest::addColumn<QList<PlayerTrack>>("current");
    QTest::addColumn<QList<PlayerTrack>>("earlier");
    QTest::addColumn<PlayerTrack>("added");
    QTest::addColumn<QString>("expected");
    const QList<PlayerTrack> earlier{track("1", QStringLiteral("Embedded"))};
    // Against the earlier list, 2, 3 and 4 are new. Two share the title "picked.srt" and only 2
    // has a language, so the title alone gives 3 and the title with "FA" gives 2.
    const QList<PlayerTrack> now{track("1", QStringLiteral("Embedded")), track("2", QStringLiteral("picked.srt"), QStringLiteral("fa")),
                                 track("3", QStringLiteral("picked.srt")), track("4", QStringLiteral("Other"))};
    const auto added = [](std::optional<QString> title, std::optional<QString> language = {}) {
        return PlayerTrack::externalUri(QStringLiteral("file:///tmp/picked.srt"), title, language);
    };
    QTest::newRow("nothing new") << earlier << earlier << added(QStringLiteral("picked.srt")) << "none";
    QTest::newRow("by title, the last new match") << now << earlier << added(QStringLiteral("picked.srt")) << "3";
    QTest::newRow("by title and language") << now << earlier << added(QStringLiteral("picked.srt"), QStringLiteral("FA")) << "2";
    QTest::newRow("no title: the last new track") << now << earlier << added(std::nullopt) << "4";
    // Unlike equivalentLoadedPlayerSubtitleTrack, a title that fits nothing still gives a result
    // here, the last new track.
    QTest::newRow("no match: the last new track") << now << earlier << added(QStringLiteral("else.srt")) << "4";
    // Both pseudo-tracks are new against an empty earlier list, yet neither may be returned.
    QTest::newRow("pseudo-tracks are no candidates")
        << QList<PlayerTrack>{PlayerTrack::automatic(), PlayerTrack::none()} << QList<PlayerTrack>() << added(std::nullopt) << "none";
}

void PlayerTracksTest::newlyLoadedTrack()
{
    QFETCH(QList<PlayerTrack>, current);
    QFETCH(QList<PlayerTrack>, earlier);
    QFETCH(PlayerTrack, added);
    QFETCH(QString, expected);
    QCOMPARE(describe(newlyLoadedPlayerSubtitleTrack(current, earlier, added)), expected);
}

void PlayerTracksTest::skipsExternalSubtitle_data()
{
    QTest::addColumn<std::optional<Resource>>("file");
    QTest::addColumn<bool>("skips");
    // Builds the record through Resource::fromJson, so the rows also depend on how that reads
    // file_type and title.
    const auto file = [](Json json) { return std::optional<Resource>(Resource::fromJson(json)); };
    QTest::newRow("no file record") << std::optional<Resource>() << false;
    QTest::newRow("Dubbed") << file({{"file_type", "Dubbed"}}) << true;
    // Case and punctuation are dropped before comparing, so "Hard-Sub" reads as "hardsub".
    QTest::newRow("Hard-Sub: only letters and digits count") << file({{"file_type", "Hard-Sub"}}) << true;
    QTest::newRow("Hardcoded subtitles") << file({{"file_type", "Hardcoded subtitles"}}) << true;
    QTest::newRow("dubbed sound") << file({{"file_type", "Dubbed Sound"}}) << true;
    QTest::newRow("SoftSub") << file({{"file_type", "SoftSub"}}) << false;
    // There is no file_type here, so the answer comes from "Dub" in the title.
    QTest::newRow("guessed from a dubbed title") << file({{"title", "Film (Dub)"}}) << true;
    QTest::newRow("nothing said: raw") << file({{"id", 3}}) << false;
}

void PlayerTracksTest::skipsExternalSubtitle()
{
    QFETCH(std::optional<Resource>, file);
    QFETCH(bool, skips);
    QCOMPARE(sourceSkipsExternalSubtitle(file), skips);
}

void PlayerTracksTest::subtitleAddCommand_data()
{
    // Static, because the rows run after this function has returned; a local directory would be
    // deleted by then and the existing-file row would be refused.
    static QTemporaryDir dir;
    // The space and Persian letters make the encoded URI differ visibly from the path, so a
    // decoded or re-encoded result would fail the comparison.
    const QString existing = dir.filePath(QStringLiteral("زیرنویس من.srt"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(existing).open(QIODevice::WriteOnly);
    const QString fileUri = QUrl::fromLocalFile(existing).toString(QUrl::FullyEncoded);

    QTest::addColumn<QString>("uri");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<std::optional<QString>>("language");
    QTest::addColumn<QString>("expected");   // the words joined by "|", or "refused"
    QTest::newRow("a stream with title and language")
        << "https://cdn.example.com/a.srt" << std::optional<QString>("زیرنویس آنلاین") << std::optional<QString>("fa")
        << "sub-add|https://cdn.example.com/a.srt|select|زیرنویس آنلاین|fa";
    // A blank title is replaced by "external", while a blank language is left out, so the command
    // has four words instead of five.
    QTest::newRow("no title: external; no language: none sent")
        << "http://127.0.0.1:9/s.vtt" << std::optional<QString>(" ") << std::optional<QString>("  ")
        << "sub-add|http://127.0.0.1:9/s.vtt|select|external";
    // The URI contains escapes such as %20, which a further chained arg call could take for a
    // place marker; the title is therefore written into the pattern itself.
    QTest::newRow("a file URI of an existing file, unchanged")
        << fileUri << std::optional<QString>("x.srt") << std::optional<QString>()
        << QStringLiteral("sub-add|%1|select|x.srt").arg(fileUri);
    QTest::newRow("a file URI of a missing file") << "file:///nonexistent/a.srt" << std::optional<QString>()
                                                  << std::optional<QString>() << "refused";
    // The file exists, so it is the form that is refused: a local file must be given as a file
    // URI.
    QTest::newRow("a bare path") << existing << std::optional<QString>() << std::optional<QString>() << "refused";
    QTest::newRow("memory://") << "memory://1\n00:00:01,000" << std::optional<QString>() << std::optional<QString>()
                               << "refused";
    QTest::newRow("content://") << "content://media/1" << std::optional<QString>() << std::optional<QString>() << "refused";
    QTest::newRow("http without a host") << "http:///a.srt" << std::optional<QString>() << std::optional<QString>()
                                         << "refused";
}

void PlayerTracksTest::subtitleAddCommand()
{
    QFETCH(QString, uri);
    QFETCH(std::optional<QString>, title);
    QFETCH(std::optional<QString>, language);
    QFETCH(QString, expected);
    QString got;
    // A refusal arrives as an exception, not as an empty list. It is turned into a word so both
    // outcomes fit one column; other exception types are not caught here.
    try {
        got = playerSubtitleAddCommand(uri, title, language).join(u'|');
    } catch (const PlayerSubtitleLinkRefused &) {
        got = QStringLiteral("refused");
    }
    QCOMPARE(got, expected);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file rather than in a header.
APP_TEST_MAIN(PlayerTracksTest)
#include "tst_player_tracks.moc"
