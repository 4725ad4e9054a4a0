// The Rick and Morty pictures: the portal gun of the action row and the selection overlay, the two
// hands that carry page parts off in Froopyland, and the two worlds behind the portals.
#include "scene_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

const QRgb kLime = 0xFF7DFF42;
const QRgb kLimeLight = 0xFFC5FF5B;

QLinearGradient vertical(double top, double bottom, std::initializer_list<std::pair<double, QColor>> stops)
{
    // Stops are in the painter's own coordinates, so the grid transform must be set when the brush
    // is used. With top 0 and bottom 470, a stop at 0.3 lies at y = 141; below 470 the last colour
    // continues.
    QLinearGradient g(0, top, 0, bottom);
    for (const auto &[at, color] : stops)
        g.setColorAt(at, color);
    return g;
}

// A four-pointed twinkle, its arms length r.
void sparkle(QPainter &p, QPointF c, double r, const QColor &color)
{
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    // The control point is the centre, which pulls the sides inwards: halfway along, a side is r /
    // 4 from the centre on both axes. The pen and brush set below stay on the painter.
    star.quadTo(c.x(), c.y(), c.x() + r, c.y());
    star.quadTo(c.x(), c.y(), c.x(), c.y() + r);
    star.quadTo(c.x(), c.y(), c.x() - r, c.y());
    star.quadTo(c.x(), c.y(), c.x(), c.y() - r);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(star);
}

// ---- The portal gun, drawn on a 320 by 200 grid, its emitter at the right and its grip below. ----

QPainterPath gunBody()
{
    QPainterPath body;
    body.moveTo(58, 58);
    body.cubicTo(120, 54, 200, 55, 238, 60);
    body.cubicTo(247, 62, 250, 70, 250, 78);
    body.lineTo(250, 98);
    body.cubicTo(250, 106, 245, 112, 236, 113);
    body.cubicTo(190, 117, 130, 118, 74, 116);
    body.cubicTo(48, 115, 34, 100, 34, 86);
    body.cubicTo(34, 70, 42, 59, 58, 58);
    body.closeSubpath();
    return body;
}

QPainterPath gunGrip()
{
    QPainterPath grip;
    // The top edge at y = 108 lies above the underside of the body, which is drawn later and hides
    // the joint. The bottom at 204 runs past the 200 units of the grid, so no closing line shows
    // there.
    grip.moveTo(78, 108);
    grip.lineTo(122, 108);
    grip.cubicTo(118, 128, 112, 150, 106, 168);
    // Finger grooves on the front edge.
    grip.quadTo(100, 172, 102, 180);
    grip.quadTo(99, 188, 96, 204);
    grip.lineTo(50, 204);
    grip.cubicTo(56, 170, 66, 134, 78, 108);
    grip.closeSubpath();
    return grip;
}

// Paints from back to front: glow, grip, guard, shell with its panel, neck, emitter, hose, chamber
// and a last glow. Overlaps hide where the parts join, so the order matters. The width alone sets
// the scale, so the size has to keep the 320 to 200 ratio: 400 by 250 gives s = 1.25.
QImage portalGun(QSize size)
{
    QImage image = layer(size);
    QPainter p(&image);
    antialias(p);
    const double s = size.width() / 320.0;
    // Shifted left so the emitter's glow fades out before the picture's edge; the lens then sits
    // where the overlay starts its beams.
    const QTransform toImage = QTransform::fromTranslate(-14, 0) * QTransform::fromScale(s, s);
    // Qt applies the left factor of the product first, so the shift of 14 is in grid units. The
    // lens centre (299, 86) lands on (285 * 1.25, 86 * 1.25) = (356.25, 107.5) in a picture 400
    // wide.
    p.setTransform(toImage);

    const QPainterPath body = gunBody();
    const QPainterPath grip = gunGrip();
    QPainterPath guard;
    guard.moveTo(122, 114);
    guard.cubicTo(150, 116, 156, 136, 140, 142);
    guard.cubicTo(130, 146, 116, 142, 110, 134);
    QPainterPath neck;
    neck.addRoundedRect(QRectF(244, 70, 30, 36), 5, 5);
    QPainterPath bell;
    bell.moveTo(270, 72);
    bell.cubicTo(282, 70, 290, 62, 298, 60);
    bell.lineTo(300, 112);
    bell.cubicTo(290, 110, 282, 102, 270, 104);
    bell.closeSubpath();

    // The lime glow the charged parts throw around the gun.
    softly(p, size, 6 * s, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(kLime, 0.5));
        q.drawEllipse(QPointF(302, 86), 12, 28);
        q.setBrush(rgba(kLime, 0.35));
        q.drawRoundedRect(QRectF(88, 34, 112, 32), 14, 14);
    });

    const QColor outline = rgba(0xFF18201C);
    const auto strokeOf = [&](double width) { return QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); };

    // Grip: dark rubber, lit along its back edge, its grooves in shadow.
    p.setPen(strokeOf(2.4));
    QLinearGradient gripFill(50, 0, 122, 0);
    gripFill.setColorAt(0, rgba(0xFF59625E));
    gripFill.setColorAt(0.35, rgba(0xFF3A423F));
    gripFill.setColorAt(1, rgba(0xFF1F2624));
    p.setBrush(gripFill);
    p.drawPath(grip);
    p.save();
    p.setClipPath(grip);
    p.setPen(QPen(rgba(0xFF0E1312, 0.7), 1.4));
    for (int i = 0; i < 6; ++i) {
        // The grooves follow the taper of the grip, from x = 70 to 118 for the first and 54 to 100
        // for the last. The clip trims their ends, and the restore below must drop it before the
        // guard is drawn.
        const double y = 124 + i * 13;
        p.drawLine(QPointF(70 - i * 3.2, y), QPointF(118 - i * 3.6, y - 4));
    }
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.22), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(78, 112), QPointF(56, 200));
    p.restore();

    // Trigger guard and trigger.
    p.setBrush(Qt::NoBrush);
    // Stroking the open path twice, 7 wide and then 3.4 wide, leaves a dark rim of 1.8 on both
    // sides of the metal.
    p.setPen(strokeOf(7));
    p.drawPath(guard);
    p.setPen(QPen(rgba(0xFF6E7873), 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(guard);
    QPainterPath trigger;
    trigger.moveTo(126, 114);
    trigger.quadTo(134, 122, 128, 134);
    trigger.quadTo(124, 126, 120, 114);
    p.setPen(strokeOf(1.6));
    p.setBrush(rgba(0xFF2C3431));
    p.drawPath(trigger);

    // Body: a pale ceramic shell, lit from above, with a darker underside.
    p.setPen(strokeOf(2.6));
    p.setBrush(vertical(56, 118,
                        {{0, rgba(0xFFFBFDFA)}, {0.3, rgba(0xFFE3EAE5)}, {0.7, rgba(0xFFB8C4BE)}, {1, rgba(0xFF7D8A84)}}));
    p.drawPath(body);
    p.save();
    p.setClipPath(body);
    // The underside band, a seam, and the shadow the chamber throws on the shell.
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(100, 118, {{0, rgba(0xFF59655F, 0.0)}, {1, rgba(0xFF3E4843, 0.75)}}));
    p.drawRect(QRectF(30, 100, 230, 20));
    p.setPen(QPen(rgba(0xFF6F7C76, 0.8), 1.1));
    p.drawLine(QPointF(40, 99), QPointF(248, 97));
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.7), 1));
    p.drawLine(QPointF(40, 100.4), QPointF(248, 98.4));
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF55625C, 0.32));
    p.drawRoundedRect(QRectF(84, 56, 124, 9), 4, 4);
    // Specular streak along the top of the shell.
    QLinearGradient streak(40, 0, 250, 0);
    streak.setColorAt(0, rgba(0xFFFFFFFF, 0));
    streak.setColorAt(0.25, rgba(0xFFFFFFFF, 0.9));
    streak.setColorAt(0.8, rgba(0xFFFFFFFF, 0.5));
    streak.setColorAt(1, rgba(0xFFFFFFFF, 0));
    p.setPen(QPen(QBrush(streak), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(52, 66), QPointF(236, 67));
    p.setPen(Qt::NoPen);
    // The lime the emitter throws back along the front of the shell.
    QRadialGradient spill(QPointF(262, 90), 60);
    // Centred at x = 262, just outside the shell, and gone after 60 units, so the tint reaches
    // back to x = 202 and the left end of the rectangle stays untouched.
    spill.setColorAt(0, rgba(kLime, 0.42));
    spill.setColorAt(1, rgba(kLime, 0));
    p.setBrush(spill);
    p.drawRect(QRectF(180, 50, 80, 70));
    p.restore();

    // Side panel: a dark window with a charge meter, a dial and four screws.
    QPainterPath panel;
    panel.addRoundedRect(QRectF(112, 76, 64, 18), 5, 5);
    p.setPen(strokeOf(1.6));
    p.setBrush(vertical(76, 94, {{0, rgba(0xFF0B1410)}, {1, rgba(0xFF1D2A24)}}));
    p.drawPath(panel);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        const bool lit = i < 5;
        p.setBrush(lit ? rgba(i == 4 ? kLimeLight : kLime, 0.95) : rgba(0xFF2F4A3A));
        p.drawRoundedRect(QRectF(117 + i * 8, 80, 5, 10), 1.5, 1.5);
    }
    p.setBrush(rgba(0xFFFFFFFF, 0.18));
    p.drawRoundedRect(QRectF(114, 77.5, 60, 4), 2, 2);
    QRadialGradient knob(QPointF(212, 86), 12);
    knob.setColorAt(0, rgba(0xFFE9EFEB));
    knob.setColorAt(0.7, rgba(0xFF9AA6A0));
    knob.setColorAt(1, rgba(0xFF57625D));
    p.setPen(strokeOf(1.8));
    p.setBrush(knob);
    p.drawEllipse(QPointF(212, 88), 10, 10);
    p.setPen(QPen(outline, 1));
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        p.drawLine(QPointF(212 + std::cos(a) * 8, 88 + std::sin(a) * 8), QPointF(212 + std::cos(a) * 10, 88 + std::sin(a) * 10));
    }
    p.setPen(QPen(rgba(kLime), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(212, 88), QPointF(217, 82));
    for (const QPointF at : {QPointF(60, 72), QPointF(60, 104), QPointF(190, 104), QPointF(232, 72)}) {
        p.setPen(QPen(rgba(0xFF4E5A54), 0.9));
        p.setBrush(rgba(0xFFC9D2CD));
        p.drawEllipse(at, 2.6, 2.6);
        p.drawLine(at - QPointF(1.6, 1.6), at + QPointF(1.6, 1.6));
    }

    // Neck: ribbed dark metal.
    p.setPen(strokeOf(2.2));
    // The neck spans x = 244 to 274: it covers the front edge of the shell at 250, and the bell,
    // which starts at 270, is drawn over it in turn.
    p.setBrush(vertical(70, 106, {{0, rgba(0xFF78827E)}, {0.4, rgba(0xFF3C4542)}, {1, rgba(0xFF1A201E)}}));
    p.drawPath(neck);
    p.setPen(QPen(rgba(0xFF101514), 1.4));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(252 + i * 8, 72), QPointF(252 + i * 8, 104));
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.3), 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(254 + i * 8, 73), QPointF(254 + i * 8, 80));

    // Emitter: a flared bell with the lit lens at its mouth.
    p.setPen(strokeOf(2.2));
    p.setBrush(vertical(60, 112, {{0, rgba(0xFF9FA9A4)}, {0.35, rgba(0xFF4A5450)}, {1, rgba(0xFF1C2321)}}));
    p.drawPath(bell);
    QRadialGradient lens(QPointF(299, 86), 26);
    // The gradient radius of 26 matches the lens's half height, not its half width of 7. Across
    // the lens the colour therefore stays within the first 7 / 26 = 0.27, white to light lime,
    // while up and down it passes through the whole range to the dark green rim.
    lens.setColorAt(0, rgba(0xFFFFFFFF));
    lens.setColorAt(0.3, rgba(kLimeLight));
    lens.setColorAt(0.75, rgba(kLime));
    lens.setColorAt(1, rgba(0xFF2F8F18));
    p.setPen(strokeOf(2));
    p.setBrush(lens);
    p.drawEllipse(QPointF(299, 86), 7, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFFFFFFFF, 0.85));
    p.drawEllipse(QPointF(298, 78), 2, 7);

    // Hose from the chamber to the neck, lit from inside.
    QPainterPath hose;
    // The hose is stroked three times, 8.5, 6 and 2.6 wide, so that the outline, the dark wall and
    // the lit core nest. Its start at x = 204 lies under the right cap of the chamber, which spans
    // 190 to 206 and is drawn later.
    hose.moveTo(204, 46);
    hose.cubicTo(236, 44, 250, 52, 256, 70);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, 8.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hose);
    p.setPen(QPen(rgba(0xFF2A6B1A), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hose);
    p.setPen(QPen(rgba(kLime), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hose);

    // Chamber: a glass tube of glowing fluid held by two metal caps.
    const QRectF tube(90, 32, 108, 30);
    QPainterPath glass;
    glass.addRoundedRect(tube, 14, 14);
    p.setPen(strokeOf(2.2));
    p.setBrush(rgba(0xFF163A24, 0.92));
    p.drawPath(glass);
    p.save();
    p.setClipPath(glass);
    QPainterPath fluid;
    fluid.moveTo(tube.left(), 41);
    for (int i = 0; i <= 12; ++i) {
        const double x = tube.left() + i * tube.width() / 12;
        fluid.lineTo(x, 41 + std::sin(i * 1.3) * 1.4);
    }
    fluid.lineTo(tube.right(), tube.bottom());
    fluid.lineTo(tube.left(), tube.bottom());
    fluid.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(38, 62, {{0, rgba(kLimeLight)}, {0.45, rgba(kLime)}, {1, rgba(0xFF3FAE1E)}}));
    p.drawPath(fluid);
    // A fixed seed gives the same bubbles whenever the gun is drawn. The numbers are taken in
    // sequence, so one more for a bubble would move those after it.
    QRandomGenerator random(11);
    for (int i = 0; i < 16; ++i) {
        const QPointF at(tube.left() + 8 + random.bounded(tube.width() - 16), 44 + random.bounded(16.0));
        const double r = 0.8 + random.bounded(2.2);
        p.setPen(QPen(rgba(0xFFEFFFD8, 0.85), 0.8));
        p.setBrush(rgba(0xFFEFFFD8, 0.3));
        p.drawEllipse(at, r, r);
    }
    // The glass: a bright streak on top, shade along the bottom, a reflection of the lens.
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(32, 62, {{0, rgba(0xFFFFFFFF, 0.0)}, {0.75, rgba(0xFF000000, 0.0)}, {1, rgba(0xFF000000, 0.35)}}));
    p.drawRect(tube);
    p.setBrush(rgba(0xFFFFFFFF, 0.75));
    p.drawRoundedRect(QRectF(102, 35.5, 84, 3.2), 1.6, 1.6);
    p.setBrush(rgba(0xFFFFFFFF, 0.35));
    p.drawRoundedRect(QRectF(108, 55, 50, 2), 1, 1);
    p.restore();
    for (const double x : {82.0, 190.0}) {
        QPainterPath cap;
        cap.addRoundedRect(QRectF(x, 28, 16, 38), 5, 5);
        p.setPen(strokeOf(2.2));
        p.setBrush(vertical(28, 66, {{0, rgba(0xFFF1F5F2)}, {0.5, rgba(0xFFAAB6B0)}, {1, rgba(0xFF67736D)}}));
        p.drawPath(cap);
        p.setPen(QPen(rgba(0xFF4A5550), 1));
        p.drawLine(QPointF(x + 2, 38), QPointF(x + 14, 38));
        p.drawLine(QPointF(x + 2, 56), QPointF(x + 14, 56));
    }

    // The charge in the lens, added over everything.
    softly(p, size, 5 * s, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(kLimeLight, 0.9));
        q.drawEllipse(QPointF(301, 86), 6, 20);
        q.setBrush(rgba(kLimeLight, 0.5));
        q.drawRoundedRect(QRectF(96, 40, 96, 18), 8, 8);
    }, QPainter::CompositionMode_Plus, 0.6);
    p.end();
    return image;
}

