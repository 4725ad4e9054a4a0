// The libmpv view's audio and subtitle tracks, played for real: a 20 s clip with two audio tracks
// and a titled subtitle track, external subtitles from the test server and from disk.
#include "core/theme.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_subtitle_layer.h"
#include "features/playback/player_controls.h"
#include "features/playback/software_player_view.h"
#include "platform/file_picker.h"
#include "player_test_media.h"
#include "player_view_session.h"
#include "shared/overlays.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

using namespace std::chrono;
using playertest::ViewStart;
using playertest::viewSession;
using playertest::fixture;
using testsupport::waitTask;
using testsupport::waitUntil;

// Plays short clips through a real SoftwarePlayerView on libmpv and checks which audio and
// subtitle tracks end up loaded, selected, announced and drawn. A test fills a ViewStart, makeView
// turns it into a session, an engine and a shown view, and most tests then go through waitReady
// before they look at anything. Results are compared from several sides: the engine's own
// properties, the view's state, and the calls and signals gathered in a Probe. Engine calls arrive
// through one recorder shared by all players, which finds the right Probe in m_probes. A Probe
// therefore has to be declared before its view, so that it outlives it, and cleanup empties the
// map between tests.
Q_DECLARE_METATYPE(std::optional<PlayerMediaTrackOption>)

namespace {

// Compared with the layer's whole text, so the line break and the zero-width non-joiner (U+200C)
// have to match the cue exactly.
const QString kPersianCue = QStringLiteral("این یک زیرنویس فارسی است.\nدرست دیده می\u200cشود؟");
// Serves both as the title libmpv reports for the clip's own subtitle track and as the label the
// menu shows for it.
const QString kEmbeddedTitle = QStringLiteral("Persian subtitle");

// What one view did, seen from outside: the engine calls of its player in the order they were
// made, and the signals the view emitted. The order matters, since a test may compare the
// positions of two calls.
struct Probe {
    QStringList calls;
    bool ready = false;
    int toggles = 0;
    QList<PlayerMediaTrackOption> audioChoices;
    // One entry per choice. A track from the menu fills the first half and leaves the second
    // empty; a file picked from disk does the reverse.
    QList<QPair<std::optional<PlayerMediaTrackOption>, std::optional<PickedPlayerSubtitle>>> subtitleChoices;

    // Matches by prefix because a recorded call carries its arguments: "sub-add" also counts
    // "sub-add <uri> select <title>". Tests that care about the arguments look for the full text
    // in calls instead.
    qsizetype count(const QString &prefix) const
    {
        return std::count_if(calls.begin(), calls.end(), [&](const QString &c) { return c.startsWith(prefix); });
    }
};

// Fully encoded, so a space or a Persian letter in the path becomes a percent sequence. The result
// is compared with the recorded call as text, so the encoding has to be the same on both sides.
QString fileUri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The text of the snack bar on show in `window`; "" when there is none.
QString shownMessage(QWidget *window)
{
    // The loop body returns at once, so only the first label found counts.
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("snack-bar-text")))
        return label->text();
    // A null string compares equal to "", which is how the cancelled pick below can expect an
    // empty message.
    return {};
}

// Whether the diagnostics hold a recoverable subtitle error with this text.
bool recordedSubtitleError(const PlayerDiagnostics &diagnostics, const QString &summary)
{
    // Events of other kinds give a null cast and are skipped. Summary, recoverability and category
    // must all hold for the same event; a match spread over two events does not count.
    for (const auto &event : diagnostics.events())
        if (const auto *error = dynamic_cast<const PlayerErrorDiagnostic *>(event.data.get());
            error && error->summary() == summary && error->recoverable()
            && error->category() == PlayerDiagnosticErrorCategory::subtitle)
            return true;
    return false;
}

// Asks the engine itself and waits for the answer, so a test can tell what libmpv plays from what
// the view believes. For "aid" and "sid" the answer is a track id as text, or "no" when no track
// is selected.
QString engine(SoftwarePlayerView &view, const char *property)
{
    return waitTask(view.player()->property(QString::fromLatin1(property)));
}

} // namespace

