/*
 * Draws the four navigation icons as filled vector paths on a 24 x 24 design grid and shows one of
 * them in a small fixed-size widget. The painter is a plain value of type and colour: it scales
 * the grid to the requested size, derives a translucent and a solid brush from the one colour, and
 * hands both to the drawing function for its type. The widget's setters build a new painter value
 * and swap it in, and a repaint is scheduled only when that value differs.
 */
#include "shell/sidebar_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

// A bar from `from` to `to`, `thickness` wide, with round ends.
QPainterPath bar(QPointF from, QPointF to, qreal thickness)
{
    QPainterPath line(from);
    line.lineTo(to);
    QPainterPathStroker stroker;
    stroker.setWidth(thickness);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(line);
}

// Two mirrored curves run from the bottom tip up to the notch and back. For size 6.4 at (12,
// 14.4), s is 3.2, so the tip lies at y 17.28 and the notch at 13.28.
QPainterPath heart(QPointF centre, qreal size)
{
    const qreal s = size / 2;
    QPainterPath path(QPointF(centre.x(), centre.y() + s * 0.9));
    path.cubicTo(centre.x() - s * 1.3, centre.y() + s * 0.05, centre.x() - s * 0.85, centre.y() - s * 1.05,
                 centre.x(), centre.y() - s * 0.35);
    path.cubicTo(centre.x() + s * 0.85, centre.y() - s * 1.05, centre.x() + s * 1.3, centre.y() + s * 0.05,
                 centre.x(), centre.y() + s * 0.9);
    path.closeSubpath();
    return path;
}

void paintHome(QPainter &p, const QBrush &soft, const QBrush &solid)
{
    QPainterPath roof;
    roof.moveTo(2.2, 10.6);
    roof.lineTo(12, 2.4);
    roof.lineTo(21.8, 10.6);
    roof.lineTo(20, 11.2);
    roof.lineTo(4, 11.2);
    roof.closeSubpath();
    // Roof and walls overlap between y 9 and 11.2. Uniting them gives one outline, so the
    // translucent brush covers that strip once and it does not come out darker.
    QPainterPath house = roof.united(roundedRect(4, 9, 16, 12.6, 2.6));
    p.fillPath(house, soft);
    p.fillPath(roundedRect(9.4, 14.2, 5.2, 7.4, 1.6), solid);   // the door stands on the base line
}

void paintCollection(QPainter &p, const QBrush &soft, const QBrush &solid)
{
    QPainterPath tab;
    tab.moveTo(2, 5.2);
    tab.quadTo(2, 2.8, 4.4, 2.8);
    tab.lineTo(9.2, 2.8);
    tab.lineTo(11.6, 5.4);
    tab.lineTo(19.6, 5.4);
    tab.quadTo(22, 5.4, 22, 7.8);
    tab.lineTo(22, 9);
    tab.lineTo(2, 9);
    tab.closeSubpath();
    p.fillPath(tab, soft);
    // The body starts at 7.4 while the tab reaches down to 9, so the overlap leaves no gap along
    // the body's straight top edge.
    p.fillPath(roundedRect(2, 7.4, 20, 13.8, 3), solid);
    // The heart is white whatever the colour, so it reads on the dimmed grey as well.
    p.fillPath(heart(QPointF(12, 14.4), 6.4), QColor::fromRgbF(1, 1, 1, 0.55));
}

void paintDownload(QPainter &p, const QBrush &soft, const QBrush &solid)
{
    p.fillPath(roundedRect(2, 2, 20, 20, 5.5), soft);
    p.fillPath(roundedRect(6.6, 17, 10.8, 1.8, 0.9), solid);
    // The shaft ends at 13.6, inside the arrow head, which tapers from 11.2 to its tip at 15.6.
    // Its round lower end is therefore hidden.
    p.fillPath(roundedRect(11.1, 5.4, 1.8, 8.2, 0.9), solid);
    QPainterPath head;
    head.moveTo(7.6, 11.2);
    head.lineTo(16.4, 11.2);
    head.lineTo(12, 15.6);
    head.closeSubpath();
    p.fillPath(head, solid);
}

void paintClock(QPainter &p, const QBrush &soft, const QBrush &solid)
{
    QPainterPath dial;
    dial.addEllipse(QPointF(12, 13.6), 8.4, 8.4);
    p.fillPath(dial, soft);
    const QPointF centre(12, 13.6);
    p.fillPath(bar(centre, QPointF(12, 8.6), 1.8), solid);
    p.fillPath(bar(centre, QPointF(15.4, 16.6), 1.8), solid);
    QPainterPath bells;
    bells.moveTo(2.4, 6.8);
    bells.quadTo(2.6, 2.6, 6.8, 2.4);
    bells.lineTo(2.4, 6.8);
    bells.moveTo(21.6, 6.8);
    bells.quadTo(21.4, 2.6, 17.2, 2.4);
    bells.lineTo(21.6, 6.8);
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroke around the bells adds 0.8 units on every side and rounds their corners; the union
    // turns fill and stroke into a single shape.
    p.fillPath(bells.united(stroker.createStroke(bells)), solid);
}
} // namespace

void IconsaxNavPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / 24.0, size.height() / 24.0);
    QColor softColor = m_color;
    // This replaces the colour's own alpha and does not multiply it: a colour at alpha 0.5 still
    // gets a 0.40 silhouette, while the details keep 0.5.
    softColor.setAlphaF(0.40);
    const QBrush solid(m_color);
    const QBrush soft(softColor);
    switch (m_type) {
    case IconsaxNavType::home:
        paintHome(painter, soft, solid);
        break;
    case IconsaxNavType::collection:
        paintCollection(painter, soft, solid);
        break;
    case IconsaxNavType::download:
        paintDownload(painter, soft, solid);
        break;
    case IconsaxNavType::clock:
        paintClock(painter, soft, solid);
        break;
    }
    painter.restore();
}

bool IconsaxNavPainter::shouldRepaint(const IconsaxNavPainter &old) const
{
    if (old.m_type != m_type)
        return true;
    return old.m_color != m_color;
}

IconsaxNavIcon::IconsaxNavIcon(IconsaxNavType type, QColor color, QWidget *parent)
    : QWidget(parent), m_painter(type, color)
{
    setFixedSize(22, 22);
    // Mouse events pass through to the widget underneath, so the icon does not take clicks or
    // hover from it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconsaxNavIcon::setType(IconsaxNavType type)
{
    replace(IconsaxNavPainter(type, m_painter.color()));
}

void IconsaxNavIcon::setColor(QColor color)
{
    replace(IconsaxNavPainter(m_painter.type(), color));
}

void IconsaxNavIcon::replace(IconsaxNavPainter next)
{
    // Compare before assigning; afterwards the new value would be compared with itself and no
    // change would ever repaint.
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = next;
    if (repaint)
        update();
}

void IconsaxNavIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(painter, size());
}
