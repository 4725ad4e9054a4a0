/*
 * Carries window requests out on a Qt widget and reports what happens to that widget.
 * WindowControl forwards requests to its current backend and skips them when there is none.
 * QtWindowBackend serves a real window: its event filter turns Qt events into WindowEvent values,
 * which go through report to the windowEvent signal. Options are meant to go in before show, which
 * centres the window once more if that was asked.
 */
#include "platform/window_control.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {

// Watches the window without owning it: m_window turns null when the widget is deleted, and
// requests made after that do nothing.
class QtWindowBackend final : public QObject, public WindowBackend {
public:
    explicit QtWindowBackend(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    ~QtWindowBackend() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    void applyOptions(const WindowOptions &options) override
    {
        if (!m_window)
            return;
        // Both options map to one flag, so hiding only the title bar takes the system buttons away
        // too.
        if (options.titleBarHidden || options.windowButtonsHidden)
            m_window->setWindowFlag(Qt::FramelessWindowHint, true);
        if (options.minimumSize)
            m_window->setMinimumSize(*options.minimumSize);
        if (options.backgroundColor) {
            QPalette palette = m_window->palette();
            palette.setColor(QPalette::Window, *options.backgroundColor);
            m_window->setPalette(palette);
            m_window->setAutoFillBackground(true);
        }
        // The minimum set above bounds this: 640x480 under a minimum of 800x600 gives 800x600.
        if (options.size)
            m_window->resize(*options.size);
        if (!options.title.isEmpty())
            m_window->setWindowTitle(options.title);
        if (options.skipTaskbar)
            setSkipTaskbar(true);
        // Comes after the size, since the position is worked out from the frame's dimensions.
        if (options.center) {
            centre();
            m_centreOnShow = true;
        }
    }

    void show() override
    {
        if (!m_window)
            return;
        // Centred again as it appears: by now the screen has told its work area, and whatever was
        // built since the options has its size.
        if (m_centreOnShow && !m_window->isVisible())
            centre();
        // Cleared on the first show, so hiding and showing again leaves the window where it is.
        m_centreOnShow = false;
        m_window->show();
    }
    void focus() override
    {
        if (!m_window)
            return;
        m_window->raise();
        m_window->activateWindow();
    }
    bool isMaximized() const override { return m_window && m_window->isMaximized(); }
    void maximize() override
    {
        if (m_window)
            m_window->showMaximized();
    }
    void unmaximize() override
    {
        if (m_window)
            m_window->showNormal();
    }
    void minimize() override
    {
        if (m_window)
            m_window->showMinimized();
    }
    void close() override
    {
        if (m_window)
            m_window->close();
    }
    bool isFullScreen() const override { return m_window && m_window->isFullScreen(); }
    void setFullScreen(bool fullScreen) override
    {
        // The guard matters in both directions: setFullScreen(false) on a window that is merely
        // maximized would otherwise reach showNormal and shrink it, and a repeated true would
        // overwrite the remembered maximized state.
        if (!m_window || fullScreen == m_window->isFullScreen())
            return;
        if (fullScreen) {
            m_maximizedBeforeFullScreen = m_window->isMaximized();
            m_window->showFullScreen();
        } else if (m_maximizedBeforeFullScreen) {
            m_window->showMaximized();
        } else {
            m_window->showNormal();
        }
    }
    void startDragging() override
    {
        if (QWindow *handle = nativeWindow())
            handle->startSystemMove();
    }
    void startResizing(Qt::Edges edges) override
    {
        if (QWindow *handle = nativeWindow())
            handle->startSystemResize(edges);
    }
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    void setTitle(const QString &title) override
    {
        if (m_window)
            m_window->setWindowTitle(title);
    }
    // Qt hides a visible widget when its window flags are changed, and it stays hidden until shown
    // again, so the flag is written only when it differs.
    void setSkipTaskbar(bool skip) override
    {
        // The toolkit keeps tool windows out of the taskbar; a plain window is listed.
        if (m_window && m_window->windowFlags().testFlag(Qt::Tool) != skip)
            m_window->setWindowFlag(Qt::Tool, skip);
    }
    void destroy() override
    {
        if (!m_window)
            return;
        // Must come before close(), or the event filter would refuse the close and keep the
        // window.
        m_preventClose = false;
        m_window->close();
        // Deferred, because the request may come from a listener while the window is still
        // handling an event.
        m_window->deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            // Reported before the flag is read, so a listener can still change m_preventClose for
            // this very close.
            emitEvent(WindowEvent::Close);
            if (m_preventClose) {
                event->ignore();
                // Ignoring the event tells Qt the close was refused; returning true keeps it from
                // the widget's own handler.
                return true;
            }
            break;
        case QEvent::WindowStateChange:
            // The event carries only the old state; the new one is already set on the widget.
            stateChanged(static_cast<QWindowStateChangeEvent *>(event)->oldState(), m_window->windowState());
            break;
        case QEvent::ActivationChange:
            emitEvent(m_window->isActiveWindow() ? WindowEvent::Focus : WindowEvent::Blur);
            break;
        case QEvent::Move:
            emitEvent(WindowEvent::Move);
            break;
        case QEvent::Resize:
            emitEvent(WindowEvent::Resize);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Callers check m_window first. The frame includes the system's borders and title bar, and
    // move() takes the frame's corner. With an area of 1920x1040 at 0,0 and a frame of 800x600,
    // the centre is 959,519 and the window goes to 560,220.
    void centre()
    {
        QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(centringArea(screen->availableGeometry(), screen->geometry()).center());
        m_window->move(frame.topLeft());
    }

    // windowHandle() is null until a native window exists, hence the winId() call; the result can
    // still be null and is checked by the callers.
    QWindow *nativeWindow() const
    {
        if (!m_window)
            return nullptr;
        m_window->winId();   // makes sure the native window exists
        return m_window->windowHandle();
    }

    // Compares the two states bit by bit, so one change can report several events: from maximized
    // alone to full screen alone gives EnterFullScreen, then Unmaximize. A bit set on both sides
    // reports nothing.
    void stateChanged(Qt::WindowStates before, Qt::WindowStates now)
    {
        const auto entered = [&](Qt::WindowState s) { return !(before & s) && (now & s); };
        const auto left = [&](Qt::WindowState s) { return (before & s) && !(now & s); };
        if (entered(Qt::WindowFullScreen))
            emitEvent(WindowEvent::EnterFullScreen);
        if (left(Qt::WindowFullScreen))
            emitEvent(WindowEvent::LeaveFullScreen);
        if (entered(Qt::WindowMinimized))
            emitEvent(WindowEvent::Minimize);
        if (left(Qt::WindowMinimized))
            emitEvent(WindowEvent::Restore);
        if (entered(Qt::WindowMaximized))
            emitEvent(WindowEvent::Maximize);
        if (left(Qt::WindowMaximized))
            emitEvent(WindowEvent::Unmaximize);
    }

    // report is empty until setBackend fills it, and calling an empty std::function throws; events
    // before that are dropped.
    void emitEvent(WindowEvent event)
    {
        if (report)
            report(event);
    }

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_maximizedBeforeFullScreen = false;
    bool m_centreOnShow = false;
};

} // namespace

// On a screen of 1920x1080 at 0,0, a work area of 1920x1040 at 0,40 ends exactly at the bottom
// edge and is used; one starting at 0,80 would reach past it, so the whole screen is used.
QRect centringArea(const QRect &available, const QRect &screen)
{
    // Before the window manager has published its work area the screen may report none, or one that
    // is not on it; a window centred on that lands in the corner.
    return available.isValid() && !available.isEmpty() && screen.contains(available) ? available : screen;
}

WindowControl::WindowControl(QObject *parent) : QObject(parent)
{
}

WindowControl &WindowControl::instance()
{
    // Turns null when the application object deletes its child, so this pointer is not left
    // dangling.
    static QPointer<WindowControl> control;
    if (!control)
        control = new WindowControl(QCoreApplication::instance());
    return *control;
}

void WindowControl::attachWindow(QWidget *widget)
{
    // A child widget is resolved to its top-level window; null detaches the current one.
    setBackend(widget ? std::make_unique<QtWindowBackend>(widget->window()) : nullptr);
}

void WindowControl::setBackend(std::unique_ptr<WindowBackend> backend)
{
    // Destroys the previous backend, which takes its event filter off its window.
    m_backend = std::move(backend);
    if (m_backend) {
        QPointer<WindowControl> self(this);
        m_backend->report = [self](WindowEvent event) {
            if (self)
                Q_EMIT self->windowEvent(event);
        };
    }
}

void WindowControl::ensureInitialized()
{
}

void WindowControl::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> whenReady)
{
    if (m_backend)
        m_backend->applyOptions(options);
    // Runs even with no backend, so start-up goes on; being tied to this object, it is dropped if
    // the control is destroyed first.
    if (whenReady)
        QTimer::singleShot(0, this, std::move(whenReady));
}

