// A termination signal closes the program as the window's close button does: the stand-alone
// player window saves its last position, the main window lets its queued preference writes land and
// sends the position of a title playing in it to the service, and the processes end with code 0. Each runs as a child of the test, started as the host starts
// the application, and gets a real SIGTERM.
#include "core/async.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/playback_state_store.h"
#include "features/playback/open_player.h"
#include "features/playback/player_screen.h"
#include "features/playback/playback_session.h"
#include "main.h"
#include "platform/preference_store.h"
#include "platform/window_control.h"
#include "shell/shell.h"
#include "child_process.h"
#include "test_files.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;
using testsupport::expectCleanExit;
using testsupport::fileBytes;
using testsupport::startChild;
using testsupport::waitUntil;

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The view the host would hand over: a window of its own, which the application closes for good.
QWidget *hostView()
{
    auto *view = new QWidget;
    view->resize(800, 500);
    // The host's window-control plug-in attaches it to the view before the application starts.
    windowControl().attachWindow(view);
    return view;
}

// Says "playing" once the player in `view` is two seconds into its clip.
void sayPlayingAtTwoSeconds(QWidget *view)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [view, poll] {
        auto *page = view->findChild<PlayerScreen *>();
        if (page && page->session()->softwarePosition() >= 2s) {
            poll->stop();
            say("playing");
        }
    });
    poll->start();
}

// Plays the request in arguments[0] as the stand-alone player window and says "playing" once the
// clip is two seconds in, before the first periodic save.
int playerWindowChild(const QStringList &arguments)
{
    api().resetForTests(arguments.value(1));
    QWidget *view = hostView();
    spawn(app::main({QStringLiteral("--player-source-file=") + arguments.value(0)}, view));
    sayPlayingAtTwoSeconds(view);
    return qApp->exec();
}

// Starts the main window, then queues one preference write that waits inside the writer until the
// test says go, so the write is still pending when the signal comes. Says "window", then "closing"
// once the signal turned into the window's close.
int mainWindowChild(const QStringList &arguments)
{
    api().resetForTests(arguments.value(0));
    QWidget *view = hostView();
    spawn(app::main({}, view));
    QObject::connect(&windowControl(), &WindowControl::windowEvent, qApp, [](WindowEvent event) {
        if (event == WindowEvent::Close)
            say("closing");
    });
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [view, poll] {
        PreferenceStore *store = PreferenceStore::loaded();
        if (!store || !view->isVisible())
            return;
        poll->stop();
        auto held = std::make_shared<std::atomic<bool>>(false);
        // Writer thread: held once, until the test's word on standard input.
        PreferenceStore::setWriteHookForTests([held] {
            if (held->exchange(true))
                return;
            say("writing");
            char go[16];
            [[maybe_unused]] const char *read = std::fgets(go, sizeof go, stdin);
        });
        store->setString(QStringLiteral("pending_on_signal"), QStringLiteral("kept"));
    });
    poll->start();
    return qApp->exec();
}

// Signed in, starts the main window, plays the clip at arguments[0] as file 5 in its player once the
// shell shows, and says "playing" once the clip is two seconds in, before the first periodic save.
int mainWindowPlayerChild(const QStringList &arguments)
{
    api().resetForTests(arguments.value(1));
    testsupport::waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}}}}));
    QWidget *view = hostView();
    spawn(app::main({}, view));
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [view, poll, url = arguments.value(0)] {
        auto *shell = view->findChild<ShellScreen *>();
        if (shell && shell->isVisible()) {
            PlayerSource::Fields fields;
            fields.title = QStringLiteral("clip");
            fields.url = url;
            fields.fileId = 5;
            spawn(openPlayerScreen(shell, PlayerSource(fields)));
            poll->stop();
        }
    });
    poll->start();
    sayPlayingAtTwoSeconds(view);
    return qApp->exec();
}

const bool childrenRegistered = [] {
    testsupport::registerChild("player-window", &playerWindowChild);
    testsupport::registerChild("main-window", &mainWindowChild);
    testsupport::registerChild("main-window-player", &mainWindowPlayerChild);
    return true;
}();

// Serves the fixture clip at /clip.mkv.
bool serveClip(TestServer &server)
{
    QFile clip(QStringLiteral(PLAYER_FIXTURE_DIR "/clip.mkv"));
    if (!clip.open(QIODevice::ReadOnly))
        return false;
    TestContent content;
    content.bytes = clip.readAll();
    content.contentType = "video/x-matroska";
    server.serveContent(QStringLiteral("/clip.mkv"), content);
    return true;
}

