/*
 * Paints the lab's pictures from shapes and gradients held in the code. The workbench, the flask
 * glyph and the fan are written on fixed grids and scaled to the size asked for; the vial and the
 * mist derive their shapes from the size, and the bubbles sit at fixed coordinates. The paint
 * functions save the painter on entry and restore it on exit, so a caller gets its state back. In
 * the workbench the level, the liquid's colour and the row of dots all follow from one fill value,
 * clamped to 0..3, which may be fractional.
 */
#include "features/special_experience/breaking_bad/breaking_bad_painters.h"

#include "features/special_experience/experience_kit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <numbers>

namespace LabPaint {
namespace {

using ExperienceKit::pathFromText;

// Replaces the alpha instead of scaling it: the top byte of `rgb` has no effect on the result.
QColor withAlpha(QRgb rgb, qreal alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The defaults differ from QPen's own square cap and bevel join: lines end exactly at their
// endpoints and corners stay pointed.
QPen stroke(const QBrush &brush, qreal width, Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin)
{
    return QPen(brush, width, Qt::SolidLine, cap, join);
}

// `centreAlign` runs from -1 to 1 across the box with 0 in the middle, y downwards, and `radius`
// is a share of the shorter side. On the 380 by 184 bench, {0, 0.3} and 0.85 give the centre (190,
// 119.6) and a radius of 156.4.
QRadialGradient radial(const QRectF &box, QPointF centreAlign, qreal radius, QColor from, QColor to)
{
    const QPointF centre(box.center().x() + centreAlign.x() * box.width() / 2,
                         box.center().y() + centreAlign.y() * box.height() / 2);
    QRadialGradient gradient(centre, radius * std::min(box.width(), box.height()));
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

constexpr QRgb kPipe = 0xFF30463A;

} // namespace

// y grows downwards, so each drop lifts the surface by 23 units: 152, 129, 106, 83. The full level
// stays below the flask's neck, which ends at 68, and the empty one above its floor at 158.
qreal workbenchLevel(qreal fill)
{
    return 152 - 23 * std::clamp(fill, 0.0, 3.0);
}

// Mixes each channel in a straight line. Half full, at 1.5, the colour is about (138, 203, 164).
QColor workbenchLiquid(qreal fill)
{
    const qreal t = std::clamp(fill, 0.0, 3.0) / 3;
    const QColor blue = QColor::fromRgba(0xFF54BBD5), lime = QColor::fromRgba(0xFFBFDB72);
    return QColor::fromRgbF(float(blue.redF() + (lime.redF() - blue.redF()) * t),
                            float(blue.greenF() + (lime.greenF() - blue.greenF()) * t),
                            float(blue.blueF() + (lime.blueF() - blue.blueF()) * t));
}

QPainterPath flaskPath()
{
    // The text is parsed on the first call only; later calls return a copy of the kept path. The
    // outline is symmetrical about x = 190, the middle of the grid.
    static const QPainterPath path = pathFromText(
        QStringLiteral("M 175,30 L 205,30 L 205,68 C 208,80 230,119 238,138 Q 247,157 229,158 L 151,158 "
                       "Q 133,157 142,138 C 150,119 172,80 175,68 Z"));
    return path;
}

void paintWorkbench(QPainter &painter, const QSizeF &size, qreal fill)
{
    // The smaller of the two scales keeps the proportions, and the rest is split evenly on both
    // sides. A 760 by 400 area gets s = 2, a drawing of 760 by 368 and 16 px free above and below,
    // which are left unpainted.
    const qreal s = std::min(size.width() / kWorkbenchGrid.width(), size.height() / kWorkbenchGrid.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((size.width() - kWorkbenchGrid.width() * s) / 2, (size.height() - kWorkbenchGrid.height() * s) / 2);
    painter.scale(s, s);
    const qreal v = std::clamp(fill, 0.0, 3.0);
    const QColor liquid = workbenchLiquid(v);
    const QPen pipe = stroke(QColor::fromRgba(kPipe), 1.2);
    const QRectF bench(0, 0, 380, 184);

    painter.fillRect(bench, radial(bench, {0, 0.3}, 0.85, QColor::fromRgba(0xFF203B27), QColor::fromRgba(0xFF081512)));
    painter.setPen(QPen(QColor::fromRgba(0x0FACCAB6), 0.6));
    // Thirteen upright lines from 22 to 358, then six level ones from 20 to 160, all 28 units
    // apart.
    for (qreal x = 22; x < 380; x += 28)
        painter.drawLine(QPointF(x, 12), QPointF(x, 168));
    for (qreal y = 20; y < 180; y += 28)
        painter.drawLine(QPointF(12, y), QPointF(368, y));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(pipe);
    // The two pipes end at (88, 112) and (304, 123), inside the beaker and the tube drawn further
    // down; moving a vessel means moving its pipe.
    painter.drawPath(pathFromText(QStringLiteral("M 28,57 L 79,57 Q 88,57 88,66 L 88,112")));
    painter.drawPath(pathFromText(QStringLiteral("M 352,38 L 313,38 Q 304,38 304,46 L 304,123")));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF66835D));
    painter.drawEllipse(QPointF(28, 57), 3, 3);
    painter.drawEllipse(QPointF(352, 38), 3, 3);
    // The tint starts at 101 and the beaker's outline at 87, so the beaker looks filled to just
    // below its rim.
    painter.setBrush(QColor::fromRgba(0x1444BEAD));
    painter.drawRoundedRect(QRectF(QPointF(69, 101), QPointF(106, 144)), 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pipe);
    painter.drawRoundedRect(QRectF(QPointF(69, 87), QPointF(106, 144)), 5, 5);
    painter.drawLine(QPointF(64, 87), QPointF(111, 87));
    painter.drawRoundedRect(QRectF(QPointF(292, 96), QPointF(316, 144)), 12, 12);
    painter.drawLine(QPointF(292, 115), QPointF(316, 115));

    const QRectF glow(QPointF(123, 151), QPointF(257, 172));
    QRadialGradient glowFill(glow.center(), 0.5 * std::min(glow.width(), glow.height()));
    glowFill.setColorAt(0, QColor::fromRgba(0x70829F49));
    glowFill.setColorAt(1, QColor::fromRgba(0x00829F49));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glowFill);
    painter.drawEllipse(glow);

