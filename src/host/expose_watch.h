#pragma once
// Keeps asking for a shown top-level window until the window system has exposed it once. A window
// manager that takes the display over while our map request is in flight (one starting up, or one
// restarting) can drop that request: the window then stays unmapped, is never exposed and never
// paints, and nothing that waits for its first frame ever runs. Withdrawing and showing it again
// hands the window to whichever manager now runs. Once exposed the window is left to the manager, so
// one that unmaps it on purpose (another desktop, minimised) is not fought.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;
class QWindow;

struct ExposeWatchTimings {
    // The waits between asks double from `first` up to `longest`.
    std::chrono::milliseconds first{300};
    std::chrono::milliseconds longest{2400};
};

class ExposeWatch : public QObject {
public:
    // `exposed` answers whether the window is on screen; null asks the window system.
    explicit ExposeWatch(QWidget *window, ExposeWatchTimings timings = {}, std::function<bool()> exposed = {});

    // How often the window was asked for again.
    int retries() const { return m_retries; }
    bool isWaiting() const { return m_timer.isActive(); }
    std::chrono::milliseconds nextWait() const { return m_wait; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool exposed() const;
    void arm();
    void retry();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QTimer m_timer;
    ExposeWatchTimings m_timings;
    std::function<bool()> m_exposed;
    std::chrono::milliseconds m_wait;
    bool m_reshowing = false;
    int m_retries = 0;
};
