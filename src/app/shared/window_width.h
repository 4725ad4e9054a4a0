#pragma once
// How wide the window is: the wide-window test, a watcher of the window's width and the frame that
// caps page content on wide windows.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// A window is wide from this logical width up; page content is then capped at kContentMaxWidth.
inline constexpr int kWideWindowWidth = 1024;
inline constexpr int kContentMaxWidth = 1440;

// The logical width of the window that holds `widget`.
int windowWidth(const QWidget *widget);
bool isWideWindow(const QWidget *widget);

// Calls `onChange` when the window holding `widget` is resized, and when the widget moves into
// another window. Owned by the widget.
class WindowWidthWatcher : public QObject {
    Q_OBJECT
public:
    WindowWidthWatcher(QWidget *widget, std::function<void()> onChange);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retarget();

    QWidget *m_widget;
    QPointer<QWidget> m_window;
    std::function<void()> m_onChange;
};

// Below 1024 pixels of width the child fills the frame; from there on it is at most 1440 pixels wide,
// centred at the top, and as high as the frame.
class WindowsContentFrame : public QWidget {
    Q_OBJECT
public:
    explicit WindowsContentFrame(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};
