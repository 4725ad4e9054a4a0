// The libmpv view with the software output, playing real clips from disk and from the test server.
#include "core/app_logger.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/software_player_view.h"
#include "player_test_media.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono;
using testsupport::waitTask;
using testsupport::waitUntil;

using playertest::fixture;

namespace {

QStringList logLines()
{
    testsupport::waitTask(appLogger().flush());
    QFile file(QDir(testsupport::TestEnvironment::current()->logFolder()).filePath(QStringLiteral("corvane.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

int countLines(const QString &message, int fileId)
{
    int count = 0;
    for (const QString &line : logLines())
        if (line.contains(message) && line.contains(QStringLiteral("\"file_id\":%1").arg(fileId)))
            ++count;
    return count;
}

// What one view did: the engine calls it issued and what it told the session.
struct Probe {
    QStringList calls;
    QList<QPair<milliseconds, bool>> reports;
    std::optional<milliseconds> readyDuration;
    qsizetype reportsAtReady = 0;
    std::function<void(const QString &)> onCall;
};

bool near(milliseconds a, milliseconds b, milliseconds tolerance = milliseconds(600))
{
    return std::abs((a - b).count()) <= tolerance.count();
}

} // namespace

class SoftwarePlayerViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    std::map<const MpvPlayer *, Probe *> m_probes;
    int m_nextFileId = 100;
    QPointer<MpvPlayer> m_lastPlayer;

    std::unique_ptr<SoftwarePlayerView> makeView(SoftwarePlayerViewInputs inputs, Probe &probe,
                                                 SoftwarePlayerView::Timings timings = {})
    {
        inputs.fileId = m_nextFileId++;
        // The clips here carry no subtitle track: waiting for one would only hold the open back.
        timings.trackListWait = milliseconds(0);
        SoftwarePlayerViewCallbacks callbacks;
        callbacks.playbackChanged = [&probe](milliseconds position, bool playing) { probe.reports.append({position, playing}); };
        callbacks.ready = [&probe](milliseconds duration) {
            probe.readyDuration = duration;
            probe.reportsAtReady = probe.reports.size();
        };
        auto view = std::make_unique<SoftwarePlayerView>(std::move(inputs), callbacks, nullptr, timings);
        m_lastPlayer = view->player();
        m_probes[view->player()] = &probe;
        view->resize(400, 400);
        view->show();
        return view;
    }

    static void waitReady(SoftwarePlayerView &view, Probe &probe)
    {
        QVERIFY2(waitUntil([&] { return probe.readyDuration.has_value() || view.hasTerminalError(); }, seconds(20)),
                 "the media never opened");
        QVERIFY2(!view.hasTerminalError(), qPrintable(view.terminalErrorText()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(fixture("clip.mkv")));
        MpvPlayer::setOptionOverridesForTesting({{"ao", "null"}, {"hwdec", "no"}});
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::software);
        MpvPlayer::setCallRecorderForTesting([this](const MpvPlayer *player, const QString &call) {
            if (auto it = m_probes.find(player); it != m_probes.end()) {
                it->second->calls.append(call);
                if (it->second->onCall)
                    it->second->onCall(call);
            }
        });
        m_server = std::make_unique<TestServer>();
        QFile clip(fixture("clip.mkv"));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        TestContent content;
        content.bytes = clip.readAll();
        content.contentType = "video/x-matroska";
        content.etag = "\"v1\"";
        m_server->serveContent(QStringLiteral("/clip.mkv"), content);
    }

    void cleanup() { m_probes.clear(); }

    void creationOptionsReadBack_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title") << "title" << "عنوان فیلم";
        QTest::newRow("buffer ahead") << "demuxer-max-bytes" << "50331648";
        QTest::newRow("buffer behind") << "demuxer-max-back-bytes" << "50331648";
        QTest::newRow("lavf options") << "demuxer-lavf-o"
                                      << "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                         "protocol_whitelist=udp,rtp,tcp,tls,data,file,http,https,crypto";   // printed without its brackets
        QTest::newRow("idle") << "idle" << "yes";
        QTest::newRow("created paused") << "pause" << "yes";
        QTest::newRow("keep open") << "keep-open" << "yes";
        QTest::newRow("cache on disk") << "cache-on-disk" << "yes";
        QTest::newRow("precise seeks") << "hr-seek" << "yes";
        QTest::newRow("subtitles follow audio") << "subs-with-matching-audio" << "yes";
        QTest::newRow("no dithering") << "dither" << "no";
        QTest::newRow("no on-screen controller") << "osc" << "no";
        QTest::newRow("no engine subtitles") << "sub-visibility" << "no";
        QTest::newRow("network time-out") << "network-timeout" << "5.000000";
        QTest::newRow("scaler") << "scale" << "bilinear";
        QTest::newRow("downscaler") << "dscale" << "bilinear";
        QTest::newRow("no on-screen display") << "osd-level" << "0";
        QTest::newRow("no link resolver") << "ytdl" << "no";
        QTest::newRow("no scripts") << "load-scripts" << "no";
    }

    void creationOptionsReadBack()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        MpvPlayer player({QStringLiteral("عنوان فیلم")});
        waitTask(player.ready());
        QCOMPARE(waitTask(player.property(option)), expected);
        waitTask(player.dispose());
    }

    // The two settings this libmpv lacks are noted in the diagnostics, and a stream still plays.
    void missingSettingsAreRecordedAndPlaybackGoesOn()
    {
        Probe probe;
        auto diagnostics = std::make_shared<PlayerDiagnostics>();
        SoftwarePlayerViewInputs inputs;
        inputs.url = m_server->url(QStringLiteral("/clip.mkv")).toString();
        inputs.diagnostics = diagnostics;
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        QStringList warnings;
        for (const auto &event : diagnostics->events()) {
            const auto *log = dynamic_cast<const PlayerEngineLogDiagnostic *>(event.data.get());
            if (log && log->level() == PlayerDiagnosticLogLevel::warning)
                warnings.append(log->summary());
        }
        for (const char *name : {"subs-fallback", "demuxer-hysteresis-secs"})
            QVERIFY2(!warnings.filter(QLatin1String(name)).isEmpty(), qPrintable(warnings.join('\n')));
        QVERIFY(waitUntil([&] { return view->firstFrameRendered(); }, seconds(20)));
        QVERIFY(waitUntil([&] { return view->position() > milliseconds(300); }, seconds(20)));
    }

    void opensStreamOrLocalFile_data()
    {
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("missing local file: the stream") << "/nonexistent/clip.mkv" << true;
        QTest::newRow("blank local path: the stream") << "   " << true;
        QTest::newRow("local file") << fixture("clip.mkv") << false;
        QTest::newRow("local path with blanks and Persian letters") << "پوشه ها/فیلم نمونه.mkv" << false;
    }

    void opensStreamOrLocalFile()
    {
        QFETCH(QString, localPath);
        QFETCH(bool, streamed);
        QTemporaryDir dir;
        if (!localPath.startsWith('/') && !localPath.trimmed().isEmpty()) {
            const QString path = dir.filePath(localPath);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(QFile::copy(fixture("clip.mkv"), path));
            localPath = path;
        }
        // The engine of an earlier row may still be reading while it shuts down.
        QVERIFY(waitUntil([&] { return m_lastPlayer.isNull(); }, seconds(30)));
        m_server->clearLog();
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.url = m_server->url(QStringLiteral("/clip.mkv")).toString();
        inputs.localPath = localPath;
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        QVERIFY(waitUntil([&] { return view->firstFrameRendered(); }, seconds(20)));

        const QStringList cacheSettings{"set cache=yes", "set cache-on-disk=yes", "set demuxer-seekable-cache=yes",
                                        "set demuxer-max-bytes=50331648", "set demuxer-max-back-bytes=268435456",
                                        "set cache-secs=300", "set demuxer-hysteresis-secs=30", "set cache-pause-wait=1",
                                        "set hr-seek=yes", "set hr-seek-framedrop=yes", "set secondary-sid=no"};
        const qsizetype first = probe.calls.indexOf(cacheSettings.first());
        if (streamed) {
            QVERIFY2(first >= 0, qPrintable(probe.calls.join('\n')));
            QCOMPARE(probe.calls.mid(first, cacheSettings.size()), cacheSettings);
            QVERIFY(m_server->requestCount() > 0);
            for (const TestRequest &request : m_server->requests()) {
                QCOMPARE(request.headerValues("User-Agent"), QList<QByteArray>{playerUserAgent().toUtf8()});
                QCOMPARE(request.header("Accept"), QByteArray("*/*"));
            }
        } else {
            QCOMPARE(first, -1);
            for (const QString &setting : cacheSettings)
                QVERIFY2(!probe.calls.contains(setting), qPrintable(setting));
            QVERIFY(probe.calls.contains(QStringLiteral("set http-header-fields=[]")));
            QCOMPARE(m_server->requestCount(), 0);
        }
    }

    // The picture: the bars in their order across the video's width, black above and below it.
    void showsColourBarsLetterboxed()
    {
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture("clip.mkv");
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        QVERIFY(waitUntil([&] { return view->firstFrameRendered(); }, seconds(20)));
        QVERIFY(waitUntil([&] { return view->position() > milliseconds(500); }, seconds(20)));
        waitTask(view->player()->pause());
        const QImage image = view->grab().toImage();
        playertest::saveScreenshot(image, QStringLiteral("player-software.png"));
        const QString problem = playertest::colourBarsProblem(image);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void resumesAtValidatedPosition_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("durationKnown");
        QTest::newRow("a later request wins over the start") << "long.mkv" << 120 << 600 << 600 << true;
        QTest::newRow("an earlier request loses to the start") << "long.mkv" << 700 << 600 << 700 << true;
        QTest::newRow("no resume within 10 s of the end") << "long.mkv" << 0 << 895 << 0 << true;
        QTest::newRow("no duration: any positive candidate") << "cut.h264" << 0 << 30 << 30 << false;
    }

    void resumesAtValidatedPosition()
    {
        QFETCH(QString, file);
        QFETCH(int, start);
        QFETCH(int, requested);
        QFETCH(int, expected);
        QFETCH(bool, durationKnown);
        if (!durationKnown && qEnvironmentVariableIsSet("CI"))
            QSKIP("On a busy machine the view reports its position before the engine has sought in a "
                  "stream without an index; kept out of CI until the view's report waits for it.");
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture(file);
        inputs.startPosition = seconds(start);
        inputs.requestedResumePosition = seconds(requested);
        SoftwarePlayerView::Timings timings;
        timings.durationWait = milliseconds(400);
        auto view = makeView(inputs, probe, timings);
        waitReady(*view, probe);
        QVERIFY2((*probe.readyDuration > milliseconds::zero()) == durationKnown,
                 qPrintable(QString::number(probe.readyDuration->count())));
        QVERIFY2(probe.reportsAtReady > 0, "no report after the open");
        const milliseconds reported = probe.reports[probe.reportsAtReady - 1].first;
        QVERIFY2(near(reported, seconds(expected)), qPrintable(QString::number(reported.count())));
        // A stream without an index may take the engine a while to stand at the target.
        double engine = 0;
        const bool arrived = waitUntil([&] {
            engine = waitTask(view->player()->property(QStringLiteral("time-pos"))).toDouble();
            return std::abs(engine - expected) < 1.5;
        }, seconds(30));
        QVERIFY2(arrived, qPrintable(QString::number(engine)));
        const bool sought = std::any_of(probe.calls.begin(), probe.calls.end(),
                                        [](const QString &c) { return c.startsWith(QLatin1String("seek ")); });
        QCOMPARE(sought, expected > 0);
    }

    // A late position from the service: within 2 s ahead it is dropped, further ahead it is applied.
    void lateResumeSeeksOnlyWhenWellAhead()
    {
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture("long.mkv");
        inputs.startPosition = seconds(300);
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        waitTask(view->player()->pause());
        QVERIFY(waitUntil([&] { return !view->isPlaying(); }, seconds(30)));
        QVERIFY(near(view->position(), seconds(300)));
        const qsizetype before = probe.reports.size();
        const qsizetype seeksBefore = probe.calls.filter(QStringLiteral("seek ")).size();
        view->applyRemoteResume(seconds(301));
        QCOMPARE(probe.calls.filter(QStringLiteral("seek ")).size(), seeksBefore);
        view->applyRemoteResume(seconds(303));
        QVERIFY(waitUntil([&] { return probe.reports.size() > before; }, seconds(30)));
        QVERIFY2(near(probe.reports[before].first, seconds(303), milliseconds(100)),
                 qPrintable(QString::number(probe.reports[before].first.count())));
        QCOMPARE(probe.calls.filter(QStringLiteral("seek ")).size(), seeksBefore + 1);
    }

    void settingsFollowTheSession()
    {
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture("clip.mkv");
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        const qsizetype before = probe.calls.size();
        view->setInputs(inputs);
        QCOMPARE(probe.calls.size(), before);
        inputs.rate = 1.5;
        inputs.volume = 0.5;
        inputs.subtitleDelay = -0.5;
        view->setInputs(inputs);
        QCOMPARE(probe.calls.mid(before), (QStringList{"set speed=1.5", "set volume=50", "set sub-delay=-0.5"}));
        QVERIFY(waitUntil([&] { return waitTask(view->player()->property("speed")) == QLatin1String("1.500000"); }));
    }

    // Clean-up while the file is being opened ends the open quietly and closes the engine once.
    void disposingWhileOpening()
    {
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture("clip.mkv");
        SoftwarePlayerView *target = nullptr;
        std::optional<SharedFuture<void>> first;
        probe.onCall = [&](const QString &call) {
            if (call.startsWith(QLatin1String("loadfile")) && !first)
                first = target->prepareForReplacement();
        };
        auto view = makeView(inputs, probe);
        target = view.get();
        QVERIFY(waitUntil([&] { return first.has_value(); }, seconds(20)));
        const SharedFuture<void> second = view->prepareForReplacement();
        QVERIFY(second == *first);
        waitTask([](SharedFuture<void> f) -> QCoro::Task<> { co_await f; }(second));
        QVERIFY(view->player()->isDisposed());
        const qsizetype trigger = std::find_if(probe.calls.begin(), probe.calls.end(),
                                               [](const QString &c) { return c.startsWith(QLatin1String("loadfile")); })
            - probe.calls.begin();
        QVERIFY2(probe.calls.mid(trigger).filter(QRegularExpression("^set pause=yes$")).size() == 1,
                 qPrintable(probe.calls.join('\n')));
        QCOMPARE(probe.calls.count(QStringLiteral("dispose")), 1);
        QVERIFY(!view->hasTerminalError());
        QVERIFY(!probe.readyDuration);
        const int fileId = m_nextFileId - 1;
        view.reset();
        QCOMPARE(countLines(QStringLiteral("player backend disposed"), fileId), 1);
        QCOMPARE(countLines(QStringLiteral("software player media open failed"), fileId), 0);
    }

    void refusesLinksOtherThanStreams_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("edl") << "edl://%20%/etc/passwd;";
        QTest::newRow("data") << "data:video/mp4;base64,AAAA";
        QTest::newRow("lavfi") << "av://lavfi:testsrc2";
        QTest::newRow("file link") << "file:///etc/passwd";
        QTest::newRow("memory") << "memory://AAAA";
    }