// ---- A Froopyland hand, on a 200 by 240 grid: the back of a soft four-fingered hand with its
// thumb, palm down, reaching in from the left with its fingers curled over the part it grabs. ----

struct HandColours {
    // light, mid and deep form the skin gradient; deep also draws folds, creases and the outline.
    // rim tints the lower edge and some of the twinkles, and nail ends the nail gradient. The
    // hands are initialised by position, so the order counts.
    QRgb light, mid, deep, rim, nail;
};

// Joins palm, thumb and fingers into one silhouette and lays the picture down as shadow, outline,
// skin and twinkles. The skin is painted before the outline but laid down after it, so the outline
// shows as a thin ring. With fromRight the same drawing is mirrored, its light included.
QImage froopyHand(QSize size, const HandColours &c, bool fromRight)
{
    QImage image = layer(size);
    QPainter p(&image);
    antialias(p);
    // The width alone sets the scale: 400 pixels give 2. The grid below maps y to 0.92 * y + 9.6,
    // which keeps the middle line at 120 in place, and leaves x = 0 on the edge so that the arm
    // still starts there.
    const double s = size.width() / 200.0;
    // Drawn a little narrower than the grid, so the fingertips and their shadow stay inside the picture.
    QTransform grid = QTransform(0.9, 0, 0, 0.92, 0, 120 * 0.08) * QTransform::fromScale(s, s);
    // The mirror comes last in the product, so it works in pixels: x becomes width - x, and the
    // arm's edge at 0 moves to 400 in a picture 400 wide.
    if (fromRight)
        grid = grid * QTransform(-1, 0, 0, 1, size.width(), 0);
    p.setTransform(grid);

    // Fingers: base of each on the knuckle line, angle, length and width.
    struct Finger {
        QPointF base;
        double angle, length, width;
    };
    // Listed from the top finger to the bottom one. The fold loops pair entry i with i + 1 for
    // three gaps, so neighbours must stay adjacent and a fifth finger needs those loops extended.
    const Finger fingers[] = {
        {{128, 97}, -0.12, 54, 24},
        {{133, 120}, -0.02, 60, 25},
        {{131, 143}, 0.08, 55, 24},
        {{123, 164}, 0.2, 43, 21},
    };
    // A finger narrows towards its tip and bends a little towards the little finger.
    auto fingerPath = [](const Finger &f, double extra) {
        const QPointF dir(std::cos(f.angle), std::sin(f.angle));
        // A quarter turn from dir: for a finger pointing right, (1, 0), this is (0, 1), downwards.
        // The tip moves that way by 8% of the length, which makes the bend.
        const QPointF across(-dir.y(), dir.x());
        const QPointF tip = f.base + dir * f.length + across * (f.length * 0.08);
        const QPointF control = f.base + dir * (f.length * 0.55);
        QPolygonF outline;
        std::vector<QPointF> other;
        // Walks a quadratic curve from base to tip through 13 points. c is the point and d the
        // derivative there; its normal n sets the two sides apart, one collected in outline, the
        // other held back until the tip is done.
        for (int i = 0; i <= 12; ++i) {
            const double t = i / 12.0;
            const QPointF c = f.base * ((1 - t) * (1 - t)) + control * (2 * t * (1 - t)) + tip * (t * t);
            const QPointF d = (control - f.base) * (2 * (1 - t)) + (tip - control) * (2 * t);
            const double len = std::hypot(d.x(), d.y());
            const QPointF n(-d.y() / len, d.x() / len);
            // Half the width falls from 0.5 to 0.41 of the full one: a finger 24 wide has 12 at
            // the base and 9.84 at the tip.
            const double half = (f.width + extra) * (0.5 - 0.09 * t);
            outline << c + n * half;
            other.push_back(c - n * half);
        }
        // The round tip: a half circle from one side to the other around the end.
        const QPointF end = outline.back(), start = other.back();
        const QPointF centre = (end + start) / 2;
        const double radius = std::hypot(end.x() - centre.x(), end.y() - centre.y());
        const double from = std::atan2(end.y() - centre.y(), end.x() - centre.x());
        const QPointF ahead = tip - control;
        // Two half circles could join the sides; this picks the one that passes ahead of the tip.
        // For a finger pointing right, outline ends on the lower side, so from is 90 degrees.
        // Turning on to 180 would go backwards, the product is negative, and -1 leads through 0
        // degrees instead.
        const double sign = (std::cos(from + M_PI / 2) * ahead.x() + std::sin(from + M_PI / 2) * ahead.y()) > 0 ? 1 : -1;
        for (int i = 1; i < 12; ++i) {
            const double a = from + sign * M_PI * i / 12;
            outline << centre + QPointF(std::cos(a), std::sin(a)) * radius;
        }
        // The second side is read backwards, from tip to base, so the points form one loop; in
        // forward order the outline would cross itself.
        for (auto it = other.rbegin(); it != other.rend(); ++it)
            outline << *it;
        QPainterPath path;
        path.addPolygon(outline);
        path.closeSubpath();
        return path;
    };

    QPainterPath palm;
    palm.moveTo(0, 98);
    palm.cubicTo(40, 96, 66, 88, 86, 82);
    palm.cubicTo(106, 76, 124, 80, 136, 92);
    palm.cubicTo(146, 110, 146, 150, 134, 172);
    palm.cubicTo(122, 186, 100, 182, 82, 170);
    palm.cubicTo(60, 158, 36, 152, 0, 150);
    palm.closeSubpath();
    QPainterPath thumb;
    thumb.moveTo(84, 88);
    thumb.cubicTo(96, 70, 112, 58, 130, 52);
    thumb.cubicTo(142, 48, 152, 54, 150, 63);
    thumb.cubicTo(147, 72, 130, 78, 120, 88);
    thumb.cubicTo(112, 96, 100, 102, 90, 102);
    thumb.closeSubpath();

    QPainterPath hand = palm.united(thumb);
    for (const Finger &f : fingers)
        hand = hand.united(fingerPath(f, 0));

    // The arm fades in from the edge it reaches from.
    QLinearGradient fade(0, 0, 46, 0);
    // Used with DestinationIn, where just the alpha counts and the black does not show. Opacity is
    // full from x = 46 on, so the filled rectangles, 60 or 70 wide, end without a visible step.
    fade.setColorAt(0, rgba(0xFF000000, 0));
    fade.setColorAt(1, rgba(0xFF000000, 1));

    // Soft shadow the hand throws on the part beneath it.
    {
        QImage shadow = layer(size);
        QPainter q(&shadow);
        antialias(q);
        // The offset stands left of grid and is applied first, in grid units: at 400 wide the
        // shadow falls 5 * 0.9 * 2 = 9 pixels sideways, and to the other side on the mirrored
        // hand.
        q.setTransform(QTransform::fromTranslate(5, 9) * grid);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(0xFF1A0820, 0.5));
        q.drawPath(hand);
        // The painter has to let go of the image before blur changes it. begin starts with fresh
        // settings, which is why the grid is set again; fading after the blur keeps blurred colour
        // from creeping back over the faded edge.
        q.end();
        blur(shadow, 7 * s);
        q.begin(&shadow);
        q.setTransform(grid);
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.fillRect(QRectF(0, 0, 70, 240), fade);
        q.end();
        p.save();
        p.resetTransform();
        p.drawImage(0, 0, shadow);
        p.restore();
    }

    // The skin has its own image because the SourceAtop and DestinationIn steps below work against
    // what is already painted; on the main image they would also affect the shadow.
    QImage skin = layer(size);
    {
        QPainter q(&skin);
        antialias(q);
        q.setTransform(grid);
        q.setPen(Qt::NoPen);
        QLinearGradient base(40, 60, 150, 190);
        base.setColorAt(0, rgba(c.light));
        base.setColorAt(0.5, rgba(c.mid));
        base.setColorAt(1, rgba(c.deep));
        q.setBrush(base);
        q.drawPath(hand);
        q.setClipPath(hand);
        // Curled finger ends turn away from the light.
        for (const Finger &f : fingers) {
            const QPointF dir(std::cos(f.angle), std::sin(f.angle));
            QLinearGradient curl(f.base + dir * (f.length * 0.5), f.base + dir * (f.length + f.width * 0.45));
            curl.setColorAt(0, rgba(c.deep, 0));
            curl.setColorAt(1, rgba(c.deep, 0.4));
            q.setBrush(curl);
            q.drawPath(fingerPath(f, 0));
        }
        // Rounded form: light on the back of the hand, shade towards the edges.
        QRadialGradient dome(QPointF(100, 118), 60);
        dome.setColorAt(0, rgba(0xFFFFFFFF, 0.34));
        dome.setColorAt(1, rgba(0xFFFFFFFF, 0));
        q.setBrush(dome);
        q.drawEllipse(QPointF(100, 118), 60, 46);
        // Folds between the fingers and the thumb.
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(rgba(c.deep, 0.65), 2.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            // A fold starts between two bases and follows the mean of their angles. For the first
            // gap that is (130.5, 108.5) at -0.07 radians.
            const QPointF a = fingers[i].base, b = fingers[i + 1].base;
            const QPointF mid = (a + b) / 2;
            const QPointF dir(std::cos((fingers[i].angle + fingers[i + 1].angle) / 2), std::sin((fingers[i].angle + fingers[i + 1].angle) / 2));
            q.drawLine(mid + dir * 4, mid + dir * 40);
        }
        QPainterPath web;
        web.moveTo(104, 92);
        web.quadTo(116, 86, 124, 90);
        q.drawPath(web);
        q.end();
    }
    // Soft occlusion in the folds, then the skin with its arm fade.
    {
        // The same three gap lines again, wider and longer, blurred in a separate image.
        // SourceAtop lays them down just where skin exists, so the blur cannot spill past the
        // silhouette.
        QImage folds = layer(size);
        QPainter q(&folds);
        antialias(q);
        q.setTransform(grid);
        q.setPen(QPen(rgba(c.deep, 0.9), 5, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const QPointF mid = (fingers[i].base + fingers[i + 1].base) / 2;
            const double a = (fingers[i].angle + fingers[i + 1].angle) / 2;
            q.drawLine(mid, mid + QPointF(std::cos(a), std::sin(a)) * 44);
        }
        q.end();
        blur(folds, 3 * s);
        QPainter k(&skin);
        k.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        k.setOpacity(0.55);
        k.drawImage(0, 0, folds);
    }
    {
        QPainter q(&skin);
        antialias(q);
        q.setTransform(grid);
        q.setPen(Qt::NoPen);
        // Holds until the fade at the end of this block: highlights, creases, nails and rims tint
        // the skin but cannot paint outside it.
        q.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // Knuckle highlights and creases.
        for (const Finger &f : fingers) {
            const QPointF dir(std::cos(f.angle), std::sin(f.angle));
            const QPointF knuckle = f.base - dir * 4;
            QRadialGradient shine(knuckle, f.width * 0.42);
            shine.setColorAt(0, rgba(0xFFFFFFFF, 0.2));
            shine.setColorAt(1, rgba(0xFFFFFFFF, 0));
            q.setBrush(shine);
            q.drawEllipse(knuckle, f.width * 0.42, f.width * 0.42);
            q.setBrush(Qt::NoBrush);
            q.setPen(QPen(rgba(c.deep, 0.7), 1.3, Qt::SolidLine, Qt::RoundCap));
            const QPointF joint = f.base + dir * (f.length * 0.52);
            const QPointF across(-dir.y(), dir.x());
            QPainterPath crease;
            crease.moveTo(joint - across * (f.width * 0.28));
            crease.quadTo(joint + dir * 2.5, joint + across * (f.width * 0.28));
            q.drawPath(crease);
            crease.translate(dir * 3.2);
            q.drawPath(crease);
            // The bent middle joint catches the light just before its creases.
            QPainterPath ridge;
            ridge.moveTo(joint - dir * 4 - across * (f.width * 0.3));
            ridge.quadTo(joint - dir * 1.5, joint - dir * 4 + across * (f.width * 0.3));
            q.setPen(QPen(rgba(0xFFFFFFFF, 0.22), 2.6, Qt::SolidLine, Qt::RoundCap));
            q.drawPath(ridge);
            q.setPen(Qt::NoPen);
            // The nail, seen on the finger's end as it curls down.
            const QPointF tip = f.base + dir * (f.length - 3) + QPointF(-dir.y(), dir.x()) * (f.length * 0.075);
            // The painter moves to the tip and turns with the finger, so the nail can be drawn
            // level around the origin. rotate takes degrees: -0.12 radians becomes about -6.9. The
            // restore undoes this for the next finger.
            q.save();
            q.translate(tip);
            q.rotate(f.angle * 180 / M_PI);
            QLinearGradient nail(-6, -6, 4, 6);
            nail.setColorAt(0, rgba(0xFFFFFFFF, 0.7));
            nail.setColorAt(1, rgba(c.nail, 0.8));
            q.setBrush(nail);
            q.drawRoundedRect(QRectF(-6, -f.width * 0.27, 10, f.width * 0.54), 4.5, 4.5);
            q.restore();
        }
        // Rim light along the lower edge, in the world's other pastel.
        QPainterPath rim = hand.translated(0, -3.5);
        // Taking away a copy moved up by 3.5 leaves a strip along the lower edges. The second
        // subtraction moves the copy down instead, so its strip lights the upper edges.
        q.setBrush(rgba(c.rim, 0.4));
        q.drawPath(hand.subtracted(rim));
        q.setBrush(rgba(0xFFFFFFFF, 0.22));
        q.drawPath(hand.subtracted(hand.translated(0, 2.2)));
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.setBrush(fade);
        q.drawRect(QRectF(0, 0, 60, 240));
    }
    // A thin deep outline keeps the shape on any page: the silhouette grown by two pixels under the
    // skin (stroking the path would also trace the seams inside it).
    {
        QImage outline = layer(size);
        QPainter q(&outline);
        antialias(q);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(c.deep));
        for (int i = 0; i < 12; ++i) {
            const double a = i * M_PI / 6;
            // Twelve copies, 30 degrees apart, are moved by 1.1 * s pixels, 2.2 at 400 wide, and
            // together make the grown silhouette. The shift stands right of grid, so the unequal
            // grid scale does not distort it.
            q.setTransform(grid * QTransform::fromTranslate(std::cos(a) * 1.1 * s, std::sin(a) * 1.1 * s));
            q.drawPath(hand);
        }
        q.resetTransform();
        q.setTransform(grid);
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.fillRect(QRectF(0, 0, 70, 240), fade);
        q.end();
        p.resetTransform();
        // Outline first, skin over it: the skin covers the inner part of the solid shape and the
        // ring outside remains.
        p.drawImage(0, 0, outline);
    }
    p.resetTransform();
    p.drawImage(0, 0, skin);
    // A few twinkles where the arm comes out of nowhere.
    p.setTransform(grid);
    QRandomGenerator random(fromRight ? 5 : 9);
    for (int i = 0; i < 9; ++i) {
        // The twinkles start at x = 4 to 48, across the stretch where the arm fades. The grid is
        // set again, so they switch sides with the hand.
        const QPointF at(4 + random.bounded(44.0), 88 + random.bounded(72.0));
        sparkle(p, at, 2.5 + random.bounded(4.5), rgba(i % 2 ? 0xFFFFFFFF : c.rim, 0.55 + random.bounded(0.4)));
    }
    p.end();
    return image;
}