// The child's next line. The event loop runs meanwhile: the clip's server lives in this process.
QByteArray nextLine(QProcess &process)
{
    waitUntil([&] { return process.canReadLine() || process.state() != QProcess::Running; }, 5min);
    return process.readLine().trimmed();
}

} // namespace

class TerminationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playerWindowSavesItsPositionAndExitsCleanly()
    {
        TestServer server;
        QVERIFY(serveClip(server));
        server.setFallback([](const TestRequest &) { return TestResponse::withStatus(404); });
        const QString url = server.url(QStringLiteral("/clip.mkv")).toString();
        const QString request = QDir(testsupport::TestEnvironment::current()->root()).filePath(QStringLiteral("request.json"));
        const Json source = {{"window", "player"}, {"source", {{"title", "clip"}, {"url", toStd(url)}}}};
        testsupport::writeFileBytes(request, QByteArray::fromStdString(source.dump()));

        QProcess child;
        startChild(child, QStringLiteral("player-window"), {request, server.url(QStringLiteral("/api")).toString()});
        QCOMPARE(nextLine(child), QByteArray("playing"));
        PlaybackStateFileStore &store = windowsPlaybackStateStore();
        const QString key = playbackWatchKey(0, QString(), url);
        QCOMPARE(testsupport::waitTask(store.watchPosition(key)), std::optional<qint64>());   // nothing saved yet

        ::kill(pid_t(child.processId()), SIGTERM);
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, 2min);
        expectCleanExit(child);
        const std::optional<qint64> saved = testsupport::waitTask(store.watchPosition(key));
        QVERIFY(saved.has_value());
        QVERIFY2(*saved >= 2 && *saved <= 20, qPrintable(QString::number(saved.value_or(-1))));
    }

    void mainWindowSendsThePlayingPositionAndExitsCleanly()
    {
        TestServer server;
        QVERIFY(serveClip(server));
        server.on("GET", "/api/user/me", TestResponse::json(R"({"data":{"id":3}})"));
        server.on("POST", "/api/user/watch-history", TestResponse::json(R"({"data":{}})"));
        server.setFallback([](const TestRequest &) { return TestResponse::withStatus(404); });

        QProcess child;
        startChild(child, QStringLiteral("main-window-player"),
                   {server.url(QStringLiteral("/clip.mkv")).toString(), server.url(QStringLiteral("/api")).toString()});
        const auto positionsSent = [&server] {
            QList<TestRequest> sent;
            for (const TestRequest &request : server.requests(QStringLiteral("/api/user/watch-history"))) {
                if (request.method == "POST")
                    sent << request;
            }
            return sent;
        };
        QCOMPARE(nextLine(child), QByteArray("playing"));
        QCOMPARE(positionsSent().size(), 0);

        ::kill(pid_t(child.processId()), SIGTERM);
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, 2min);
        expectCleanExit(child);
        const QList<TestRequest> sent = positionsSent();
        QCOMPARE(sent.size(), 1);
        const Json body = jsonParse(sent[0].body).value_or(Json());
        QCOMPARE(jsonAt(body, "file_id"), Json(5));
        QCOMPARE(jsonAt(body, "user_id"), Json(3));
        const qint64 position = jsonAt(body, "position").is_number_integer() ? jsonAt(body, "position").get<qint64>() : -1;
        QVERIFY2(position >= 2 && position <= 20, qPrintable(QString::number(position)));
    }

    void mainWindowLetsAPendingWriteLandAndExitsCleanly()
    {
        TestServer server;
        server.setFallback([](const TestRequest &) { return TestResponse::withStatus(404); });
        QProcess child;
        startChild(child, QStringLiteral("main-window"), {server.url(QStringLiteral("/api")).toString()});
        QCOMPARE(nextLine(child), QByteArray("writing"));

        ::kill(pid_t(child.processId()), SIGTERM);
        QCOMPARE(nextLine(child), QByteArray("closing"));
        child.write("go\n");
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, 2min);
        expectCleanExit(child);
        const Json file = jsonParse(fileBytes(PreferenceStore::filePath())).value_or(Json());
        QCOMPARE(jsonAt(file, "corvane.pending_on_signal"), Json("kept"));
    }
};

APP_TEST_MAIN(TerminationTest)
#include "tst_termination.moc"