void WindowControl::show()
{
    if (m_backend)
        m_backend->show();
}

void WindowControl::focus()
{
    if (m_backend)
        m_backend->focus();
}

bool WindowControl::isMaximized() const
{
    // Without a backend the answer is false.
    return m_backend && m_backend->isMaximized();
}

void WindowControl::maximize()
{
    if (m_backend)
        m_backend->maximize();
}

void WindowControl::unmaximize()
{
    if (m_backend)
        m_backend->unmaximize();
}

void WindowControl::minimize()
{
    if (m_backend)
        m_backend->minimize();
}

void WindowControl::close()
{
    if (m_backend)
        m_backend->close();
}

bool WindowControl::isFullScreen() const
{
    return m_backend && m_backend->isFullScreen();
}

void WindowControl::setFullScreen(bool fullScreen)
{
    if (m_backend)
        m_backend->setFullScreen(fullScreen);
}

void WindowControl::startDragging()
{
    if (m_backend)
        m_backend->startDragging();
}

void WindowControl::startResizing(Qt::Edges edges)
{
    if (m_backend)
        m_backend->startResizing(edges);
}

void WindowControl::setTitle(const QString &title)
{
    if (m_backend)
        m_backend->setTitle(title);
}

void WindowControl::setSkipTaskbar(bool skip)
{
    if (m_backend)
        m_backend->setSkipTaskbar(skip);
}

void WindowControl::destroy()
{
    // The backend stays in place; once the widget is deleted, further requests find no window.
    if (m_backend)
        m_backend->destroy();
}

void WindowControl::setPreventClose(bool prevent)
{
    // Not remembered here: without a backend the wish is lost, and a newly attached window starts
    // with closing allowed.
    if (m_backend)
        m_backend->setPreventClose(prevent);
}