// ---- Froopyland: a candy-coloured dream valley under a pale sun, a floating island at its
// centre pouring a waterfall into a winding river, cotton trees and lollipop swirls on the hills. ----

void cloud(QPainter &p, QPointF at, double w, quint32 seed, const QColor &top, const QColor &bottom)
{
    std::vector<QPointF> centres;
    std::vector<double> radii;
    const int puffs = 7;
    for (int i = 0; i < puffs; ++i) {
        const double u = (i + 0.5) / puffs;
        // The sine makes the middle puffs larger: before the hash factor the middle one has 0.22
        // of the width and the outer ones about 0.13. The same seed gives the same cloud, which
        // the shadow pass in froopyland relies on.
        const double r = w * (0.1 + 0.12 * std::sin(u * M_PI)) * (0.8 + 0.4 * hash(seed * 31 + i));
        centres.push_back(at + QPointF((u - 0.5) * w, -r * 0.45));
        radii.push_back(r);
    }
    QPainterPath shape = blob(centres, radii);
    // The centres sit above at.y by less than a radius, so the puffs hang below it; cutting the
    // part under that line gives the cloud its flat base.
    QPainterPath cut;
    cut.addRect(QRectF(at.x() - w, at.y(), 2 * w, w));
    shape = shape.subtracted(cut);
    const QRectF b = shape.boundingRect();
    QLinearGradient fill(0, b.top(), 0, b.bottom());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shape);
    // Each puff's lit crown.
    p.save();
    p.setClipPath(shape);
    for (size_t i = 0; i < centres.size(); ++i) {
        QRadialGradient lit(centres[i] - QPointF(radii[i] * 0.25, radii[i] * 0.35), radii[i]);
        lit.setColorAt(0, rgba(0xFFFFFFFF, 0.5));
        lit.setColorAt(1, rgba(0xFFFFFFFF, 0));
        p.setBrush(lit);
        p.drawEllipse(centres[i], radii[i], radii[i]);
    }
    p.restore();
}

