#pragma once
// Pull-to-refresh for scrolling lists.
#include "core/async.h"

#include <QCoroTask>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractScrollArea;
class RefreshIndicator;

// Wraps a scrolling view: dragging it down past its top and letting go runs `onRefresh`, with an
// indicator on show until it completes. One drag refreshes at most once, and a drag while a refresh
// runs starts none. The wheel only scrolls: a flick that reaches the top must not refresh.
class PullToRefresh : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTriggerDistance = 80;

    PullToRefresh(QAbstractScrollArea *view, std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);
    ~PullToRefresh() override;

    QAbstractScrollArea *view() const { return m_view; }
    bool isRefreshing() const { return m_refreshing; }
    // Runs a refresh as a pull would (or joins the running one); completes with it.
    QCoro::Task<> refresh();
    // How far the indicator is pulled, 0 to kTriggerDistance.
    double pullDistance() const { return m_pull; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool atTop() const;
    void setPull(double distance);
    void release();

    QAbstractScrollArea *m_view;
    std::function<QCoro::Task<>()> m_onRefresh;
    RefreshIndicator *m_indicator;
    double m_pull = 0;
    bool m_refreshing = false;
    bool m_dragging = false;
    QPointF m_dragStart;
    std::shared_ptr<SharedFuture<void>> m_running;
};
