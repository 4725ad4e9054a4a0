#pragma once
// The live page turned over about its horizontal axis. Qt Widgets cannot transform a widget, so the
// page is shown through a graphics proxy: the scene maps clicks, hover, focus and the wheel back
// through the turn, and the proxy keeps the page's tinted picture between the page's own repaints,
// so a frame of the turn or of the atmosphere above it only re-composites the page.
#include "features/special_experience/color_matrix.h"

#include <QGraphicsView>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class QGraphicsProxyWidget;
class QScrollArea;
class UpsideDownPageProxy;
class QScrollBar;

// The page's transform at turn `flip` (0 upright, 1 upside down) for a page of `size`: perspective
// 0.0007 in row 3, column 2, then a rotation about the x axis by flip x pi, about the page's centre.
// Fully turned it is the exact mirror, so the picture is blitted instead of resampled.
QTransform upsideDownTurn(double flip, const QSizeF &size);

class UpsideDownTurnView : public QGraphicsView {
    Q_OBJECT
public:
    explicit UpsideDownTurnView(QWidget *parent = nullptr);
    ~UpsideDownTurnView() override;

    // Shows `page` (a window of its own from now on) turned; `release` hands it back, still shown by
    // nobody, for its caller to place.
    void take(QWidget *page);
    QWidget *release();
    QWidget *page() const { return m_page; }
    QGraphicsProxyWidget *proxy() const;

    void setTurn(double flip, const ColorMatrix &matrix, const QColor &background);
    double flip() const { return m_flip; }

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    // True when the page hides all of the view beneath it.
    bool coversView() const;
    // A scroll inside a proxied page is never blitted by Qt: every step would repaint and re-tint
    // the whole viewport. The page's scroll areas are watched instead, so a step moves the kept
    // picture and repaints only the strip it uncovers (and whatever stands above the viewport).
    void watchScrolling(QWidget *page);
    void unwatchScrolling();
    void beforeScroll(QScrollArea *area, QScrollBar *bar);
    void scrolled(QScrollArea *area, QPoint delta);
    void endScroll();
    QRect shownPart(const QWidget *widget) const;

    struct ScrollWatch {
        QPointer<QScrollArea> area;
        QList<QMetaObject::Connection> connections;
    };
    QList<ScrollWatch> m_watches;
    QPointer<QScrollArea> m_scrolling;

    UpsideDownPageProxy *m_proxy;
    QPointer<QWidget> m_page;
    double m_flip = 0;
    QColor m_background;
};