    const QPainterPath flask = flaskPath();
    QLinearGradient glass(135, 28, 245, 28);
    glass.setColorAt(0, QColor::fromRgba(0x406FADAB));
    glass.setColorAt(0.5, QColor::fromRgba(0x076FADAB));
    glass.setColorAt(1, QColor::fromRgba(0x406FADAB));
    painter.fillPath(flask, glass);

    painter.save();
    // Everything up to the matching restore is cut to the flask, so the liquid can be a plain
    // block from 130 to 250, wider than the glass. IntersectClip keeps a clip the caller has set.
    painter.setClipPath(flask, Qt::IntersectClip);
    // At 0 the level of 152 would still lie above the flask's floor and show a thin layer, so an
    // empty flask skips the liquid altogether.
    if (v > 0) {
        const qreal y = workbenchLevel(v);
        QPainterPath surface;
        surface.moveTo(130, y);
        surface.cubicTo(160, y - 5, 211, y + 5, 250, y);
        // The wave is copied before it is closed into a body, so the line drawn later follows the
        // top edge alone and not the sides or the bottom.
        QPainterPath body = surface;
        body.lineTo(250, 164);
        body.lineTo(130, 164);
        body.closeSubpath();
        QLinearGradient fillPaint(135, y, 135, 161);
        fillPaint.setColorAt(0, withAlpha(liquid, 0.85));
        fillPaint.setColorAt(1, withAlpha(liquid, 0.25));
        painter.fillPath(body, fillPaint);
        painter.strokePath(surface, stroke(liquid, 1.3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(liquid, 0.55));
        // The bubbles stand at x 158 to 218 and y 149, 140, 131, 149, 140. The highest is just
        // under 129, the level of one full drop.
        for (int i = 0; i < 5; ++i) {
            const qreal r = i % 2 == 0 ? 1.2 : 2.2;
            painter.drawEllipse(QPointF(158 + 15 * i, 149 - 9 * (i % 3)), r, r);
        }
    }
    painter.strokePath(pathFromText(QStringLiteral("M 181,40 L 181,70 C 174,90 155,124 152,140")),
                       stroke(QColor::fromRgba(0x70D6F5EB), 3, Qt::RoundCap));
    painter.strokePath(pathFromText(QStringLiteral("M 219,113 L 232,140 Q 237,151 225,151")),
                       stroke(QColor::fromRgba(0x60D6F5EB), 1.5));
    painter.restore();

    // Drawn after the clip is lifted, since inside it the outer half of the line would be cut
    // away.
    QLinearGradient outline(140, 30, 240, 30);
    outline.setColorAt(0, QColor::fromRgba(0xCCB5DAD0));
    outline.setColorAt(0.5, QColor::fromRgba(0xFF35594A));
    outline.setColorAt(1, QColor::fromRgba(0xBBD9E4CD));
    painter.strokePath(flask, stroke(outline, 1.3));

    QLinearGradient stopper(0, 26, 0, 33);
    stopper.setColorAt(0, QColor::fromRgba(0xFFB4C9B7));
    stopper.setColorAt(1, QColor::fromRgba(0xFF3A5F4A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(stopper);
    painter.drawRoundedRect(QRectF(QPointF(170, 26), QPointF(210, 33)), 3, 3);

    painter.setPen(QPen(QColor::fromRgba(0x99C7DBC8), 1));
    for (int i = 0; i < 4; ++i)
        painter.drawLine(QPointF(199, 109 + 10 * i), QPointF(i % 2 == 0 ? 216 : 210, 109 + 10 * i));
    painter.setPen(pipe);
    painter.drawLine(QPointF(26, 169), QPointF(354, 169));
    painter.setPen(Qt::NoPen);
    // A dot lights up only once its drop is complete: a fill of 2.4 lights two of three.
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(QColor::fromRgba(v >= i + 1 ? kLime : 0xFF3C5145));
        painter.drawEllipse(QPointF(177 + 13 * i, 177), 2.5, 2.5);
    }
    painter.restore();
}

void paintVial(QPainter &painter, const QSizeF &size, const QColor &color)
{
    const qreal w = size.width(), h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(0.25 * w, 5, 0.5 * w, h - 6), 5, 5);
    painter.fillPath(body, withAlpha(color, 0.12));
    painter.save();
    painter.setClipPath(body, Qt::IntersectClip);
    // The gradient is as tall as the whole vial but starts at 0.48 of its height, so only its
    // first half is seen: at the bottom the alpha is about 0.56, not 0.3.
    QLinearGradient liquid(0, 0.48 * h, 0, 1.48 * h);
    liquid.setColorAt(0, withAlpha(color, 0.85));
    liquid.setColorAt(1, withAlpha(color, 0.3));
    painter.fillRect(QRectF(0, 0.48 * h, w, h), liquid);
    painter.setPen(QPen(withAlpha(QColor(Qt::white), 0.6), 1.2));
    painter.drawLine(QPointF(0.36 * w, 10), QPointF(0.36 * w, h - 7));
    painter.restore();
    painter.strokePath(body, QPen(withAlpha(color, 0.7), 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.75));
    // The cap goes on last and reaches from 1 to 7, covering the body's rounded top edge at 5.
    painter.drawRoundedRect(QRectF(0.18 * w, 1, 0.64 * w, 6), 2, 2);
    painter.restore();
}

void paintFlaskIcon(QPainter &painter, const QSizeF &size)
{
    // Drawn on a 24 by 24 grid. Width and height scale apart, so a size that is not square
    // stretches the glyph and its line with it.
    static const QPainterPath glyph =
        pathFromText(QStringLiteral("M 9,3 L 15,3 L 15,9 L 21,19 Q 22,21 19,21 L 5,21 Q 2,21 3,19 L 9,9 Z"));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / 24, size.height() / 24);
    painter.save();
    painter.setClipPath(glyph, Qt::IntersectClip);
    // A rectangle from y = 15 down, cut to the glyph, makes the liquid's level surface.
    painter.fillRect(QRectF(QPointF(2, 15), QPointF(22, 23)), withAlpha(kLime, 0.4));
    painter.restore();
    const QPen pen = stroke(QColor::fromRgba(kLime), 1.5, Qt::FlatCap, Qt::RoundJoin);
    painter.strokePath(glyph, pen);
    painter.setPen(pen);
    painter.drawLine(QPointF(7, 3), QPointF(17, 3));
    painter.restore();
}

void paintVent(QPainter &painter, const QSizeF &size)
{
    static const QPainterPath blade = pathFromText(QStringLiteral("M 0,-2 C -5,-3 -6,-8 -2,-9 C 3,-11 6,-6 2,-2 Z"));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(size.width() / 22, size.height() / 22);
    // One blade points up from the origin and is painted four times, a quarter turn apart. The
    // four turns add up to 360 degrees, and the hub then covers the blades' roots.
    for (int i = 0; i < 4; ++i) {
        painter.fillPath(blade, withAlpha(kLime, 0.85));
        painter.rotate(90);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kLime));
    painter.drawEllipse(QPointF(0, 0), 1.8, 1.8);
    painter.restore();
}