// Holds what outlives a single view: the server shared by all tests, the map that routes engine
// calls, and the sessions the views point into.
class SoftwarePlayerViewTracksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    // The Probes are locals of the running test and are not owned here, so an entry must not be
    // used after that test has returned.
    std::map<const MpvPlayer *, Probe *> m_probes;
    // Counts up with every view, so two views of one test, such as a file and its successor, never
    // share a file id.
    int m_nextFileId = 500;

    std::vector<std::unique_ptr<PlaybackSession>> m_sessions;   // the views' sessions, until the test's end

    // Returns a view that is shown but not yet ready; the caller owns it, while its session stays
    // in m_sessions. Any file id in the inputs is overwritten, and the clip with two audio tracks
    // is used when neither a path nor a URL is given.
    std::unique_ptr<SoftwarePlayerView> makeView(ViewStart inputs, Probe &probe, QSize size = {960, 540})
    {
        inputs.source.fileId = m_nextFileId++;
        if (inputs.source.localPath.isEmpty() && inputs.source.url.isEmpty())
            inputs.source.localPath = fixture("tracks.mkv");
        // The view gets only a raw pointer to the session, so the session is kept here and not in
        // a local that would end with this method.
        m_sessions.push_back(viewSession(inputs));
        auto engine = std::make_shared<PlaybackEngine>(inputs.source.title, inputs.diagnostics, int(inputs.source.fileId));
        auto view = std::make_unique<SoftwarePlayerView>(std::move(engine), m_sessions.back().get());
        // The signals are connected before show(), so nothing emitted from there on is missed.
        QObject::connect(view.get(), &SoftwarePlayerView::ready, [&probe](milliseconds) { probe.ready = true; });
        QObject::connect(view.get(), &SoftwarePlayerView::toggleSubtitlesRequested, [&probe] { ++probe.toggles; });
        QObject::connect(view.get(), &SoftwarePlayerView::audioOptionChosen,
                         [&probe](const PlayerMediaTrackOption &o) { probe.audioChoices.append(o); });
        QObject::connect(view.get(), &SoftwarePlayerView::subtitleOptionChosen, [&probe](const auto &option, const auto &picked) {
            probe.subtitleChoices.append({option, picked});
        });
        // From here on the player's calls are recorded. The recorder drops calls of players it
        // does not find in the map, so this has to come before the view is shown.
        m_probes[view->player()] = &probe;
        view->resize(size);
        view->show();
        return view;
    }

    // A terminal error ends the wait early instead of using up the 20 seconds, and the second
    // check then turns it into a failure. An error that arrives together with ready also gives
    // false.
    static bool waitReady(SoftwarePlayerView &view, Probe &probe)
    {
        return waitUntil([&] { return probe.ready || view.hasTerminalError(); }, seconds(20)) && !view.hasTerminalError();
    }

