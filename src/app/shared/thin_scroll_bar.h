#pragma once
// The thin scroll bars of rails, grids and pages. The application's style draws every bar thin
// (applicationStyle), so no scroll area has to ask for it; rails give theirs a look of their own.
#include <QColor>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>

class QAbstractScrollArea;

// A style sheet restyles a bar on every paint, which showed in every scrolled frame, so the bars
// are drawn by a style: only the handle, no arrow buttons.
class ThinScrollBarStyle : public QProxyStyle {
public:
    struct Look {
        int thickness;
        int margin;
        qreal radius;
        int minimumLength;
        QColor handle;
        QColor hovered;
    };
    explicit ThinScrollBarStyle(const Look &look, QStyle *base = nullptr) : QProxyStyle(base), m_look(look) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

private:
    Look m_look;
};

// One style per look for the whole process, created on first use and owned by the application.
QStyle *thinBarStyle(QPointer<QStyle> &slot, const ThinScrollBarStyle::Look &look);
void useThinBarStyle(QScrollBar *bar, QStyle *style);
// The application's style: `base` (which it owns) with every scroll bar drawn as the thin bar of pages.
QStyle *applicationStyle(QStyle *base);

// A rail's thin horizontal bar, laid over the bottom of the rail (`inset` from its ends, 8 pixels
// above its bottom edge) and shown only while the pointer is over a rail that scrolls, so the cards
// get the rail's whole height. It follows the rail's own, hidden, bar both ways.
class RailOverlayBar : public QScrollBar {
    Q_OBJECT
public:
    RailOverlayBar(QAbstractScrollArea *rail, QStyle *style, int inset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_rail;
    int m_inset;
};
