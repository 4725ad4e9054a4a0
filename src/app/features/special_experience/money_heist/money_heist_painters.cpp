/*
 * Draws the vault door, the route lines, the gear and a busy spinner with plain QPainter calls,
 * scaled to the canvas or box a caller passes in. The painters hold input values and no drawing
 * state, so a caller fills the fields, calls paint and can keep the result in a pixmap until
 * shouldRepaint reports a difference. The door builds its rings from ringStroke, ringRadius and
 * notchAngle, and the route takes its breathing from lineOpacity. Painter state changed here is
 * saved first and restored at the end.
 */
#include "features/special_experience/money_heist/money_heist_painters.h"

#include "core/theme.h"
#include "features/special_experience/experience_kit.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

QPointF polar(QPointF c, double radius, double angle)
{
    return {c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle)};
}

QString joined(const QList<int> &values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

// Fractions of the canvas, not pixels: {0.03, 0.31} on a 1000 by 500 canvas lands at (30, 155).
struct RoutePoint {
    double x, y;
};
const QList<QList<RoutePoint>> kRoutes = {
    {{0.03, 0.31}, {0.17, 0.31}, {0.23, 0.20}, {0.39, 0.20}},
    {{0.72, 0.78}, {0.84, 0.78}, {0.90, 0.66}, {0.98, 0.66}},
    {{0.12, 0.88}, {0.12, 0.72}, {0.27, 0.72}},
};
constexpr double kDotRadius = 3.2;

} // namespace

// Replaces the colour's own alpha instead of multiplying it, and clamps values outside 0 to 1.
QColor MoneyHeistColors::withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

using namespace MoneyHeistColors;

MoneyRingStroke MoneyVaultDoorPainter::ringStroke(int ring, int selected, const QList<int> &wrong)
{
    const bool isSelected = ring == selected;
    // A wrong ring is red even while it is selected; width and opacity follow the selection alone,
    // so a selected wrong ring is red, 4 wide and 0.92 opaque.
    const QColor color = wrong.contains(ring) ? alarmRed : isSelected ? lightGold : steelGrey;
    return {color, isSelected ? 4.0 : 2.0, isSelected ? 0.92 : 0.58};
}

double MoneyVaultDoorPainter::notchAngle(int notch)
{
    // Notches sit 60 degrees apart: notch 0 gives -90 degrees, the top, and notch 3 gives +90, the
    // bottom.
    return notch * kPi / 3 - kPi / 2;
}

bool MoneyVaultDoorPainter::shouldRepaint(const MoneyVaultDoorPainter &old) const
{
    // The flags are compared in list order, so {0, 2} and {2, 0} count as different and cause a
    // repaint.
    return QList<int>(values.begin(), values.end()) != QList<int>(old.values.begin(), old.values.end())
        || selected != old.selected || joined(wrong) != joined(old.wrong);
}

void MoneyVaultDoorPainter::paint(QPainter &p, QSizeF size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2, size.height() / 2);
    // The rim's stroke is centred on R and reaches 0.0275 R beyond it. On a 400 px canvas R is 188
    // and the rim ends near 193, inside the 200 available.
    const double R = 0.47 * std::min(size.width(), size.height());
    const QRectF body(c.x() - R, c.y() - R, 2 * R, 2 * R);

    QRadialGradient bodyFill(c, R);
    bodyFill.setColorAt(0, QColor::fromRgba(0xFF5A6063));
    bodyFill.setColorAt(0.56, QColor::fromRgba(0xFF272A2C));
    bodyFill.setColorAt(1, QColor::fromRgba(0xFF0D0E0F));
    p.setPen(Qt::NoPen);
    p.setBrush(bodyFill);
    p.drawEllipse(body);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0xFF777C7F), 0.055 * R));
    p.drawEllipse(c, R, R);
    p.setPen(QPen(withAlpha(Qt::black, 0.72), 2));
    p.drawEllipse(c, 0.89 * R, 0.89 * R);

    p.setPen(Qt::NoPen);
    for (int i = 0; i < 16; ++i) {
        const QPointF bolt = polar(c, 0.82 * R, i * kPi / 8);
        // The shine spans slightly more than the bolt's 0.026 R radius and runs left to right at
        // each bolt, so the light seems to come from one side around the whole door.
        const double half = 0.03 * R;
        QLinearGradient shine(bolt.x() - half, bolt.y(), bolt.x() + half, bolt.y());
        shine.setColorAt(0, QColor::fromRgba(0xFFB9BFC2));
        shine.setColorAt(1, QColor::fromRgba(0xFF303335));
        p.setBrush(shine);
        p.drawEllipse(bolt, 0.026 * R, 0.026 * R);
    }

    for (int i = 0; i < 3; ++i) {
        const MoneyRingStroke stroke = ringStroke(i, selected, wrong);
        // Ring 0 is the outermost: with R at 188 the three radii are about 118, 88 and 58.
        const double d = ringRadius(i) * R;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(stroke.color, stroke.opacity), stroke.width));
        p.drawEllipse(c, d, d);
        for (int j = 0; j < 6; ++j) {
            const bool value = j == values[i];
            const double angle = notchAngle(j);
            QPen pen(value ? stroke.color : withAlpha(steelGrey, 0.38), value ? 5 : 2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // The notch of the ring's value reaches 12 px inward and 7 outward, the others 7 and
            // 4. These lengths are pixels and do not shrink with the door.
            p.drawLine(polar(c, d - (value ? 12 : 7), angle), polar(c, d + (value ? 7 : 4), angle));
        }
    }

    QRadialGradient hub(c, 0.17 * R);
    hub.setColorAt(0, QColor::fromRgba(0xFF2D3032));
    hub.setColorAt(1, QColor::fromRgba(0xFF090A0B));
    p.setPen(Qt::NoPen);
    p.setBrush(hub);
    p.drawEllipse(c, 0.17 * R, 0.17 * R);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(brass, 0.72), 4));
    p.drawEllipse(c, 0.12 * R, 0.12 * R);
    QPen handle(lightGold, 4);
    handle.setCapStyle(Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(c, c - QPointF(0, 0.1 * R));
    p.restore();
}

