// The entry point of the application logic: what it logs and in what order, its two last-resort
// hooks, the video back-end registration, the main window's options and the decoded-image limits.
#include "shell/app.h"
#include "shell/window_frame.h"
#include "core/app_logger.h"
#include "core/async.h"
#include "data/api_client.h"
#include "features/playback/video_backend.h"
#include "main.h"
#include "native_plugins.h"
#include "platform/window_control.h"
#include "shared/decoded_image_cache.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTest>
#include <QUrl>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {
// Reads the whole log back from disk, one string per non-empty line. The flush is awaited first,
// so what was logged before the call is in the file when it is read. A file that can't be opened
// gives an empty list, which the callers meet as a missing entry.
QStringList logLines()
{
    waitTask(appLogger().flush());
    QFile file(QDir(testsupport::TestEnvironment::current()->logFolder()).filePath(QStringLiteral("corvane.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Answers the first line holding `needle`, or -1 for none. Callers compare two answers to prove an
// order, and must rule out -1 before they index the list with one.
int lineIndex(const QStringList &lines, const QString &needle)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(needle))
            return i;
    return -1;
}

// Suspends once before it throws, so the exception arises on a later turn of the event loop, after
// `spawn` has returned and with no caller left to catch it. The exception's text is what the log
// is searched for.
QCoro::Task<> failLater()
{
    co_await delay(10ms);
    throw std::runtime_error("background work broke");
}

// A category with a name of its own: its entry must carry that name, where a plain `qWarning` is
// logged under "default".
Q_LOGGING_CATEGORY(lcOther, "corvane.test.other")

// A program without a browser: what the toolkit says of the one-time link it could not open, and an
// error naming it, reach the console through the handler the entry point installs.
int unopenedLinkChild(const QStringList &)
{
    // This child never runs `app::main`, so it installs the hooks itself, and before the first
    // message: one sent earlier would go out through Qt's own handler.
    app::installErrorHooks();
    // Here the link ends in a fragment and a closing quote; in the next message it runs bare to
    // the end of the text. The cut has to work with both endings.
    qWarning("Unable to detect a web browser to launch 'https://t.me/corvane_bot?start=sync_5e1f0a9b#now'");
    qCritical("QDesktopServices: could not open https://t.me/corvane_bot?start=sync_5e1f0a9b");
    // The toolkit names a link decoded: the Google sign-in's holds spaces before its one-time values.
    QUrl google(QStringLiteral("https://accounts.google.test/o/oauth2/v2/auth"));
    // `toString()` turns each %20 into a space, so the scope prints as "openid email profile" and
    // the challenge, state and nonce all stand after a blank. A cut that ended at the first blank
    // would let those three through.
    google.setQuery(QStringLiteral("client_id=c1&scope=openid%20email%20profile&code_challenge=Ch4llenge43"
                                   "&code_challenge_method=S256&state=St4te43&nonce=N0nce43"));
    qWarning("Unable to detect a web browser to launch '%s'", qPrintable(google.toString()));
    return 0;
}
// Initialised before `main` runs, so the executable already knows the child's name when it is
// started again with the child's arguments. The comma expression makes a registration call yield
// the bool.
const bool kChildRegistered = (testsupport::registerChild("unopened-link", unopenedLinkChild), true);
} // namespace

// One application, started once in `initTestCase`, serves the slots, which Qt Test runs in the
// order they are declared. They also share one log file that keeps growing, so a slot that counts
// entries depends on no earlier slot having logged the same text.
class EntryTest : public QObject {
    Q_OBJECT

private:
    // Declared before the view, so it is destroyed after it, and the window never outlives the
    // server it talks to.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_view;

    // In the host's order, with registrars of one engine for the view.
    void registerPluginsAsTheHostDoes()
    {
        using Registration = void (*)(const CorvanePluginRegistrar *);
        // The order of this table is itself under test:
        // `thePluginsAreRecordedInOrderAndWindowControlHoldsTheView` expects these same names in
        // the same sequence, so a change here needs one there.
        const std::pair<const char *, Registration> plugins[] = {
            {"mdk_video_backend", &corvane_register_mdk_video_backend},
            {"libmpv_carrier", &corvane_register_libmpv_carrier},
            {"mpv_video_output", &corvane_register_mpv_video_output},
            {"display_geometry", &corvane_register_display_geometry},
            {"url_launcher", &corvane_register_url_launcher},
            {"media_foundation_video_backend", &corvane_register_media_foundation_video_backend},
            {"window_control", &corvane_register_window_control},
        };
        for (const auto &[name, registration] : plugins) {
            // Lives for the one call only. The engine and view pointers are the same in each
            // round; just the name differs.
            const CorvanePluginRegistrar registrar{name, this, m_view.get(), nullptr};
            registration(&registrar);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>();
        m_server->on("GET", QStringLiteral("/api/app-versions/windows"),
                     TestResponse::json(R"({"data":{"version_number":"5"}})"));
        m_server->on("GET", QStringLiteral("/api/main-page-lists"), TestResponse::json(R"({"data":[]})"));
        // Must come before `app::main`, whose start-up asks for the app version: the answers are
        // in place and the base address points at the local server by then.
        api().resetForTests(m_server->url(QStringLiteral("/api")).toString());
        m_view = std::make_unique<QWidget>();
        m_view->resize(1280, 720);
        registerPluginsAsTheHostDoes();
        // Three arguments, one of them a flag: the log must show the number 3 and not the flag's
        // text.
        waitTask(app::main({QStringLiteral("a"), QStringLiteral("--flag"), QStringLiteral("{}")}, m_view.get()));
    }

    void cleanupTestCase()
    {
        // The view goes first, while the server it sends requests to is still there.
        m_view.reset();
        m_server.reset();
    }

    void logsStartingAfterTheLoggerWithTheArgumentCountOnly()
    {
        const QStringList lines = logLines();
        const int initialized = lineIndex(lines, QStringLiteral("logger initialized"));
        const int starting = lineIndex(lines, QStringLiteral("application starting"));
        QVERIFY(initialized >= 0);
        // Also rules out -1 for `starting`, since `initialized` is known to be 0 or more; the
        // indexing below relies on that.
        QVERIFY(starting > initialized);
        QVERIFY(lines[starting].contains(QStringLiteral("[INFO]")));
        QVERIFY(lines[starting].contains(QStringLiteral(R"({"platform":"windows","arguments":3})")));
        QVERIFY(!lines[starting].contains(QStringLiteral("--flag")));
    }

    void registersTheVideoBackendOnce()
    {
        // Checked after both the plug-in registration and the entry point have run. A count of one
        // also means there are options to dereference on the next line, as a failed comparison
        // leaves the slot.
        QCOMPARE(MdkVideoBackend::registrationCount(), 1);
        QCOMPARE(jsonDump(*MdkVideoBackend::registeredOptions()), jsonDump(windowsMdkRegistrationOptions()));
    }

    void thePluginsAreRecordedInOrderAndWindowControlHoldsTheView()
    {
        QCOMPARE(registeredNativePlugins(),
                 QStringList({"mdk_video_backend", "libmpv_carrier", "mpv_video_output", "display_geometry",
                              "url_launcher", "media_foundation_video_backend", "window_control"}));
        QVERIFY(windowControl().backend());
    }

    void preparesTheMainWindowAndShowsItOnTheNextTurn()
    {
        QVERIFY(m_view->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_view->minimumSize(), QSize(1024, 720));
        QCOMPARE(m_view->palette().color(QPalette::Window), QColor::fromRgba(0xFF0F172A));
        // The size set in `initTestCase` is above the minimum of 1024 by 720, so preparing the
        // window must leave it as it was.
        QCOMPARE(m_view->size(), QSize(1280, 720));
        QVERIFY(waitUntil([&] { return m_view->isVisible(); }));
        QVERIFY(m_view->findChild<CorvaneApp *>());
        QVERIFY(m_view->findChild<AppStartupGate *>());
        QCOMPARE(DecodedImageCache::maximumImages(), 280);
        // 96 MiB: 96 × 1024 × 1024 = 100663296.
        QCOMPARE(DecodedImageCache::maximumBytes(), qint64(100663296));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    }

    void theFullWindowLayerTakesThePointerOnlyOverItsChildren()
    {
        auto *root = m_view->findChild<CorvaneApp *>();
        QWidget *layer = root->overlayLayer();
        QVERIFY(layer->isHidden());   // nothing floats yet
        auto *floating = new QWidget(layer);
        // Covers x 20 to 81 and y 600 to 661, so the probe at (40, 620) hits it and the one at
        // (640, 400) misses it.
        floating->setGeometry(20, 600, 62, 62);
        floating->show();
        QVERIFY(waitUntil([&] { return layer->isVisible(); }));
        QCOMPARE(layer->geometry(), root->rect());
        QCOMPARE(root->childAt(QPoint(40, 620)), floating);
        // The layer spans the whole root, yet a point away from its children must find a widget of
        // the frame beneath, neither the layer nor anything inside it.
        QWidget *below = root->childAt(QPoint(640, 400));
        QVERIFY(below && below != layer && !layer->isAncestorOf(below));
        QVERIFY(root->frame()->isAncestorOf(below));
        floating->hide();
        QVERIFY(waitUntil([&] { return layer->isHidden(); }));
        // Shown again while the layer is hidden: no Show event reaches the child then.
        floating->show();
        QVERIFY(waitUntil([&] { return layer->isVisible(); }));
        QCOMPARE(root->childAt(QPoint(40, 620)), floating);
        // Deleting the last child must hide the layer just as hiding it did.
        delete floating;
        QVERIFY(waitUntil([&] { return layer->isHidden(); }));
    }

    void theStartUpReachesTheShell()
    {
        auto *gate = m_view->findChild<AppStartupGate *>();
        QVERIFY(waitUntil([&] { return gate->stage() == AppStartupGate::Stage::Shell; }, 15s));
        // One request over the whole start: the version is not asked for a second time on the way
        // to the shell.
        QVERIFY(m_server->requests(QStringLiteral("/api/app-versions/windows")).size() == 1);
    }

    void aFailingBackgroundTaskIsLoggedAndTheProgramGoesOn()
    {
        spawn(failLater());
        // The failure's report follows its own resumption, which a loaded machine may queue behind
        // any fixed wait: wait for the entry itself.
        QStringList lines;
        // Kept outside the lambda with `lines`, so the checks after the wait read the same
        // snapshot the entry was found in. Each try flushes and reads the file anew.
        int entry = -1;
        QVERIFY(waitUntil([&] {
            lines = logLines();
            entry = lineIndex(lines, QStringLiteral("uncaught platform error"));
            return entry >= 0;
        }));
        QVERIFY(lines[entry].contains(QStringLiteral("[ERROR]")));
        QVERIFY(lines[entry].contains(QStringLiteral("background work broke")));
        // A timer that fires after the failure shows that the event loop still turns.
        bool later = false;
        QTimer::singleShot(0, [&] { later = true; });
        QVERIFY(waitUntil([&] { return later; }));
    }

    void aViewDestroyedWhileStartingIsLeftAlone()
    {
        auto view = std::make_unique<QWidget>();
        QPointer<QWidget> guard(view.get());
        // Runs up to its first suspension and returns with the start unfinished, which leaves room
        // to destroy the view in between.
        auto task = app::main({}, view.get());
        view.reset();   // the logger's start suspended main before it reached the window
        waitTask(std::move(task));
        QVERIFY(!guard);
        // Still the one gate from `initTestCase`: the abandoned start added none to the other
        // window.
        QCOMPARE(m_view->findChildren<AppStartupGate *>().size(), 1);
    }

    void toolkitMessagesAreLoggedByLevelOncePerText()
    {
        qWarning("QLayout: a widget cannot be laid out twice");
        qWarning("QLayout: a widget cannot be laid out twice");
        qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to a folder of its own");
        qCWarning(lcOther) << "a categorised warning of our own";
        qCritical("QPainter::begin: a paint device can only be painted by one painter at a time");
        const QStringList lines = logLines();
        const QStringList entries = lines.filter(QStringLiteral("cannot be laid out twice"));
        // Sent twice, logged once: repeats of a text are dropped.
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().contains(QStringLiteral(R"([WARN] toolkit message {"category":"default")")));
        const QStringList noise = lines.filter(QStringLiteral("XDG_RUNTIME_DIR not set"));
        QCOMPARE(noise.size(), 1);
        QVERIFY(noise.first().contains(QStringLiteral("[WARN] toolkit message")));
        const QStringList ours = lines.filter(QStringLiteral("a categorised warning of our own"));
        QCOMPARE(ours.size(), 1);
        QVERIFY(ours.first().contains(QStringLiteral(R"([WARN] toolkit message {"category":"corvane.test.other")")));
        // Only what the toolkit reports as an error is one.
        const QStringList errors = lines.filter(QStringLiteral("uncaught toolkit error"));
        // Counts over the whole log so far, so it also proves that none of the warnings above was
        // raised to an error.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("[ERROR] uncaught toolkit error")));
        QVERIFY(errors.first().contains(QStringLiteral(R"("library":"Qt")")));
        QVERIFY(errors.first().contains(QStringLiteral("only be painted by one painter")));
    }

    void aLinkTheToolkitMentionsLosesItsSecret()
    {
        // What the toolkit says when no browser opens a sign-in link.
        qWarning("Unable to detect a web browser to launch 'https://t.me/corvane_bot?start=sync_5e1f0a9b'");
        const QStringList lines = logLines();
        const QStringList entries = lines.filter(QStringLiteral("Unable to detect a web browser"));
        QCOMPARE(entries.size(), 1);
        // The address survives up to its path, which keeps the entry useful; the query goes.
        QVERIFY(entries.first().contains(QStringLiteral("'https://t.me/corvane_bot")));
        QVERIFY(!entries.first().contains(QStringLiteral("start=")));
        QVERIFY(!entries.first().contains(QStringLiteral("uncaught toolkit error")));
        // Searches every line, not just this entry, in case the value got into the log another
        // way.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("5e1f0a9b")));
    }

    void theConsoleGetsTheToolkitsMessagesRedactedToo()
    {
        QVERIFY(kChildRegistered);
        // A separate process, because the console is its standard error, which can be read back
        // whole from here. It is this same executable, told by its arguments to run the registered
        // child.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), testsupport::childArguments(QStringLiteral("unopened-link")));
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        // Comes before the exit code, which means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString console = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(console.contains(QStringLiteral("Unable to detect a web browser to launch 'https://t.me/corvane_bot")),
                 qPrintable(console));
        QVERIFY2(console.contains(QStringLiteral("could not open https://t.me/corvane_bot")), qPrintable(console));
        QVERIFY2(console.contains(QStringLiteral("launch 'https://accounts.google.test/o/oauth2/v2/auth")),
                 qPrintable(console));
        // The values from all three messages, the fragment, and the part of the scope that follows
        // a blank. The check covers the complete output, so a value left behind anywhere in it
        // fails.
        for (const char *secret : {"5e1f0a9b", "#now", "Ch4llenge43", "St4te43", "N0nce43", "email profile"})
            QVERIFY2(!console.contains(QLatin1String(secret)), qPrintable(console));
    }
};

APP_TEST_MAIN(EntryTest)
#include "tst_entry.moc"
