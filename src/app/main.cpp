#include "main.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "features/playback/mpv_player.h"
#include "features/playback/open_player.h"
#include "features/playback/player_source.h"
#include "features/playback/video_backend.h"
#include "platform/known_folders.h"
#include "platform/memory_release.h"
#include "platform/termination_signals.h"
#include "platform/window_control.h"
#include "shared/decoded_image_cache.h"
#include "shell/app.h"
#include "shell/player_window_app.h"
#include "shell/screen_registry.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QPointer>
#include <QWidget>

namespace app {
namespace {
QtMessageHandler g_toolkitHandler = nullptr;
constexpr int kDistinctToolkitMessages = 200;
thread_local bool t_inToolkitHook = false;

void toolkitHook(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The toolkit names the link it could not open, a one-time sign-in link with its secret in the
    // query included: the console gets the text as the log writes it.
    const QString shown = AppLogger::redacted(message);
    if (g_toolkitHandler)
        g_toolkitHandler(type, context, shown);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, shown)));
    if (t_inToolkitHook)
        return;
    // A complaint raised while logging one must not loop, and one repeated on every frame is logged
    // once.
    t_inToolkitHook = true;
    {
        static QMutex mutex;
        static QSet<QString> logged;
        QMutexLocker lock(&mutex);
        if (logged.contains(message) || logged.size() >= kDistinctToolkitMessages) {
            t_inToolkitHook = false;
            return;
        }
        logged.insert(message);
    }
    appLogger().toolkitMessage(type, context.category, message);
    t_inToolkitHook = false;
}

const WindowOptions &mainWindowOptions()
{
    static const WindowOptions options = [] {
        WindowOptions o;
        o.center = true;
        o.minimumSize = QSize(1024, 720);
        o.backgroundColor = QColor::fromRgba(0xFF0F172A);
        o.titleBarHidden = true;
        o.windowButtonsHidden = true;
        return o;
    }();
    return options;
}

constexpr int kDecodedImageLimit = 280;
constexpr qint64 kDecodedImageByteLimit = 100'663'296;   // 96 MiB

// What the application put into the host's view it takes out again before the host tears down;
// then the waits still pending end, so no coroutine is left suspended at exit.
void takeDownOnQuit(QWidget *window)
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [window = QPointer<QWidget>(window)] {
        delete window;
        endPendingWaits();
    });
}
} // namespace

void installErrorHooks()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_toolkitHandler = qInstallMessageHandler(toolkitHook);
    }
    setUncaughtErrorHandler([](std::exception_ptr error) {
        appLogger().error(QStringLiteral("uncaught platform error"), Json::object(), error);
    });
}

QCoro::Task<> main(QStringList arguments, QWidget *view)
{
    mapLargeBlocksApart();
    // Guarded before the first suspension: the host may tear its view down while the logger starts.
    QPointer<QWidget> target(view);
    KnownFolders::ensureApplicationIdentity();
    co_await appLogger().initialize();
    installErrorHooks();
    installFeatureHooks();

    appLogger().info(QStringLiteral("application starting"),
                     Json{{"platform", "windows"}, {"arguments", arguments.size()}});
    co_await appLogger().flush();

    MdkVideoBackend::registerWith(windowsMdkRegistrationOptions());

    // Only the last argument can make this process a stand-alone player window.
    std::optional<PlayerSource> playerSource = co_await loadPlayerSourceFromEntrypointArguments(arguments);
    if (!target)
        co_return;
    // Window control is attached to the view by its plug-in's registration, before this ran.
    // A signal closes the window as its close button does, so the player's last position and the
    // queued writes are kept; the process then ends with code 0.
    catchTerminationSignals([] {
        appLogger().info(QStringLiteral("closing on a termination signal"), Json::object());
        windowControl().close();
    });
    if (playerSource) {
        ensureMpvInitialized();
        // This window is there to play: the engine loads meanwhile, off the GUI thread.
        startLoadingPlaybackEngine();
        CorvaneApp::applyApplicationLook();
        auto *window = new CorvanePlayerWindowApp(std::move(*playerSource), target);
        window->setGeometry(target->rect());
        window->show();
        takeDownOnQuit(window);
        co_return;
    }
    windowControl().ensureInitialized();
    windowControl().waitUntilReadyToShow(mainWindowOptions(), [] {
        windowControl().show();
        windowControl().focus();
    });
    DecodedImageCache::setLimits(kDecodedImageLimit, kDecodedImageByteLimit);

    CorvaneApp::applyApplicationLook();
    auto *root = new CorvaneApp(target);
    root->setGeometry(target->rect());
    root->show();
    takeDownOnQuit(root);
}
} // namespace app
