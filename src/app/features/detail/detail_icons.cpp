/*
 * Draws the detail page's own icons and a soft shadow with QPainter. Icons are laid out on a 24 by
 * 24 grid, which is scaled to the largest centred square of the given box, so a wide or tall box
 * doesn't distort them. Shared icons are passed on to paintIcon(), and the rosette's path serves
 * both the plain icon and the version filled with a caller's brush. The shadow is painted once
 * into an image, kept in a static cache, and copied on later calls.
 */
#include "features/detail/detail_icons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QPainterPath rosettePath()
{
    QPainterPath path;
    // A scalloped medal above two ribbon tails.
    const QPointF centre(12, 9.5);
    // Sixteen points, 22.5 degrees apart, alternate between radius 7.4 and 6.2, giving eight tips
    // and eight notches. Point 0 lies at (19.4, 9.5), to the right of the centre.
    for (int i = 0; i < 16; ++i) {
        const qreal angle = i * M_PI / 8;
        const qreal radius = i % 2 ? 6.2 : 7.4;
        const QPointF p(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    QPainterPath tails;
    tails.moveTo(8.4, 14.6);
    tails.lineTo(6.5, 21.5);
    tails.lineTo(9.6, 20);
    tails.lineTo(11.2, 22.5);
    tails.lineTo(12, 16.5);
    tails.lineTo(12.8, 22.5);
    tails.lineTo(14.4, 20);
    tails.lineTo(17.5, 21.5);
    tails.lineTo(15.6, 14.6);
    tails.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 3, 3);
    // The medal reaches down to 16.9 while the tails start at 14.6, so they overlap. Uniting them
    // first keeps that overlap filled, which the path's default odd-even rule would otherwise cut
    // out; the hole is subtracted last.
    return path.united(tails).subtracted(hole);
}

} // namespace

void paintRosette(QPainter &painter, const QRectF &box, const QBrush &brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    // The path is mapped rather than the painter scaled, so the brush stays in the caller's units.
    QTransform grid;
    // The translation is set before the scale, so it stays in the caller's units. In a 40 by 24
    // box the side is 24 and the grid starts 8 units in from the left.
    grid.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    grid.scale(side / 24.0, side / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(grid.map(rosettePath()));
    painter.restore();
}

void paintDetailIcon(QPainter &painter, const AnyIcon &any, const QRectF &box, const QColor &color)
{
    if (const auto *shared = std::get_if<AppIcon>(&any)) {
        paintIcon(painter, *shared, box, color);
        return;
    }
    // std::get throws if the variant holds anything but a DetailIcon, so a further icon type would
    // need its own branch above.
    const DetailIcon icon = std::get<DetailIcon>(any);
    // The house icons are the shared ones.
    if (icon == DetailIcon::Flame || icon == DetailIcon::Hexagon || icon == DetailIcon::Waves) {
        const AppIcon same = icon == DetailIcon::Flame ? AppIcon::LocalFireDepartment
            : icon == DetailIcon::Hexagon              ? AppIcon::Hexagon
                                                       : AppIcon::Waves;
        paintIcon(painter, same, box, color, false);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // The pen scales along with the grid: its width of 2 becomes 1 unit in a box of side 12 and 4
    // in one of side 48.
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Solid parts are drawn without an outline, then the outline pen and empty brush are put back,
    // so strokes may follow a fill within one icon, as the trophy's handles do.
    const auto fill = [&](const QPainterPath &path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };
    switch (icon) {
    case DetailIcon::InfoOutline:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        fill([] { QPainterPath p; p.addEllipse(QPointF(12, 7.8), 1.25, 1.25); return p; }());
        break;
    case DetailIcon::Forum:
        painter.drawRoundedRect(QRectF(3, 4, 12.5, 9.5), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(6, 13.5), QPointF(6, 16.5), QPointF(9, 13.5)}));
        // The rear bubble is left open where the front one covers it; a closed polygon would draw
        // its edge through the front bubble.
        painter.drawPolyline(QPolygonF({QPointF(18.5, 8), QPointF(21, 8), QPointF(21, 17), QPointF(18, 17),
                                        QPointF(18, 20), QPointF(15, 17), QPointF(9.5, 17), QPointF(9.5, 16.2)}));
        break;
    case DetailIcon::Flag:
        painter.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 21));
        painter.drawPolygon(QPolygonF({QPointF(5.5, 4.5), QPointF(18.5, 4.5), QPointF(15.5, 9), QPointF(18.5, 13.5),
                                       QPointF(5.5, 13.5)}));
        break;
    case DetailIcon::Translate:
        painter.drawLine(QPointF(3, 6), QPointF(13, 6));
        painter.drawLine(QPointF(8, 3.5), QPointF(8, 6));
        painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(9, 11), QPointF(4, 16)}));
        painter.drawLine(QPointF(6.5, 10), QPointF(12, 14.5));
        painter.drawPolyline(QPolygonF({QPointF(12.5, 21), QPointF(16.5, 11), QPointF(20.5, 21)}));
        painter.drawLine(QPointF(14, 17.5), QPointF(19, 17.5));
        break;
    case DetailIcon::VideoCamera:
        painter.drawRoundedRect(QRectF(3, 6.5, 12.5, 11), 2, 2);
        painter.drawPolygon(QPolygonF({QPointF(15.5, 10.5), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(15.5, 13.5)}));
        break;
    case DetailIcon::Trophy: {
        QPainterPath cup;
        cup.moveTo(7, 4);
        cup.lineTo(17, 4);
        cup.lineTo(17, 9);
        cup.cubicTo(17, 12.5, 14.8, 14.5, 12, 14.5);
        cup.cubicTo(9.2, 14.5, 7, 12.5, 7, 9);
        cup.closeSubpath();
        cup.addRect(QRectF(11, 14, 2, 4));
        cup.addRoundedRect(QRectF(7.5, 18, 9, 2.5), 1, 1);
        fill(cup);
        // Angles are in sixteenths of a degree and run counter-clockwise from three o'clock.
        // Starting at 90, a span of 180 gives the left half of the ellipse; starting at -90, it
        // gives the right half.
        painter.drawArc(QRectF(3.5, 5, 5, 6), 90 * 16, 180 * 16);
        painter.drawArc(QRectF(15.5, 5, 5, 6), -90 * 16, 180 * 16);
        break;
    }
    case DetailIcon::Rosette:
        fill(rosettePath());
        break;
    case DetailIcon::Check:
        painter.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    case DetailIcon::Flame:
    case DetailIcon::Hexagon:
    case DetailIcon::Waves:
        break;   // drawn by the shared icons, above
    }
    painter.restore();
}

void paintSoftShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color, qreal dy, qreal blur)
{
    // The rings are antialiased shapes, which the raster engine fills on worker threads; a picture
    // of them is made once per look and copied after.
    const QRectF base = box.translated(0, dy);
    // The widest ring reaches blur / 2 beyond the box, and one more unit leaves room for its
    // antialiased edge. A blur of 24 gives a margin of 13.
    const int margin = int(std::ceil(blur / 2)) + 1;
    const QPoint origin(int(std::floor(base.left())) - margin, int(std::floor(base.top())) - margin);
    // Keeps the fraction lost by rounding the origin down. With a left edge of 10.3 and a margin
    // of 13, the origin is -3 and the offset 13.3. The offset is part of the key because the same
    // box at another fraction has different edge pixels.
    const QPointF offset = base.topLeft() - QPointF(origin);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                            .arg(base.width()).arg(base.height()).arg(radius).arg(color.rgba()).arg(blur)
                            .arg(offset.x()).arg(offset.y()).arg(ratio);
    static QHash<QString, QImage> pictures;
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        // The cache is emptied whole once it has passed 256 pictures, so boxes that keep changing
        // size can't make it grow without end.
        if (pictures.size() > 256)
            pictures.clear();
        const QSizeF size = base.size() + QSizeF(2 * margin + 1, 2 * margin + 1);
        // The image is sized in device pixels and tagged with the ratio, so the painting below and
        // the final copy both work in logical units.
        QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int steps = std::max(3, int(blur / 2));
        const QRectF local(offset, base.size());
        // Rings run from the widest to the narrowest and overlap, so the shadow deepens towards
        // the box. For a blur of 24 there are 12 steps with spreads from 12 down to 1; with an
        // opaque colour the outermost has an alpha of 1/72 and the innermost 1/6. The minimum of
        // three steps keeps the division valid at a blur of 0 and each ring's alpha at no more
        // than two thirds of the colour's.
        for (int i = steps; i >= 1; --i) {
            const qreal spread = blur / 2 * i / steps;
            QColor c = color;
            c.setAlphaF(color.alphaF() * 2.0 / steps * (1.0 - qreal(i - 1) / steps));
            p.setBrush(c);
            p.drawRoundedRect(local.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        }
        p.end();
        found = pictures.insert(key, picture);
    }
    painter.drawImage(origin, *found);
}
