// The sprite sheet of the floating objects and the three house pictures.
#include "picture_kit.h"

#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>

using namespace PictureKit;

namespace {

constexpr double kCell = 256; // every object is drawn on a cell of this side

// Takes radii, not diameters: centre (128, 146) with 84 and 80 covers x from 44 to 212 and y from
// 66 to 226.
QPainterPath ellipse(QPointF c, double rx, double ry)
{
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    return path;
}

// The first point starts the path, the others add edges, and closing it draws the last edge back
// to the start, so the first point need not be repeated.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        first ? path.moveTo(point) : path.lineTo(point);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// A round form lit from the upper left.
void ball(QPainter &p, const QPainterPath &shape, const QColor &base, double gloss = 0.5)
{
    const QRectF b = shape.boundingRect();
    // The light's centre moves up and left by a share of the shape's own size, so the look is the
    // same at any scale. A shape 168 by 160 centred on (128, 146) is brightest near (91, 104), and
    // the gradient's radius is 131.
    QRadialGradient g(b.center() + QPointF(-b.width() * 0.22, -b.height() * 0.26), std::max(b.width(), b.height()) * 0.78);
    // Gloss 0.5 asks for lighter(130); gloss 0 gives lighter(100), which leaves the base colour
    // unchanged.
    g.setColorAt(0, base.lighter(100 + int(60 * gloss)));
    g.setColorAt(0.45, base);
    g.setColorAt(1, mix(base, Qt::black, 0.62));
    p.fillPath(shape, g);
}

// Leaves its pen and an empty brush on the painter, so whatever is drawn next has to set its own.
void outline(QPainter &p, const QPainterPath &shape, const QColor &colour, double width = 2)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// The shadow an object throws on the air below it: soft, offset down and right.
void dropShadow(QPainter &p, const QPainterPath &shape, double blur = 8, QPointF offset = {6, 9}, double alpha = 0.45)
{
    // Call this before the object is filled, or the shadow lies on top of it.
    softLayer(p, blur, [&](QPainter &s) { s.fillPath(shape.translated(offset), rgba(0xFF000000, alpha)); });
}

// Draws along the x axis from the origin after moving to `root` and turning by `angle`. Since y
// grows downwards, a positive angle turns clockwise.
void feather(QPainter &p, QPointF root, double angle, double length, double width, const QColor &colour)
{
    p.save();
    p.translate(root);
    p.rotate(angle);
    QPainterPath vane;
    vane.moveTo(0, 0);
    // The vane is uneven on purpose of shape: its control points reach a full width above the
    // shaft and 0.6 of it below.
    vane.cubicTo(length * 0.3, -width, length * 0.8, -width * 0.8, length, 0);
    vane.cubicTo(length * 0.8, width * 0.5, length * 0.3, width * 0.6, 0, 0);
    QLinearGradient g(0, -width, 0, width);
    g.setColorAt(0, colour.lighter(125));
    g.setColorAt(1, colour.darker(140));
    p.fillPath(vane, g);
    p.setPen(QPen(colour.darker(170), 1.0));
    p.drawLine(QPointF(0, 0), QPointF(length * 0.96, 0));
    p.setPen(QPen(colour.darker(130), 0.7));
    // Five barbs on the upper side, from 1/7 to 5/7 of the length, each ending 0.8/7 further
    // along, so they lean towards the tip.
    for (int i = 1; i < 6; ++i)
        p.drawLine(QPointF(length * i / 7.0, 0), QPointF(length * (i + 0.8) / 7.0, -width * 0.7));
    p.restore();
}

// A wing of overlapping feathers fanning from `root`; side -1 spreads to the left.
void wing(QPainter &p, QPointF root, int side, double span, const QColor &colour)
{
    for (int i = 0; i < 7; ++i) {
        // The right wing runs from -28 to 38 degrees in steps of 11; the left one is its mirror,
        // 180 minus that, from 208 to 142. A change to one side's numbers must be made to the
        // other as well.
        const double angle = side < 0 ? 180 + 28 - i * 11 : -28 + i * 11;
        // Feathers grow from 0.55 to 0.97 of the span, so a span of 112 gives about 62 to 109.
        // Later ones are painted over earlier ones.
        feather(p, root, angle, span * (0.55 + 0.07 * i), span * 0.12, mix(colour, Qt::white, 0.08 * i));
    }
}

// Painted from back to front: the shadow and limbs come before the dress, which hides where they
// join, and the head comes last over the top of the body.
void inflatedAunt(QPainter &p)
{
    const QPainterPath body = ellipse({128, 146}, 84, 80);
    dropShadow(p, body);
    // Stubby limbs sticking out of the swollen body.
    auto limb = [&](QPointF from, QPointF to, double width, const QColor &colour) {
        // Three strokes on one line make a rounded limb: a dark one 3 wider as its edge, the
        // colour itself, and a thin highlight moved up and left. For width 15 they are 18, 15 and
        // 4.5 wide.
        p.setPen(QPen(colour.darker(150), width + 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, to);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, to);
        p.setPen(QPen(colour.lighter(125), width * 0.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from + QPointF(-width * 0.2, -width * 0.2), to + QPointF(-width * 0.2, -width * 0.2));
    };
    const QColor skin = rgba(0xFFF0C2A2), stocking = rgba(0xFFD9B8A0);
    // The first point of each limb lies inside the body ellipse, so the dress painted later covers
    // it. A starting point moved outside the ellipse would show its round cap.
    limb({58, 112}, {30, 88}, 15, skin);
    limb({198, 112}, {226, 92}, 15, skin);
    limb({100, 218}, {92, 238}, 14, stocking);
    limb({156, 218}, {166, 238}, 14, stocking);
    // Shoes.
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF2A1A14));
    p.drawRoundedRect(QRectF(78, 234, 24, 12), 6, 6);
    p.drawRoundedRect(QRectF(158, 234, 24, 12), 6, 6);
    // The tweed dress stretched tight.
    ball(p, body, rgba(0xFF7B4A62), 0.7);
    p.save();
    // The tweed lines and the belt run past the dress; this clip trims them to its shape and ends
    // with the restore before the buttons.
    p.setClipPath(body);
    p.setPen(QPen(rgba(0xFFB27E96, 0.35), 1.2));
    for (int i = -8; i <= 8; ++i) {
        // Two slanting lines per step cross to form the check. For i = 0 they run from (38, 60) to
        // (218, 232) and from (218, 60) to (38, 232).
        p.drawLine(QPointF(128 + i * 14 - 90, 60), QPointF(128 + i * 14 + 90, 232));
        p.drawLine(QPointF(128 + i * 14 + 90, 60), QPointF(128 + i * 14 - 90, 232));
    }
    // The belt and the buttons straining.
    p.setPen(QPen(rgba(0xFF3A2030), 7));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. From 190 over
    // 160 degrees is the lower side of the ellipse, so the belt sags.
    p.drawArc(QRectF(44, 120, 168, 60), 190 * 16, 160 * 16);
    p.restore();
    for (int i = 0; i < 3; ++i) {
        const QPainterPath button = ellipse({128, 96.0 + i * 22}, 5, 5);
        ball(p, button, rgba(0xFFD8B060));
    }
    // A stretched-skin gloss.
    softLayer(p, 6, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFFFFF, 0.45));
        s.drawEllipse(QPointF(92, 104), 22, 14);
    });
    // Head, perched on top, with a bun of hair and a startled face.
    const QPainterPath head = ellipse({128, 50}, 25, 26);
    // The bun is painted before the head, whose top at y = 24 hides the bun's lower part, which
    // reaches down to 34.
    ball(p, ellipse({128, 22}, 16, 12), rgba(0xFF8C8278), 0.4);
    ball(p, head, skin, 0.4);
    QPainterPath hair;
    hair.moveTo(103, 48);
    hair.cubicTo(104, 22, 152, 22, 153, 48);
    hair.cubicTo(146, 36, 112, 36, 103, 48);
    p.fillPath(hair, rgba(0xFF8C8278));
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF2A1A14));
    p.drawEllipse(QPointF(119, 50), 2.6, 3.2);
    p.drawEllipse(QPointF(137, 50), 2.6, 3.2);
    p.setBrush(rgba(0xFFE07A7A, 0.5));
    p.drawEllipse(QPointF(112, 60), 6, 4);
    p.drawEllipse(QPointF(144, 60), 6, 4);
    p.setBrush(rgba(0xFF6A2A2A));
    p.drawEllipse(QPointF(128, 65), 2.6, 3.2);
    outline(p, body, rgba(0xFF2A1420, 0.7));
}

