/*
 * Paints icons from hard-coded coordinates centred around (12, 12), so the caller scales the
 * painter to its target size first. The painter's pen gives the strokes their look, while filled
 * shapes are gathered into one path and go through the local fill step, which uses the given
 * colour. Outlined shapes such as the hexagon also take the painter's current brush, so they stay
 * hollow only if that brush is empty on entry.
 */
#include "shared/icons_p.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Spaces the corners evenly on a circle. As y grows downwards, rising angles run clockwise on
// screen. With zero corners the loop never divides and the polygon is empty.
QPolygonF regular(int corners, QPointF centre, qreal radius, qreal startDegrees)
{
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const qreal a = (startDegrees + i * 360.0 / corners) * M_PI / 180;
        polygon << centre + QPointF(std::cos(a), std::sin(a)) * radius;
    }
    return polygon;
}

} // namespace

void paintExperienceIcon(QPainter &painter, AppIcon icon, const QColor &color)
{
    // Kept because fill switches the pen off; strokes drawn after a fill, like the stick in Toys,
    // need it back.
    const QPen pen = painter.pen();
    // Draws without an outline so the shape does not grow by half the pen width. The brush ends as
    // NoBrush, not as whatever it was before, so later outlines stay hollow.
    auto fill = [&](const QPainterPath &path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };
    switch (icon) {
    case AppIcon::AutoAwesome: {
        QPainterPath stars = iconStar(QPointF(10, 14), 6.5);
        stars.addPath(iconStar(QPointF(18, 6), 3.2));
        stars.addPath(iconStar(QPointF(18.5, 18), 2.4));
        fill(stars);
        break;
    }
    case AppIcon::AutoFixHigh: {
        painter.drawLine(QPointF(4, 20), QPointF(15, 9));
        QPainterPath stars = iconStar(QPointF(18, 5), 2.8);
        stars.addPath(iconStar(QPointF(9, 5), 2));
        stars.addPath(iconStar(QPointF(19, 14), 2));
        fill(stars);
        break;
    }
    case AppIcon::AcUnit:
        for (int i = 0; i < 3; ++i) {
            // Lines at 0, 60 and 120 degrees, each passing through the centre, make six arms of
            // length 9.
            const qreal a = i * M_PI / 3;
            const QPointF d(std::cos(a) * 9, std::sin(a) * 9);
            painter.drawLine(QPointF(12, 12) - d, QPointF(12, 12) + d);
        }
        break;
    case AppIcon::BatteryChargingFull: {
        painter.drawRoundedRect(QRectF(7, 4, 10, 17), 1.5, 1.5);
        painter.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
        QPainterPath bolt;
        bolt.moveTo(13, 7);
        bolt.lineTo(9.5, 13);
        bolt.lineTo(12, 13);
        bolt.lineTo(11, 18);
        bolt.lineTo(14.5, 11.5);
        bolt.lineTo(12, 11.5);
        bolt.closeSubpath();
        fill(bolt);
        break;
    }
    case AppIcon::BlurCircular:
    case AppIcon::BlurOn: {
        QPainterPath dots;
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 5; ++column) {
                const QPointF at(4 + column * 4, 4 + row * 4);
                const qreal far = std::hypot(at.x() - 12, at.y() - 12);
                // The round variant drops the far dots of the grid: (12, 4) lies 8 from the centre
                // and stays, (8, 4) lies about 8.9 away and goes. 13 of the 25 dots remain.
                if (icon == AppIcon::BlurCircular && far > 8.6)
                    continue;
                // Dots shrink outwards: the centre one gets 1.6, those 4 or about 5.7 away get
                // 1.25, and those from 8 on get 0.8.
                const qreal r = far < 3 ? 1.6 : far < 6 ? 1.25 : 0.8;
                dots.addEllipse(at, r, r);
            }
        }
        fill(dots);
        break;
    }
    case AppIcon::CloseFullscreen:
        painter.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(10, 10), QPointF(10, 4)}));
        painter.drawLine(QPointF(10, 10), QPointF(4, 4));
        painter.drawPolyline(QPolygonF({QPointF(20, 14), QPointF(14, 14), QPointF(14, 20)}));
        painter.drawLine(QPointF(14, 14), QPointF(20, 20));
        break;
    case AppIcon::Diamond:
        painter.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(17, 4), QPointF(21, 9), QPointF(12, 20), QPointF(3, 9)}));
        painter.drawLine(QPointF(3, 9), QPointF(21, 9));
        break;
    case AppIcon::Hexagon:
        // Starting at 30 degrees puts corners at 90 and 270, so the hexagon stands on a point with
        // upright left and right sides.
        painter.drawPolygon(regular(6, QPointF(12, 12), 8.5, 30));
        break;
    case AppIcon::HistoryEdu: {
        painter.drawRoundedRect(QRectF(4, 8, 12, 13), 1.5, 1.5);
        QPainterPath quill;
        quill.moveTo(21, 3);
        quill.cubicTo(15, 4, 12, 9, 11, 15);
        // The second curve ends where the first began, so the outline is closed without
        // closeSubpath.
        quill.cubicTo(15, 13, 19, 9, 21, 3);
        fill(quill);
        break;
    }
    case AppIcon::KeyboardReturn:
        painter.drawPolyline(QPolygonF({QPointF(19, 5), QPointF(19, 13), QPointF(5, 13)}));
        painter.drawPolyline(QPolygonF({QPointF(9, 9), QPointF(5, 13), QPointF(9, 17)}));
        break;
    case AppIcon::LocalFireDepartment: {
        QPainterPath flame;
        flame.moveTo(12, 2.5);
        flame.cubicTo(13, 7, 18.5, 9, 18.5, 14.5);
        flame.cubicTo(18.5, 18.5, 15.5, 21.5, 12, 21.5);
        flame.cubicTo(8.5, 21.5, 5.5, 18.5, 5.5, 14.5);
        flame.cubicTo(5.5, 11, 8, 9.5, 9, 7);
        flame.cubicTo(10, 9.5, 10.5, 11, 11, 12);
        // Returns to the starting point at the tip, which closes the outline.
        flame.cubicTo(12.5, 9, 12.5, 6, 12, 2.5);
        fill(flame);
        break;
    }
    case AppIcon::Logout:
        painter.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(4, 4), QPointF(4, 20), QPointF(10, 20)}));
        painter.drawLine(QPointF(9, 12), QPointF(20, 12));
        painter.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)}));
        break;
    case AppIcon::SensorDoor:
        painter.drawRoundedRect(QRectF(6, 3, 12, 18), 1.5, 1.5);
        // The knob is filled and also stroked, as the pen stays on; the brush is then cleared
        // again for whatever is drawn next.
        painter.setBrush(color);
        painter.drawEllipse(QPointF(15, 12.5), 0.9, 0.9);
        painter.setBrush(Qt::NoBrush);
        break;
    case AppIcon::Toys: {
        QPainterPath blades;
        for (int i = 0; i < 4; ++i) {
            const qreal a = i * M_PI / 2;
            const QPointF tip = QPointF(12, 10) + QPointF(std::cos(a), std::sin(a)) * 7;
            // Each blade is a triangle from the hub to a point 7 away and another 5 away, turned
            // 0.7 radians (about 40 degrees) further. With blades 90 degrees apart, a gap of about
            // 50 degrees is left between them.
            const QPointF side = QPointF(12, 10) + QPointF(std::cos(a + 0.7), std::sin(a + 0.7)) * 5;
            blades.moveTo(12, 10);
            blades.lineTo(tip);
            blades.lineTo(side);
            blades.closeSubpath();
        }
        fill(blades);
        painter.drawLine(QPointF(12, 10), QPointF(12, 21));
        break;
    }
    case AppIcon::WarningAmber:
        painter.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21, 20), QPointF(3, 20)}));
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // A point is painted as wide as the pen, so the dot keeps pace with the stroke width.
        painter.drawPoint(QPointF(12, 17));
        break;
    case AppIcon::Waves:
        for (qreal y : {7.0, 12.0, 17.0}) {
            QPainterPath wave;
            wave.moveTo(3, y);
            // Control points 3 above and then 3 below the line give one full swing per 9 units.
            // The next curve sets off in the direction this one arrives, so they join at x = 12
            // without a kink.
            wave.cubicTo(6, y - 3, 9, y + 3, 12, y);
            wave.cubicTo(15, y - 3, 18, y + 3, 21, y);
            painter.drawPath(wave);
        }
        break;
    case AppIcon::Window:
        painter.drawRect(QRectF(4, 4, 16, 16));
        painter.drawLine(QPointF(12, 4), QPointF(12, 20));
        painter.drawLine(QPointF(4, 12), QPointF(20, 12));
        break;
    case AppIcon::WorkspacePremium:
        painter.drawEllipse(QPointF(12, 9.5), 5.5, 5.5);
        painter.drawPolyline(QPolygonF({QPointF(8.5, 14), QPointF(8, 21), QPointF(12, 19), QPointF(16, 21), QPointF(15.5, 14)}));
        break;
    // Any other icon value paints nothing and leaves the painter as it was.
    default:
        break;
    }
}
