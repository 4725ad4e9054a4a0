// The start-up gate: its work in its order and within its limits (shortened), against the test
// server, and what it shows afterwards; the splash always ends its exit before anything replaces it.
#include "shell/app.h"
#include "shell/startup_work.h"
#include "shared/navigation.h"
#include "shell/update_screen.h"
#include "data/api_client.h"
#include "test_main.h"
#include "test_server.h"
#include "manual_animation_clock.h"
#include "wait.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::ManualAnimationClock;
using testsupport::waitUntil;
using Stage = AppStartupGate::Stage;

namespace {
// Wraps a version record in the "data" envelope. A braced list of pairs that start with a string
// becomes a JSON object, which is also how the callers write their records.
QByteArray versionAnswer(const Json &data)
{
    return QByteArray::fromStdString(Json{{"data", data}}.dump());
}

StartupTimings shortTimings()
{
    // The tests choose their delays around these values, so their order matters: token wait 150,
    // version 300, home 400, history chain 500. A 400 ms restore, for example, has to outlast the
    // token wait and still end within the history chain.
    StartupTimings t;
    t.minimumSplash = 120ms;
    t.tokenRestoreWait = 150ms;
    t.versionCheck = 300ms;
    t.homePreload = 400ms;
    t.historyChain = 500ms;
    t.historyFromService = 300ms;
    return t;
}

SplashTimings shortSplash()
{
    // The last value is the length of the exit, which theSplashLastsTheMinimumPlusItsExit()
    // expects to be exactly 120 ms on the animation clock.
    return {400ms, 300ms, 120ms};
}

LastPlaybackEntry entryAt(qint64 position)
{
    // Only the position varies. The title "local" lets a test tell this entry from one that it has
    // renamed to "cached".
    LastPlaybackEntry entry;
    entry.title = QStringLiteral("local");
    entry.postId = 9;
    entry.position = position;
    return entry;
}

// A placeholder for the shell, so the gate's own behaviour is what the test sees.
QWidget *plainShell(QWidget *parent)
{
    // The parent passed in takes ownership, and the object name is how a test recognises this
    // widget as the gate's content.
    auto *shell = new QWidget(parent);
    shell->setObjectName(QStringLiteral("test-shell"));
    return shell;
}
} // namespace

