/*
 * Draws scroll bars as a lone rounded handle through a proxy style, and lays an extra bar over
 * rails. The style works out the handle's place in subControlRect and paints at that same
 * rectangle, so what is drawn and what the pointer grabs agree. The overlay bar exchanges range
 * and value with the rail's own bar through signals, and watches the rail's events to know when to
 * show and where to sit.
 */
#include "shared/thin_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>

int ThinScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent)
        return m_look.thickness;
    if (metric == PM_ScrollBarSliderMin)
        return m_look.minimumLength;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ThinScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                         SubControl part, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const int m = m_look.margin;
    const QRect groove = bar->rect.adjusted(m, m, -m, -m);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    // Reckoned in 64 bits, because a range near the limits of int would overflow here and in the
    // product below.
    const qint64 span = qint64(bar->maximum) - bar->minimum + bar->pageStep;
    // The handle takes the page's share of the whole content: 200 pixels of groove, a range of 0
    // to 300 and a page of 100 give 200 * 100 / 400 = 50.
    const int wanted = span > 0 ? int(length * qint64(bar->pageStep) / span) : length;
    // A groove shorter than minimumLength lowers the bound to its own length, since std::clamp
    // needs a lower limit that does not pass the upper one.
    const int handle = std::clamp(wanted, std::min(length, m_look.minimumLength), std::max(0, length));
    // The handle travels only over the length it does not fill, so the last value brings its end
    // to the groove's end. With the 50 pixel handle above, 150 pixels are left and position 150 of
    // 300 starts at 75.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                              bar->upsideDown);
    // Along the bar: [0, start) the page before, [start, start + handle) the handle, the rest after.
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(groove.left() + from, groove.top(), size, groove.height())
                          : QRect(groove.left(), groove.top() + from, groove.width(), size);
    };
    QRect result;
    switch (part) {
    case SC_ScrollBarGroove:
        result = groove;
        break;
    case SC_ScrollBarSlider:
        result = along(start, handle);
        break;
    case SC_ScrollBarSubPage:
        result = along(0, start);
        break;
    case SC_ScrollBarAddPage:
        result = along(start + handle, length - start - handle);
        break;
    default:
        return {};
    }
    // The parts are reckoned from the left; this mirrors them within the bar under a right-to-left
    // layout.
    return visualRect(bar->direction, bar->rect, result);
}

void ThinScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                            QPainter *painter, const QWidget *widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool hovered = (option->state & State_MouseOver) && (option->activeSubControls & SC_ScrollBarSlider);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(hovered ? m_look.hovered : m_look.handle);
    painter->drawRoundedRect(QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)), m_look.radius,
                             m_look.radius);
    painter->restore();
}

QStyle *thinBarStyle(QPointer<QStyle> &slot, const ThinScrollBarStyle::Look &look)
{
    // The slot is a guarded pointer: it reads null again once the style is deleted, and the next
    // call makes a new one. `look` counts only in a call that finds the slot empty.
    if (!slot) {
        slot = new ThinScrollBarStyle(look);
        slot->setParent(qApp);
    }
    return slot;
}

void ThinScrollBarStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *bar = qobject_cast<QScrollBar *>(widget))
        bar->setAttribute(Qt::WA_Hover);   // the hovered handle is lighter
}

QStyle *applicationStyle(QStyle *base)
{
    // A thickness of 8 less a margin of 2 on both sides leaves a handle 4 pixels wide, which the
    // radius of 2 rounds fully at its ends.
    return new ThinScrollBarStyle({8, 2, 2, 40, QColor(255, 255, 255, 60), QColor(255, 255, 255, 110)}, base);
}

void useThinBarStyle(QScrollBar *bar, QStyle *style)
{
    // A widget does not own the style set on it, so `style` has to outlive the bar.
    bar->setStyle(style);
    bar->setAttribute(Qt::WA_Hover);   // the hovered handle is lighter
    bar->setAutoFillBackground(false);
}

RailOverlayBar::RailOverlayBar(QAbstractScrollArea *rail, QStyle *style, int inset)
    : QScrollBar(Qt::Horizontal, rail), m_rail(rail), m_inset(inset)
{
    useThinBarStyle(this, style);
    hide();
    QScrollBar *own = rail->horizontalScrollBar();
    // These links do not echo for ever, because setValue emits valueChanged only for a value that
    // differs.
    connect(own, &QScrollBar::rangeChanged, this, &QScrollBar::setRange);
    connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    rail->installEventFilter(this);
}

bool RailOverlayBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rail) {
        switch (event->type()) {
        case QEvent::Enter:
            // The page step has no change signal to follow, so it is read at each entry; the
            // handle's length depends on it.
            setPageStep(m_rail->horizontalScrollBar()->pageStep());
            setVisible(m_rail->horizontalScrollBar()->maximum() > 0);
            raise();
            break;
        case QEvent::Leave:
            hide();
            break;
        case QEvent::Resize:
            // The bar is 6 pixels high and starts 8 above the bottom, which leaves 2 free below
            // it. A rail narrower than both insets gives a width of 0, not a negative one.
            setGeometry(m_inset, m_rail->height() - 8, std::max(0, m_rail->width() - 2 * m_inset), 6);
            break;
        default:
            break;
        }
    }
    return QScrollBar::eventFilter(watched, event);
}