// Takes no size: the rings rise and grow in threes, (28, 50), (39, 40), (50, 30) with radii 3, 4,
// 5, then begin again. The caller has to provide about 77 by 54 units of room.
void paintBubbles(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kLime), 1.6));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 5; ++i) {
        const int k = i % 3;
        painter.drawEllipse(QPointF(28 + 11 * i, 50 - 10 * k), 3 + k, 3 + k);
    }
    painter.restore();
}

int mistOvalCount(qreal width)
{
    return width >= 600 ? 4 : 2;
}

void paintMist(QPainter &painter, const QSizeF &size)
{
    const int n = mistOvalCount(size.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        // Each oval is 2.2 times its share of the width, so neighbours overlap deeply and no gap
        // shows. For 400 by 160 there are two, 440 by 288, centred at x 100 and 300 and y 144:
        // they just touch the top of the layer and hang far below its bottom.
        const qreal w = 2.2 * size.width() / n, h = 1.8 * size.height();
        const QPointF centre(size.width() * (i + 0.5) / n, 0.9 * size.height());
        const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
        const QRgb rgb = i % 2 == 0 ? 0xFFAACB4C : 0xFF4F9A62;
        // The gradient runs over the oval's own box, stretched with it.
        QRadialGradient gradient(QPointF(0.5, 0.5), 0.5);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, withAlpha(rgb, 0.24));
        gradient.setColorAt(1, withAlpha(rgb, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(box);
    }
    painter.restore();
}

} // namespace LabPaint