void flyingCar(QPainter &p)
{
    p.save();
    // Turns and shrinks the car about (128, 132), which stays where it is. The shapes below are
    // written for a level, full-size car, and the turn of -8 degrees lifts its right end, the one
    // with the headlamp.
    p.translate(128, 132);
    p.rotate(-8);
    p.scale(0.9, 0.9);
    p.translate(-128, -132);
    QPainterPath body;
    body.moveTo(20, 150);
    body.cubicTo(18, 130, 26, 122, 48, 118);
    body.lineTo(80, 112);
    body.cubicTo(92, 86, 104, 80, 128, 80);
    body.lineTo(170, 80);
    body.cubicTo(186, 80, 196, 96, 204, 112);
    body.lineTo(226, 116);
    body.cubicTo(240, 120, 242, 136, 238, 150);
    body.closeSubpath();
    // The shadow falls 26 below the car, much further than the default 9, which makes it look high
    // in the air.
    dropShadow(p, body, 10, {4, 26}, 0.35);
    // Clouds the car flies through.
    softLayer(p, 7, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFFFFF, 0.75));
        for (QPointF c : {QPointF(50, 186), QPointF(74, 194), QPointF(100, 190), QPointF(34, 196)})
            s.drawEllipse(c, 20, 13);
    });
    // Two-tone body: pale blue below, cream roof.
    QLinearGradient paint(0, 80, 0, 156);
    paint.setColorAt(0, rgba(0xFFA8D4E2));
    paint.setColorAt(0.5, rgba(0xFF6FA9BF));
    paint.setColorAt(1, rgba(0xFF2E5566));
    p.fillPath(body, paint);
    // Lies inside the outline of the body, so the blue remains as a rim round the cream.
    QPainterPath roof;
    roof.moveTo(84, 112);
    roof.cubicTo(94, 88, 106, 84, 128, 84);
    roof.lineTo(168, 84);
    roof.cubicTo(182, 84, 192, 98, 198, 112);
    roof.closeSubpath();
    p.fillPath(roof, rgba(0xFFEDE6D2));
    // Windows with a sky reflection.
    QPainterPath windows;
    windows.moveTo(94, 110);
    windows.cubicTo(102, 94, 110, 90, 126, 90);
    windows.lineTo(126, 110);
    windows.closeSubpath();
    // A second subpath in the same path, so both windows are filled in one go and share one
    // gradient.
    windows.moveTo(134, 90);
    windows.lineTo(166, 90);
    windows.cubicTo(176, 90, 184, 100, 190, 110);
    windows.lineTo(134, 110);
    windows.closeSubpath();
    QLinearGradient glass(0, 90, 0, 110);
    glass.setColorAt(0, rgba(0xFFCFE8F2));
    glass.setColorAt(1, rgba(0xFF3A5A6E));
    p.fillPath(windows, glass);
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.6), 2));
    p.drawLine(QPointF(142, 108), QPointF(154, 92));
    p.drawLine(QPointF(104, 108), QPointF(112, 96));
    // Chrome: bumpers, a waist line and a door handle.
    p.setPen(QPen(rgba(0xFFE8EEF2), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 148), QPointF(30, 148));
    p.drawLine(QPointF(230, 148), QPointF(242, 146));
    p.setPen(QPen(rgba(0xFFE8EEF2, 0.8), 1.6));
    p.drawLine(QPointF(40, 126), QPointF(228, 128));
    p.setPen(QPen(rgba(0xFF1E3A48, 0.7), 1.4));
    p.drawLine(QPointF(130, 112), QPointF(132, 150));
    p.drawLine(QPointF(86, 112), QPointF(84, 150));
    // Headlamp lit.
    softLayer(p, 6, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        // The glow is composed with Plus, which adds to the colours underneath and so brightens
        // them, where normal painting would cover them.
        s.setBrush(rgba(0xFFFFE9A0, 0.9));
        s.drawEllipse(QPointF(236, 128), 9, 7);
    }, 1.0, QPainter::CompositionMode_Plus);
    p.setBrush(rgba(0xFFFFF6D8));
    p.setPen(QPen(rgba(0xFFB8C4CC), 1.5));
    p.drawEllipse(QPointF(234, 128), 5, 5);
    // Wheels.
    for (double x : {64.0, 190.0}) {
        // The wheels come after the body and overlap its lower edge at y = 150. The tyre, hub and
        // cap share one centre, with radii 19, 10 and 5.
        const QPainterPath tyre = ellipse({x, 152}, 19, 19);
        p.fillPath(tyre, rgba(0xFF15181A));
        ball(p, ellipse({x, 152}, 10, 10), rgba(0xFFC8D0D6), 0.8);
        p.setPen(QPen(rgba(0xFF3A4248), 1.2));
        p.drawEllipse(QPointF(x, 152), 5, 5);
    }
    outline(p, body, rgba(0xFF1A303A, 0.8), 2);
    p.restore();
}

