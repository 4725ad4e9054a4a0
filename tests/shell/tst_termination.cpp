// Every way out of the player (Escape, the close button, the window manager's close, a termination
// signal), in the stand-alone player window and in the main window, from full screen where the way
// is open there: the program ends without a crash, the window normal, the last position in the
// state file and sent to the service once, and no request the program cuts off itself logged as a
// failure. A termination signal also lets the main window's queued preference writes land, and ends
// the program while it opens the page of a title whose texts are megabytes long. Each case runs as a
// child of the test, started as the host starts the application, driven through its window as the
// window system delivers input, and gets a real SIGTERM where the row says so.
#include "../data/api_test_support.h"
#include "core/async.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/playback_state_store.h"
#include "features/detail/open_details.h"
#include "features/playback/open_player.h"
#include "features/playback/player_screen.h"
#include "features/playback/playback_session.h"
#include "features/playback/mpv_video_output.h"
#include "features/playback/software_player_view.h"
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
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;
using apitest::LogCursor;
using apitest::LogEntry;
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

// Says how the window was when it went: "window closed normal" or "window closed full screen".
class ClosingWatch : public QObject {
public:
    explicit ClosingWatch(QWidget *view) : QObject(view), m_view(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Hide && !m_said) {
            m_said = true;
            say(m_view->isFullScreen() ? "window closed full screen" : "window closed normal");
        }
        return false;
    }

private:
    QWidget *m_view;
    bool m_said = false;
};

// Once the main window's shell shows, plays the clip at `url` as file 5 in its player.
void playInMainWindow(QWidget *view, const QString &url)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [view, poll, url] {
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
}

// A click on `target` as the window system hands it to the window: the pointer comes first.
void clickThroughWindow(QWidget *view, QWidget *target)
{
    const QPoint at = target->mapTo(view, target->rect().center());
    QTest::mouseMove(view->windowHandle(), at);
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// Once the player in `view` is a second into its clip: full screen through the player's button
// (but for the close button, which only a window shows), then "ready" and the way out. Escape is
// pressed twice, the second time once the first has hidden the controls; in the main window the
// child says how the window stands once the player has left it.
void driveWayOut(QWidget *view, const QString &way)
{
    enum class Stage { playing, fullScreen, ready, escaped, done };
    struct Drive {
        Stage stage = Stage::playing;
        QPointer<PlayerScreen> page;
        bool secondEscape = false;
    };
    auto drive = std::make_shared<Drive>();
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [view = QPointer<QWidget>(view), way, poll, drive] {
        // The stand-alone window is destroyed as it closes.
        if (!view) {
            poll->stop();
            return;
        }
        QWindow *window = view->windowHandle();
        switch (drive->stage) {
        case Stage::playing: {
            auto *page = view->findChild<PlayerScreen *>();
            if (!page || !page->view() || page->session()->softwarePosition() < 1s)
                return;
            drive->page = page;
            if (way == u"close-button") {
                drive->stage = Stage::ready;
                return;
            }
            // The pointer over the picture brings the controls.
            QTest::mouseMove(window, view->rect().center());
            auto *button = page->findChild<QWidget *>(QStringLiteral("player-full-screen"));
            if (!button || !button->isVisible())
                return;
            clickThroughWindow(view, button);
            drive->stage = Stage::fullScreen;
            return;
        }
        case Stage::fullScreen:
            if (view->isFullScreen())
                drive->stage = Stage::ready;
            return;
        case Stage::ready:
            say("ready");
            drive->stage = Stage::done;
            if (way == u"escape") {
                QTest::keyClick(window, Qt::Key_Escape);
                drive->stage = Stage::escaped;
            } else if (way == u"close-button") {
                clickThroughWindow(view, view->findChild<QWidget *>(QStringLiteral("window-close-button")));
            } else if (way == u"window-manager") {
                window->close();
            }
            return;
        case Stage::escaped:
            if (!drive->page) {
                say(view->isFullScreen() ? "player left full screen" : "player left normal");
                drive->stage = Stage::done;
            } else if (!drive->secondEscape && drive->page->view() && !drive->page->view()->controlsVisible()) {
                drive->secondEscape = true;
                QTest::keyClick(window, Qt::Key_Escape);
            }
            return;
        case Stage::done:
            poll->stop();
            return;
        }
    });
    poll->start();
}