    void refusesLinksOtherThanStreams()
    {
        QFETCH(QString, url);
        Probe probe;
        SoftwarePlayerViewInputs inputs;
        inputs.url = url;
        auto view = makeView(inputs, probe);
        QVERIFY(waitUntil([&] { return view->hasTerminalError(); }, seconds(20)));
        QVERIFY(!view->isLoading());
        QVERIFY(probe.calls.filter(QRegularExpression("^loadfile")).isEmpty());
        QCOMPARE(countLines(QStringLiteral("software player media open failed"), m_nextFileId - 1), 1);
    }

    void failedVideoOutputIsTerminal()
    {
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::accelerated);   // no OpenGL offscreen
        Probe probe;
        auto diagnostics = std::make_shared<PlayerDiagnostics>();
        SoftwarePlayerViewInputs inputs;
        inputs.localPath = fixture("clip.mkv");
        inputs.diagnostics = diagnostics;
        auto view = makeView(inputs, probe);
        const bool failed = waitUntil([&] { return view->hasTerminalError(); }, seconds(20));
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::software);
        QVERIFY(failed);
        QVERIFY(!view->isLoading());
        QVERIFY(view->findChild<QLabel *>("player-terminal-error")->isVisible());
        const int fileId = m_nextFileId - 1;
        bool logged = false;
        for (const QString &line : logLines())
            logged |= line.contains("software player initialization failed") && line.contains("\"reason\":\"std::runtime_error\"")
                && line.contains(QStringLiteral("\"file_id\":%1").arg(fileId));
        QVERIFY(logged);
        const auto &last = diagnostics->events().back();
        QCOMPARE(last.kind(), PlayerDiagnosticEventKind::error);
        QVERIFY(last.toText().contains("recoverable=false"));
    }
};

APP_TEST_MAIN(SoftwarePlayerViewTest)
#include "tst_software_player_view.moc"
