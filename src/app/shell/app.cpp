#include "shell/app.h"

#include "core/async.h"
#include "core/first_paint.h"
#include "core/startup_trace.h"
#include "core/theme.h"
#include "platform/known_folders.h"
#include "shared/full_window_layer.h"
#include "shared/icons.h"
#include "shared/navigation.h"
#include "shared/thin_scroll_bar.h"
#include "shell/shell.h"
#include "shell/update_screen.h"
#include "shell/window_frame.h"
#include "features/downloads/open_downloads.h"
#include "features/playback/open_player.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QLocale>
#include <QPixmap>
#include <QStackedLayout>
#include <QStyleFactory>
#include <QTimer>
#include <QtConcurrent>

#include <coroutine>
#include <memory>
#include <stdexcept>

namespace {

// Resumes once the splash has drawn its first frame; fails when it is gone before that, so a gate
// taken down early starts no work.
class FirstFrameAwaiter {
public:
    explicit FirstFrameAwaiter(QPointer<FastStartupFrame> splash) : m_splash(std::move(splash)) {}

    bool await_ready() const { return !m_splash || m_splash->hasDrawnFirstFrame(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<State>();
        auto state = m_state;
        const auto finish = [state, handle](bool drawn) {
            if (state->settled)
                return;
            state->settled = true;
            state->drawn = drawn;
            QObject::disconnect(state->onDrawn);
            QObject::disconnect(state->onGone);
            QTimer::singleShot(0, [handle] { handle.resume(); });
        };
        state->onDrawn = QObject::connect(m_splash, &FastStartupFrame::firstFrameDrawn, [finish] { finish(true); });
        state->onGone = QObject::connect(m_splash, &QObject::destroyed, [finish] { finish(false); });
    }
    FrameTime await_resume() const
    {
        const bool drawn = m_state ? m_state->drawn : bool(m_splash);
        if (!drawn || !m_splash)
            throw std::runtime_error("the splash was removed before its first frame");
        return m_splash->firstFrameTime();
    }

private:
    struct State {
        bool settled = false;
        bool drawn = false;
        QMetaObject::Connection onDrawn;
        QMetaObject::Connection onGone;
    };
    QPointer<FastStartupFrame> m_splash;
    std::shared_ptr<State> m_state;
};

QCoro::Task<FrameTime> firstFrameOf(QPointer<FastStartupFrame> splash)
{
    co_return co_await FirstFrameAwaiter(std::move(splash));
}

// Reads the font files on a worker and registers them on the GUI thread. The splash draws no text in
// its first frames, so nothing waits for this.
void loadBundledFonts()
{
    const QString folder = QDir(KnownFolders::libraryFolder()).filePath(QStringLiteral("assets/fonts"));
    auto future = QtConcurrent::run([folder] {
        QList<QByteArray> fonts;
        const auto files = QDir(folder).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            QFile font(file.absoluteFilePath());
            if (font.open(QIODevice::ReadOnly))
                fonts << font.readAll();
        }
        return fonts;
    });
    auto *watcher = new QFutureWatcher<QList<QByteArray>>(qApp);
    QObject::connect(watcher, &QFutureWatcher<QList<QByteArray>>::finished, qApp, [watcher] {
        for (const QByteArray &font : watcher->result())
            QFontDatabase::addApplicationFontFromData(font);
        watcher->deleteLater();
        // Widgets laid out with the fallback pick the real metrics up on their next polish.
        QApplication::setFont(QApplication::font());
    });
    watcher->setFuture(future);
}

} // namespace

AppStartupGate::AppStartupGate(QWidget *parent, StartupGateSetup setup)
    : QWidget(parent), m_setup(std::move(setup)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("app-startup-gate"));
    startRun();
}

AppStartupGate::~AppStartupGate() = default;

void AppStartupGate::startRun()
{
    const int run = ++m_run;
    m_workDone = false;
    m_payload.reset();
    m_splashExitDone = false;
    auto *splash = new FastStartupFrame(false, [this, run] { onSplashExitComplete(run); }, this, m_setup.splash);
    m_splash = splash;
    connect(splash, &FastStartupFrame::firstFrameDrawn, this,
            [splash] { startupTrace("splash-first-frame", splash->firstFrameTime()); });
    setContent(splash);
    setStage(Stage::Splash);
    spawn(drive(run, SharedFuture<FrameTime>(firstFrameOf(splash))));
}

QCoro::Task<> AppStartupGate::drive(int run, SharedFuture<FrameTime> firstFrame)
{
    QPointer<AppStartupGate> self(this);
    std::optional<StartupPayload> payload;
    try {
        payload = co_await runStartupWork(std::move(firstFrame), m_setup.operations, m_setup.timings);
    } catch (...) {
        // A failed start-up still opens the shell.
    }
    if (!self || run != m_run)
        co_return;
    m_workDone = true;
    m_payload = payload;
    startupTrace("startup-work-done");
    rebuild();
}

