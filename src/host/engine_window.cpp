/*
 * Builds the host's window around one engine and takes it down again. Opening goes engine, view,
 * window hooks, plug-ins, application entry, tray; the view stays hidden until the event loop
 * brings the first frame. With the tray on, a close only hides the window until the tray's exit
 * sets a shared flag. Teardown runs before opening, after the loop and on destruction, and copes
 * with parts that were never made.
 */
#include "engine_window.h"

#include "expose_watch.h"
#include "host_window_hooks.h"
#include "notification_channel.h"
#include "tray_icon.h"

#include <QCloseEvent>
#include <QGuiApplication>

#include <array>
#include <cstdio>

namespace {

// While the tray is on, closing the window hides it; the tray's exit lets the close through.
class CloseToTray final : public QObject {
public:
    CloseToTray(QWidget *window, const bool &exiting) : QObject(window), m_exiting(exiting)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || m_exiting)
            return false;
        // Swallowing the event is not enough: left accepted, it would let the toolkit go on and
        // close the window.
        event->ignore();
        static_cast<QWidget *>(watched)->hide();
        return true;
    }

private:
    // Refers to the EngineWindow's own flag, so the tray's exit takes effect at the next close
    // without telling this filter.
    const bool &m_exiting;
};

class QtHostWindow final : public HostWindow {
public:
    QtHostWindow(EngineProject project, EngineWindowOptions options, const char *programPath)
        : m_window(std::move(project), options), m_programPath(programPath)
    {
    }

    bool openWindow(const std::string &title, WindowPoint origin, WindowSize size) override
    {
        return m_window.open(QString::fromStdString(title), QPoint(origin.x, origin.y),
                             QSize(size.width, size.height), m_programPath);
    }
    void setQuitOnDestroy(bool quit) override { m_window.setQuitOnDestroy(quit); }
    void runMessageLoop() override { m_window.runMessageLoop(); }

private:
    EngineWindow m_window;
    // Kept as a pointer, not copied, so the text must last until openWindow; null makes the engine
    // fall back to "tarnel".
    const char *m_programPath;
};

} // namespace

std::unique_ptr<HostWindow> createQtHostWindow(EngineProject project, EngineWindowOptions options,
                                               const char *programPath)
{
    return std::make_unique<QtHostWindow>(std::move(project), options, programPath);
}

EngineWindow::EngineWindow(EngineProject project, EngineWindowOptions options)
    : m_project(std::move(project)), m_startHidden(options.startHidden), m_trayEnabled(options.trayEnabled)
{
}

EngineWindow::~EngineWindow()
{
    teardown();
}

bool EngineWindow::open(const QString &title, const QPoint &origin, const QSize &size, const char *programPath)
{
    // An earlier engine goes first. A failure further down returns with the new one still held,
    // and a later teardown removes it.
    teardown();
    m_engine = Engine::create(m_project, programPath);
    if (!m_engine)
        return false;
    EngineView *view = m_engine->createView(size);
    if (!view)
        return false;
    view->setWindowTitle(title);
    view->move(origin);
    m_windowHooks = installHostWindowHooks(view);
    // The view owns the watch as its parent. It is still hidden here, so the watch arms only when
    // the view is shown.
    new ExposeWatch(view);

    if (!registerNativePlugins())
        return false;
    // The view is the window, so embedding it is handing it to the application.
    if (!m_engine->runEntrypoint())
        return false;
    view->setFocus();
    if (m_trayEnabled)
        addTray();

    // Setting this after the entry point is still in time: the zero timer started by the
    // application's first child widget waits for the event loop.
    view->setFirstFrameCallback([this] { onFirstFrame(); });
    view->update();
    return true;
}

bool EngineWindow::registerNativePlugins()
{
    static constexpr std::array<const char *, CORVANE_NATIVE_PLUGIN_COUNT> kPlugins = CORVANE_NATIVE_PLUGIN_NAMES;
    // All seven are looked up first, so a broken library registers none of them.
    std::array<CorvanePluginRegistration, CORVANE_NATIVE_PLUGIN_COUNT> registrations{};
    for (std::size_t i = 0; i < kPlugins.size(); ++i) {
        registrations[i] = m_engine->registrationFunction(kPlugins[i]);
        if (!registrations[i]) {
            std::fprintf(stderr, "tarnel: the application library has no registration function %s%s\n",
                         CORVANE_PLUGIN_REGISTRATION_PREFIX, kPlugins[i]);
            return false;
        }
    }
    for (std::size_t i = 0; i < kPlugins.size(); ++i)
        registrations[i](m_engine->registrarFor(kPlugins[i]));
    return true;
}

void EngineWindow::addTray()
{
    new CloseToTray(m_engine->view(), m_exiting);
    m_trayIcon = std::make_unique<TrayIcon>(TrayIcon::Actions{[this] { showAndRaise(); }, [this] { exitFromTray(); }},
                                            programIcon());
    m_trayIcon->add();
    // The handler holds a bare pointer to the tray icon, so teardown removes the handler before it
    // destroys the icon.
    m_engine->messenger().setMethodHandler(
        QString::fromLatin1(kNotificationChannelName), [tray = m_trayIcon.get()](const MethodCall &call, MethodResponder reply) {
            reply(handleNotificationCall(call, *tray));
        });
    m_channelOpen = true;
}

void EngineWindow::setQuitOnDestroy(bool quit)
{
    // This setting is static and application-wide, so it does not depend on a window being open
    // yet.
    QGuiApplication::setQuitOnLastWindowClosed(quit);
}

int EngineWindow::runMessageLoop()
{
    const int code = m_engine ? m_engine->exec() : 1;
    teardown();
    return code;
}

void EngineWindow::onFirstFrame()
{
    if (!m_startHidden && m_engine && m_engine->view())
        m_engine->view()->show();
}

void EngineWindow::showAndRaise()
{
    if (!m_engine || !m_engine->view())
        return;
    EngineView *view = m_engine->view();
    view->show();
    view->raise();
    view->activateWindow();
}

void EngineWindow::exitFromTray()
{
    // Set before close(), because the close filter reads the flag while close() is still running.
    m_exiting = true;
    if (m_engine && m_engine->view())
        m_engine->view()->close();
}

// The reverse of open: the tray, its channel, then the engine with its view.
void EngineWindow::teardown()
{
    if (m_trayIcon)
        m_trayIcon->remove();
    if (m_channelOpen && m_engine)
        m_engine->messenger().setMethodHandler(QString::fromLatin1(kNotificationChannelName), {});
    m_channelOpen = false;
    m_trayIcon.reset();
    // The hooks go while the view they were installed on still exists; resetting the engine
    // deletes it next.
    m_windowHooks.reset();
    m_engine.reset();
}