void sortingHat(QPainter &p)
{
    QPainterPath brim;
    brim.moveTo(22, 196);
    brim.cubicTo(30, 172, 96, 164, 128, 166);
    brim.cubicTo(168, 164, 232, 172, 236, 198);
    brim.cubicTo(230, 222, 170, 230, 128, 228);
    brim.cubicTo(84, 230, 26, 222, 22, 196);
    QPainterPath crown;
    crown.moveTo(66, 196);
    crown.cubicTo(76, 150, 92, 110, 112, 80);
    crown.cubicTo(124, 60, 140, 40, 168, 34);
    crown.cubicTo(190, 30, 206, 44, 210, 64);
    crown.cubicTo(196, 54, 178, 56, 168, 70);
    crown.cubicTo(156, 92, 164, 140, 194, 196);
    crown.cubicTo(150, 210, 106, 210, 66, 196);
    // The two shapes are joined first, so their shadow is one shape and is not darker where brim
    // and crown overlap.
    dropShadow(p, brim.united(crown));
    const QColor leather = rgba(0xFF6E4B2E);
    QRadialGradient brimLight(QPointF(96, 180), 150);
    brimLight.setColorAt(0, leather.lighter(135));
    brimLight.setColorAt(0.6, leather);
    brimLight.setColorAt(1, leather.darker(220));
    p.fillPath(brim, brimLight);
    QLinearGradient crownLight(70, 80, 200, 150);
    crownLight.setColorAt(0, leather.lighter(140));
    crownLight.setColorAt(0.5, leather);
    crownLight.setColorAt(1, leather.darker(230));
    p.fillPath(crown, crownLight);
    p.save();
    // Creases, fold and patch are drawn as plain strokes; the clip ends them at the edge of the
    // crown.
    p.setClipPath(crown);
    // Folds and creases of old cloth.
    for (int i = 0; i < 4; ++i) {
        QPainterPath crease;
        crease.moveTo(92 + i * 18, 192);
        crease.cubicTo(100 + i * 16, 160, 112 + i * 12, 130, 128 + i * 10, 96 - i * 6);
        // A crease is a dark line with a thin pale copy 3 to its left, which reads as a ridge lit
        // from that side. The fold below does the same with a copy 4 higher.
        p.setPen(QPen(rgba(0xFF2A1A0E, 0.5), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(crease);
        p.setPen(QPen(rgba(0xFFC9A276, 0.35), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(crease.translated(-3, 0));
    }
    // A deep fold across the crown.
    p.setPen(QPen(rgba(0xFF1E120A, 0.75), 5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath fold;
    fold.moveTo(96, 146);
    fold.cubicTo(120, 136, 150, 138, 176, 150);
    p.drawPath(fold);
    p.setPen(QPen(rgba(0xFFD8B48A, 0.4), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(fold.translated(0, -4));
    // A patch, stitched on.
    const QPainterPath patch = polygon({{124, 106}, {150, 100}, {156, 124}, {128, 130}});
    p.fillPath(patch, rgba(0xFF85603C));
    p.setPen(QPen(rgba(0xFFE2C896), 1.4, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(patch);
    p.restore();
    // The band above the brim.
    QPainterPath band;
    band.moveTo(66, 196);
    // The same curve as the crown's bottom edge, drawn the other way, so the band fits it without
    // a gap. Change both together.
    band.cubicTo(106, 210, 150, 210, 194, 196);
    band.lineTo(190, 182);
    band.cubicTo(150, 194, 108, 194, 70, 182);
    band.closeSubpath();
    p.fillPath(band, rgba(0xFF3A2616));
    outline(p, brim, rgba(0xFF1E120A, 0.8), 2);
    outline(p, crown, rgba(0xFF1E120A, 0.8), 2);
    // The drooping tip.
    const QPainterPath tip = ellipse({206, 70}, 8, 9);
    ball(p, tip, leather);
}

void letter(QPainter &p)
{
    p.save();
    // The origin moves to the middle of the cell, so the sheet is placed round (0, 0). Turned by 9
    // degrees it reaches about 113 to either side, within the 128 available.
    p.translate(128, 128);
    p.rotate(-9);
    const QRectF sheet(-104, -66, 208, 132);
    QPainterPath envelope;
    envelope.addRoundedRect(sheet, 4, 4);
    dropShadow(p, envelope, 8, {5, 9});
    QLinearGradient paper(sheet.topLeft(), sheet.bottomRight());
    paper.setColorAt(0, rgba(0xFFF6EBD0));
    paper.setColorAt(0.6, rgba(0xFFE6D3A8));
    paper.setColorAt(1, rgba(0xFFC9B084));
    p.fillPath(envelope, paper);
    // Fibres and the aged edge of parchment.
    p.save();
    p.setClipPath(envelope);
    for (int i = 0; i < 90; ++i) {
        // The middle number given to hash differs for x, y, strength, length and slope, so these
        // do not follow each other, while the same fibre gets the same values on every run.
        const double x = sheet.left() + hash(i, 1, 5) * sheet.width(), y = sheet.top() + hash(i, 2, 5) * sheet.height();
        p.setPen(QPen(rgba(0xFF8A6A3A, 0.12 + 0.1 * hash(i, 3, 5)), 0.8));
        p.drawLine(QPointF(x, y), QPointF(x + 8 + 10 * hash(i, 4, 5), y + 2 * hash(i, 6, 5) - 1));
    }
    // With the clip still set to the envelope, the outer half of this stroke is cut away and a
    // border 3 wide remains inside the edge.
    p.setPen(QPen(rgba(0xFF9A7A48, 0.5), 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(envelope);
    // The flap's folds.
    p.setPen(QPen(rgba(0xFF8A6A3A, 0.45), 1.6));
    // Both folds end at (0, 12), the centre of the wax seal, which is painted later and hides
    // where they meet.
    p.drawLine(sheet.topLeft(), QPointF(0, 12));
    p.drawLine(sheet.topRight(), QPointF(0, 12));
    p.setPen(QPen(rgba(0xFFFFF8E6, 0.6), 1.2));
    p.drawLine(sheet.topLeft() + QPointF(0, 3), QPointF(0, 15));
    p.restore();
    // The address in green ink.
    p.setPen(QPen(rgba(0xFF1E5A3A, 0.85), 2, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line) {
        QPainterPath ink;
        // The three lines start further right and end further left as they go down: from -70 to 40
        // at y = 26, from -64 to 26 at y = 39, from -58 to 12 at y = 52.
        const double y = 26 + line * 13, x0 = -70 + line * 6, x1 = 40 - line * 14;
        ink.moveTo(x0, y);
        for (double x = x0; x < x1; x += 6)
            ink.quadTo(x + 1.5, y - 4 - 3 * hash(int(x), line, 9), x + 3, y), ink.quadTo(x + 4.5, y + 2, x + 6, y);
        p.drawPath(ink);
    }
    // The wax seal on the flap, with a star pressed into it.
    const QPainterPath seal = ellipse({0, 12}, 21, 20);
    softLayer(p, 3, [&](QPainter &s) { s.fillPath(seal.translated(2, 3), rgba(0xFF000000, 0.5)); });
    ball(p, seal, rgba(0xFF8E1A1E), 0.6);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart alternate between radius 11 and 4.5, which makes a star of
        // five rays. The first angle points straight up, so the star begins at (0, 1).
        const double a = -kPi / 2 + i * kPi / 5, r = i % 2 ? 4.5 : 11;
        const QPointF point(std::cos(a) * r, 12 + std::sin(a) * r);
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    p.fillPath(star, rgba(0xFF5A0C10));
    p.setPen(QPen(rgba(0xFFE06A60, 0.6), 1));
    p.drawPath(star.translated(-0.8, -0.8));
    p.setPen(QPen(rgba(0xFF4A080C, 0.8), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 12), 16, 15);
    p.restore();
}

void snitch(QPainter &p)
{
    const QPointF c(128, 136);
    softLayer(p, 16, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFD36A, 0.55));
        s.drawEllipse(c, 56, 56);
    }, 0.9);
    // The roots lie about 30 from the centre, inside the ball's radius of 36, so the ball painted
    // afterwards covers them.
    wing(p, c + QPointF(-26, -14), -1, 112, rgba(0xFFE6E2D6));
    wing(p, c + QPointF(26, -14), 1, 112, rgba(0xFFE6E2D6));
    const QPainterPath orb = ellipse(c, 36, 36);
    dropShadow(p, orb, 6, {4, 7}, 0.4);
    QRadialGradient gold(c + QPointF(-12, -14), 52);
    gold.setColorAt(0, rgba(0xFFFFF2C0));
    gold.setColorAt(0.3, rgba(0xFFF0C550));
    gold.setColorAt(0.75, rgba(0xFFB07A1C));
    gold.setColorAt(1, rgba(0xFF5A3A0A));
    p.fillPath(orb, gold);
    // Engraved seams curling round the ball.
    p.save();
    p.setClipPath(orb);
    p.setPen(QPen(rgba(0xFF6A4410, 0.8), 1.6));
    p.setBrush(Qt::NoBrush);
    // Three half ellipses, with angles in sixteenths of a degree: the upper half of a flat one,
    // the left half of a tall one, and the right half of a narrow one further left.
    p.drawArc(QRectF(c.x() - 36, c.y() - 12, 72, 24), 0, 180 * 16);
    p.drawArc(QRectF(c.x() - 14, c.y() - 36, 28, 72), 90 * 16, 180 * 16);
    p.drawArc(QRectF(c.x() - 30, c.y() - 36, 16, 72), 270 * 16, 180 * 16);
    p.setPen(QPen(rgba(0xFFFFF0B8, 0.6), 1));
    // A pale copy of the first seam, 1 higher and 10 degrees shorter at both ends, makes the
    // groove look cut in.
    p.drawArc(QRectF(c.x() - 36, c.y() - 13, 72, 24), 10 * 16, 160 * 16);
    p.restore();
    softLayer(p, 3, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFFFFF, 0.85));
        s.drawEllipse(c + QPointF(-13, -15), 8, 5);
    });
    outline(p, orb, rgba(0xFF4A2E08, 0.7), 1.4);
}

void wingedKey(QPainter &p)
{
    p.save();
    p.translate(128, 138);
    p.rotate(-28);
    // The key: an ornate bow, a shaft and a toothed bit.
    QPainterPath key;
    key.addEllipse(QPointF(-70, 0), 26, 26);
    key.addRect(QRectF(-46, -6, 128, 12));
    key.addRect(QRectF(60, 6, 10, 22));
    key.addRect(QRectF(74, 6, 8, 16));
    key.addRect(QRectF(46, 6, 8, 12));
    QPainterPath hole;
    hole.addEllipse(QPointF(-70, 0), 13, 13);
    // Cutting the hole out of the path, and not painting over it, lets the wings show through the
    // bow and keeps shadow and outline true to the ring.
    key = key.subtracted(hole);
    // Wings from the shaft by the bow, behind the key.
    const QTransform frame = p.worldTransform();
    p.restore();
    // Maps a point of the turned key to the upright cell: first out to the device with the saved
    // frame, then back through the present transform. The point (-36, -6) lands near (93, 150), so
    // the wings sit on the shaft without being turned with it.
    const QTransform local = QTransform(frame) * p.worldTransform().inverted();
    wing(p, local.map(QPointF(-36, -6)), -1, 84, rgba(0xFFB9D2EA));
    wing(p, local.map(QPointF(-24, -6)), 1, 84, rgba(0xFFB9D2EA));
    p.save();
    // The same shift and turn as at the start of the method. The wings were placed from that first
    // frame, so the two must stay equal or the key slides away from them.
    p.translate(128, 138);
    p.rotate(-28);
    dropShadow(p, key, 5, {5, 8});
    QLinearGradient brass(0, -26, 0, 28);
    brass.setColorAt(0, rgba(0xFFF6D98A));
    brass.setColorAt(0.4, rgba(0xFFC8963C));
    brass.setColorAt(1, rgba(0xFF6A4414));
    p.fillPath(key, brass);
    outline(p, key, rgba(0xFF4A2E0A, 0.85), 1.6);
    // Filigree in the bow and a ring collar.
    p.setPen(QPen(rgba(0xFFFFF0C0, 0.7), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(-70, 0), 20, 20);
    p.setPen(QPen(rgba(0xFF6A4414), 3));
    p.drawLine(QPointF(-40, -7), QPointF(-40, 7));
    p.drawLine(QPointF(-34, -7), QPointF(-34, 7));
    p.setPen(QPen(rgba(0xFFFFF6D8, 0.7), 1.6));
    p.drawLine(QPointF(-30, -4), QPointF(78, -4));
    p.restore();
}

void broom(QPainter &p)
{
    p.save();
    p.translate(120, 134);
    p.rotate(-32);
    // Handle: polished wood with its grain.
    QPainterPath handle;
    // The handle ends at x = 52, while the twigs start at 44, so the two overlap and the bands
    // cover the join.
    handle.addRoundedRect(QRectF(-118, -6, 170, 12), 6, 6);
    dropShadow(p, handle, 6, {4, 10}, 0.4);
    QLinearGradient wood(0, -6, 0, 6);
    wood.setColorAt(0, rgba(0xFFC48A50));
    wood.setColorAt(0.35, rgba(0xFF8A5428));
    wood.setColorAt(1, rgba(0xFF3A200C));
    p.fillPath(handle, wood);
    p.setPen(QPen(rgba(0xFF3A200C, 0.5), 0.8));
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(-110 + i * 24, -2 + (i % 2) * 3), QPointF(-90 + i * 24, -1 + (i % 2) * 3));
    p.setPen(QPen(rgba(0xFFFFE6C0, 0.55), 1.4));
    p.drawLine(QPointF(-112, -3), QPointF(44, -3));
    // The bundle of twigs, bound near the handle, splaying to its end.
    for (int i = 0; i < 46; ++i) {
        // Centres the hash on zero, so twigs fall on both sides of the axis. One value then steers
        // the whole twig, which keeps neighbours from crossing much: spread 1 leaves the binding 7
        // off the axis and ends about 34 off it.
        const double spread = (hash(i, 0, 3) - 0.5) * 2;
        const double length = 60 + 14 * hash(i, 1, 3);
        QPainterPath twig;
        twig.moveTo(44, spread * 7);
        twig.cubicTo(64, spread * 12, 84, spread * 24, 44 + length, spread * 34 + 6 * (hash(i, 2, 3) - 0.5));
        const QColor straw = mix(rgba(0xFF8A5A24), rgba(0xFFD9AE62), hash(i, 4, 3));
        // A darker, wider stroke under the coloured one separates the twigs from each other.
        p.setPen(QPen(straw.darker(130), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(twig);
        p.setPen(QPen(straw, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(twig.translated(0, -0.6));
    }
    // Brass bands round the bundle.
    for (double x : {44.0, 54.0}) {
        // Painted after the twigs to hide their starts at x = 44; the gradient runs across the
        // band, so it looks round.
        QLinearGradient band(0, -10, 0, 10);
        band.setColorAt(0, rgba(0xFFF6D98A));
        band.setColorAt(0.5, rgba(0xFFB8862C));
        band.setColorAt(1, rgba(0xFF5A3A0A));
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRoundedRect(QRectF(x, -10, 6, 20), 2, 2);
    }
    // A footrest.
    p.setPen(QPen(rgba(0xFF8E98A0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 6), QPointF(28, 20));
    p.drawLine(QPointF(28, 20), QPointF(40, 20));
    p.restore();
}

void monsterBook(QPainter &p)
{
    // A shaggy book seen from its fore-edge corner, its pages bared as a mouth.
    const QPainterPath cover = polygon({{40, 60}, {184, 40}, {222, 78}, {222, 196}, {78, 222}, {40, 184}});
    dropShadow(p, cover, 9, {6, 10}, 0.5);
    QLinearGradient fur(40, 40, 222, 222);
    fur.setColorAt(0, rgba(0xFF8A6238));
    fur.setColorAt(0.5, rgba(0xFF5E3E20));
    fur.setColorAt(1, rgba(0xFF2A1A0C));
    p.fillPath(cover, fur);
    // The mouth along the fore-edge: dark red, with teeth above and below.
    const QPainterPath mouth = polygon({{80, 150}, {220, 122}, {222, 150}, {82, 182}});
    p.fillPath(mouth, rgba(0xFF4A0A0E));
    QLinearGradient tongue(0, 150, 0, 180);
    tongue.setColorAt(0, rgba(0xFFB8343A));
    tongue.setColorAt(1, rgba(0xFF5A1014));
    p.fillPath(polygon({{100, 166}, {210, 144}, {212, 152}, {102, 176}}), tongue);
    for (int i = 0; i < 9; ++i) {
        const double t = i / 8.0;
        // Steps along the mouth's two long edges: the upper teeth go from (82, 150) to (218, 122),
        // the lower from (84, 182) to (220, 150). If the mouth polygon moves, these must follow.
        const QPointF top(82 + 136 * t, 150 - 28 * t), bottom(84 + 136 * t, 182 - 32 * t);
        const QPainterPath upper = polygon({top + QPointF(-6, 0), top + QPointF(6, -1), top + QPointF(1, 13)});
        const QPainterPath lower = polygon({bottom + QPointF(-5, 0), bottom + QPointF(6, -1), bottom + QPointF(2, -12)});
        // Set out for the upper tooth. The lower one lies beyond the gradient's end, where Qt goes
        // on with the last colour, so the lower row comes out in the plain darker ivory.
        QLinearGradient ivory(top, top + QPointF(0, 13));
        ivory.setColorAt(0, rgba(0xFFFFF8E6));
        ivory.setColorAt(1, rgba(0xFFC8B896));
        p.fillPath(upper, ivory);
        p.fillPath(lower, ivory);
    }
    // Tufts of fur over the whole cover.
    p.save();
    // Hairs start anywhere in a square round the book; the clip keeps them on the cover.
    p.setClipPath(cover);
    for (int i = 0; i < 620; ++i) {
        const double x = 36 + hash(i, 0, 17) * 190, y = 36 + hash(i, 1, 17) * 190;
        // No hair is rooted in the mouth, which keeps the teeth and tongue visible, though one
        // rooted just above can still hang over the edge.
        if (mouth.contains(QPointF(x, y)))
            continue;
        // Angles lie round 1.2 radians, which with y growing downwards means down and a little to
        // the right, so the fur has one direction.
        const double angle = 1.2 + 0.8 * (hash(i, 2, 17) - 0.5);
        const double length = 7 + 9 * hash(i, 3, 17);
        // The factor falls from about 0.93 at (40, 40) to 0.13 at (222, 222), so the hair varies
        // less in colour towards the lower right corner, in step with the gradient under it.
        const QColor hair = mix(rgba(0xFF3A2410), rgba(0xFFB08450), hash(i, 4, 17) * (1.1 - (x + y) / 460));
        p.setPen(QPen(hair, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, y), QPointF(x + std::cos(angle) * length, y + std::sin(angle) * length));
    }
    p.restore();
    // The spine's edge and the strap with its buckle.
    p.setPen(QPen(rgba(0xFF1E1208, 0.8), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cover);
    // Comes after the fur, so that no hair crosses the strap. The buckle below is just a frame, as
    // the brush is still empty.
    QPainterPath strap = polygon({{40, 112}, {222, 86}, {222, 104}, {40, 130}});
    QLinearGradient leather(0, 86, 0, 130);
    leather.setColorAt(0, rgba(0xFF4A2A14));
    leather.setColorAt(1, rgba(0xFF1E1008));
    p.fillPath(strap, leather);
    p.setPen(QPen(rgba(0xFFE0B66A), 3.2));
    p.drawRect(QRectF(112, 96, 22, 26));
    // Two small eyes glaring out of the fur.
    for (QPointF eye : {QPointF(96, 78), QPointF(150, 70)}) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFFF2E08A));
        p.drawEllipse(eye, 8, 6);
        p.setBrush(rgba(0xFF100804));
        p.drawEllipse(eye + QPointF(1, 0), 2.5, 5);
        p.setPen(QPen(rgba(0xFF1E1208), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(eye + QPointF(-10, -9), eye + QPointF(8, -5));
    }
}

} // namespace

namespace Pictures {

void spriteAtlas(QPainter &p, const QRectF &box)
{
    // Cells 1 to 8, row by row; cell 0 stays empty.
    const std::function<void(QPainter &)> objects[] = {inflatedAunt, flyingCar, sortingHat, letter, snitch, wingedKey, broom, monsterBook};
    // Used for rows as well as columns, so the box has to be square. At 768 wide a cell is 256 and
    // the scale below is 1.
    const double side = box.width() / 3;
    for (int k = 1; k < 9; ++k) {
        p.save();
        // Column is k % 3 and row is k / 3: k = 1 is the second cell of the top row, k = 8 the
        // last cell of the bottom row.
        p.translate(box.left() + side * (k % 3), box.top() + side * (k / 3));
        // Set before scaling, in sheet units, so a shadow or feather that runs over the edge
        // cannot mark the next cell. The restore at the end of the step drops the clip together
        // with the object's pen and brush.
        p.setClipRect(QRectF(0, 0, side, side));
        p.scale(side / kCell, side / kCell);
        objects[k - 1](p);
        p.restore();
    }
}

} // namespace Pictures

namespace {

// The colours of a house: deep for cloth and shield, accent for borders, light for the glow in the
// hall, glass for the windows. lookOf fills them by position, so a change of order here has to be
// made there too.
struct HouseLook {
    QColor deep, accent, light, glass;
};

HouseLook lookOf(Pictures::House house)
{
    switch (house) {
    case Pictures::House::Gryffindor:
        return {rgba(0xFF8B1E2D), rgba(0xFFFFD36A), rgba(0xFFFF9A3C), rgba(0xFF3A1A2A)};
    case Pictures::House::Hufflepuff:
        return {rgba(0xFFD5A62E), rgba(0xFFFFE79A), rgba(0xFFFFC04A), rgba(0xFF2A2210)};
    case Pictures::House::Slytherin:
        return {rgba(0xFF176B4D), rgba(0xFFD8E1E8), rgba(0xFF4FD1A5), rgba(0xFF0A2A2A)};
    }
    // Reached just for a value outside the enumeration; it gives invalid colours.
    return {};
}

// A lion's head facing out, its mane in flames of hair; drawn on a 200 by 200 frame.
void lionHead(QPainter &p, const QColor &gold, const QColor &shade)
{
    // Two rings of tufts: the outer darker, the inner catching the light.
    for (int ring = 0; ring < 2; ++ring) {
        QPainterPath mane;
        const int tufts = ring == 0 ? 14 : 12;
        // The tips of the two rings are twisted in opposite directions, by 0.16 and -0.12 radians,
        // so the tufts of one do not line up with those of the other.
        const double inner = ring == 0 ? 60 : 52, outer = ring == 0 ? 96 : 80, twist = ring == 0 ? 0.16 : -0.12;
        for (int i = 0; i < tufts; ++i) {
            // Starts straight up and steps by 2 pi / tufts, about 26 degrees in the outer ring and
            // 30 in the inner, which is also turned by 0.2 radians.
            const double a0 = -kPi / 2 + i * 2 * kPi / tufts + ring * 0.2, a1 = a0 + 2 * kPi / tufts;
            const double am = (a0 + a1) / 2 + twist;
            const QPointF base0(100 + std::cos(a0) * inner, 106 + std::sin(a0) * inner);
            const QPointF base1(100 + std::cos(a1) * inner, 106 + std::sin(a1) * inner);
            const QPointF tip(100 + std::cos(am) * outer, 106 + std::sin(am) * outer);
            // A tuft ends on base1, which is the base0 of the next, so one moveTo is enough and
            // the ring stays a single closed path.
            if (i == 0)
                mane.moveTo(base0);
            mane.quadTo(QPointF(100 + std::cos(a0 + 0.05) * (outer - 8), 106 + std::sin(a0 + 0.05) * (outer - 8)), tip);
            mane.quadTo(QPointF(100 + std::cos(am) * (inner + 8), 106 + std::sin(am) * (inner + 8)), base1);
        }
        mane.closeSubpath();
        ball(p, mane, ring == 0 ? mix(gold, shade, 0.55) : mix(gold, shade, 0.25), 0.5);
        outline(p, mane, shade.darker(170), 1.6);
    }
    // Ears in the mane.
    for (int side = -1; side <= 1; side += 2) {
        ball(p, ellipse({100 + side * 40.0, 56}, 13, 13), gold, 0.4);
        p.fillPath(ellipse({100 + side * 40.0, 58}, 6, 6), shade.darker(150));
    }
    // The face: broad at the cheeks, narrowing to the muzzle.
    QPainterPath face;
    // Mirrored about x = 100: 146 answers to 54, 156 to 44, 132 to 68. A point moved on one side
    // needs its partner moved too.
    face.moveTo(100, 52);
    face.cubicTo(126, 52, 140, 62, 146, 84);
    face.cubicTo(156, 110, 150, 132, 132, 150);
    face.cubicTo(122, 166, 112, 174, 100, 174);
    face.cubicTo(88, 174, 78, 166, 68, 150);
    face.cubicTo(50, 132, 44, 110, 54, 84);
    face.cubicTo(60, 62, 74, 52, 100, 52);
    ball(p, face, gold, 0.5);
    outline(p, face, shade.darker(150), 2);
    p.save();
    // Keeps the soft edges of the highlight and the brow's shade from spilling on the mane.
    p.setClipPath(face);
    // A lit bridge down the nose and the shade of the brow over the eyes.
    softLayer(p, 5, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFFFFF, 0.35));
        s.drawRoundedRect(QRectF(90, 60, 20, 64), 10, 10);
        s.setBrush(mix(shade, Qt::transparent, 0.35));
        s.drawEllipse(QPointF(74, 94), 18, 8);
        s.drawEllipse(QPointF(126, 94), 18, 8);
    });
    p.restore();
    // Eyes, slanting up to the temples, under a heavy brow.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath eye;
        // Multiplying the distance from x = 100 by side, -1 or 1, draws both eyes from one set of
        // numbers; the inner corners fall at 88 and 112.
        eye.moveTo(100 + side * 12, 104);
        eye.quadTo(100 + side * 22, 96, 100 + side * 36, 96);
        eye.quadTo(100 + side * 26, 108, 100 + side * 12, 104);
        p.fillPath(eye, shade.darker(230));
        p.setPen(Qt::NoPen);
        p.setBrush(gold.lighter(125));
        p.drawEllipse(QPointF(100 + side * 24, 101), 2.6, 2.6);
        p.setPen(QPen(shade.darker(170), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(100 + side * 10, 96), QPointF(100 + side * 38, 88));
    }
    // The broad nose, the two lobes of the muzzle, whisker spots and the chin.
    QPainterPath nose;
    nose.moveTo(86, 124);
    nose.quadTo(100, 118, 114, 124);
    nose.quadTo(112, 134, 100, 140);
    nose.quadTo(88, 134, 86, 124);
    p.fillPath(nose, shade.darker(190));
    for (int side = -1; side <= 1; side += 2) {
        const QPainterPath lobe = ellipse({100 + side * 11.0, 148}, 13, 10);
        ball(p, lobe, gold.lighter(118), 0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(shade.darker(160));
        for (int k = 0; k < 3; ++k)
            p.drawEllipse(QPointF(100 + side * (8 + k * 5.0), 146 + (k % 2) * 3), 1.2, 1.2);
    }
    p.setPen(QPen(shade.darker(180), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(100, 140), QPointF(100, 154));
    ball(p, ellipse({100, 164}, 10, 6), gold.darker(112), 0.3);
}

// A badger's head, striped from the snout over the eyes to the ears.
void badgerHead(QPainter &p, const QColor &light, const QColor &dark)
{
    QPainterPath head;
    head.moveTo(100, 178);
    head.cubicTo(86, 178, 50, 120, 42, 88);
    head.cubicTo(36, 58, 62, 30, 100, 30);
    head.cubicTo(138, 30, 164, 58, 158, 88);
    head.cubicTo(150, 120, 114, 178, 100, 178);
    for (int side = -1; side <= 1; side += 2) {
        // The ears are painted before the head, which covers their inner halves.
        const QPainterPath ear = ellipse({100 + side * 50.0, 44}, 15, 14);
        ball(p, ear, dark.lighter(130), 0.3);
        p.fillPath(ellipse({100 + side * 50.0, 46}, 7, 6), light.darker(130));
    }
    ball(p, head, light, 0.4);
    p.save();
    p.setClipPath(head);
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath stripe;
        // The inner edges of the two stripes are 12 apart at the snout and 48 at the crown, which
        // leaves a pale blaze between them that widens upwards. Both ends come near or pass the
        // head's edge, where the clip trims them.
        stripe.moveTo(100 + side * 6, 168);
        stripe.cubicTo(100 + side * 14, 130, 100 + side * 14, 80, 100 + side * 24, 30);
        stripe.lineTo(100 + side * 56, 40);
        stripe.cubicTo(100 + side * 48, 84, 100 + side * 30, 130, 100 + side * 10, 174);
        stripe.closeSubpath();
        ball(p, stripe, dark, 0.3);
    }
    p.restore();
    outline(p, head, dark.darker(150), 2);
    p.setPen(Qt::NoPen);
    // The eyes lie on the dark stripes, so a pale rim goes down first to make the black pupils
    // visible.
    p.setBrush(light.lighter(130));
    p.drawEllipse(QPointF(78, 98), 5, 4);
    p.drawEllipse(QPointF(122, 98), 5, 4);
    p.setBrush(rgba(0xFF0A0806));
    p.drawEllipse(QPointF(78, 98), 3, 3);
    p.drawEllipse(QPointF(122, 98), 3, 3);
    ball(p, ellipse({100, 170}, 10, 7), rgba(0xFF1A1410), 0.8);
}

// A serpent rising in an S, its head raised and its tongue out.
void serpent(QPainter &p, const QColor &silver, const QColor &shade)
{
    QPainterPath spine;
    spine.moveTo(40, 176);
    spine.cubicTo(90, 196, 170, 182, 156, 140);
    spine.cubicTo(146, 108, 60, 124, 56, 86);
    spine.cubicTo(52, 52, 104, 34, 132, 46);
    // The body thickens from the tip of the tail to the neck.
    QPainterPath body;
    // The pieces overlap at their round ends. With the default odd-even rule those overlaps would
    // turn into holes.
    body.setFillRule(Qt::WindingFill);
    const int steps = 90;
    for (int i = 0; i < steps; ++i) {
        const double t0 = double(i) / steps, t1 = double(i + 1) / steps;
        QPainterPath piece;
        piece.moveTo(spine.pointAtPercent(t0));
        piece.lineTo(spine.pointAtPercent(t1));
        QPainterPathStroker stroker;
        // The width follows t1 to the power 0.6, so it grows fast near the tail and slowly later:
        // about 6 at the first piece, 17.5 half way and 24 at the neck.
        stroker.setWidth(5 + 19 * std::pow(t1, 0.6));
        stroker.setCapStyle(Qt::RoundCap);
        body.addPath(stroker.createStroke(piece));
    }
    // Merges the 90 pieces into one outline; otherwise the outline drawn below would show the edge
    // of every piece.
    body = body.simplified();
    ball(p, body, silver, 0.6);
    // Scales: a fine lattice of crossing curves over the body.
    p.save();
    p.setClipPath(body);
    p.setPen(QPen(mix(shade, silver, 0.45), 0.9));
    for (int i = -30; i < 40; ++i) {
        p.drawLine(QPointF(i * 7.0, 0), QPointF(i * 7.0 + 200, 200));
        p.drawLine(QPointF(i * 7.0 + 200, 0), QPointF(i * 7.0, 200));
    }
    // A lighter belly along the inside of each curve.
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.25), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(spine.translated(-2, -3));
    p.restore();
    outline(p, body, shade.darker(170), 2);
    // The head, wedge-shaped, with an eye and a forked tongue.
    QPainterPath head;
    // Painted after the body's outline and over the spine's end at (132, 46), so it hides the
    // blunt end of the neck.
    head.moveTo(122, 34);
    head.cubicTo(140, 28, 166, 34, 174, 46);
    head.cubicTo(166, 58, 140, 62, 124, 58);
    head.closeSubpath();
    ball(p, head, silver, 0.6);
    outline(p, head, shade.darker(170), 2);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF0A0806));
    p.drawEllipse(QPointF(150, 42), 3.5, 2.5);
    p.setPen(QPen(rgba(0xFFB8242C), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(174, 46), QPointF(186, 48));
    p.drawLine(QPointF(186, 48), QPointF(192, 44));
    p.drawLine(QPointF(186, 48), QPointF(192, 53));
}

void crest(QPainter &p, Pictures::House house, const HouseLook &look)
{
    // A heater shield 200 wide and 240 high, the house animal on it.
    QPainterPath shield;
    shield.moveTo(0, 0);
    shield.lineTo(200, 0);
    shield.lineTo(200, 110);
    shield.cubicTo(200, 180, 140, 222, 100, 240);
    shield.cubicTo(60, 222, 0, 180, 0, 110);
    shield.closeSubpath();
    dropShadow(p, shield, 14, {8, 14}, 0.6);
    QLinearGradient field(0, 0, 200, 240);
    field.setColorAt(0, look.deep.lighter(135));
    field.setColorAt(0.6, look.deep);
    field.setColorAt(1, look.deep.darker(220));
    p.fillPath(shield, field);
    // The same path is stroked twice, 9 wide and then 2 wide in a darker shade, which leaves a
    // thin line along the middle of the border.
    p.setPen(QPen(look.accent, 9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    p.setPen(QPen(look.accent.darker(160), 2));
    p.drawPath(shield);
    p.save();
    // The animals are drawn on a frame 200 wide. At 0.9 that is 180, and the shift of 10 centres
    // it on the shield, leaving room for the border.
    p.translate(10, 14);
    p.scale(0.9, 0.9);
    switch (house) {
    case Pictures::House::Gryffindor:
        lionHead(p, look.accent, look.deep.darker(120));
        break;
    case Pictures::House::Hufflepuff:
        badgerHead(p, rgba(0xFFF2EAD8), rgba(0xFF1E1A14));
        break;
    case Pictures::House::Slytherin:
        serpent(p, look.accent, look.deep);
        break;
    }
    p.restore();
}

// `at` gives the cloth from the rod to its lower points, without the sideways bulge of `sway` or
// the rod's ends, which stand out 14 on both sides.
void banner(QPainter &p, QRectF at, const HouseLook &look, double sway)
{
    QPainterPath cloth;
    cloth.moveTo(at.topLeft());
    cloth.lineTo(at.topRight());
    // Both long edges bend the same way at the same height, towards +sway at half height and -sway
    // at 0.8, so the cloth seems to swing and keeps its width.
    cloth.cubicTo(at.right() + sway, at.top() + at.height() * 0.5, at.right() - sway, at.top() + at.height() * 0.8, at.right(), at.bottom());
    // Cuts the swallowtail: the notch rises 0.4 of the width above the two points.
    cloth.lineTo(at.center().x(), at.bottom() - at.width() * 0.4);
    cloth.lineTo(at.left(), at.bottom());
    cloth.cubicTo(at.left() - sway, at.top() + at.height() * 0.8, at.left() + sway, at.top() + at.height() * 0.5, at.left(), at.top());
    QLinearGradient folds(at.left(), 0, at.right(), 0);
    // Seven stops alternate light and dark, beginning and ending light, which gives three dark
    // folds across the cloth.
    for (int i = 0; i <= 6; ++i)
        folds.setColorAt(i / 6.0, i % 2 ? look.deep.darker(170) : look.deep.lighter(115));
    p.fillPath(cloth, folds);
    // A bordered field and the house colour in a stripe down its middle.
    p.setPen(QPen(look.accent, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cloth);
    // Stops at 0.72 of the height. For a banner 55 wide and 260 high that is 187, above the notch
    // at about 238, so the stripe does not hang out of the cloth.
    p.fillRect(QRectF(at.center().x() - at.width() * 0.1, at.top(), at.width() * 0.2, at.height() * 0.72), mix(look.accent, look.deep, 0.3));
    // The rod it hangs from.
    p.setPen(QPen(rgba(0xFF2A1E12), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at.topLeft() + QPointF(-14, 0), at.topRight() + QPointF(14, 0));
    p.setPen(QPen(look.accent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at.topLeft() + QPointF(-14, -2), at.topRight() + QPointF(14, -2));
}

} // namespace

namespace Pictures {

void houseOverlay(QPainter &p, const QRectF &box, House house)
{
    const HouseLook look = lookOf(house);
    const double w = box.width(), h = box.height();
    p.save();
    p.translate(box.topLeft());

    // A hall of pointed arches: stone piers and tall windows, as wide as the page.
    const int bays = 7;
    // At 1280 by 448 a bay is about 183 wide, the arches peak at y = 45 and the sill is at 394.
    const double bay = w / bays, archTop = h * 0.1, sill = h * 0.88;
    for (int i = 0; i < bays; ++i) {
        // A window takes the middle 68 percent of its bay, and the rest is pier: the first runs
        // from x = 29 to 154.
        const double x0 = i * bay + bay * 0.16, x1 = (i + 1) * bay - bay * 0.16, mid = (x0 + x1) / 2;
        QPainterPath window;
        window.moveTo(x0, sill);
        window.lineTo(x0, archTop + bay * 0.5);
        window.quadTo(x0, archTop + bay * 0.08, mid, archTop);
        window.quadTo(x1, archTop + bay * 0.08, x1, archTop + bay * 0.5);
        window.lineTo(x1, sill);
        window.closeSubpath();
        QLinearGradient glass(0, archTop, 0, sill);
        glass.setColorAt(0, look.glass.lighter(160));
        glass.setColorAt(1, look.glass);
        p.fillPath(window, glass);
        p.save();
        // The patterns below are drawn past the window's edges and rely on this clip to be
        // trimmed.
        p.setClipPath(window);
        // What lies beyond each house's windows.
        if (house == House::Slytherin) {
            // The lake: rippling light under water.
            p.setPen(QPen(rgba(0xFF7FE0C0, 0.55), 2));
            for (double y = archTop + 20; y < sill; y += 26) {
                QPainterPath ripple;
                ripple.moveTo(x0, y);
                for (double x = x0; x < x1; x += 30)
                    ripple.quadTo(x + 7.5, y - 6, x + 15, y), ripple.quadTo(x + 22.5, y + 6, x + 30, y);
                p.drawPath(ripple);
            }
        } else if (house == House::Hufflepuff) {
            // Honeycomb leading in the glass.
            p.setPen(QPen(rgba(0xFF1A1408, 0.8), 3));
            // Rows and columns begin and end beyond the glass, so that cut-off cells fill its
            // edges and no bare strip remains.
            for (double y = archTop; y < sill + 30; y += 36) {
                for (double x = x0 - 20 + (int((y - archTop) / 36) % 2) * 21; x < x1 + 20; x += 42) {
                    QPainterPath hex;
                    for (int k = 0; k < 6; ++k) {
                        // The corners start at 30 degrees, so the hexagon stands on a point with
                        // its sides upright.
                        const QPointF corner(x + std::cos(k * kPi / 3 + kPi / 6) * 21, y + std::sin(k * kPi / 3 + kPi / 6) * 21);
                        k == 0 ? hex.moveTo(corner) : hex.lineTo(corner);
                    }
                    hex.closeSubpath();
                    p.drawPath(hex);
                }
            }
        } else {
            // A night sky over the towers.
            for (int k = 0; k < 26; ++k) {
                p.setPen(Qt::NoPen);
                // The window's number goes into the hash along with the star's, so no two windows
                // are given the same numbers for their sky.
                p.setBrush(rgba(0xFFFFF2D0, 0.5 + 0.5 * hash(i, k, 3)));
                p.drawEllipse(QPointF(x0 + hash(i, k, 5) * (x1 - x0), archTop + hash(i, k, 7) * (sill - archTop) * 0.7), 1.5, 1.5);
            }
        }
        // Tracery: a mullion and a transom.
        p.setPen(QPen(rgba(0xFF1A1612), 6));
        p.drawLine(QPointF(mid, archTop), QPointF(mid, sill));
        p.drawLine(QPointF(x0, archTop + bay * 0.9), QPointF(x1, archTop + bay * 0.9));
        p.restore();
        p.setPen(QPen(rgba(0xFF3A342C), 10));
        p.setBrush(Qt::NoBrush);
        // Drawn after the clip is dropped, so the full width of the frame shows, half of it
        // outside the glass.
        p.drawPath(window);
    }
    // The light of the common room: a fire, a lamp or the lake's glow, low in the middle.
    softLayer(p, h * 0.05, [&](QPainter &s) {
        // Centred at (640, 412) for a picture of 1280 by 448, with a radius of half the width, so
        // it fades out at the side edges.
        QRadialGradient g(QPointF(w * 0.5, h * 0.92), w * 0.5);
        g.setColorAt(0, mix(look.light, Qt::transparent, 0.2));
        g.setColorAt(0.5, mix(look.light, Qt::transparent, 0.75));
        g.setColorAt(1, Qt::transparent);
        s.fillRect(QRectF(0, 0, w, h), g);
    }, 0.9, QPainter::CompositionMode_Plus);
    // The floor.
    QLinearGradient floor(0, sill, 0, h);
    floor.setColorAt(0, rgba(0xFF2A241E));
    floor.setColorAt(1, rgba(0xFF0E0C0A));
    // The floor is opaque and painted after the glow, so it covers the part of the glow below the
    // sill.
    p.fillRect(QRectF(0, sill, w, h - sill), floor);
    // Banners hung between the windows, and the crest at the centre over the hearth.
    for (int i = 1; i < bays; ++i) {
        // With 7 bays these are the banners at 3 and 4, on either side of the middle window. They
        // are narrower, shorter and hung lower than the others, and the crest painted later
        // overlaps them.
        if (i == bays / 2 || i == bays / 2 + 1) {
            banner(p, QRectF(i * bay - bay * 0.13, archTop + bay * 0.35, bay * 0.26, h * 0.5), look, 10);
        } else {
            banner(p, QRectF(i * bay - bay * 0.15, archTop + bay * 0.2, bay * 0.3, h * 0.58), look, 14);
        }
    }
    p.save();
    // Makes the shield's 240 units fill 0.62 of the height. At 448 the scale is about 1.16, so the
    // shield is 231 wide, and moving left by 100 scaled units centres it.
    const double crestScale = h * 0.62 / 240;
    p.translate(w / 2 - 100 * crestScale, h * 0.27);
    p.scale(crestScale, crestScale);
    crest(p, house, look);
    p.restore();
    // The picture melts into the page towards the top.
    QLinearGradient fade(0, 0, 0, h * 0.4);
    fade.setColorAt(0, rgba(0xFF000000, 1));
    fade.setColorAt(1, rgba(0xFF000000, 0));
    // DestinationOut removes what is already painted in proportion to the alpha of the fill; its
    // black never shows. At the top edge everything goes, at 0.4 of the height nothing does. It
    // has to be the last step, or later shapes would not fade, and it needs an image with an alpha
    // channel.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillRect(QRectF(0, 0, w, h * 0.4), fade);
    // Also gives the caller back its own composition mode and origin.
    p.restore();
}

} // namespace Pictures