void AppStartupGate::retryStartup()
{
    startRun();
}

void AppStartupGate::onSplashExitComplete(int run)
{
    if (run != m_run || m_splashExitDone)
        return;
    m_splashExitDone = true;
    startupTrace("splash-exit-done");
    rebuild();
}

void AppStartupGate::rebuild()
{
    const bool updateRequired = m_payload && m_payload->result.updateRequired;
    if (!m_workDone || !m_splashExitDone) {
        if (m_splash)
            m_splash->setReady(m_workDone);
        if (m_workDone && m_splash && !updateRequired && !m_preparedShell) {
            // After the exit's first frame has gone out.
            QTimer::singleShot(0, this, [this, run = m_run] { prepareShell(run); });
        }
        return;
    }
    if (updateRequired) {
        setContent(new RequiredUpdateScreen(m_payload->result, [this] { retryStartup(); }, this));
        setStage(Stage::UpdateRequired);
        return;
    }
    QWidget *shell = takeShell();
    setContent(shell);
    // Neither the splash nor the shell's first frame waits for the engine, nor does the first play.
    // (Watched before the trace, so the trace's milestone is heard of first.)
    afterFirstPaint(shell, [] { startLoadingPlaybackEngine(); });
    startupTraceOnFirstPaint(shell, "shell-first-frame");
    setStage(Stage::Shell);
}

void AppStartupGate::prepareShell(int run)
{
    // Without its splash the run never reaches its exit's end, so nothing would show the shell.
    if (run != m_run || !m_splash || m_splashExitDone || m_preparedShell)
        return;
    QWidget *shell = m_setup.buildShell ? m_setup.buildShell(this) : new ShellScreen(this);
    startupTrace("shell-built");
    // Hidden under the splash: a stacked layout shows and sizes only its current widget.
    m_stack->addWidget(shell);
    m_preparedShell = shell;
    shell->setGeometry(m_content ? m_content->geometry() : rect());
    if (!shell->size().isEmpty()) {
        // Polishes, lays out and paints the whole tree once, so styles, glyphs and cached drawings
        // are ready for its first frame on screen.
        QPixmap warm(shell->size() * devicePixelRatioF());
        warm.setDevicePixelRatio(devicePixelRatioF());
        shell->render(&warm);
    }
    startupTrace("shell-prepared");
}

QWidget *AppStartupGate::takeShell()
{
    if (QWidget *shell = m_preparedShell.data()) {
        m_preparedShell = nullptr;
        return shell;
    }
    QWidget *shell = m_setup.buildShell ? m_setup.buildShell(this) : new ShellScreen(this);
    startupTrace("shell-built");
    return shell;
}

void AppStartupGate::setContent(QWidget *widget)
{
    QPointer<QWidget> previous = m_content;
    m_content = widget;
    if (m_stack->indexOf(widget) < 0)
        m_stack->addWidget(widget);
    m_stack->setCurrentWidget(widget);
    if (previous && previous != widget) {
        // The old content may be the caller (a splash ending its exit, a retry button): it goes later.
        m_stack->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
}

void AppStartupGate::setStage(Stage stage)
{
    m_stage = stage;
    Q_EMIT stageChanged(stage);
}

CorvaneApp::CorvaneApp(QWidget *parent, StartupGateSetup gate) : QWidget(parent)
{
    setObjectName(QStringLiteral("corvane-app"));
    setLayoutDirection(Qt::RightToLeft);
    m_navigator = new Navigator(nullptr, &rootNavigatorKey());
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    m_frame = new DesktopWindowFrame(m_navigator, this);
    m_overlay = new FullWindowLayer(this);
    createDownloadActivityButton(m_overlay);
    spawn(m_navigator->push(fastRoute([gate = std::move(gate)](Navigator *navigator) mutable {
        return new AppStartupGate(navigator, std::move(gate));
    })));
}

CorvaneApp::~CorvaneApp() = default;

void CorvaneApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    m_overlay->raise();
}

void CorvaneApp::applyApplicationLook()
{
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The locale asked for is fa_IR, but only en_US is supported, and that is what it resolves to;
    // the reading direction is forced to right to left separately.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // One scroll bar everywhere: the style decides it, so no scroll area can miss it.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(applicationStyle(fusion));
    QApplication::setPalette(Theme::palette());
    // "Irs" is served by the bundled Vazirmatn, with Noto Sans Arabic where it lacks a glyph.
    QFont::insertSubstitutions(Theme::kFontFamily, {QStringLiteral("Vazirmatn"), QStringLiteral("Noto Sans Arabic")});
    QFont font(Theme::kFontFamily);
    font.setPixelSize(14);
    QApplication::setFont(font);
    loadBundledFonts();
    preloadIcons();
}