QPainterPath ridge(double width, double base, double amplitude, double wavelength, quint32 seed, double bottom)
{
    QPainterPath path;
    // Samples the crest at steps of 8 units and closes it along the bottom. Noise is subtracted
    // because y grows downwards: base 470, amplitude 120 and noise 0.5 give y = 410. A width
    // divisible by 8, such as 1280, puts the last sample on the right edge.
    path.moveTo(0, bottom);
    for (int x = 0; x <= int(width); x += 8) {
        const double n = fbm(x / wavelength, 0.5, 3, seed);
        path.lineTo(x, base - amplitude * n);
    }
    path.lineTo(width, bottom);
    path.closeSubpath();
    return path;
}

void cottonTree(QPainter &p, QPointF foot, double height, QRgb foliage, quint32 seed)
{
    QPainterPath trunk;
    // A hash of 0.5 leaves the trunk upright; 1 would lean it to the right by 0.15 of the height.
    // Trunk and crown use the same lean, so they stay joined.
    const double lean = (hash(seed) - 0.5) * height * 0.3;
    trunk.moveTo(foot);
    trunk.cubicTo(foot + QPointF(lean * 0.2, -height * 0.4), foot + QPointF(lean, -height * 0.55), foot + QPointF(lean, -height * 0.7));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0xFF7A3F86), std::max(1.5, height * 0.06), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(trunk);
    const QPointF crown = foot + QPointF(lean, -height * 0.78);
    std::vector<QPointF> centres;
    std::vector<double> radii;
    for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3 + hash(seed + i) * 0.6;
        const double r = height * (0.16 + 0.06 * hash(seed * 7 + i));
        centres.push_back(crown + QPointF(std::cos(a), std::sin(a) * 0.7) * height * 0.16);
        radii.push_back(r);
    }
    const QPainterPath puff = blob(centres, radii);
    const QRectF b = puff.boundingRect();
    QRadialGradient fill(QPointF(b.left() + b.width() * 0.35, b.top() + b.height() * 0.3), b.width() * 0.8);
    fill.setColorAt(0, mix(rgba(foliage), rgba(0xFFFFFFFF), 0.55));
    fill.setColorAt(0.5, rgba(foliage));
    fill.setColorAt(1, mix(rgba(foliage), rgba(0xFF4A1E6A), 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(puff);
}

void lollipop(QPainter &p, QPointF foot, double height, QRgb a, QRgb b)
{
    const double r = height * 0.3;
    // The disc's top is exactly height above the foot: a height of 120 gives a radius of 36 and a
    // centre 84 up.
    const QPointF c = foot + QPointF(0, -height + r);
    p.setPen(QPen(rgba(0xFFFFF4FA), std::max(1.5, height * 0.05), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(foot, c);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(a));
    p.drawEllipse(c, r, r);
    // The swirl: a spiral band in the second colour.
    QPainterPath spiral;
    for (int i = 0; i <= 120; ++i) {
        const double t = i / 120.0;
        // Two and a half turns while the radius grows evenly from 0 to r, so neighbouring turns
        // are 0.4 r apart. The band is 0.22 r wide, which leaves 0.18 r of the base colour between
        // them.
        const double ang = t * 5 * M_PI;
        const QPointF pt = c + QPointF(std::cos(ang), std::sin(ang)) * (r * t);
        if (i == 0)
            spiral.moveTo(pt);
        else
            spiral.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(b), r * 0.22, Qt::SolidLine, Qt::RoundCap));
    p.save();
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    p.setClipPath(disc);
    p.drawPath(spiral);
    QRadialGradient gloss(c - QPointF(r * 0.35, r * 0.4), r * 1.1);
    gloss.setColorAt(0, rgba(0xFFFFFFFF, 0.6));
    gloss.setColorAt(0.5, rgba(0xFFFFFFFF, 0.05));
    gloss.setColorAt(1, rgba(0xFF3A0F4A, 0.35));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawEllipse(c, r, r);
    p.restore();
}

// Paints the valley from far to near on a 1280 by 720 grid, so later parts cover the feet of
// earlier ones. cloud, cottonTree and lollipop leave the pen and brush changed, so what follows
// them has to set its own.
QImage froopyland(QSize size)
{
    // A new QImage of this kind has undefined pixels; the sky rectangle has to cover it before
    // anything is blended on top.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    antialias(p);
    const QTransform toImage = onGrid(size, {1280, 720});
    p.setTransform(toImage);

    // Sky, deep violet at the top to a warm pink glow at the horizon.
    p.fillRect(QRectF(0, 0, 1280, 720), vertical(0, 470,
                                                    {{0, rgba(0xFF4B2F9E)},
                                                     {0.3, rgba(0xFF9A5FD0)},
                                                     {0.62, rgba(0xFFF095CF)},
                                                     {1, rgba(0xFFFFD2DF)}}));
    QRandomGenerator random(21);
    for (int i = 0; i < 70; ++i) {
        const QPointF at(random.bounded(1280.0), random.bounded(260.0));
        // Stars shrink and pale towards the horizon: fade is 1 at the top, 0.5 at y = 130 and 0 at
        // 260, the limit of their range.
        const double fade = 1 - at.y() / 260;
        sparkle(p, at, 1.2 + random.bounded(3.6) * fade, rgba(0xFFFFF6FF, 0.25 + 0.6 * fade * random.bounded(1.0)));
    }
    // The sun and its halo rings.
    const QPointF sun(640, 236);
    softly(p, size, 40, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(0xFFFFE3F0, 0.85));
        q.drawEllipse(sun, 190, 190);
    }, QPainter::CompositionMode_Screen, 0.8);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(rgba(i % 2 ? 0xFFBFF6FF : 0xFFFFF1B8, 0.22 - i * 0.04), 2));
        p.drawEllipse(sun, 122 + i * 34, 122 + i * 34);
    }
    QRadialGradient disc(sun - QPointF(22, 26), 104);
    disc.setColorAt(0, rgba(0xFFFFFFF4));
    disc.setColorAt(0.6, rgba(0xFFFFF0CC));
    disc.setColorAt(1, rgba(0xFFFFC6DC));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(sun, 92, 92);
    // Two small moons.
    for (const auto &[at, r, color] : {std::tuple{QPointF(208, 118), 30.0, 0xFFD9C6FF}, std::tuple{QPointF(1086, 92), 15.0, 0xFFB9F7E4}}) {
        QRadialGradient moon(at - QPointF(r * 0.4, r * 0.4), r * 1.6);
        moon.setColorAt(0, rgba(0xFFFFFFFF));
        moon.setColorAt(0.5, rgba(color));
        moon.setColorAt(1, mix(rgba(color), rgba(0xFF4B2F9E), 0.6));
        p.setBrush(moon);
        p.drawEllipse(at, r, r);
        p.setBrush(rgba(0xFF4B2F9E, 0.35));
        p.drawEllipse(at + QPointF(r * 0.35, r * 0.1), r * 0.22, r * 0.18);
        p.drawEllipse(at + QPointF(-r * 0.2, r * 0.45), r * 0.14, r * 0.1);
    }
    // Clouds, shaded on their undersides.
    const QColor cloudTop = rgba(0xFFFFF3FA), cloudBottom = rgba(0xFFD89BDC);
    const std::tuple<QPointF, double, quint32> clouds[] = {
        {{150, 286}, 260, 3}, {{402, 200}, 210, 4}, {{930, 170}, 190, 5}, {{1140, 300}, 280, 6}, {{760, 352}, 150, 7}, {{560, 372}, 120, 8},
    };
    for (const auto &[at, w, seed] : clouds) {
        // The shadow is the same cloud with the same seed, moved by (6, 10) in one flat colour and
        // drawn first. A different seed would give it another outline.
        softly(p, size, 10, [&](QPainter &q) {
            q.setTransform(toImage);
            cloud(q, at + QPointF(6, 10), w, seed, rgba(0xFF7A3FA8, 0.5), rgba(0xFF7A3FA8, 0.5));
        }, QPainter::CompositionMode_SourceOver, 0.45);
        cloud(p, at, w, seed, cloudTop, cloudBottom);
    }

    // Far gumdrop mountains in the haze.
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(380, 480, {{0, rgba(0xFFD7A6EC)}, {1, rgba(0xFFF6C2E0)}}));
    p.drawPath(ridge(1280, 470, 120, 150, 31, 720));
    p.setBrush(vertical(420, 520, {{0, rgba(0xFFC48BE0)}, {1, rgba(0xFFEDB0DA)}}));
    p.drawPath(ridge(1280, 500, 90, 110, 32, 720));
    softly(p, size, 18, [&](QPainter &q) {
        q.setTransform(toImage);
        q.fillRect(QRectF(0, 440, 1280, 70), rgba(0xFFFFE2F0, 0.7));
    }, QPainter::CompositionMode_SourceOver, 0.8);

    // The floating island: a grassy dome over layered candy rock, pouring a waterfall.
    const QPointF island(640, 338);
    // Its underside hangs in uneven points of candy rock, banded in strata.
    QPainterPath rock;
    rock.moveTo(island + QPointF(-156, 0));
    for (int i = 1; i < 26; ++i) {
        const double t = i / 26.0;
        // The underside is deepest in the middle, and even points are held back to 0.8, which
        // makes it jagged. At i = 13, t is 0.5 and the first bracket 1, so a hash of 0.6 gives 158
        // * (0.82 + 0.18) = 158 units.
        const double drop = 158 * (1 - std::pow(std::abs(2 * t - 1), 1.5)) * (i % 2 ? 1.0 : 0.8) * (0.82 + 0.3 * hash(900 + i));
        rock.lineTo(island + QPointF(-156 + 312 * t, 6 + drop));
    }
    rock.lineTo(island + QPointF(156, 0));
    rock.closeSubpath();
    p.setBrush(vertical(island.y(), island.y() + 160, {{0, rgba(0xFFC27AD2)}, {0.45, rgba(0xFF8A4AB0)}, {1, rgba(0xFF4A2072)}}));
    p.drawPath(rock);
    p.save();
    p.setClipPath(rock);
    for (int i = 0; i < 7; ++i) {
        p.setPen(QPen(rgba(i % 2 ? 0xFFFFB3E6 : 0xFFC9B5FF, 0.42 - i * 0.04), 4 - i * 0.3));
        p.setBrush(Qt::NoBrush);
        const double y = island.y() + 14 + i * 19;
        QPainterPath band;
        band.moveTo(island.x() - 170, y);
        for (int k = 1; k <= 12; ++k)
            band.lineTo(island.x() - 170 + k * 340 / 12.0, y + 10 * std::sin(k * 0.9 + i) + k * 0.6);
        p.drawPath(band);
    }
    // Lit from the sun behind and to the left; the right flank falls into shade.
    QLinearGradient side(island.x() - 150, 0, island.x() + 150, 0);
    side.setColorAt(0, rgba(0xFFFFFFFF, 0.22));
    side.setColorAt(0.45, rgba(0xFF000000, 0));
    side.setColorAt(1, rgba(0xFF2A0A3A, 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(side);
    p.drawRect(rock.boundingRect());
    p.restore();
    // Roots trailing from the underside.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        const QPointF from = island + QPointF(-110 + i * 36, 30 + 60 * (1 - std::abs(i - 3) / 3.5));
        QPainterPath root;
        root.moveTo(from);
        root.cubicTo(from + QPointF(8, 20), from + QPointF(-8, 36), from + QPointF(4, 50 + 14 * hash(950 + i)));
        p.setPen(QPen(rgba(0xFF9FF0D0, 0.55), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(root);
    }
    p.setPen(Qt::NoPen);
    // The waterfall, from the island's right lip into the valley.
    QPainterPath fall;
    // The fall is drawn before the grass cap, which then covers its upper end. It lands at y = 338
    // + 214 = 552, between x = 736 and 768, where the river path begins, so moving the island
    // means moving the river too.
    fall.moveTo(island + QPointF(78, 8));
    fall.cubicTo(island + QPointF(96, 40), island + QPointF(92, 120), island + QPointF(96, 214));
    fall.lineTo(island + QPointF(128, 214));
    fall.cubicTo(island + QPointF(118, 120), island + QPointF(112, 40), island + QPointF(104, 6));
    fall.closeSubpath();
    softly(p, size, 12, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(0xFFB5FFF4, 0.8));
        q.drawPath(fall);
        q.drawEllipse(island + QPointF(112, 214), 46, 14);
    }, QPainter::CompositionMode_Screen, 0.9);
    QLinearGradient water(island.x() + 78, 0, island.x() + 128, 0);
    water.setColorAt(0, rgba(0xFF8FE9F0));
    water.setColorAt(0.5, rgba(0xFFE9FFFF));
    water.setColorAt(1, rgba(0xFF86C9F2));
    p.setBrush(water);
    p.drawPath(fall);
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.7), 1.4));
    for (int i = 0; i < 6; ++i) {
        const double x = island.x() + 88 + i * 6;
        p.drawLine(QPointF(x, island.y() + 30 + i * 9), QPointF(x + 2, island.y() + 90 + i * 17));
    }
    p.setPen(Qt::NoPen);
    // The island's grass cap and its trees.
    QPainterPath cap;
    cap.moveTo(island + QPointF(-160, 4));
    cap.cubicTo(island + QPointF(-130, -44), island + QPointF(130, -50), island + QPointF(162, 2));
    cap.cubicTo(island + QPointF(100, 20), island + QPointF(-100, 22), island + QPointF(-160, 4));
    p.setBrush(vertical(island.y() - 44, island.y() + 20, {{0, rgba(0xFFCFFFE4)}, {0.5, rgba(0xFF8FE8BE)}, {1, rgba(0xFF4FB99A)}}));
    p.drawPath(cap);
    cottonTree(p, island + QPointF(-86, -14), 82, 0xFFFF9FD8, 41);
    cottonTree(p, island + QPointF(-36, -26), 64, 0xFFB9A2FF, 42);
    lollipop(p, island + QPointF(30, -30), 120, 0xFFFF86D7, 0xFFFFF2FA);
    cottonTree(p, island + QPointF(94, -16), 58, 0xFF9FF0D0, 43);
    // Small rocks drifting beside it.
    for (const auto &[at, r] : {std::pair{QPointF(452, 300), 16.0}, std::pair{QPointF(842, 262), 11.0}, std::pair{QPointF(872, 402), 8.0}}) {
        QPainterPath pebble;
        pebble.moveTo(at + QPointF(-r, 0));
        pebble.quadTo(at + QPointF(0, -r * 0.5), at + QPointF(r, 0));
        pebble.quadTo(at + QPointF(0, r * 1.6), at + QPointF(-r, 0));
        p.setBrush(vertical(at.y() - r, at.y() + r * 1.6, {{0, rgba(0xFFB36AC8)}, {1, rgba(0xFF5A2A84)}}));
        p.drawPath(pebble);
        p.setBrush(rgba(0xFF9FF0D0));
        p.drawEllipse(at + QPointF(0, -r * 0.08), r * 1.02, r * 0.3);
    }

    // Rolling lilac downs behind the middle hills.
    const QPainterPath downs = ridge(1280, 528, 60, 240, 52, 720);
    p.setBrush(vertical(470, 600, {{0, rgba(0xFFE6A6E6)}, {1, rgba(0xFFB77AD0)}}));
    p.drawPath(downs);
    p.setBrush(rgba(0xFFFFE6F4, 0.45));
    // Subtracting a copy moved down 2.5 units leaves a thin strip along the crest, which becomes
    // the line of light. The middle hills and the banks get theirs the same way.
    p.drawPath(downs.subtracted(downs.translated(0, 2.5)));
    // Middle hills with their rim of light, trees along the crests.
    const QPainterPath midHills = ridge(1280, 566, 80, 190, 51, 720);
    p.setBrush(vertical(500, 640, {{0, rgba(0xFFF7A9D8)}, {0.45, rgba(0xFFD57ACB)}, {1, rgba(0xFF8E44A8)}}));
    p.drawPath(midHills);
    // Soft shade in the folds of the hills.
    p.save();
    p.setClipPath(midHills);
    for (int i = 0; i < 6; ++i) {
        const QPointF at(100 + i * 220 + 60 * hash(960 + i), 600 + 20 * hash(970 + i));
        QRadialGradient fold(at, 160);
        fold.setColorAt(0, rgba(0xFF5A2A84, 0.35));
        fold.setColorAt(1, rgba(0xFF5A2A84, 0));
        p.setBrush(fold);
        p.drawEllipse(at, 160, 50);
    }
    p.restore();
    p.setBrush(rgba(0xFFFFE6F4, 0.6));
    p.drawPath(midHills.subtracted(midHills.translated(0, 3)));
    for (int i = 0; i < 18; ++i) {
        const double x = 30 + i * 72 + hash(60 + i) * 40;
        // Leaves a gap in the middle, where the fall comes down and the river starts.
        if (x > 560 && x < 780)
            continue;
        // Repeats the crest formula of midHills with its base 566, amplitude 80, wavelength 190
        // and seed 51, so that feet land on the hill; the added 6 sinks them slightly. If one
        // changes, the other has to follow or the trees float.
        const double y = 566 - 80 * fbm(x / 190, 0.5, 3, 51) + 6;
        const QRgb colours[] = {0xFFFF9FD8, 0xFFB9A2FF, 0xFF9FF0D0, 0xFFFFD59F};
        if (i % 5 == 2)
            lollipop(p, QPointF(x, y), 58 + hash(70 + i) * 30, i % 2 ? 0xFF9E82FF : 0xFFFF86D7, 0xFFFFF2FA);
        else
            cottonTree(p, QPointF(x, y), 40 + hash(80 + i) * 36, colours[i % 4], 90 + i);
    }

    // The river, winding from the foot of the waterfall towards the viewer.
    QPainterPath river;
    // Starts at (736, 552), the left foot of the waterfall, and leaves the picture between x = 430
    // and 690. The banks drawn later end at the same two points on the lower edge.
    river.moveTo(736, 552);
    river.cubicTo(700, 590, 560, 600, 560, 640);
    river.cubicTo(560, 676, 700, 690, 690, 720);
    river.lineTo(430, 720);
    river.cubicTo(470, 690, 470, 660, 500, 630);
    river.cubicTo(560, 590, 700, 570, 756, 552);
    river.closeSubpath();
    p.setBrush(vertical(552, 720, {{0, rgba(0xFFE3FFFB)}, {0.4, rgba(0xFF9FEFEF)}, {1, rgba(0xFF5FC6E8)}}));
    p.drawPath(river);
    p.save();
    p.setClipPath(river);
    p.setPen(QPen(rgba(0xFFFFFFFF, 0.75), 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 40; ++i) {
        const double y = 556 + hash(200 + i) * 164;
        const double x = 440 + hash(300 + i) * 320;
        const double len = 6 + (y - 550) * 0.12;
        p.drawLine(QPointF(x, y), QPointF(x + len, y));
    }
    p.setPen(QPen(rgba(0xFFFF86D7, 0.45), 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 14; ++i) {
        const double y = 580 + hash(400 + i) * 140;
        const double x = 460 + hash(500 + i) * 280;
        p.drawLine(QPointF(x, y), QPointF(x + 10 + (y - 560) * 0.1, y));
    }
    p.restore();

    // Foreground banks, deeper and cooler, with grass tufts and little flowers.
    QPainterPath left;
    left.moveTo(0, 600);
    left.cubicTo(180, 570, 380, 600, 470, 640);
    left.cubicTo(500, 660, 470, 700, 430, 720);
    left.lineTo(0, 720);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(1280, 590);
    right.cubicTo(1080, 572, 880, 596, 740, 624);
    right.cubicTo(680, 640, 660, 690, 690, 720);
    right.lineTo(1280, 720);
    right.closeSubpath();
    for (const QPainterPath &bank : {left, right}) {
        p.setPen(Qt::NoPen);
        p.setBrush(vertical(570, 720, {{0, rgba(0xFF9C5BC9)}, {0.5, rgba(0xFF6E3596)}, {1, rgba(0xFF3E1A62)}}));
        p.drawPath(bank);
        p.setBrush(rgba(0xFFFFB3E6, 0.5));
        p.drawPath(bank.subtracted(bank.translated(0, 3)));
        p.save();
        p.setClipPath(bank);
        // Soft mounds catching the light, and the dip in front of them.
        for (int i = 0; i < 10; ++i) {
            // The hash numbers do not depend on the bank, so both passes draw the same ten mounds
            // over the full width and the clip shows each bank its part.
            const QPointF at(hash(1300 + i) * 1280, 600 + hash(1310 + i) * 90);
            const double r = 70 + hash(1320 + i) * 90;
            QRadialGradient mound(at - QPointF(r * 0.2, r * 0.3), r);
            mound.setColorAt(0, rgba(0xFFE3A6F2, 0.32));
            mound.setColorAt(1, rgba(0xFFE3A6F2, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(mound);
            p.drawEllipse(at, r, r * 0.45);
        }
        p.setBrush(vertical(660, 720, {{0, rgba(0xFF2A0E44, 0)}, {1, rgba(0xFF2A0E44, 0.55)}}));
        p.drawRect(QRectF(0, 660, 1280, 60));
        for (int i = 0; i < 160; ++i) {
            const QPointF at(hash(600 + i) * 1280, 590 + hash(800 + i) * 130);
            // The foot of a tuft has to be on the bank; the clip alone would let blades reach in
            // from a tuft rooted outside.
            if (!bank.contains(at))
                continue;
            // Depth runs from about 0.07 at y = 590 to 1 at the bottom edge and enlarges blades,
            // strokes and flowers alike, for perspective.
            const double depth = (at.y() - 580) / 140;
            p.setPen(QPen(rgba(0xFFE7B5FF, 0.5), 1 + depth * 1.5, Qt::SolidLine, Qt::RoundCap));
            for (int k = -1; k <= 1; ++k)
                p.drawLine(at, at + QPointF(k * 3 * (1 + depth), -(6 + 10 * depth)));
            if (i % 4 == 0) {
                p.setPen(Qt::NoPen);
                const QRgb petal = i % 8 ? 0xFFFFF0A8 : 0xFFBFF6FF;
                p.setBrush(rgba(petal));
                const double r = 2 + depth * 3;
                for (int k = 0; k < 5; ++k) {
                    const double a = k * 2 * M_PI / 5;
                    p.drawEllipse(at + QPointF(std::cos(a), std::sin(a)) * r - QPointF(0, 8 + 8 * depth), r * 0.7, r * 0.7);
                }
                p.setBrush(rgba(0xFFFF86D7));
                p.drawEllipse(at - QPointF(0, 8 + 8 * depth), r * 0.5, r * 0.5);
            }
        }
        p.restore();
    }
    // Gumdrop bushes along the banks.
    for (int i = 0; i < 14; ++i) {
        const double x = hash(1400 + i) * 1280;
        if (x > 430 && x < 760)
            continue;
        const double y = 628 + hash(1410 + i) * 70;
        // Lower on the picture means nearer, so bushes grow: radius 10.8 at y = 628 and 26.2 at y
        // = 698.
        const double r = 9 + (y - 620) * 0.22;
        const QRgb colours[] = {0xFFFF86D7, 0xFF9E82FF, 0xFF9FF0D0, 0xFFFFD59F};
        const QColor body = rgba(colours[i % 4]);
        QRadialGradient drop(QPointF(x - r * 0.35, y - r * 0.5), r * 1.3);
        drop.setColorAt(0, mix(body, rgba(0xFFFFFFFF), 0.6));
        drop.setColorAt(0.45, body);
        drop.setColorAt(1, mix(body, rgba(0xFF3E1A62), 0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFF2A0E44, 0.35));
        p.drawEllipse(QPointF(x + 3, y + r * 0.55), r * 1.1, r * 0.3);
        p.setBrush(drop);
        QPainterPath gum;
        gum.moveTo(x - r, y + r * 0.5);
        gum.cubicTo(x - r, y - r * 0.9, x + r, y - r * 0.9, x + r, y + r * 0.5);
        gum.closeSubpath();
        p.drawPath(gum);
    }
    // Two tall swirls framing the valley.
    lollipop(p, QPointF(96, 720), 300, 0xFFFF86D7, 0xFFFFF2FA);
    lollipop(p, QPointF(1196, 720), 250, 0xFF9E82FF, 0xFFE9FFF6);
    cottonTree(p, QPointF(250, 690), 150, 0xFF9FF0D0, 121);
    cottonTree(p, QPointF(1040, 700), 170, 0xFFFF9FD8, 122);

    // A glow over the sun side and a soft vignette.
    QRadialGradient vignette(QPointF(640, 300), 820);
    // Darkening starts 0.55 * 820 = 451 units from (640, 300). The lower corners, about 766 units
    // out, are at 0.93 of the radius and get an opacity near 0.47.
    vignette.setColorAt(0.55, rgba(0xFF160D21, 0));
    vignette.setColorAt(1, rgba(0xFF160D21, 0.55));
    p.setPen(Qt::NoPen);
    p.setBrush(vignette);
    p.drawRect(QRectF(0, 0, 1280, 720));
    p.end();
    grain(image, 3, 12);
    return image;
}

// ---- The Microverse: inside a battery's cell, a glowing core hangs over a small city; the ribbed
// walls of the cylinder curve away towards the terminal at the far end. ----

void tower(QPainter &p, const QRectF &box, double litSide, quint32 seed, double depth)
{
    // depth: 0 near (dark, detailed), 1 far (hazy, bright).
    const QColor body = mix(rgba(0xFF07121E), rgba(0xFF1F4E6E), depth * 0.8);
    const QColor face = mix(rgba(0xFF0F2A40), rgba(0xFF3D7FA4), depth * 0.8);
    QPainterPath shape;
    // The hash picks the form: 0 stays a plain block, 1 gets steps, 2 a dome and 3 an antenna. A
    // hash of 0.6 gives int(2.4) = 2.
    const int kind = int(hash(seed) * 4);
    shape.addRect(box);
    if (kind == 1) { // stepped top
        // The extra unit of height makes the steps overlap the parts beneath, so that simplified
        // below merges them into one outline without hairline gaps.
        shape.addRect(QRectF(box.left() + box.width() * 0.2, box.top() - box.height() * 0.12, box.width() * 0.6, box.height() * 0.12 + 1));
        shape.addRect(QRectF(box.left() + box.width() * 0.38, box.top() - box.height() * 0.2, box.width() * 0.24, box.height() * 0.08 + 1));
    }
    shape = shape.simplified();
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(shape);
    // The face turned to the core catches its light.
    p.save();
    p.setClipPath(shape);
    QLinearGradient lit(box.left(), 0, box.right(), 0);
    // With litSide above 0 the face colour sits at the right edge, otherwise at the left. It fades
    // out by the middle, so the far half keeps the body colour.
    lit.setColorAt(litSide > 0 ? 1 : 0, face);
    lit.setColorAt(0.5, rgba(0xFF000000, 0));
    lit.setColorAt(litSide > 0 ? 0 : 1, rgba(0xFF000000, 0));
    p.setBrush(lit);
    p.drawRect(shape.boundingRect());
    // Windows.
    const double cell = std::max(2.0, box.width() / 7);
    for (double y = box.top() + cell; y < box.bottom() - cell; y += cell * 1.6) {
        for (double x = box.left() + cell * 0.8; x < box.right() - cell * 0.8; x += cell * 1.4) {
            // Keyed by seed and position, so a window stays lit or dark from one drawing to the
            // next. Below 0.45 it is left dark, above 0.82 it is amber, in between blue.
            const double h = hash(seed * 977 + quint32(x * 3 + y * 7));
            if (h < 0.45)
                continue;
            const QRgb c = h > 0.82 ? 0xFFFFB34E : 0xFF8FE3FF;
            p.setBrush(rgba(c, 0.55 + 0.45 * h - depth * 0.2));
            p.drawRect(QRectF(x, y, cell * 0.7, cell * 0.8));
        }
    }
    // Rim light on the edge towards the core.
    p.setBrush(rgba(0xFF9FE6FF, 0.7 - depth * 0.3));
    const double edge = litSide > 0 ? box.right() - 1.6 : box.left();
    p.drawRect(QRectF(edge, box.top() - box.height(), 1.6, box.height() * 2));
    p.restore();
    if (kind == 2) { // a glass dome lit from inside
        // The ellipse is centred on the roof line, and drawChord paints its upper half, with
        // angles in sixteenths of a degree. It comes after the restore because it rises above the
        // tower's clip.
        const QRectF dome(box.left() + 1, box.top() - box.width() * 0.42, box.width() - 2, box.width() * 0.84);
        QRadialGradient glass(dome.center() + QPointF(0, dome.height() * 0.2), dome.width() * 0.6);
        glass.setColorAt(0, rgba(0xFFBFF0FF, 0.85 - depth * 0.3));
        glass.setColorAt(0.7, rgba(0xFF57CFFF, 0.45));
        glass.setColorAt(1, rgba(0xFF1A5A80, 0.7));
        p.setPen(QPen(rgba(0xFF9FE6FF, 0.6), 1));
        p.setBrush(glass);
        p.drawChord(dome, 0, 180 * 16);
        p.setPen(Qt::NoPen);
    }
    if (kind == 3) { // antenna with a beacon
        p.setPen(QPen(body, std::max(1.0, box.width() * 0.06)));
        // The box height includes the 200 units that microverse adds below ground, so 0.3 of it
        // makes an antenna at least 60 long.
        const QPointF top(box.center().x(), box.top());
        p.drawLine(top, top - QPointF(0, box.height() * 0.3));
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFFFFB34E));
        p.drawEllipse(top - QPointF(0, box.height() * 0.3), 1.8, 1.8);
    }
}

// Looks down the cell towards vp: wall rings and conduits first, then the terminal, the core with
// its arcs, and the city from the far row to the near one. The glows are added with Plus, which
// brightens what lies beneath, so they have to follow it.
QImage microverse(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    antialias(p);
    const QTransform toImage = onGrid(size, {1280, 720});
    p.setTransform(toImage);
    const QPointF vp(640, 318);

    QRadialGradient deep(vp, 900);
    deep.setColorAt(0, rgba(0xFF15395A));
    deep.setColorAt(0.35, rgba(0xFF0A2236));
    deep.setColorAt(1, rgba(0xFF02070D));
    p.fillRect(QRectF(0, 0, 1280, 720), deep);

    // The cylinder wall: panels between ribs, from the nearest ring inwards.
    const int rings = 11;
    // Rings are filled discs, so they go from the largest to the smallest; in the other order the
    // largest would cover the rest.
    for (int k = rings; k >= 0; --k) {
        // Radii grow by a factor of 1.36, which spaces the ribs out towards the viewer: 118, 160,
        // 218 and so on. The innermost oval, 118 by 94.4, is about the size of the terminal plate
        // drawn later.
        const double r = 118 * std::pow(1.36, k);
        const QRectF oval(vp.x() - r, vp.y() - r * 0.8, 2 * r, 1.6 * r);
        const double shade = double(k) / rings;
        p.setPen(Qt::NoPen);
        p.setBrush(mix(rgba(0xFF12324E), rgba(0xFF040C15), shade * 0.9 + (k % 2) * 0.06));
        p.drawEllipse(oval);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(rgba(0xFF010408, 0.8), 6 * (0.4 + shade)));
        p.drawEllipse(oval.adjusted(0, 4 * shade, 0, 4 * shade));
        p.setPen(QPen(rgba(0xFF57CFFF, 0.32 - 0.18 * shade), 1.5 + 2 * shade));
        p.drawEllipse(oval);
        // Rivets along the rib.
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFF8FDFFF, 0.35 - 0.2 * shade));
        for (int i = 0; i < 36; ++i) {
            const double a = i * M_PI / 18;
            p.drawEllipse(QPointF(vp.x() + std::cos(a) * r, vp.y() + std::sin(a) * r * 0.8), 1 + 2 * shade, 1 + 2 * shade);
        }
    }
    // Conduits running along the wall towards the far end.
    for (int i = 0; i < 9; ++i) {
        // The angles run from just past 180 to just past 360 degrees, the upper half as y grows
        // downwards. The lines start at 130, outside the terminal's 118, and run on past the
        // picture's edges.
        const double a = M_PI + i * M_PI / 8 + 0.08;
        const QPointF dir(std::cos(a), std::sin(a) * 0.8);
        const QPointF from = vp + dir * 130, to = vp + dir * 1400;
        const bool amber = i % 3 == 1;
        p.setPen(QPen(rgba(0xFF01050A), 16, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(from, to);
        p.setPen(QPen(amber ? rgba(0xFFFFB34E, 0.7) : rgba(0xFF57CFFF, 0.45), 2.4));
        p.drawLine(from, to);
    }
    softly(p, size, 6, [&](QPainter &q) {
        q.setTransform(toImage);
        for (int i = 0; i < 9; ++i) {
            // Draws glow for the amber conduits alone. Angles and ends repeat the loop above and
            // have to match it, or the glow leaves its line.
            if (i % 3 != 1)
                continue;
            const double a = M_PI + i * M_PI / 8 + 0.08;
            const QPointF dir(std::cos(a), std::sin(a) * 0.8);
            q.setPen(QPen(rgba(0xFFFFB34E, 0.8), 8));
            q.drawLine(vp + dir * 130, vp + dir * 1400);
        }
    }, QPainter::CompositionMode_Plus, 0.6);

    // The terminal at the far end, with its embossed plus.
    QRadialGradient plate(vp, 118);
    plate.setColorAt(0, rgba(0xFF2C5F86));
    plate.setColorAt(0.8, rgba(0xFF17405F));
    plate.setColorAt(1, rgba(0xFF0B2134));
    p.setPen(QPen(rgba(0xFF57CFFF, 0.5), 2));
    p.setBrush(plate);
    p.drawEllipse(QRectF(vp.x() - 118, vp.y() - 94, 236, 188));
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF7FD8FF, 0.22));
    p.drawRoundedRect(QRectF(vp.x() - 70, vp.y() - 12, 140, 24), 6, 6);
    p.drawRoundedRect(QRectF(vp.x() - 12, vp.y() - 58, 24, 116), 6, 6);

    // The core: a small sun of charge, and the arcs it throws to the towers.
    const QPointF core = vp + QPointF(0, -6);
    softly(p, size, 60, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(0xFF57CFFF, 0.9));
        q.drawEllipse(core, 200, 170);
    }, QPainter::CompositionMode_Plus, 0.55);
    softly(p, size, 18, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setPen(Qt::NoPen);
        q.setBrush(rgba(0xFFBFF0FF, 1));
        q.drawEllipse(core, 74, 74);
    }, QPainter::CompositionMode_Plus, 0.8);
    QRadialGradient orb(core - QPointF(14, 16), 62);
    orb.setColorAt(0, rgba(0xFFFFFFFF));
    orb.setColorAt(0.45, rgba(0xFFD9F7FF));
    orb.setColorAt(0.85, rgba(0xFF57CFFF));
    orb.setColorAt(1, rgba(0xFF2A8FD0));
    p.setBrush(orb);
    p.drawEllipse(core, 52, 52);
    // A ring of containment around the core.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0xFFFFB34E, 0.85), 3));
    p.drawEllipse(core, 86, 22);
    p.setPen(QPen(rgba(0xFFFFE2B0, 0.6), 1.2));
    p.drawEllipse(core, 92, 25);
    QRandomGenerator random(77);
    QPainterPath arcs;
    for (int a = 0; a < 5; ++a) {
        // Even arcs go left and odd ones right, and a widens the reach: the targets are at x =
        // 520, 830, 380, 970 and 240.
        const double side = a % 2 ? 1 : -1;
        QPointF at = core + QPointF(side * 30, 30);
        const QPointF target(640 + side * (120 + a * 70), 470 + random.bounded(40.0));
        arcs.moveTo(at);
        for (int k = 1; k <= 9; ++k) {
            // The point is measured from the core along the straight line and then jittered by up
            // to 12 and 8 units, so the jitter does not add up and the ninth point ends near the
            // target.
            const QPointF next = core + (target - core) * (k / 9.0) + QPointF(random.bounded(24.0) - 12, random.bounded(16.0) - 8);
            arcs.lineTo(next);
        }
    }
    // One stored path serves the wide glow and the thin bright line, so the random kinks agree.
    // The towers are drawn later and stand in front of it.
    softly(p, size, 5, [&](QPainter &q) {
        q.setTransform(toImage);
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(rgba(0xFF57CFFF), 6));
        q.drawPath(arcs);
    }, QPainter::CompositionMode_Plus, 0.9);
    p.setPen(QPen(rgba(0xFFF2FCFF, 0.9), 1.3));
    p.drawPath(arcs);

    // The city: three rows of towers, far ones small and hazy, with an avenue to the core.
    const struct Row {
        // ground is the y of a row's foot and count the number of equal slots across 1280 units.
        // gap is half the width kept clear around x = 640 for the avenue, and depth goes to tower
        // as haze.
        double ground, minH, maxH, minW, maxW, depth;
        int count;
        double gap;
    } rows[] = {
        {478, 14, 60, 8, 20, 0.9, 70, 40},
        {548, 30, 130, 16, 38, 0.5, 40, 90},
        {660, 70, 270, 34, 80, 0.0, 22, 150},
    };
    // One counter feeds the hashes of the whole city. A slot in the gap uses one number and a
    // built tower four, so changing a row's count or gap reshapes the towers after it.
    quint32 seed = 500;
    for (const Row &row : rows) {
        // The ground of this row, lit towards the avenue.
        for (int i = 0; i < row.count; ++i) {
            const double x = 1280.0 * i / row.count + hash(++seed) * 1280.0 / row.count;
            if (std::abs(x - 640) < row.gap)
                continue;
            const double w = row.minW + hash(++seed) * (row.maxW - row.minW);
            // The power of 1.4 pulls hash values down, 0.5 to 0.38, so tall towers are rarer. The
            // last factor lowers those near the avenue: 0.6 at the centre, 1 at the picture's
            // edges.
            const double h = row.minH + std::pow(hash(++seed), 1.4) * (row.maxH - row.minH) * (0.6 + 0.4 * std::abs(x - 640) / 640);
            // The box goes 200 units below the ground, so a tower continues downwards behind the
            // rows in front. Towers left of 640 are lit from the right and the others from the
            // left.
            tower(p, QRectF(x - w / 2, row.ground - h, w, h + 200), x < 640 ? 1 : -1, ++seed, row.depth);
        }
        // Haze at the foot of a row comes after its towers and before the next row, which
        // therefore stands in front. Opacity falls with nearness: 0.395, 0.255 and 0.08.
        softly(p, size, 12, [&](QPainter &q) {
            q.setTransform(toImage);
            q.fillRect(QRectF(0, row.ground - 16, 1280, 30), rgba(0xFF57CFFF, 0.35 * row.depth + 0.08));
        }, QPainter::CompositionMode_Plus, 0.6);
    }
    // The avenue, lit in lanes, converging on the core.
    QPainterPath avenue;
    avenue.moveTo(630, 470);
    avenue.lineTo(650, 470);
    avenue.lineTo(820, 720);
    avenue.lineTo(460, 720);
    avenue.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(470, 720, {{0, rgba(0xFF2A6F9A)}, {1, rgba(0xFF081826)}}));
    p.drawPath(avenue);
    for (int lane = -2; lane <= 2; ++lane) {
        // Compared with 0 and not 1, because -1 % 2 is -1 in C++; this way lanes -1 and 1 are both
        // amber.
        const bool amber = lane % 2 != 0;
        QPainterPath streak;
        streak.moveTo(640 + lane * 3, 472);
        streak.lineTo(640 + lane * 62, 720);
        softly(p, size, 3, [&](QPainter &q) {
            q.setTransform(toImage);
            q.setBrush(Qt::NoBrush);
            q.setPen(QPen(amber ? rgba(0xFFFFB34E) : rgba(0xFF57CFFF), 4));
            q.drawPath(streak);
        }, QPainter::CompositionMode_Plus, 0.7);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(amber ? rgba(0xFFFFE2B0, 0.8) : rgba(0xFFCFF4FF, 0.7), 1));
        p.drawPath(streak);
    }
    // Little craft crossing the cell, with light trails.
    for (int i = 0; i < 7; ++i) {
        const QPointF at(160 + hash(900 + i) * 960, 150 + hash(910 + i) * 240);
        const double len = 18 + hash(920 + i) * 30;
        QLinearGradient trail(at - QPointF(len, 0), at);
        trail.setColorAt(0, rgba(0xFFFFB34E, 0));
        trail.setColorAt(1, rgba(0xFFFFB34E, 0.8));
        p.setPen(QPen(QBrush(trail), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at - QPointF(len, len * 0.08), at);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFFFFF1D6));
        p.drawEllipse(at, 2, 2);
    }
    // The loop above leaves the painter without a pen, so the rectangle gets no outline. The dark
    // starts 0.5 * 860 = 430 units from the centre.
    QRadialGradient vignette(QPointF(640, 330), 860);
    vignette.setColorAt(0.5, rgba(0xFF06111D, 0));
    vignette.setColorAt(1, rgba(0xFF02070D, 0.75));
    p.setBrush(vignette);
    p.drawRect(QRectF(0, 0, 1280, 720));
    p.end();
    grain(image, 3, 13);
    return image;
}

