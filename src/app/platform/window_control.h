#pragma once
// Our layer over the top-level window: what the toolkit does not offer as one call (options applied
// before the first show, dragging and resizing by the system, prevent-close) and the window's events.
// Every request goes through a backend, so tests put a recorder in place of the real window.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Options applied while the window is still hidden.
struct WindowOptions {
    std::optional<QSize> size;
    bool center = false;             // after the size is applied, and again as the window first shows
    std::optional<QSize> minimumSize;
    std::optional<QColor> backgroundColor;
    bool titleBarHidden = false;       // no system title bar ...
    bool windowButtonsHidden = false;  // ... and no system window buttons
    bool skipTaskbar = false;
    QString title;                     // none when empty
};

// Where a window asked to be centred is centred: the screen's work area once it is known and on the
// screen, else the whole screen.
QRect centringArea(const QRect &available, const QRect &screen);

enum class WindowEvent {
    Close,   // a close was asked for (with prevent-close on, the window stays)
    Focus,
    Blur,
    Maximize,
    Unmaximize,
    Minimize,
    Restore,
    EnterFullScreen,
    LeaveFullScreen,
    Move,
    Resize,
};

// Carries the requests out. Implementations report window events through `report`.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    virtual void applyOptions(const WindowOptions &options) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    // Hands a press that has just begun to the system, which then moves or resizes the window.
    virtual void startDragging() = 0;
    virtual void startResizing(Qt::Edges edges) = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    // Closes the window for good, whatever prevent-close says; the last window ends the process.
    virtual void destroy() = 0;

    std::function<void(WindowEvent)> report;
};

class WindowControl : public QObject {
    Q_OBJECT
public:
    // Created on first use, parented to the application object.
    static WindowControl &instance();

    // Controls the top-level window around `widget` through the toolkit.
    void attachWindow(QWidget *widget);
    // Puts another backend in place (tests); null removes it, and requests then do nothing.
    void setBackend(std::unique_ptr<WindowBackend> backend);
    WindowBackend *backend() const { return m_backend.get(); }

    // Nothing to wait for with the toolkit's window; kept so start-up reads as the platform has it.
    void ensureInitialized();
    // Applies `options` now, while the window is hidden, and runs `whenReady` on the next turn of the
    // event loop, so whatever the caller builds next is in place when the window appears.
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> whenReady);

    void show();
    void focus();
    bool isMaximized() const;
    void maximize();
    void unmaximize();
    void minimize();
    void close();
    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);
    void startDragging();
    void startResizing(Qt::Edges edges);
    void setPreventClose(bool prevent);
    void setTitle(const QString &title);
    void setSkipTaskbar(bool skip);
    void destroy();

Q_SIGNALS:
    void windowEvent(WindowEvent event);

private:
    explicit WindowControl(QObject *parent);
    std::unique_ptr<WindowBackend> m_backend;
};

inline WindowControl &windowControl()
{
    return WindowControl::instance();
}