double MoneyRoutePainter::lineOpacity(double phase, double intensity)
{
    const double pulse = std::sin(2 * kPi * phase);
    // The sine covers a full period, so phase 1 meets phase 0 without a jump. Intensity scales the
    // clamped result: phase 0.25 at intensity 0.5 gives 0.73 * 0.5 = 0.365.
    return std::clamp(0.55 + 0.18 * pulse, 0.0, 1.0) * intensity;
}

QList<QRectF> MoneyRoutePainter::bounds(QSizeF size)
{
    QList<QRectF> boxes;
    for (const QList<RoutePoint> &route : kRoutes) {
        QRectF box;
        for (const RoutePoint &point : route) {
            const QPointF at(point.x * size.width(), point.y * size.height());
            box = box.united(QRectF(at, at));
        }
        boxes << box.adjusted(-kDotRadius - 2, -kDotRadius - 2, kDotRadius + 2, kDotRadius + 2);
    }
    return boxes;
}

void MoneyRoutePainter::paint(QPainter &p, QSizeF size) const
{
    // Leaves before save(), so no restore() is owed.
    if (intensity <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen line(withAlpha(alarmRed, lineOpacity(phase, intensity)), 1.4);
    line.setCapStyle(Qt::SquareCap);
    line.setJoinStyle(Qt::MiterJoin);
    // The dots depend on intensity but not on phase, so they stay steady while the lines breathe.
    const QColor dot = withAlpha(brass, 0.72 * intensity);
    for (const QList<RoutePoint> &route : kRoutes) {
        QPolygonF polyline;
        for (const RoutePoint &point : route)
            polyline << QPointF(point.x * size.width(), point.y * size.height());
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(polyline);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (const QPointF &at : polyline)
            p.drawEllipse(at, kDotRadius, kDotRadius);
    }
    p.restore();
}

void MoneyPlayGearPainter::paint(QPainter &p, QSizeF size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = 0.44 * std::min(size.width(), size.height());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0xFF393B3C), 8));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(withAlpha(alarmRed, 0.74), 2));
    p.drawEllipse(c, 0.72 * r, 0.72 * r);
    for (int i = 0; i < 12; ++i) {
        // Teeth 0, 3, 6 and 9 are brass, which puts them at the right, bottom, left and top before
        // any rotation.
        QPen tooth(i % 3 == 0 ? brass : steelGrey, 5);
        tooth.setCapStyle(Qt::RoundCap);
        p.setPen(tooth);
        const double angle = i * kPi / 6;
        p.drawLine(polar(c, r - 3, angle), polar(c, r + 8, angle));
    }
    p.restore();
}

void paintMoneySpinner(QPainter &p, const QRectF &box, const QColor &color, qreal stroke, double turn)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Insetting by half the stroke keeps the pen's outer edge inside the box.
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing turn run clockwise. fmod drops whole turns, so 3.25 draws like 0.25.
    const int start = int(std::lround(-std::fmod(turn, 1.0) * 360 * 16));
    p.drawArc(arc, start + 90 * 16, -270 * 16);
    p.restore();
}

QFont moneyHeistFont(qreal px, QFont::Weight weight, qreal letterSpacing)
{
    QFont font = Theme::font(Theme::TextStyle::BodyMedium, weight);
    // Pixel sizes are whole numbers in QFont, so 12.4 becomes 12. A size below 0.5 would round to
    // 0, which QFont does not accept.
    font.setPixelSize(int(std::lround(px)));
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}