private Q_SLOTS:
    // Sets up process-wide state before the first player exists: fonts, timings, engine options,
    // video output, call recorder and server. A failed check here keeps the tests from running at
    // all.
    void initTestCase()
    {
        // Resolved against the build directory. If the folder is missing the list is empty and the
        // loop adds nothing, without failing.
        const QDir fonts(QStringLiteral(QT_TESTCASE_BUILDDIR "/../data/assets/fonts"));
        for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        // Families Qt tries in place of the theme's font when that one cannot be found, so that
        // Persian text still has glyphs.
        QFont::insertSubstitutions(Theme::kFontFamily, {QStringLiteral("Vazirmatn"), QStringLiteral("Noto Sans Arabic")});
        QVERIFY(QFile::exists(fixture("tracks.mkv")));
        QVERIFY(QFile::exists(fixture("persian.srt")));
        overlayTimings().snackBarDisplay = minutes(5);   // a message stays until the test has read it
        // The null audio output plays without a sound device, and hardware decoding is off, so the
        // tests do not depend on the machine's audio or graphics hardware.
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::software);
        // One recorder serves every player, so each call is sorted to its Probe by the player's
        // address. Calls of a player without an entry are ignored.
        MpvPlayer::setCallRecorderForTesting([this](const MpvPlayer *player, const QString &call) {
            if (auto it = m_probes.find(player); it != m_probes.end())
                it->second->calls.append(call);
        });
        m_server = std::make_unique<TestServer>();
        // Both files are read into memory once and served under their own names, so a test reaches
        // one as "/persian.srt" on the server's address.
        for (const char *name : {"persian.srt", "english.srt"}) {
            QFile file(fixture(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            TestContent content;
            content.bytes = file.readAll();
            content.contentType = "application/x-subrip";
            m_server->serveContent(QLatin1Char('/') + QString::fromLatin1(name), content);
        }
    }

    // Runs after every test, failed ones included. The map is cleared first, so that a call made
    // while the sessions go down is not written into a Probe whose test has already returned.
    // Resetting the dialog keeps one test's answer from reaching the next.
    void cleanup()
    {
        m_probes.clear();
        m_sessions.clear();
        FilePicker::setDialogForTests({});
    }

    // The two audio tracks read with Persian names; choosing one sets "aid" and says so.
    void audioTracksAreNamedAndChosen()
    {
        Probe probe;
        auto view = makeView({}, probe);
        QVERIFY(waitReady(*view, probe));
        // The track list is polled and not read once, as it need not be complete at the moment the
        // view reports ready.
        QVERIFY(waitUntil([&] { return view->audioTrackOptions().size() == 2; }));
        const QList<PlayerMediaTrackOption> options = view->audioTrackOptions();
        QCOMPARE(options[0].label, QStringLiteral("انگلیسی"));
        // U+2068 and U+2069 isolate each part, so the Latin "AAC" cannot reorder its neighbours in
        // the right-to-left line. The channel count is written with a Persian digit.
        QCOMPARE(options[0].detail, QStringLiteral("\u2068انگلیسی\u2069 • \u2068AAC\u2069 • \u2068۲ کاناله\u2069"));
        QCOMPARE(options[1].label, QStringLiteral("فارسی"));
        QCOMPARE(options[1].detail, QStringLiteral("\u2068فارسی\u2069 • \u2068AAC\u2069 • \u2068۲ کاناله\u2069"));
        // The first track plays by default, so choosing the second one below is a real change.
        QCOMPARE(view->selectedAudioTrackId(), options[0].id);

        waitTask(view->selectAudioTrack(options[1]));
        // The choice is checked along its whole way: the command sent, the engine's property, the
        // view's own state, the signal for the session and the message to the user.
        QVERIFY(probe.calls.contains(QStringLiteral("set aid=") + options[1].id));
        QCOMPARE(engine(*view, "aid"), options[1].id);
        QCOMPARE(view->selectedAudioTrackId(), options[1].id);
        QCOMPARE(probe.audioChoices, QList<PlayerMediaTrackOption>{options[1]});
        QCOMPARE(shownMessage(view.get()), QStringLiteral("صدای «فارسی» انتخاب شد."));
    }

    // The choice of one view is found again in the next one of the session, where the ids differ.
    void rememberedAudioFollowsToAnotherFile()
    {
        Probe first;
        auto view = makeView({}, first);
        QVERIFY(waitReady(*view, first));
        QVERIFY(waitUntil([&] { return view->audioTrackOptions().size() == 2; }));
        waitTask(view->selectAudioTrack(view->audioTrackOptions()[1]));
        QCOMPARE(first.audioChoices.size(), 1);
        const PlayerMediaTrackOption remembered = first.audioChoices[0];
        QCOMPARE(remembered.label, QStringLiteral("فارسی"));
        // The first view is gone before the second opens. Only the option copied out of the Probe
        // goes on to the next one, as its rememberedAudioOption.
        view.reset();

        Probe second;
        ViewStart inputs;
        inputs.source.localPath = fixture("tracks_swapped.mkv");
        inputs.rememberedAudioOption = remembered;
        auto next = makeView(inputs, second);
        QVERIFY(waitReady(*next, second));
        const QList<PlayerMediaTrackOption> options = next->audioTrackOptions();
        const auto persian = std::find_if(options.begin(), options.end(), [](const auto &o) { return o.label == QStringLiteral("فارسی"); });
        QVERIFY(persian != options.end());
        // Guards the test itself: if the ids were equal, a match by id would pass as well and the
        // match by label would go unproven.
        QVERIFY(persian->id != remembered.id);
        // Chosen before playback starts.
        const qsizetype aid = second.calls.indexOf(QStringLiteral("set aid=") + persian->id);
        // indexOf gives -1 for a call that was never made. Without the check for aid >= 0 a
        // missing "set aid" would count as coming before the unpause; if the unpause is missing
        // instead, the comparison with -1 fails as it should.
        QVERIFY2(aid >= 0 && aid < second.calls.indexOf(QStringLiteral("set pause=no")), qPrintable(second.calls.join('\n')));
        QCOMPARE(engine(*next, "aid"), persian->id);
        QCOMPARE(next->selectedAudioTrackId(), persian->id);
    }

    // A remembered option whose label no file has any more is found by its id.
    void rememberedAudioFallsBackToId()
    {
        Probe probe;
        ViewStart inputs;
        // No track carries the label "Commentary", so only the id "2" can match. As the clip
        // starts on its first track by default, ending on 2 shows that the remembered option was
        // applied.
        inputs.rememberedAudioOption = PlayerMediaTrackOption{"2", "Commentary", "", false};
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        QVERIFY(probe.calls.contains(QStringLiteral("set aid=2")));
        QCOMPARE(engine(*view, "aid"), QStringLiteral("2"));
        QCOMPARE(view->selectedAudioTrackId(), QStringLiteral("2"));
    }

    // Each row sets sources that compete, and the expected column names the winner. A picked file
    // or a remembered choice wins even for a dubbed file, which otherwise starts without subtitles
    // although a URL is given; a path wins over a URL only if the file exists.
    void initialSubtitle_data()
    {
        QTest::addColumn<QString>("fileType");        // empty: no file record
        QTest::addColumn<QString>("subtitleUrl");     // "server": the Persian SRT of the test server
        QTest::addColumn<QString>("subtitlePath");    // "disk": the Persian SRT on disk
        QTest::addColumn<bool>("picked");             // the English SRT picked before
        QTest::addColumn<bool>("remembered");         // the embedded track chosen before
        QTest::addColumn<QString>("expected");        // none, embedded, url, path, picked, failed
        QTest::newRow("dubbed with a subtitle URL: off") << "Dubbed" << "server" << "" << false << false << "none";
        QTest::newRow("dubbed: a picked file still applies") << "Dubbed" << "server" << "" << true << false << "picked";
        QTest::newRow("dubbed: a remembered choice still applies") << "Dubbed" << "server" << "" << false << true << "embedded";
        QTest::newRow("a path missing on disk falls back to the URL") << "SoftSub" << "server" << "/nonexistent/a.srt" << false << false << "url";
        QTest::newRow("a path on disk comes first") << "" << "server" << "disk" << false << false << "path";
        QTest::newRow("a URL reading NONE is no URL: the file's own track") << "" << "NONE" << "" << false << false << "embedded";
        // Nothing is served at this path, so the engine is asked once to load it and cannot.
        QTest::newRow("a URL that fails to load: recorded, playback goes on") << "" << "/missing.srt" << "" << false << false << "failed";
    }

    void initialSubtitle()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, subtitleUrl);
        QFETCH(QString, subtitlePath);
        QFETCH(bool, picked);
        QFETCH(bool, remembered);
        QFETCH(QString, expected);
        const QString serverUrl = m_server->url(QStringLiteral("/persian.srt")).toString();
        ViewStart inputs;
        // With an empty type the source keeps no file record at all, which is not the same as a
        // record with an empty type.
        if (!fileType.isEmpty())
            inputs.source.file = Resource::fromJson(Json{{"id", 9}, {"file_type", fileType.toStdString()}});
        // Three cases: "server" becomes the address of the Persian SRT, a value starting with a
        // slash such as "/missing.srt" becomes an address on the test server, and anything else,
        // such as "NONE" or an empty text, is passed on as it stands.
        inputs.source.subtitleUrl = subtitleUrl == QLatin1String("server") ? serverUrl
            : subtitleUrl.startsWith('/') ? m_server->url(subtitleUrl).toString() : subtitleUrl;
        inputs.source.subtitlePath = subtitlePath == QLatin1String("disk") ? fixture("persian.srt") : subtitlePath;
        if (picked)
            inputs.pickedSubtitle = PickedPlayerSubtitle{"english.srt", fixture("english.srt")};
        if (remembered)
            inputs.rememberedSubtitleOption = PlayerMediaTrackOption{"1", kEmbeddedTitle, "\u2068فارسی\u2069 • \u2068SUBRIP\u2069", false};
        inputs.diagnostics = std::make_shared<PlayerDiagnostics>();
        Probe probe;
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));

        // Read once without polling: the test relies on ready coming only after the initial
        // subtitle has been loaded, skipped or given up.
        const std::optional<PlayerTrack> loaded = view->loadedSubtitleTrack();
        const QString sid = engine(*view, "sid");
        const auto added = [&](const QString &uri, const QString &title) {
            // Both values go into one arg() call on purpose. With two chained calls, a percent
            // sequence from the address, such as "%20", could be taken for a place marker in the
            // second round.
            return probe.calls.contains(QStringLiteral("sub-add %1 select %2").arg(uri, title));
        };
        // Both outcomes leave no track and "sid" at "no". They differ in the trace: a failed load
        // has one "sub-add" and a recorded error, while "none" has neither.
        if (expected == QLatin1String("none") || expected == QLatin1String("failed")) {
            QVERIFY(!loaded);
            QCOMPARE(sid, QStringLiteral("no"));
            QCOMPARE(recordedSubtitleError(*inputs.diagnostics, QStringLiteral("initial subtitle configuration failed")),
                     expected == QLatin1String("failed"));
            QCOMPARE(probe.count(QStringLiteral("sub-add")), expected == QLatin1String("failed") ? 1 : 0);
            return;
        }
        QVERIFY(loaded);
        QVERIFY(isConcretePlayerTrackId(loaded->id));
        QCOMPARE(sid, loaded->id);   // the engine's own id of what was loaded
        QCOMPARE(view->selectedSubtitleTrackId(), loaded->id);
        if (expected == QLatin1String("embedded")) {
            QCOMPARE(loaded->title, std::optional<QString>(kEmbeddedTitle));
            // The clip's own track is only selected, never added, so a "sub-add" here would mean
            // that another source had been tried.
            QCOMPARE(probe.count(QStringLiteral("sub-add")), 0);
        } else if (expected == QLatin1String("url")) {
            QVERIFY2(added(serverUrl, QStringLiteral("زیرنویس آنلاین")), qPrintable(probe.calls.join('\n')));
        } else if (expected == QLatin1String("path")) {
            QVERIFY2(added(fileUri(fixture("persian.srt")), QStringLiteral("زیرنویس فایل")), qPrintable(probe.calls.join('\n')));
        } else if (expected == QLatin1String("picked")) {
            QVERIFY2(added(fileUri(fixture("english.srt")), QStringLiteral("english.srt")), qPrintable(probe.calls.join('\n')));
            QCOMPARE(loaded->title, std::optional<QString>("english.srt"));
        }
    }

    // Hidden at open: loaded, but "sid" ends as no; shown again, the same track without a second load.
    void hiddenSubtitlesStayLoaded()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.subtitleUrl = m_server->url(QStringLiteral("/persian.srt")).toString();
        inputs.subtitlesVisible = false;
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        const std::optional<PlayerTrack> loaded = view->loadedSubtitleTrack();
        // The track has a usable id although nothing is shown, and that id is what the later "set
        // sid" is compared with.
        QVERIFY(loaded && isConcretePlayerTrackId(loaded->id));
        QCOMPARE(engine(*view, "sid"), QStringLiteral("no"));
        QVERIFY(!view->subtitleLayer()->isVisible());

        // Toggled on the session and not on the view, so this also checks that the view follows
        // its session.
        m_sessions.back()->toggleSubtitles();
        QVERIFY(waitUntil([&] { return probe.calls.contains(QStringLiteral("set sid=") + loaded->id); }));
        // The recorded call only shows that the change was asked for, so the property is polled
        // until the engine reports it.
        QVERIFY(waitUntil([&] { return engine(*view, "sid") == loaded->id; }));
        // Still the single load from opening; a second one would list the same subtitle twice.
        QCOMPARE(probe.count(QStringLiteral("sub-add")), 1);
        QVERIFY(view->subtitleLayer()->isVisible());
        // Added without a language, the URL's track names none.
        const QList<PlayerMediaTrackOption> options = view->subtitleTrackOptions();
        const auto online = std::find_if(options.begin(), options.end(), [&](const auto &o) { return o.id == loaded->id; });
        QVERIFY(online != options.end());
        QCOMPARE(online->label, QStringLiteral("زیرنویس آنلاین"));
        QCOMPARE(online->detail, QStringLiteral("SUBRIP"));
    }

    // The same URL added twice: libmpv lists both under the title, and the URL's track stands for the
    // later one; the loaded track, already the engine's entry, keeps its id.
    void subtitleListedTwiceResolvesToLaterEntry()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.subtitleUrl = m_server->url(QStringLiteral("/persian.srt")).toString();
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        const QString first = view->loadedSubtitleTrack()->id;
        // With "auto" libmpv adds the subtitle without selecting it, so the first one stays the
        // active track.
        const QStringList again{QStringLiteral("sub-add"), inputs.source.subtitleUrl, QStringLiteral("auto"), QStringLiteral("زیرنویس آنلاین")};
        waitTask(view->player()->command(again));
        // Three entries: the clip's embedded track, the one added at opening and the one added
        // here.
        QVERIFY(waitUntil([&] { return concretePlayerSubtitleTracks(view->tracks()).size() == 3; }));
        const QList<PlayerTrack> listed = concretePlayerSubtitleTracks(view->tracks());
        const QString later = listed.last().id;
        QVERIFY(later != first);
        const PlayerTrack external = PlayerTrack::externalUri(inputs.source.subtitleUrl, QStringLiteral("زیرنویس آنلاین"));
        // The lookup gets a track known only by its address and title, which both entries share,
        // so the later one is taken. The view's loaded track already has an engine id and must not
        // be moved over to that entry.
        QCOMPARE(equivalentLoadedPlayerSubtitleTrack(external, listed)->id, later);
        QCOMPARE(view->loadedSubtitleTrack()->id, first);
        QCOMPARE(view->selectedSubtitleTrackId(), first);
    }

    // A choice from the menu while subtitles are hidden asks the session to show them.
    void choosingWhileHiddenShowsSubtitles()
    {
        Probe probe;
        ViewStart inputs;
        inputs.subtitlesVisible = false;
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        QCOMPARE(engine(*view, "sid"), QStringLiteral("no"));
        const QList<PlayerMediaTrackOption> options = view->subtitleTrackOptions();
        QCOMPARE(options.size(), 1);
        QCOMPARE(options[0].label, kEmbeddedTitle);

        // The signal is expected exactly once: the view asks for subtitles to be shown again, and
        // "sid" must hold the chosen track by the time the task ends.
        waitTask(view->selectSubtitleTrack(options[0]));
        QCOMPARE(probe.toggles, 1);
        QCOMPARE(engine(*view, "sid"), options[0].id);
        QCOMPARE(shownMessage(view.get()), QStringLiteral("زیرنویس «Persian subtitle» انتخاب شد."));
        QCOMPARE(probe.subtitleChoices.size(), 1);
        QCOMPARE(probe.subtitleChoices[0].first, std::optional<PlayerMediaTrackOption>(options[0]));
        // The choice came from the menu, so no picked file goes with it.
        QVERIFY(!probe.subtitleChoices[0].second);
    }

    // The client's layer shows the line of an external SRT at the set size, wide and small.
    void externalSubtitleShowsInLayer_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("scale");
        // The scale is the square root of the view's area over that of 1920x1080. For 1280x720
        // that is sqrt(921600 / 2073600), about 0.667, so size 40 is drawn at about 26.7. For
        // 480x270 it is sqrt(0.0625) = 0.25, which gives 10.
        QTest::newRow("wide") << QSize(1280, 720) << std::sqrt(1280.0 * 720 / (1920.0 * 1080));
        QTest::newRow("small window") << QSize(480, 270) << 0.25;
    }

    void externalSubtitleShowsInLayer()
    {
        QFETCH(QSize, size);
        QFETCH(double, scale);
        Probe probe;
        ViewStart inputs;
        inputs.source.subtitleUrl = m_server->url(QStringLiteral("/persian.srt")).toString();
        inputs.subtitleFontSize = 40;
        auto view = makeView(inputs, probe, size);
        QVERIFY(waitReady(*view, probe));
        PlayerSubtitleLayer *layer = view->subtitleLayer();
        QVERIFY(waitUntil([&] { return layer->text() == kPersianCue; }, seconds(15)));
        QVERIFY(layer->isVisible());
        // The layer covers the view exactly, so its text bounds can be compared with positions
        // mapped into the view and with pixels of the screenshot without any offset.
        QCOMPARE(layer->geometry(), view->rect());
        QCOMPARE(layer->scaledFontSize(), 40 * scale);
        QVERIFY(waitUntil([&] { return view->firstFrameRendered(); }, seconds(20)));
        // The clip playing on under the line, for the screenshot.
        QVERIFY(waitUntil([&] { return view->position() > milliseconds(1500); }, seconds(20)));
        // The line rises above the controls while they show; hidden, nothing of them lies over it.
        view->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        QVERIFY(layer->controlsVisible());
        const double liftWithControls = layer->lift();
        const QWidget *panel = view->controls()->findChild<QWidget *>(QStringLiteral("player-bottom-panel"));
        QVERIFY(panel);
        // Polled, as the line may take a moment to reach its raised place. The panel's top left
        // corner is mapped into the view, and the bottom of the text must lie at or above it.
        QVERIFY(waitUntil([&] { return layer->textBounds().bottom() <= panel->mapTo(view.get(), QPoint(0, 0)).y(); },
                          seconds(2)));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(!view->controlsVisible());
        QVERIFY(!layer->controlsVisible());
        // Compared with the lift read while the controls were showing, so the test holds at both
        // sizes without fixed pixel values.
        QVERIFY(layer->lift() < liftWithControls);
        const QImage shot = view->grab().toImage();
        playertest::saveScreenshot(shot, QStringLiteral("tracks-subtitle-%1x%2.png").arg(size.width()).arg(size.height()));
        // Clipped to the picture, so the loops below never read a pixel outside it.
        const QRect text = layer->textBounds().toRect().intersected(shot.rect());
        int white = 0;
        // Counts nearly white pixels within the text's bounds; lightness runs from 0 to 255. More
        // than 20 are enough, which shows that glyphs were drawn without depending on their exact
        // shape or smoothing.
        for (int x = text.left(); x <= text.right(); ++x)
            for (int y = text.top(); y <= text.bottom(); ++y)
                white += shot.pixelColor(x, y).lightness() > 245;
        QVERIFY2(white > 20, qPrintable(QString::number(white)));
        // A size change reaches the layer at once.
        m_sessions.back()->subtitleAppearance().setFontSize(20);
        // Read straight after the change without a wait. At the small size this is 20 * 0.25 = 5.
        QCOMPARE(layer->scaledFontSize(), 20 * scale);
    }

    void pickLocalSubtitle_data()
    {
        QTest::addColumn<QString>("answer");    // a fixture name, "cancel", "unavailable", "broken", or a name to create
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("added");
        QTest::newRow("an SRT from disk") << "english.srt" << "زیرنویس انتخاب\u200cشده اضافه شد." << true;
        QTest::newRow("cancelled: nothing") << "cancel" << "" << false;
        // Only the last suffix counts: the name contains ".srt" but ends in ".txt", so it is
        // refused.
        QTest::newRow("another format") << "notes.srt.txt"
                                        << "فرمت زیرنویس پشتیبانی نمی\u200cشود. فایل SRT، VTT، ASS، SSA یا SUB انتخاب کنید." << false;
        QTest::newRow("no dialog here") << "unavailable" << "انتخاب فایل زیرنویس روی این دستگاه در دسترس نیست." << false;
        QTest::newRow("the dialog fails") << "broken" << "فایل زیرنویس باز نشد. دوباره تلاش کنید." << false;
    }

    void pickLocalSubtitle()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, added);
        QTemporaryDir dir;
        QString path = fixture(answer);
        // An answer that is no fixture gets an empty file in the temporary folder. "notes.srt.txt"
        // therefore does exist, and its refusal comes from its name and not from a missing file.
        if (!QFile::exists(path)) {
            path = dir.filePath(answer);
            QFile(path).open(QIODevice::WriteOnly);
        }
        // Stands in for the system's file dialog. An exception thrown in the coroutine is kept in
        // its task and surfaces where the task is awaited. The captured values live in the lambda
        // and not in the coroutine's frame, so the lambda has to stay alive until the pick has
        // finished.
        FilePicker::setDialogForTests([answer, path](QWidget *, QString) -> QCoro::Task<std::optional<QString>> {
            if (answer == QLatin1String("unavailable"))
                throw FilePickerUnavailable();
            if (answer == QLatin1String("broken"))
                throw std::runtime_error("dialog crashed");
            if (answer == QLatin1String("cancel"))
                co_return std::nullopt;
            co_return path;
        });
        Probe probe;
        ViewStart inputs;
        inputs.diagnostics = std::make_shared<PlayerDiagnostics>();
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        // Taken once the view is ready, so the calls made while opening are not counted against
        // the pick.
        const std::optional<PlayerTrack> before = view->loadedSubtitleTrack();
        const qsizetype callsBefore = probe.calls.size();

        waitTask(view->pickLocalSubtitle());
        QCOMPARE(shownMessage(view.get()), message);
        QCOMPARE(probe.count(QStringLiteral("sub-add")), added ? 1 : 0);
        if (added) {
            QVERIFY(probe.calls.contains(QStringLiteral("sub-add %1 select english.srt").arg(fileUri(path))));
            QCOMPARE(view->loadedSubtitleTrack()->title, std::optional<QString>("english.srt"));
            QCOMPARE(engine(*view, "sid"), view->loadedSubtitleTrack()->id);
            QCOMPARE(probe.subtitleChoices.size(), 1);
            QVERIFY(!probe.subtitleChoices[0].first);
            // The choice keeps the bare file name as title and the plain path, while the engine
            // was given the path as a file URI.
            QCOMPARE(probe.subtitleChoices[0].second, std::optional<PickedPlayerSubtitle>({"english.srt", path}));
            return;
        }
        // Compares the number of all calls and not only of "sub-add", so a needless reselection of
        // the current track would show up too.
        QCOMPARE(probe.calls.size(), callsBefore);   // nothing reached the engine
        QCOMPARE(view->loadedSubtitleTrack(), before);
        QVERIFY(probe.subtitleChoices.isEmpty());
        // Only the crashed dialog is recorded as an error. A cancelled pick, an unsupported format
        // and a device without a dialog are ordinary outcomes and leave no such entry.
        QCOMPARE(recordedSubtitleError(*inputs.diagnostics, QStringLiteral("local subtitle selection failed")),
                 answer == QLatin1String("broken"));
    }

    // A choice that cannot be loaded puts the earlier subtitle back and says so.
    void failedChoiceRestoresEarlierSubtitle()
    {
        QTemporaryDir dir;
        // The name ends in ".srt", so it gets past the format check, but nothing exists at that
        // path when the engine is asked to load it.
        const QString path = dir.filePath(QStringLiteral("gone.srt"));
        // The file goes between the pick and the load.
        FilePicker::setDialogForTests([path](QWidget *, QString) -> QCoro::Task<std::optional<QString>> {
            QFile::remove(path);
            co_return path;
        });
        Probe probe;
        ViewStart inputs;
        inputs.diagnostics = std::make_shared<PlayerDiagnostics>();
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        const std::optional<PlayerTrack> before = view->loadedSubtitleTrack();
        // Makes sure there is an earlier subtitle to go back to; without one, the comparisons
        // below would prove nothing.
        QVERIFY(before && before->title == kEmbeddedTitle);

        waitTask(view->pickLocalSubtitle());
        QCOMPARE(shownMessage(view.get()), QStringLiteral("بارگذاری زیرنویس انجام نشد. دوباره تلاش کنید."));
        QCOMPARE(view->loadedSubtitleTrack(), before);
        // The engine has to be back on the earlier track as well, not just the view's own record
        // of it.
        QCOMPARE(engine(*view, "sid"), before->id);
        QCOMPARE(view->selectedSubtitleTrackId(), before->id);
        QVERIFY(probe.subtitleChoices.isEmpty());
        QVERIFY(recordedSubtitleError(*inputs.diagnostics, QStringLiteral("subtitle track selection failed")));
    }

    // Closing the view while a subtitle is still loading ends the work quietly and closes the engine once.
    void closingWhileSubtitleLoads()
    {
        // The server takes the request but does not answer it, which keeps the engine's load
        // pending for as long as the test needs.
        m_server->on("GET", QStringLiteral("/held.srt"), TestResponse::hold());
        Probe probe;
        ViewStart inputs;
        inputs.source.subtitleUrl = m_server->url(QStringLiteral("/held.srt")).toString();
        auto view = makeView(inputs, probe);
        // Waits for the load to begin and not for ready, which does not come while the request is
        // held.
        QVERIFY(waitUntil([&] { return probe.count(QStringLiteral("sub-add")) == 1; }, seconds(20)));
        // Becomes null by itself when the player is destroyed, so it can be watched after the view
        // is gone.
        QPointer<MpvPlayer> player = view->player();
        view.reset();
        QVERIFY(waitUntil([&] { return probe.count(QStringLiteral("dispose")) == 1; }));
        // Dropping the connections ends the held request, so the pending load can finish and let
        // go of the player.
        m_server->closeAllConnections();
        // Every step still holding the engine has run to its end once the binding is gone.
        QVERIFY(waitUntil([&] { return player.isNull(); }, seconds(30)));
        // Counted again after the player is gone, because a second dispose from the late end of
        // the load would only show by now.
        QCOMPARE(probe.count(QStringLiteral("dispose")), 1);
        QVERIFY(!probe.ready);
    }

    // A picked path that already is a file URI goes to libmpv as it is, and loads.
    void pickedFileUriReachesEngineUnchanged()
    {
        // Built by hand and not with fileUri, so the address must come through with nothing
        // encoded or prefixed a second time.
        const QString uri = QStringLiteral("file://") + fixture("english.srt");
        Probe probe;
        ViewStart inputs;
        inputs.pickedSubtitle = PickedPlayerSubtitle{"english.srt", uri};
        auto view = makeView(inputs, probe);
        QVERIFY(waitReady(*view, probe));
        QVERIFY2(probe.calls.contains(QStringLiteral("sub-add %1 select english.srt").arg(uri)), qPrintable(probe.calls.join('\n')));
        QVERIFY(view->loadedSubtitleTrack() && isConcretePlayerTrackId(view->loadedSubtitleTrack()->id));
        // The text reaching the layer shows that the engine really opened and read the file, and
        // did not merely list a track for it.
        QVERIFY(waitUntil([&] { return view->subtitleLayer()->text() == QLatin1String("An English line."); }, seconds(15)));
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so its generated meta-object code has
// to be included at the end, after the class.
APP_TEST_MAIN(SoftwarePlayerViewTracksTest)
#include "tst_software_player_view_tracks.moc"