// Signed in, plays the clip as file 5 in the window the first argument names ("player-window": the
// request file in arguments[4]; "main-window": its player, from arguments[2]) and leaves it the way
// arguments[1] names; arguments[3] is the service.
int wayOutChild(const QStringList &arguments)
{
    api().resetForTests(arguments.value(3));
    testsupport::waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}}}}));
    QWidget *view = hostView();
    new ClosingWatch(view);
    if (arguments.value(0) == u"player-window") {
        spawn(app::main({QStringLiteral("--player-source-file=") + arguments.value(4)}, view));
    } else {
        spawn(app::main({}, view));
        playInMainWindow(view, arguments.value(2));
    }
    driveWayOut(view, arguments.value(1));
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

// A title whose title and story are each 2,000,000 characters long.
Json hugeTitle()
{
    const std::string text = QStringLiteral("داستان فیلم story of the film پایان ").repeated(60000).left(2000000).toStdString();
    return Json{{"id", 7}, {"slug", "huge"}, {"title", text}, {"persian_plot", text}};
}

// Once the main window's shell shows, opens the page of `hugeTitle` (the service at arguments[0]
// answers for it) and says "opened".
int hugeTitleChild(const QStringList &arguments)
{
    api().resetForTests(arguments.value(0));
    QWidget *view = hostView();
    spawn(app::main({}, view));
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [view, poll] {
        auto *shell = view->findChild<ShellScreen *>();
        if (!shell || !shell->isVisible())
            return;
        poll->stop();
        openDetails(shell, Resource::fromJson(hugeTitle()));
        say("opened");
    });
    poll->start();
    return qApp->exec();
}

