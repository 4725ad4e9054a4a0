#pragma once
// The round button floating above every page of the main window while files download: the newest
// running item's progress, how many run, a click to the downloads page, and a sideways swipe that
// hides it until another item starts.
#include "data/download_manager.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

// The downloading items of `manager`, in its order (newest first).
QList<ManagedDownloadPtr> activeDownloadItems(const DownloadManager &manager);

struct DownloadButtonTimings {
    std::chrono::milliseconds slideOut{200};
    std::chrono::milliseconds springBack{220};
};

class GlobalDownloadActivityButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 62;
    static constexpr int kRingDiameter = 49;
    static constexpr int kEndMargin = 20;
    static constexpr int kBottomMargin = 24;
    static constexpr double kDismissFraction = 0.4;

    // Placed in `layer`, a full-window layer above the routes; follows its size.
    explicit GlobalDownloadActivityButton(QWidget *layer, DownloadButtonTimings timings = {});
    ~GlobalDownloadActivityButton() override;

    // "download-indicator-" and the running ids joined with "-"; a new key is a button not swiped.
    QString identityKey() const { return m_key; }
    const QSet<QString> &dismissedIds() const { return m_dismissedIds; }
    // The item whose progress the ring shows; null while hidden.
    ManagedDownloadPtr ringItem() const { return m_ringItem; }
    int runningCount() const { return m_running; }
    double swipeOffset() const { return m_offset; }
    // Where the circle stands in the layer (the button's own box also holds the badge).
    QRect circleGeometry() const;

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void place();
    void setOffset(double offset);
    void animateOffset(double target, std::chrono::milliseconds duration, bool dismissAfter);
    void open();

    DownloadButtonTimings m_timings;
    QPointer<QWidget> m_layer;
    QSet<QString> m_dismissedIds;
    QSet<QString> m_runningIds;
    QString m_key;
    ManagedDownloadPtr m_ringItem;
    QMetaObject::Connection m_ringConnection;
    int m_running = 0;
    double m_offset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    QVariantAnimation *m_slide;
    QVariantAnimation *m_spin;
};