// RGB32 has no alpha channel, which suits the two scenes: they are painted edge to edge and named
// as JPEG files.
QImage opaque(QImage image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Lists the pictures with path, size and the function that draws them; nothing is drawn here. Gun
// and hands take their scale from the width alone, so the sizes keep their grids' ratios: 400 by
// 250 for 320 by 200 and 400 by 480 for 200 by 240.
std::vector<ThemePicture> rickAndMortyPictures()
{
    // Values follow the order of HandColours. The lambdas below capture them by copy, since they
    // can be called after these locals are gone.
    const HandColours coral{0xFFFFB8A6, 0xFFFF8A7A, 0xFFC24E5C, 0xFFB9F7E4, 0xFFFFD9D2};
    const HandColours purple{0xFFD9C4FF, 0xFFB58CFF, 0xFF6B44C4, 0xFFFFB3E6, 0xFFF0E4FF};
    return {
        {"rick_and_morty/froopyland.jpg", {1280, 720}, [](QSize s) { return opaque(froopyland(s)); }},
        {"rick_and_morty/microverse.jpg", {1280, 720}, [](QSize s) { return opaque(microverse(s)); }},
        // Drawn at most 390 wide: made at about that size, as the overlay draws it afresh every frame.
        {"rick_and_morty/portal-gun.png", {400, 250}, portalGun},
        // The metadata hand reaches in from the right, the poster hand from the left.
        {"rick_and_morty/froopy-hand-purple.png", {400, 480}, [purple](QSize s) { return froopyHand(s, purple, true); }},
        {"rick_and_morty/froopy-hand-coral.png", {400, 480}, [coral](QSize s) { return froopyHand(s, coral, false); }},
    };
}

} // namespace pictures