const bool childrenRegistered = [] {
    testsupport::registerChild("way-out", &wayOutChild);
    testsupport::registerChild("main-window", &mainWindowChild);
    testsupport::registerChild("huge-title", &hugeTitleChild);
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

// The positions of `fileId` that reached the service, in the order they came.
QList<qint64> positionsSent(const TestServer &server, qint64 fileId)
{
    QList<qint64> sent;
    for (const TestRequest &request : server.requests(QStringLiteral("/api/user/watch-history"))) {
        const Json body = jsonParse(request.body).value_or(Json());
        if (request.method == "POST" && jsonAt(body, "file_id") == Json(fileId) && jsonAt(body, "position").is_number_integer())
            sent << jsonAt(body, "position").get<qint64>();
    }
    return sent;
}

// The log's entries of one level since `log` was made, as "message data" lines.
QStringList levelEntries(const LogCursor &log, const QString &level)
{
    QStringList found;
    for (const LogEntry &entry : log.entries()) {
        if (entry.level == level)
            found << entry.message + QLatin1Char(' ') + QString::fromStdString(entry.data.dump());
    }
    return found;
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
    void init()
    {
        // Each case starts with nothing saved and nothing queued.
        QFile::remove(windowsPlaybackStateStore().filePath());
        QFile::remove(PreferenceStore::filePath());
    }

    void everyWayOut_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("way");
        for (const char *window : {"player-window", "main-window"}) {
            QTest::addRow("%s: Escape twice, in full screen", window) << window << "escape";
            QTest::addRow("%s: its close button", window) << window << "close-button";
            QTest::addRow("%s: the window manager's close, in full screen", window) << window << "window-manager";
            QTest::addRow("%s: a termination signal, in full screen", window) << window << "signal";
        }
    }

    void everyWayOut()
    {
        QFETCH(QString, window);
        QFETCH(QString, way);
        TestServer server;
        QVERIFY(serveClip(server));
        server.on("GET", "/api/user/me", TestResponse::json(R"({"data":{"id":3}})"));
        server.on("POST", "/api/user/watch-history", TestResponse::json(R"({"data":{}})"));
        server.setFallback([](const TestRequest &) { return TestResponse::withStatus(404); });
        const QString url = server.url(QStringLiteral("/clip.mkv")).toString();
        const QString request = QDir(testsupport::TestEnvironment::current()->root()).filePath(QStringLiteral("request.json"));
        const Json source = {{"window", "player"}, {"source", {{"title", "clip"}, {"url", toStd(url)}, {"file_id", 5}}}};
        testsupport::writeFileBytes(request, QByteArray::fromStdString(source.dump()));
        LogCursor log;

        QProcess child;
        startChild(child, QStringLiteral("way-out"), {window, way, url, server.url(QStringLiteral("/api")).toString(), request});
        QCOMPARE(nextLine(child), QByteArray("ready"));
        if (way == u"signal")
            ::kill(pid_t(child.processId()), SIGTERM);
        if (window == u"main-window" && way == u"escape") {
            // The main window stays; it then closes on a signal, with nothing left to save.
            QCOMPARE(nextLine(child), QByteArray("player left normal"));
            ::kill(pid_t(child.processId()), SIGTERM);
        } else {
            QCOMPARE(nextLine(child), QByteArray("window closed normal"));
        }
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, 2min);
        expectCleanExit(child);

        const std::optional<qint64> saved = testsupport::waitTask(windowsPlaybackStateStore().watchPosition(QStringLiteral("file:5")));
        QVERIFY(saved.has_value() && *saved >= 1);
        const QList<qint64> sent = positionsSent(server, 5);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last(), *saved);
        QCOMPARE(sent.count(*saved), 1);
        QCOMPARE(levelEntries(log, QStringLiteral("ERROR")), QStringList());
    }

    // The service never answers the last position: the main window closes (by its button) once the
    // close's bound has passed, the request it cuts off at exit is no failure in the log, and the
    // position stays queued for the next session.
    void aPositionCutOffAtExitStaysQueued()
    {
        TestServer server;
        QVERIFY(serveClip(server));
        server.on("GET", "/api/user/me", TestResponse::json(R"({"data":{"id":3}})"));
        server.on("POST", "/api/user/watch-history", TestResponse::hold());
        server.setFallback([](const TestRequest &) { return TestResponse::withStatus(404); });
        const QString url = server.url(QStringLiteral("/clip.mkv")).toString();
        LogCursor log;

        QProcess child;
        startChild(child, QStringLiteral("way-out"),
                   {QStringLiteral("main-window"), QStringLiteral("close-button"), url, server.url(QStringLiteral("/api")).toString()});
        QCOMPARE(nextLine(child), QByteArray("ready"));
        QCOMPARE(nextLine(child), QByteArray("window closed normal"));
        waitUntil([&] { return child.state() == QProcess::NotRunning; }, 2min);
        expectCleanExit(child);

        const std::optional<qint64> saved = testsupport::waitTask(windowsPlaybackStateStore().watchPosition(QStringLiteral("file:5")));
        QVERIFY(saved.has_value());
        QVERIFY(!positionsSent(server, 5).isEmpty());
        QCOMPARE(levelEntries(log, QStringLiteral("ERROR")), QStringList());
        const Json preferences = jsonParse(fileBytes(PreferenceStore::filePath())).value_or(Json());
        const Json queue = jsonParse(jsonText(jsonAt(preferences, "corvane.watch_history_sync_queue_v1")).toUtf8()).value_or(Json());
        const Json &items = jsonAt(queue, "items");
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(jsonAt(items[0], "file_id"), Json(5));
        QCOMPARE(jsonAt(items[0], "position"), Json(*saved));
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

    // Laying out every line of such a title took the event loop for minutes, and the signal with it.
    void aPageOfMegabytesOfTextLetsTheSignalEndTheProgram()
    {
        TestServer server;
        server.setFallback([](const TestRequest &) { return TestResponse::withStatus(404); });
        server.on("GET", QStringLiteral("/api/posts/huge"),
                  TestResponse::json(QByteArray::fromStdString(Json{{"data", hugeTitle()}}.dump())));
        QProcess child;
        startChild(child, QStringLiteral("huge-title"), {server.url(QStringLiteral("/api")).toString()});
        QVERIFY(waitUntil([&] { return child.canReadLine() || child.state() != QProcess::Running; }, 60s));
        QCOMPARE(child.readLine().trimmed(), QByteArray("opened"));

        ::kill(pid_t(child.processId()), SIGTERM);
        QVERIFY(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60s));
        expectCleanExit(child);
    }
};

APP_TEST_MAIN(TerminationTest)
#include "tst_termination.moc"
