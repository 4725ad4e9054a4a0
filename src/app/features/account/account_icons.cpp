/*
 * Strokes the account icons on a 24-unit grid and shows one of them in a fixed-size widget. The
 * drawing function keeps no state and restores the painter it was given; the widget calls it
 * through its paint cache with its own rectangle as the box.
 */
#include "features/account/account_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void paintAccountIcon(QPainter &painter, AccountIcon icon, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the icon is centred in the rest. A 48 by 24 box at the
    // origin gives side 24, shifted 12 to the right and 0 down.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // From here on lengths are grid units, the pen width included: at side 48 the 2.0 pen is 4
    // units wide in the caller's coordinates.
    painter.scale(side / 24.0, side / 24.0);
    const QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(3, 3, 18, 18);
    switch (icon) {
    case AccountIcon::History:
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 200 and running 310 clockwise ends at -110, that is 250, which leaves a 50 degree gap at
        // the lower left.
        painter.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
        painter.drawPolyline(QPolygonF({QPointF(2.5, 9.5), QPointF(4.6, 12.6), QPointF(7.4, 10.2)}));
        painter.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(14.8, 13.8)}));
        break;
    case AccountIcon::Info:
        painter.drawEllipse(ring);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // With the round cap a point becomes a dot as wide as the pen.
        painter.drawPoint(QPointF(12, 7.5));
        break;
    case AccountIcon::CreditCard:
        painter.drawRoundedRect(QRectF(3, 6, 18, 12.5), 2, 2);
        painter.drawLine(QPointF(3, 10), QPointF(21, 10));
        painter.drawLine(QPointF(6.5, 15), QPointF(10, 15));
        break;
    case AccountIcon::Bitcoin: {
        painter.drawEllipse(ring);
        // The thinner pen applies to this icon's inner strokes only; restore at the end puts the
        // caller's pen back.
        QPen thin = pen;
        thin.setWidthF(1.6);
        painter.setPen(thin);
        // Each moveTo starts a separate open stroke: the upper bowl, the lower bowl and the stem.
        // They stay outlines because the brush is off.
        QPainterPath b;
        b.moveTo(9.5, 7.5);
        b.lineTo(13, 7.5);
        b.cubicTo(15.6, 7.5, 15.6, 11.6, 13, 11.6);
        b.lineTo(9.5, 11.6);
        b.moveTo(13, 11.6);
        b.cubicTo(16.2, 11.6, 16.2, 16.5, 13, 16.5);
        b.lineTo(9.5, 16.5);
        b.moveTo(10.5, 7.5);
        b.lineTo(10.5, 16.5);
        painter.drawPath(b);
        painter.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
        painter.drawLine(QPointF(11.5, 16.5), QPointF(11.5, 18));
        break;
    }
    case AccountIcon::Globe:
        painter.drawEllipse(ring);
        painter.drawEllipse(QRectF(8, 3, 8, 18));
        painter.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
        painter.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
        break;
    case AccountIcon::Check:
        painter.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7.5)}));
        break;
    }
    painter.restore();
}

AccountIconView::AccountIconView(AccountIcon icon, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so an icon does not block the row it sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AccountIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Rows of these scroll by; a kept picture spares the antialiased strokes on every frame.
    m_paintCache.draw(painter, this, 0, [this](QPainter &p) { paintAccountIcon(p, m_icon, QRectF(rect()), m_color); });
}