// The fields are set up afresh for each test, while the gate is a local variable of the test. It
// is therefore destroyed before cleanup() drops the server, and the callbacks that capture this
// fixture cannot outlive it.
class StartupGateTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    // Started by runGate() just before the gate is shown, so a test that reads event times has to
    // go through runGate().
    QElapsedTimer m_clock;
    QList<QPair<QString, std::chrono::nanoseconds>> m_events;   // what the work did, since the gate appeared
    int m_downloadRestores = 0;

    // Nanoseconds rather than milliseconds, so that two events in quick succession still compare
    // as one after the other.
    void note(const QString &what) { m_events << qMakePair(what, std::chrono::nanoseconds(m_clock.nsecsElapsed())); }
    std::chrono::nanoseconds timeOf(const QString &what) const
    {
        // The first event of that name wins, also when a second run has noted it again. An event
        // that did not happen gives -1 ns, which sorts before every real time, so an order check
        // should make sure that such a value cannot pass it.
        for (const auto &[name, at] : m_events)
            if (name == what)
                return at;
        return std::chrono::nanoseconds(-1);
    }
    bool happened(const QString &what) const { return timeOf(what).count() >= 0; }

    StartupGateSetup setup()
    {
        // Supplies short timings, the placeholder shell and a counted download restore; the other
        // operations stay as the default setup has them. A test changes its copy and then moves it
        // into the gate.
        StartupGateSetup s;
        s.timings = shortTimings();
        s.splash = shortSplash();
        s.buildShell = plainShell;
        s.operations.restoreDownloads = [this] {
            ++m_downloadRestores;
            note(QStringLiteral("downloads"));
        };
        return s;
    }

    void serveVersion(const TestResponse &response)
    {
        // A second call for the same path takes the place of the first answer, which
        // retryRunsTheWholeStartUpAgain() uses to change the version between two runs.
        m_server->on("GET", QStringLiteral("/api/app-versions/windows"), response);
    }

    // Shows the gate and waits until it has left the splash; records when the splash's exit ended.
    struct Outcome {
        // The times are milliseconds on m_clock, and -1 means that the moment was not seen, so a
        // check such as readyAt >= 400 fails instead of passing by accident.
        Stage stage = Stage::Splash;
        qint64 readyAt = -1;      // the splash was told the work is done
        qint64 replacedAt = -1;   // the next screen took its place
        bool exitEndedFirst = false;
    };

    Outcome runGate(AppStartupGate &gate, std::chrono::milliseconds limit = 5s)
    {
        Outcome outcome;
        // Read again on each call because a retry creates a new splash, and guarded because the
        // gate may delete the splash when the next screen comes in.
        QPointer<FastStartupFrame> splash = gate.splash();
        connect(&gate, &AppStartupGate::stageChanged, this, [&, splash](Stage stage) {
            if (stage == Stage::Splash)
                return;
            outcome.replacedAt = m_clock.elapsed();
            // Evaluated inside the signal, at the very moment of the change. If the splash were
            // already gone, or its exit stopped short of 1.0, this would be false.
            outcome.exitEndedFirst = splash && !splash->isExitRunning() && splash->exitValue() == 1.0;
        });
        gate.resize(1280, 720);
        m_clock.start();
        gate.show();
        // Readiness is polled, so readyAt can be a little late but never early. That suits the
        // tests, which use it for lower bounds only.
        waitUntil([&] {
            if (outcome.readyAt < 0 && splash && splash->isReady())
                outcome.readyAt = m_clock.elapsed();
            return gate.stage() != Stage::Splash;
        }, limit);
        // A time-out is not reported separately: the stage is then still Splash, and the caller's
        // comparison of the stage fails.
        outcome.stage = gate.stage();
        // The handler writes to the local outcome by reference. The gate lives on after this call
        // and can change stage again, so the connection has to be cut before returning.
        disconnect(&gate, &AppStartupGate::stageChanged, this, nullptr);
        return outcome;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before every test and every data row. A new server also starts with a request count
        // of zero, which the tests on the number of requests build on.
        m_server = std::make_unique<TestServer>();
        // The API client is shared by the whole process and would otherwise still point at the
        // server of the previous test.
        api().resetForTests(m_server->url(QStringLiteral("/api")).toString());
        m_server->on("GET", QStringLiteral("/api/main-page-lists"),
                     TestResponse::json(R"({"data":[{"id":1,"title":"a","posts":[{"id":5}]}]})"));
        m_events.clear();
        m_downloadRestores = 0;
        // The preloaded lists outlive the gate that filled them. Emptied here, a value found later
        // must come from the present test's own run.
        preloadedHomeSections().reset();
        preloadedLastPlaybacks().reset();
    }

    void cleanup()
    {
        // Harmless when the test has already dropped the server itself, as
        // anUnreachableServiceOpensTheShell() does.
        m_server.reset();
    }

    void versionDecidesTheScreen_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("updateScreen");
        QTest::addColumn<int>("latest");
        QTest::newRow("build 6") << versionAnswer({{"version_number", "6"}, {"download_url", "https://x.test/a"}}) << 200
                                 << true << 6;
        QTest::newRow("build 6 as a number") << versionAnswer({{"version_number", 6}}) << 200 << true << 6;
        // The running build is 5, and only a greater number asks for an update, so an equal one
        // opens the shell.
        QTest::newRow("build 5") << versionAnswer({{"version_number", "5"}}) << 200 << false << 5;
        // Text that is not a whole number reads as build 0, which is below 5 and so never forces
        // an update.
        QTest::newRow("dotted text") << versionAnswer({{"version_number", "1.2.3"}}) << 200 << false << 0;
        QTest::newRow("blank version, build_number 4")
            << versionAnswer({{"version_number", " "}, {"build_number", "4"}}) << 200 << false << 4;
        QTest::newRow("blank version, build_number 7")
            << versionAnswer({{"version_number", ""}, {"build_number", "7"}}) << 200 << true << 7;
        // A check that fails, whether by its status or by an unreadable body, counts as no update:
        // a broken answer must not lock the user out.
        QTest::newRow("404") << QByteArray(R"({"message":"Not found"})") << 404 << false << 0;
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << false << 0;
    }

    void versionDecidesTheScreen()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, updateScreen);
        QFETCH(int, latest);
        serveVersion(TestResponse::json(answer, status));
        AppStartupGate gate(nullptr, setup());
        const Outcome outcome = runGate(gate);
        QCOMPARE(outcome.stage, updateScreen ? Stage::UpdateRequired : Stage::Shell);
        QVERIFY(outcome.exitEndedFirst);
        if (updateScreen) {
            // The cast gives null when another kind of widget is in place, hence the check before
            // the result is read. On the other branch the placeholder shell carries no result, so
            // the latest column is compared only here.
            auto *screen = qobject_cast<RequiredUpdateScreen *>(gate.content());
            QVERIFY(screen);
            QCOMPARE(screen->result().latestBuild, latest);
            QCOMPARE(screen->result().currentBuild, 5);
        } else {
            QCOMPARE(gate.content()->objectName(), QStringLiteral("test-shell"));
        }
    }

    void resultReadsTheVersionRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("latest");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("downloadUrl");
        // A description of blanks counts as missing, so the HTML text takes its place. Since 9 is
        // greater than 5, the update is required.
        QTest::newRow("notes fall back to html_content")
            << QByteArray(R"({"version_number":"9","description":" ","html_content":"<p>x</p>","download_url":"u"})")
            << 9 << true << "<p>x</p>" << "u";
        QTest::newRow("build_number only when version_number is missing")
            << QByteArray(R"({"build_number":"3","description":"d"})") << 3 << false << "d" << "";
        // An integer 6 is accepted in versionDecidesTheScreen(), but 6.0 is a real in JSON and
        // reads as build 0.
        QTest::newRow("a real is not a build number") << QByteArray(R"({"version_number":6.0})") << 0 << false << ""
                                                    << "";
        QTest::newRow("negative") << QByteArray(R"({"version_number":"-2"})") << -2 << false << "" << "";
        // The number is far above INT_MAX, 2147483647, and is held at that limit. Read as 0
        // instead, it would hide a required update.
        QTest::newRow("beyond int range still means newer")
            << QByteArray(R"({"version_number":"99999999999"})") << INT_MAX << true << "" << "";
    }

    void resultReadsTheVersionRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, latest);
        QFETCH(bool, required);
        QFETCH(QString, description);
        QFETCH(QString, downloadUrl);
        // Works on the record alone, without a gate or a request. The parse result is dereferenced
        // unchecked, so each row has to hold valid JSON.
        const auto result = appVersionCheckResultFrom(Resource::fromJson(*jsonParse(record)));
        QCOMPARE(result.latestBuild, latest);
        QCOMPARE(result.updateRequired, required);
        QCOMPARE(result.currentBuild, 5);
        QCOMPARE(result.description, description);
        QCOMPARE(result.downloadUrl, downloadUrl);
    }

    void nothingStartsBeforeTheFirstFrame()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        AppStartupGate gate(nullptr, setup());
        // Not shown, so never drawn: whatever the gate queued for itself has run, and nothing started.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(m_downloadRestores, 0);
        QVERIFY(!gate.splash()->hasDrawnFirstFrame());
        // The same gate, now shown, does all its work, which shows that the first frame was what
        // it had been waiting for. The counts of 1 below also rule out work started twice.
        const Outcome outcome = runGate(gate);
        QCOMPARE(outcome.stage, Stage::Shell);
        QCOMPARE(m_server->requests(QStringLiteral("/api/app-versions/windows")).size(), 1);
        QCOMPARE(m_server->requests(QStringLiteral("/api/main-page-lists")).size(), 1);
        QCOMPARE(m_downloadRestores, 1);
        QVERIFY(preloadedHomeSections().has_value());
        QCOMPARE(preloadedHomeSections()->size(), 1);
        QCOMPARE(preloadedHomeSections()->first().title(), QStringLiteral("a"));
    }

    void theSplashLastsTheMinimumPlusItsExit()
    {
        // Two clocks are in play: the splash's animations move only when this one is advanced,
        // while the minimum time and the requests run in real time. It has to exist before the
        // gate starts any animation.
        ManualAnimationClock animations;
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        // The shell builder needs the gate, which does not exist yet when the builder is written.
        // The pointer is filled right after construction, well before the exit during which the
        // builder is called.
        AppStartupGate *gatePointer = nullptr;
        QWidget *builtShell = nullptr;
        bool builtDuringTheExit = false;
        s.buildShell = [&](QWidget *parent) {
            builtShell = plainShell(parent);
            // The shell has to be built behind the splash: the stage has not changed, the exit is
            // still running and the splash is still the content.
            builtDuringTheExit = gatePointer->stage() == Stage::Splash && gatePointer->splash() &&
                gatePointer->splash()->isExitRunning() && gatePointer->content() == gatePointer->splash();
            return builtShell;
        };
        AppStartupGate gate(nullptr, std::move(s));
        gatePointer = &gate;
        QPointer<FastStartupFrame> splash = gate.splash();
        QElapsedTimer sinceFirstFrame;
        // Connected before show(), so the first frame cannot slip by unseen.
        connect(splash, &FastStartupFrame::firstFrameDrawn, this, [&] { sinceFirstFrame.start(); });
        gate.resize(1280, 720);
        gate.show();
        // The work waits for the 120 ms minimum, counted from the first frame.
        QVERIFY(waitUntil([&] { return splash && splash->isReady(); }));
        QVERIFY(sinceFirstFrame.isValid());
        // There is a lower bound only, because the requests may take longer than the minimum on a
        // slow machine.
        QVERIFY2(sinceFirstFrame.elapsed() >= 120, qPrintable(QString::number(sinceFirstFrame.elapsed())));
        QCOMPARE(gate.stage(), Stage::Splash);
        // The 120 ms exit, on the animation clock: the shell is built while it runs and shown at its end.
        const qint64 exit = animations.advanceUntil(5000, [&] { return gate.stage() != Stage::Splash; });
        QCOMPARE(gate.stage(), Stage::Shell);
        QCOMPARE(exit, 120);
        QVERIFY(builtDuringTheExit);
        QCOMPARE(gate.content(), builtShell);
        // Once replaced, the splash may be deleted already or merely hidden; either will do.
        QVERIFY(!splash || !splash->isVisible());
    }

    void aSplashGoneBeforeItsFirstFrameStartsNoWork()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        int tokenRestores = 0, shells = 0;
        s.operations.restoreToken = [&]() -> QCoro::Task<> {
            // The co_return is what makes the lambda a coroutine, as its Task return type
            // requires, although it has nothing to wait for.
            ++tokenRestores;
            co_return;
        };
        s.buildShell = [&](QWidget *parent) {
            ++shells;
            return plainShell(parent);
        };
        AppStartupGate gate(nullptr, std::move(s));
        QVERIFY(!gate.splash()->hasDrawnFirstFrame());
        delete gate.splash();
        // The wait for the first frame ends in failure, and with it the run.
        QVERIFY(waitUntil([&] { return gate.isWorkDone(); }));
        // Showing the gate now must not make up for the missing frame. The ended run does no work,
        // builds no shell and leaves the stage at Splash.
        gate.resize(1280, 720);
        gate.show();
        QCoreApplication::processEvents();
        QCOMPARE(tokenRestores, 0);
        QCOMPARE(m_downloadRestores, 0);
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(shells, 0);
        QCOMPARE(gate.stage(), Stage::Splash);
        QVERIFY(!preloadedHomeSections().has_value());
    }

    void aSlowTokenRestoreHoldsTheDownloadRestoreForItsWaitOnly()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        // A coroutine lambda reaches its captures through the lambda object, also when it resumes.
        // That object must therefore live until the last note() after the delay.
        s.operations.restoreToken = [this]() -> QCoro::Task<> {
            note(QStringLiteral("token started"));
            // 400 ms lies beyond the 150 ms token wait but within the 500 ms history chain, so the
            // gate is still at work when the restore ends and "token done" gets recorded.
            co_await delay(400ms);
            note(QStringLiteral("token done"));
        };
        s.operations.firstNotificationStartup = [this]() -> QCoro::Task<> {
            note(QStringLiteral("notifications"));
            co_return;
        };
        AppStartupGate gate(nullptr, std::move(s));
        const Outcome outcome = runGate(gate);
        QCOMPARE(outcome.stage, Stage::Shell);
        QVERIFY(happened(QStringLiteral("token started")) && happened(QStringLiteral("downloads")));
        // Started after the 150 ms wait, and before the 400 ms restore had ended.
        QVERIFY(timeOf(QStringLiteral("downloads")) - timeOf(QStringLiteral("token started")) >= 150ms);
        QVERIFY(timeOf(QStringLiteral("downloads")) < timeOf(QStringLiteral("token done")));
        // The notification chain follows the restore itself.
        QVERIFY(timeOf(QStringLiteral("notifications")) >= timeOf(QStringLiteral("token done")));
    }

    void aQuickTokenRestoreLetsTheDownloadRestoreStartAtOnce()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        // A wait no run could sit out: the restore must end it.
        s.timings.tokenRestoreWait = std::chrono::hours(1);
        s.operations.restoreToken = [this]() -> QCoro::Task<> {
            note(QStringLiteral("token started"));
            co_return;
        };
        AppStartupGate gate(nullptr, std::move(s));
        // runGate() gives up after 5 s. A gate that sat out the hour would still be at Splash by
        // then and fail here.
        QCOMPARE(runGate(gate).stage, Stage::Shell);
        QVERIFY(happened(QStringLiteral("downloads")));
        QVERIFY(timeOf(QStringLiteral("downloads")) > timeOf(QStringLiteral("token started")));
    }

    void versionAndHomeAreBoundedByTheirLimits()
    {
        // The request is accepted and left without an answer, so nothing but the gate's own limit
        // can end the wait. The next line does the same to the home answer from init().
        serveVersion(TestResponse::hold());
        m_server->on("GET", QStringLiteral("/api/main-page-lists"), TestResponse::hold());
        AppStartupGate gate(nullptr, setup());
        const Outcome outcome = runGate(gate);
        QCOMPARE(outcome.stage, Stage::Shell);
        // Neither answer ever comes: the 400 ms home limit, the longest in play, ends the wait.
        QVERIFY2(outcome.readyAt >= 400, qPrintable(QString::number(outcome.readyAt)));
        QVERIFY(!preloadedHomeSections().has_value());   // nothing cached: the home page loads by itself
        // Lets go of the requests the server is still holding.
        m_server->closeAllConnections();
    }

    void anUnreachableServiceOpensTheShell()
    {
        // The address has to be read while the server still exists. Unlike an answer that is held
        // back, a closed port makes the requests fail, and this too must lead to the shell.
        const QString deadBase = m_server->url(QStringLiteral("/api")).toString();
        m_server.reset();   // nothing listens on that port any more
        api().resetForTests(deadBase);
        AppStartupGate gate(nullptr, setup());
        const Outcome outcome = runGate(gate);
        QCOMPARE(outcome.stage, Stage::Shell);
        QVERIFY(!preloadedHomeSections().has_value());
        QVERIFY(outcome.exitEndedFirst);
    }

    void theHistoryChainTimesOutToTheCachedListAndALateResultWins()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        // 900 ms is well past the 500 ms chain limit, so the cached list is stored first and the
        // local entry replaces it about 400 ms later.
        s.operations.restoreToken = []() -> QCoro::Task<> { co_await delay(900ms); };
        s.operations.signedIn = [] { return false; };
        s.operations.loadLastPlayback = []() -> QCoro::Task<std::optional<LastPlaybackEntry>> {
            // A position above 0 counts as resumable. With 0 the late result would be an empty
            // list and there would be no first entry to look at.
            co_return entryAt(42);
        };
        s.operations.loadCachedServiceLastPlaybacks = []() -> QCoro::Task<QList<LastPlaybackEntry>> {
            LastPlaybackEntry cached = entryAt(7);
            cached.title = QStringLiteral("cached");
            co_return QList<LastPlaybackEntry>{cached};
        };
        AppStartupGate gate(nullptr, std::move(s));
        const Outcome outcome = runGate(gate);
        QCOMPARE(outcome.stage, Stage::Shell);
        // The 500 ms time-out of the chain ended the wait, not the 900 ms restore: the cached list is in.
        QVERIFY2(outcome.readyAt >= 500, qPrintable(QString::number(outcome.readyAt)));
        QVERIFY(preloadedLastPlaybacks().has_value());
        QCOMPARE(preloadedLastPlaybacks()->first().title, QStringLiteral("cached"));
        // The restore ends at 900 ms and the chain it was holding back then writes its own result.
        QVERIFY(waitUntil([] { return preloadedLastPlaybacks()->first().title == QLatin1String("local"); }, 2s));
    }

    void signedOutHistoryKeepsOnlyAResumableLocalEntry_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("entries");
        // The limit is strict: at 0 there is nothing to resume and the entry is dropped, while a
        // single second is enough to keep it.
        QTest::newRow("at 0 s") << qint64(0) << 0;
        QTest::newRow("at 1 s") << qint64(1) << 1;
    }

    void signedOutHistoryKeepsOnlyAResumableLocalEntry()
    {
        QFETCH(qint64, position);
        QFETCH(int, entries);
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        s.operations.signedIn = [] { return false; };
        s.operations.loadLastPlayback = [position]() -> QCoro::Task<std::optional<LastPlaybackEntry>> {
            co_return entryAt(position);
        };
        AppStartupGate gate(nullptr, std::move(s));
        QCOMPARE(runGate(gate).stage, Stage::Shell);
        // An empty list is still a value. It says that the history was looked up and held nothing,
        // which differs from a history that was never loaded.
        QVERIFY(preloadedLastPlaybacks().has_value());
        QCOMPARE(preloadedLastPlaybacks()->size(), entries);
    }

    void signedInHistoryFallsBackToTheCachedList()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        StartupGateSetup s = setup();
        s.operations.signedIn = [] { return true; };
        s.operations.loadLastPlaybacksFromService = []() -> QCoro::Task<QList<LastPlaybackEntry>> {
            // Two seconds exceed the 300 ms allowed for the service, so its answer comes too late.
            co_await delay(2s);
            co_return QList<LastPlaybackEntry>{entryAt(3)};
        };
        s.operations.loadCachedServiceLastPlaybacks = []() -> QCoro::Task<QList<LastPlaybackEntry>> {
            co_return QList<LastPlaybackEntry>{entryAt(8), entryAt(9)};
        };
        AppStartupGate gate(nullptr, std::move(s));
        QCOMPARE(runGate(gate).stage, Stage::Shell);
        // The service would have given one entry and the cache gives two, so the size alone tells
        // which list was used.
        QCOMPARE(preloadedLastPlaybacks()->size(), 2);
    }

    void aFailedTokenRestoreStillOpensTheShell()
    {
        // Build 6 would normally bring up the update screen. The shell is expected all the same: a
        // failed restore outweighs the version answer.
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "6"}})));
        StartupGateSetup s = setup();
        s.operations.restoreToken = []() -> QCoro::Task<> {
            throw std::runtime_error("store unreadable");
            // Never reached, yet needed: it makes the lambda a coroutine. The exception is then
            // kept in the task and appears where the gate awaits it, not at the call itself.
            co_return;
        };
        AppStartupGate gate(nullptr, std::move(s));
        QCOMPARE(runGate(gate).stage, Stage::Shell);
        // The failed restore does not cost the user the downloads, which are still restored, and
        // just once.
        QCOMPARE(m_downloadRestores, 1);
    }

    void retryRunsTheWholeStartUpAgain()
    {
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "6"}})));
        AppStartupGate gate(nullptr, setup());
        QCOMPARE(runGate(gate).stage, Stage::UpdateRequired);
        auto *screen = qobject_cast<RequiredUpdateScreen *>(gate.content());
        QVERIFY(screen);
        // The answer is changed before the click because the click starts the second run.
        serveVersion(TestResponse::json(versionAnswer({{"version_number", "5"}})));
        screen->retryButton()->click();
        // Checked straight after the click, without waiting: the return to the splash happens
        // within the click itself.
        QCOMPARE(gate.stage(), Stage::Splash);
        QVERIFY(gate.splash());
        QCOMPARE(gate.splash()->entranceValue(), 0.0);   // a new splash, from the start of its entrance
        QCOMPARE(gate.runCount(), 2);
        const Outcome again = runGate(gate);
        QCOMPARE(again.stage, Stage::Shell);
        QVERIFY(again.exitEndedFirst);
        // The server and the counter span both runs, so 2 means that each run did this work once
        // and that nothing was carried over from the first.
        QCOMPARE(m_downloadRestores, 2);
        QCOMPARE(m_server->requests(QStringLiteral("/api/app-versions/windows")).size(), 2);
        QCOMPARE(m_server->requests(QStringLiteral("/api/main-page-lists")).size(), 2);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included after it.
APP_TEST_MAIN(StartupGateTest)
#include "tst_startup_gate.moc"
