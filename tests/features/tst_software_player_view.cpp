// The libmpv view with the software output, playing real clips from disk and from the test server.
#include "core/app_logger.h"
#include "features/playback/mpv_library.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/player_controls.h"
#include "features/playback/player_controls_p.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_view_layers.h"
#include "features/playback/software_player_view.h"
#include "manual_player_view_clock.h"
#include "platform/wake_lock.h"
#include "shared/duration_label.h"
#include "player_test_media.h"
#include "player_view_session.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"
#include "wrapped_mpv.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace std::chrono;
using testsupport::waitTask;
using testsupport::waitUntil;

using playertest::fixture;
using playertest::ViewStart;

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
    int externalPlayer = 0;
    int exits = 0;
    std::function<void(const QString &)> onCall;
};

// The view's own open may wait out, one after another, its limits for a duration, for the file to
// load before a resume seek and for that seek to land: a wait for an open outlasts all of them.
const milliseconds kOpenLimit = SoftwarePlayerView::Timings{}.durationWait + SoftwarePlayerView::Timings{}.fileLoadWait + 60s;

// `content` as served, but its body stops `stopAt` bytes into the file: the rest follows `stall` later,
// or, without a stall, the connection closes there and every later request for the rest goes
// unanswered.
TestServer::Handler stoppingAt(TestContent content, qint64 stopAt, std::optional<milliseconds> stall)
{
    return [content = std::move(content), stopAt, stall](const TestRequest &request) {
        TestResponse response = TestServer::contentResponse(request, content);
        const QByteArray range = response.headerValue("Content-Range");   // "bytes FIRST-LAST/SIZE"
        const qint64 start = range.isEmpty() ? 0 : range.mid(6, range.indexOf('-') - 6).toLongLong();
        if (!stall) {
            if (start >= stopAt)
                return TestResponse::drop();
            response.dropAfter = stopAt - start;
        } else if (start < stopAt) {
            response.stallAfter = stopAt - start;
            response.stallFor = *stall;
        }
        return response;
    };
}

// The process's libmpv with a seek that, once armed, never lands: every "time-pos" read answers that
// the engine has no position yet, as while it looks for the target, and no restart is reported. With
// `holdRead` the first of those reads gets no answer until let go: the one queue every engine call
// waits on stands still behind it.
struct UnlandedSeek {
    static inline const MpvClientFunctions *engine = nullptr;
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> holdRead{false};
    static inline std::atomic<bool> readReached{false};
    static inline QSemaphore held{0};

    static int getProperty(mpv_handle *handle, const char *name, mpv_format format, void *data)
    {
        if (!armed || std::strcmp(name, "time-pos") != 0)
            return engine->getProperty(handle, name, format, data);
        readReached = true;
        if (holdRead.exchange(false))
            held.acquire();
        return MPV_ERROR_PROPERTY_UNAVAILABLE;
    }

    static mpv_event *waitEvent(mpv_handle *handle, double timeout)
    {
        for (;;) {
            mpv_event *event = engine->waitEvent(handle, timeout);
            if (!armed || event->event_id != MPV_EVENT_PLAYBACK_RESTART)
                return event;
        }
    }

    static MpvLibrary *library()
    {
        static MpvLibrary *wrapped = testsupport::wrappedMpvLibrary(engine, [](MpvClientFunctions &f) {
            f.getProperty = &UnlandedSeek::getProperty;
            f.waitEvent = &UnlandedSeek::waitEvent;
        });
        return wrapped;
    }
};

bool near(milliseconds a, milliseconds b, milliseconds tolerance = milliseconds(600))
{
    return std::abs((a - b).count()) <= tolerance.count();
}

} // namespace

class SoftwarePlayerViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    AppLifecycleSource m_lifecycle;   // in front throughout, whatever the offscreen platform says
    std::map<const MpvPlayer *, Probe *> m_probes;
    int m_nextFileId = 100;
    QList<QPointer<MpvPlayer>> m_players;   // this test's, until their engines have shut down

    std::vector<std::unique_ptr<PlaybackSession>> m_sessions;   // the views' sessions, until the test's end

    std::unique_ptr<SoftwarePlayerView> makeView(ViewStart inputs, Probe &probe,
                                                 SoftwarePlayerView::Timings timings = {},
                                                 std::shared_ptr<PlayerViewClock> clock = {},
                                                 MpvLibrary *engineLibrary = nullptr)
    {
        inputs.source.fileId = m_nextFileId++;
        // The clips here carry no subtitle track: waiting for one would only hold the open back.
        if (timings.trackListWait == SoftwarePlayerView::Timings{}.trackListWait)
            timings.trackListWait = milliseconds(0);
        SoftwarePlayerViewEnvironment environment;
        environment.lifecycle = &m_lifecycle;
        environment.clock = std::move(clock);
        environment.engineLibrary = engineLibrary;
        m_sessions.push_back(playertest::viewSession(inputs));
        auto engine = std::make_shared<PlaybackEngine>(inputs.source.title, inputs.diagnostics, int(inputs.source.fileId),
                                                       timings, environment);
        auto view = std::make_unique<SoftwarePlayerView>(std::move(engine), m_sessions.back().get(), nullptr, timings);
        QObject::connect(view->state(), &SoftwarePlayerViewState::playbackChanged,
                         [&probe](milliseconds position, bool playing) { probe.reports.append({position, playing}); });
        QObject::connect(view.get(), &SoftwarePlayerView::ready, [&probe](milliseconds duration) {
            probe.readyDuration = duration;
            probe.reportsAtReady = probe.reports.size();
        });
        QObject::connect(view.get(), &SoftwarePlayerView::externalPlayerRequested, [&probe] { ++probe.externalPlayer; });
        QObject::connect(view.get(), &SoftwarePlayerView::exitRequested, [&probe] { ++probe.exits; });
        m_players.append(view->player());
        m_probes[view->player()] = &probe;
        view->resize(400, 400);
        view->show();
        return view;
    }

    static void waitReady(SoftwarePlayerView &view, Probe &probe)
    {
        QVERIFY2(waitUntil([&] { return probe.readyDuration.has_value() || view.hasTerminalError(); }, kOpenLimit),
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
        // The data stops 5 % in, a second of the clip: for 4 s (less than the engine's network
        // time-out), or for good.
        const qint64 stopAt = content.bytes.size() / 20;
        m_server->on("GET", QStringLiteral("/clip-stalled.mkv"), stoppingAt(content, stopAt, seconds(4)));
        m_server->on("GET", QStringLiteral("/clip-cut.mkv"), stoppingAt(content, stopAt, std::nullopt));
        QFile cut(fixture("cut-short.mp4"));
        QVERIFY(cut.open(QIODevice::ReadOnly));
        content.bytes = cut.readAll();
        content.contentType = "video/mp4";
        m_server->serveContent(QStringLiteral("/cut-short.mp4"), content);
    }

    // Every engine call goes through one queue: an engine of this test still shutting down there
    // would hold up the next test's from its start.
    void cleanup()
    {
        m_probes.clear();
        m_sessions.clear();
        for (const QPointer<MpvPlayer> &player : std::as_const(m_players))
            QVERIFY2(waitUntil([&player] { return player.isNull(); }, kOpenLimit), "an engine never shut down");
        m_players.clear();
    }

    // While a player lives, a block of a frame's size goes back to the system as soon as it is freed,
    // whatever large blocks were freed before it; once none lives, large blocks come from the heaps
    // again. First here: a player of an earlier test may still be closing.
    void largeBlocksWhileAPlayerLives()
    {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        const auto mappedAfterLargeOnes = [] {
            void *volatile frame = malloc(8 << 20);   // a 4K frame
            free(frame);
            const size_t before = mallinfo2().hblks;
            void *volatile plane = malloc(2 << 20);   // a 1080p luma plane
            const size_t during = mallinfo2().hblks;
            free(plane);
            return during > before;
        };
        MpvPlayer player({QStringLiteral("blocks")});
        waitTask(player.ready());
        QVERIFY(mappedAfterLargeOnes());
        waitTask(player.dispose());
        QVERIFY(!mappedAfterLargeOnes());
#else
        QSKIP("the GNU C library's allocator only");
#endif
    }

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

    void disposingEndsASeekWait_data()
    {
        QTest::addColumn<bool>("duringRead");
        QTest::newRow("while the seek reads the position") << true;
        QTest::newRow("while the seek waits for its landing") << false;
    }

    // A seek that has not landed ends with the player's disposal, not at its own limit: nothing holds
    // a disposed player, or the seek's caller, for a landing that will never be reported.
    void disposingEndsASeekWait()
    {
        QFETCH(bool, duringRead);
        QVERIFY(UnlandedSeek::library()->functions());
        bool letGo = !duringRead;
        const auto steady = qScopeGuard([&letGo] {
            UnlandedSeek::armed = false;
            UnlandedSeek::holdRead = false;
            if (UnlandedSeek::readReached.exchange(false) && !letGo)
                UnlandedSeek::held.release();   // a failure on the way must not leave the queue stopped
        });
        MpvPlayerConfiguration configuration;
        configuration.library = UnlandedSeek::library();
        MpvPlayer player(configuration);
        QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
        // No view takes the video here: the engine's own null output plays the video-only file.
        waitTask(player.setProperty(QStringLiteral("vid"), QStringLiteral("auto")));
        waitTask(player.open(QUrl::fromLocalFile(fixture("long.mkv")).toString(), {}));
        QVERIFY(!loaded.isEmpty() || loaded.wait(20'000));

        UnlandedSeek::holdRead = duringRead;
        UnlandedSeek::armed = true;
        auto ended = std::make_shared<bool>(false);
        auto seeking = [](MpvPlayer *player, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await player->seek(30);
            *ended = true;
        }(&player, ended);
        QVERIFY(waitUntil([] { return UnlandedSeek::readReached.load(); }, seconds(20)));
        // Answered after the seek's read: the seek has gone on to wait for its landing.
        if (!duringRead)
            waitTask(player.property(QStringLiteral("pause")));
        auto disposing = player.dispose();
        if (!std::exchange(letGo, true))
            UnlandedSeek::held.release();
        // The queue answers in order: the read, then the handle's end.
        waitTask(std::move(disposing));
        QVERIFY(*ended);
        waitTask(std::move(seeking));
    }

    // The two settings this libmpv lacks are noted in the diagnostics, and a stream still plays.
    void missingSettingsAreRecordedAndPlaybackGoesOn()
    {
        Probe probe;
        auto diagnostics = std::make_shared<PlayerDiagnostics>();
        ViewStart inputs;
        inputs.source.url = m_server->url(QStringLiteral("/clip.mkv")).toString();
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
        m_server->clearLog();
        Probe probe;
        ViewStart inputs;
        inputs.source.url = m_server->url(QStringLiteral("/clip.mkv")).toString();
        inputs.source.localPath = localPath;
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

    // The open ends only after the wait for a subtitle track, which a file without one waits out;
    // the picture plays long before, and once it plays its first frame ends the loading.
    void firstFrameEndsTheLoadingWhileTheOpenWaits()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("long.mkv");   // no subtitle track
        SoftwarePlayerView::Timings timings;
        timings.trackListWait = minutes(5);
        auto view = makeView(inputs, probe, timings);
        QVERIFY(waitUntil([&] { return view->isPlaying() && view->position() > milliseconds(300); }, seconds(20)));
        QVERIFY(view->firstFrameRendered());
        QVERIFY(!view->isLoading());
        QVERIFY(!view->findChild<PlayerLoadingLayer *>()->isVisible());
        QVERIFY(!probe.readyDuration);   // still waiting for a subtitle track
    }

    // The picture: the bars in their order across the video's width, black above and below it.
    void showsColourBarsLetterboxed()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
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
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture(file);
        inputs.startPosition = seconds(start);
        inputs.requestedResumePosition = seconds(requested);
        SoftwarePlayerView::Timings timings;
        // A limit, not a sleep: a known duration ends the wait as soon as it arrives.
        timings.durationWait = durationKnown ? seconds(20) : milliseconds(400);
        auto view = makeView(inputs, probe, timings);
        waitReady(*view, probe);
        QVERIFY2((*probe.readyDuration > milliseconds::zero()) == durationKnown,
                 qPrintable(QString::number(probe.readyDuration->count())));
        const QStringList seeks = probe.calls.filter(QRegularExpression("^seek "));
        if (expected > 0)
            QCOMPARE(seeks.value(0), QStringLiteral("seek %1.0000 absolute").arg(expected));
        else
            QVERIFY2(seeks.isEmpty(), qPrintable(seeks.join('\n')));
        // libmpv cannot seek in the bare H.264 copy at all: its demuxer refuses ("Seek failed"), and
        // the engine stands at the end with the target as its position, or plays from the start when
        // the end was reported first. There only the request the view made is the view's.
        if (!durationKnown)
            return;
        QVERIFY2(probe.reportsAtReady > 0, "no report after the open");
        const milliseconds reported = probe.reports[probe.reportsAtReady - 1].first;
        QVERIFY2(near(reported, seconds(expected)), qPrintable(QString::number(reported.count())));
        // Playback goes on from there.
        double engine = 0;
        const bool playsOn = waitUntil([&] {
            engine = waitTask(view->player()->property(QStringLiteral("time-pos"))).toDouble();
            return engine > expected + 0.5 && engine < expected + 10;
        }, seconds(30));
        QVERIFY2(playsOn, qPrintable(QString::number(engine)));
    }

    // A late position from the service: within 2 s ahead it is dropped, further ahead it is applied.
    void lateResumeSeeksOnlyWhenWellAhead()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("long.mkv");
        inputs.startPosition = seconds(300);
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        // Through the view, which knows at once: libmpv drops a change it had no time to tell.
        waitTask(view->state()->togglePlayback());
        QVERIFY(!view->isPlaying());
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
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        PlaybackSession &session = *m_sessions.back();
        const qsizetype before = probe.calls.size();
        session.setVolume(session.volume());   // the indicator shows it; the engine has it already
        session.setPlaybackSpeed(session.playbackSpeed());
        QCOMPARE(probe.calls.size(), before);
        session.setPlaybackSpeed(1.5);
        session.setVolume(0.5);
        session.shiftSubtitles(-0.5);
        QCOMPARE(probe.calls.mid(before), (QStringList{"set speed=1.5", "set volume=50", "set sub-delay=-0.5"}));
        QVERIFY(waitUntil([&] { return waitTask(view->player()->property("speed")) == QLatin1String("1.500000"); }));
    }

    // Clean-up while the file is being opened ends the open quietly and closes the engine once.
    void disposingWhileOpening()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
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
        ViewStart inputs;
        inputs.source.url = url;
        auto view = makeView(inputs, probe);
        QVERIFY(waitUntil([&] { return view->hasTerminalError(); }, seconds(20)));
        QVERIFY(!view->isLoading());
        QVERIFY(probe.calls.filter(QRegularExpression("^loadfile")).isEmpty());
        QCOMPARE(countLines(QStringLiteral("software player media open failed"), m_nextFileId - 1), 1);
    }

    // The engine's errors about a file it cannot open are judged 5 s later, and that is the end.
    void cutShortClipEndsInTheTerminalPanel()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.url = m_server->url(QStringLiteral("/cut-short.mp4")).toString();
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        auto view = makeView(inputs, probe);
        const int fileId = m_nextFileId - 1;
        view->resize(960, 540);
        QVERIFY(view->findChild<PlayerLoadingLayer *>()->isVisible());
        QVERIFY(!view->findChild<PlayerLoadingLayer *>()->indicator()->fraction());
        QTest::qWait(50);   // a few frames of the spinner, for the picture only
        playertest::saveScreenshot(view->grab().toImage(), QStringLiteral("player-loading.png"));
        QVERIFY(waitUntil([&] { return view->hasTerminalError(); }, seconds(40)));
        QVERIFY2(sinceOpen.elapsed() >= 5000, qPrintable(QString::number(sinceOpen.elapsed())));
        auto *panel = view->findChild<PlayerPlaybackErrorView *>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->findChild<QLabel *>("empty-message")->text(),
                 QStringLiteral("پلیر سازگار هم نتوانست این فایل را پخش کند."));
        QVERIFY(!view->findChild<PlayerLoadingLayer *>()->isVisible());
        QVERIFY(!view->findChild<QWidget *>("player-video-surface")->isVisible());
        QStringList terminal;
        for (const QString &line : logLines())
            if (line.contains("software player terminal playback error") && line.contains(QStringLiteral("\"file_id\":%1,").arg(fileId)))
                terminal.append(line);
        QCOMPARE(terminal.size(), 1);
        QVERIFY2(terminal.first().contains("[ERROR]") && terminal.first().contains("\"position_seconds\":0,\"before_first_frame\":true"),
                 qPrintable(terminal.first()));
        playertest::saveScreenshot(view->grab().toImage(), QStringLiteral("player-terminal.png"));
        QTest::mouseClick(panel->findChild<QAbstractButton *>("player-external-player"), Qt::LeftButton);
        QCOMPARE(probe.externalPlayer, 1);
        // Back with the panel shown leaves at once.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QCOMPARE(probe.exits, 1);
    }

    // A stream whose data stops: the ring shows while the engine waits for more. A stall it waits
    // out plays on to the clip's own end, which completes it; a body cut short ends, once the engine
    // has given up on its reconnects, in the error panel, and completes nothing.
    void streamWhoseDataStops_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("failsForGood");
        QTest::newRow("a stall of 4 s") << "/clip-stalled.mkv" << false;
        QTest::newRow("a body cut for good") << "/clip-cut.mkv" << true;
    }

    void streamWhoseDataStops()
    {
        QFETCH(QString, path);
        QFETCH(bool, failsForGood);
        Probe probe;
        ViewStart inputs;
        inputs.source.url = m_server->url(path).toString();
        auto view = makeView(inputs, probe);
        const int fileId = m_nextFileId - 1;
        view->resize(960, 540);
        int completed = 0;
        QObject::connect(view->state(), &SoftwarePlayerViewState::playbackCompleted, [&completed] { ++completed; });
        waitReady(*view, probe);
        auto *layer = view->findChild<PlayerLoadingLayer *>();
        QVERIFY2(waitUntil([&] { return view->state()->isBufferingIndicatorShown() && layer->isVisible(); }, seconds(20)),
                 "no ring while the data is missing");
        playertest::saveScreenshot(view->grab().toImage(), QStringLiteral("player-waiting-for-data.png"));
        if (!failsForGood) {
            QVERIFY(waitUntil([&] { return !layer->isVisible(); }, seconds(20)));
            QVERIFY(view->isPlaying());
            QVERIFY(waitUntil([&] { return completed > 0 || view->hasTerminalError(); }, seconds(60)));
            QVERIFY2(!view->hasTerminalError(), qPrintable(view->terminalErrorText()));
            QCOMPARE(completed, 1);
            QVERIFY(view->position() >= seconds(19));
            return;
        }
        QVERIFY(waitUntil([&] { return view->hasTerminalError(); }, seconds(60)));
        QCOMPARE(completed, 0);
        auto *panel = view->findChild<PlayerPlaybackErrorView *>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->findChild<QLabel *>("empty-message")->text(),
                 QStringLiteral("پلیر سازگار هم نتوانست این فایل را پخش کند."));
        QVERIFY(!layer->isVisible());
        playertest::saveScreenshot(view->grab().toImage(), QStringLiteral("player-data-ended.png"));
        QStringList terminal;
        for (const QString &line : logLines())
            if (line.contains("software player terminal playback error") && line.contains(QStringLiteral("\"file_id\":%1,").arg(fileId)))
                terminal.append(line);
        QCOMPARE(terminal.size(), 1);
        QVERIFY2(terminal.first().contains("\"before_first_frame\":false"), qPrintable(terminal.first()));
    }

    // A sample 10 s in: every value of the engine in the record's order, decoding in software.
    void metricsAfterTenSeconds()
    {
        Probe probe;
        auto diagnostics = std::make_shared<PlayerDiagnostics>();
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        inputs.diagnostics = diagnostics;
        auto view = makeView(inputs, probe);
        waitReady(*view, probe);
        const auto latest = [&]() -> const PlayerMetricsDiagnostic * {
            for (auto it = diagnostics->events().rbegin(); it != diagnostics->events().rend(); ++it)
                if (const auto *metrics = dynamic_cast<const PlayerMetricsDiagnostic *>(it->data.get());
                    metrics && metrics->values().fps && it->elapsed >= seconds(10))
                    return metrics;
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return latest() != nullptr; }, seconds(40)));
        const Json fields = latest()->fields();
        QStringList keys;
        for (const auto &[key, value] : fields.items())
            keys.append(QString::fromStdString(key));
        // The late-frame count is a display-sync figure: libmpv has none while it renders for us.
        QCOMPARE(waitTask(view->player()->property(QStringLiteral("mistimed-frame-count"))), QString());
        QCOMPARE(keys, (QStringList{"position_ms", "duration_ms", "buffered_position_ms", "buffer_ahead_ms", "dropped_frames",
                                    "video_width", "video_height", "hardware_decoding", "is_buffering", "fps", "playback_rate"}));
        QCOMPARE(fields["hardware_decoding"].get<bool>(), false);
        QCOMPARE(fields["video_width"].get<int>(), 320);
        QCOMPARE(fields["video_height"].get<int>(), 180);
        QVERIFY(fields["position_ms"].get<qint64>() > 5000);
    }

    // The display stays awake while the film plays, and only then.
    void wakeLockWhilePlaying()
    {
        QStringList calls;
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        auto view = makeView(inputs, probe);
        const DisplayWakeLock *lock = &view->state()->wakeLock();
        DisplayWakeLock::setCallRecorderForTesting([&](const DisplayWakeLock *l, const QString &call) {
            if (l == lock)
                calls.append(call);
        });
        waitReady(*view, probe);
        QVERIFY(view->state()->wakeLock().isHeld());
        QTest::keyClick(view.get(), Qt::Key_Escape);   // hides the controls; the lock stays
        waitTask(view->state()->togglePlayback());
        QVERIFY(!view->state()->wakeLock().isHeld());
        waitTask(view->state()->togglePlayback());
        QVERIFY(view->state()->wakeLock().isHeld());
        view->prepareForReplacement();
        QVERIFY(!view->state()->wakeLock().isHeld());
        DisplayWakeLock::setCallRecorderForTesting({});
        QCOMPARE(calls, (QStringList{"hold", "release", "hold", "release"}));
    }

    // The subtitle layer sits between the surface and the loading layer; the controls content shows
    // and hides with the controls.
    void layersStackAndFollowTheControls()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        auto view = makeView(inputs, probe);
        view->resize(960, 540);
        auto *controls = new QWidget;
        controls->setObjectName("test-controls");
        view->setControlsContent(controls);
        QVERIFY(controls->isVisible());
        QCOMPARE(controls->geometry().size(), view->size());
        auto *subtitles = new QWidget;
        view->setSubtitleLayer(subtitles);
        waitReady(*view, probe);
        QVERIFY(waitUntil([&] { return view->firstFrameRendered(); }, seconds(20)));
        playertest::saveScreenshot(view->grab().toImage(), QStringLiteral("player-playing.png"));
        const QObjectList order = view->children();
        const auto at = [&order](const QObject *o) { return order.indexOf(const_cast<QObject *>(o)); };
        QVERIFY(at(view->findChild<QWidget *>("player-video-surface")) < at(subtitles));
        QVERIFY(at(subtitles) < at(view->findChild<PlayerLoadingLayer *>()));
        QVERIFY(subtitles->isVisible());
        QVERIFY(view->controlsVisible());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(!view->controlsVisible());
        QVERIFY(!controls->isVisible());
        view->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        QVERIFY(controls->isVisible());
        QPointer<QWidget> replaced(controls);
        view->setControlsContent(new QWidget);
        QVERIFY(!replaced);
        m_sessions.back()->toggleSubtitles();
        QVERIFY(!subtitles->isVisible());
    }

    // While a stream opens, the loading layer and the controls share the top-start corner: one back
    // button shows there, the controls' while they show, the loading layer's once they hide.
    void oneBackButtonWhileLoading()
    {
        m_server->on("GET", QStringLiteral("/held.mkv"), TestResponse::hold());
        Probe probe;
        ViewStart inputs;
        inputs.source.url = m_server->url(QStringLiteral("/held.mkv")).toString();
        auto view = makeView(inputs, probe);
        view->resize(960, 540);
        const auto shownBackButtons = [&view] {
            QStringList shown;
            for (const QAbstractButton *button : view->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->toolTip() == QStringLiteral("بازگشت"))
                    shown << button->objectName();
            return shown;
        };
        QVERIFY(waitUntil([&] { return !m_server->requests(QStringLiteral("/held.mkv")).isEmpty(); }, seconds(20)));
        QVERIFY(view->isLoading());
        QVERIFY(view->findChild<PlayerLoadingLayer *>()->isVisible());
        QVERIFY(view->controlsVisible());
        QCOMPARE(shownBackButtons(), QStringList{QStringLiteral("player-back")});
        playertest::saveScreenshot(view->grab().toImage(), QStringLiteral("player-loading.png"));
        view->handleKeyboardCommand(PlayerKeyboardCommand::back);
        QVERIFY(!view->controlsVisible());
        QCOMPARE(shownBackButtons(), QStringList{QStringLiteral("player-loading-back")});
        view->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        QCOMPARE(shownBackButtons(), QStringList{QStringLiteral("player-back")});
        view.reset();
        m_server->closeAllConnections();
    }

    // The view's own overlay fills the controls layer: it shows at first, goes once the hide time has
    // passed on the view's clock unless a menu is open, and its time follows the engine's position.
    void controlsOverlayFollowsTheView()
    {
        auto clock = std::make_shared<ManualPlayerViewClock>();
        const SoftwarePlayerView::Timings timings;
        Probe probe;
        ViewStart inputs;
        inputs.source.title = QStringLiteral("فیلم نمونه");
        inputs.source.localPath = fixture("long.mkv");
        auto view = makeView(inputs, probe, timings, clock);
        view->resize(960, 540);
        PlayerControls *controls = view->controls();
        QVERIFY(controls);
        QCOMPARE(view->controlsContent(), controls);
        QCOMPARE(controls->parentWidget(), view->findChild<QWidget *>("player-controls-layer"));
        waitReady(*view, probe);
        QVERIFY(controls->isVisible());
        QCOMPARE(controls->geometry().size(), view->size());
        QCOMPARE(controls->findChild<PlayerTextLabel *>("player-title")->text(), inputs.source.title);
        QCOMPARE(controls->values().duration, view->duration());

        clock->advance(timings.controlsHide - milliseconds(1));
        QVERIFY(controls->isVisible());
        clock->advance(milliseconds(1));
        QVERIFY(!view->controlsVisible());
        QVERIFY(!controls->isVisible());

        view->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        QVERIFY(controls->isVisible());
        controls->openSettingsMenu();
        QVERIFY(controls->openMenu());
        QVERIFY(view->state()->controlsPopupOpen());
        clock->advance(timings.controlsHide * 3);
        QVERIFY(controls->isVisible());
        controls->openMenu()->closeWith(std::nullopt);
        QVERIFY(!view->state()->controlsPopupOpen());
        clock->advance(timings.controlsHide);
        QVERIFY(!controls->isVisible());

        view->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        const milliseconds shown = controls->values().position;
        auto *time = controls->findChild<PlayerTextLabel *>("player-current-position");
        QCOMPARE(time->text(), durationLabel(shown));
        QVERIFY(waitUntil([&] { return view->position() > shown + seconds(1); }, seconds(20)));
        clock->advance(timings.positionRefreshInterval);
        QVERIFY(waitUntil([&] { return controls->values().position > shown + seconds(1); }, seconds(20)));
        QCOMPARE(time->text(), durationLabel(controls->values().position));
        QVERIFY(time->text() != durationLabel(shown));
        QCOMPARE(controls->findChild<PlayerSeekBar *>()->value(), controls->values().position.count());
        QVERIFY(controls->isVisible());
    }

    // A tap toggles the controls once a second tap did not follow; a double tap seeks by its half; a
    // held Escape is back as well.
    void tapsAndEscape()
    {
        Probe probe;
        ViewStart inputs;
        inputs.source.localPath = fixture("long.mkv");
        inputs.startPosition = seconds(60);
        auto view = makeView(inputs, probe);
        view->resize(800, 450);
        waitReady(*view, probe);
        QVERIFY(view->controlsVisible());
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(100, 200));
        QVERIFY(view->controlsVisible());   // not before the double-tap time has passed
        QVERIFY(waitUntil([&] { return !view->controlsVisible(); }));
        const qsizetype seeks = probe.calls.filter(QRegularExpression("^seek ")).size();
        // From where it plays when the tap lands, however long the way here took.
        const double at = double(view->position().count()) / 1000;
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(400, 200));
        QVERIFY(waitUntil([&] { return probe.calls.filter(QRegularExpression("^seek ")).size() > seeks; }));
        const QString seek = probe.calls.filter(QRegularExpression("^seek ")).last();
        const double target = seek.section(' ', 1, 1).toDouble();
        QVERIFY2(std::abs(target - (at + 10)) < 1, qPrintable(QStringLiteral("%1 from %2").arg(seek).arg(at)));
        QVERIFY(view->controlsVisible());   // every seek reveals them
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view.get(), &held);
        QVERIFY(!view->controlsVisible());
        QApplication::sendEvent(view.get(), &held);
        QCOMPARE(probe.exits, 1);
    }

    void failedVideoOutputIsTerminal()
    {
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::accelerated);   // no OpenGL offscreen
        Probe probe;
        auto diagnostics = std::make_shared<PlayerDiagnostics>();
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        inputs.diagnostics = diagnostics;
        auto view = makeView(inputs, probe);
        const bool failed = waitUntil([&] { return view->hasTerminalError(); }, kOpenLimit);
        setMpvVideoOutputKindForTesting(MpvVideoOutputKind::software);
        QVERIFY(failed);
        QVERIFY(!view->isLoading());
        QVERIFY(view->findChild<PlayerPlaybackErrorView *>()->isVisible());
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

    void unavailableEngineLibraryIsAPlaybackError_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("cause");
        // {folder}: a temporary folder, holding a libmpv.so.2 that is text.
        QTest::newRow("no file there") << QStringLiteral("{folder}/missing/libmpv.so.2") << QStringLiteral("could not be loaded");
        QTest::newRow("a file that is no library") << QStringLiteral("{folder}/libmpv.so.2") << QStringLiteral("could not be loaded");
        QTest::newRow("a library without the client functions") << QStringLiteral("libz.so.1") << QStringLiteral("lacks mpv_");
    }

    // The engine is opened only when a player needs it: without it the view fails like any other
    // player that cannot start, and the process goes on.
    void unavailableEngineLibraryIsAPlaybackError()
    {
        QFETCH(QString, library);
        QFETCH(QString, cause);
        QTemporaryDir folder;
        QFile notALibrary(folder.filePath(QStringLiteral("libmpv.so.2")));
        QVERIFY(notALibrary.open(QIODevice::WriteOnly));
        notALibrary.write("not a shared object\n");
        notALibrary.close();
        MpvLibrary engine(QString(library).replace(QLatin1String("{folder}"), folder.path()));
        Probe probe;
        auto diagnostics = std::make_shared<PlayerDiagnostics>();
        ViewStart inputs;
        inputs.source.localPath = fixture("clip.mkv");
        inputs.diagnostics = diagnostics;
        auto view = makeView(inputs, probe, {}, {}, &engine);
        QVERIFY(waitUntil([&] { return view->hasTerminalError(); }, seconds(20)));
        QVERIFY(!view->isLoading());
        QVERIFY(!probe.readyDuration);
        QVERIFY(view->findChild<PlayerPlaybackErrorView *>()->isVisible());
        QVERIFY2(view->terminalErrorText().contains(QStringLiteral("playback engine library (libmpv)"))
                     && view->terminalErrorText().contains(cause),
                 qPrintable(view->terminalErrorText()));
        QVERIFY(!engine.functions());
        QVERIFY(engine.error().contains(cause));
        QCOMPARE(countLines(QStringLiteral("software player initialization failed"), m_nextFileId - 1), 1);
        // The engine stays unusable and says so again; nothing was left half loaded.
        QVERIFY(!engine.load());
        QVERIFY(MpvLibrary::shared().load());
    }
};

APP_TEST_MAIN(SoftwarePlayerViewTest)
#include "tst_software_player_view.moc"
