/*
 * Paints a looping laboratory backdrop and drives it in a widget. Places and angles are computed
 * from the canvas size and a progress t from 0 to 1, so the painting code and movingBounds agree
 * as long as both use the same placement functions. LabAtmosphere advances t and asks for a
 * repaint of the areas the pieces leave and enter. Its paintEvent then draws from the cached
 * pictures in Sprites while animating, or from one still picture made at t = 0. The bodies and the
 * van must end a loop where they began, which limits the speeds they may have.
 */
#include "features/special_experience/breaking_bad/breaking_bad_blueprint.h"

#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "features/special_experience/experience_kit.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace LabBlueprint {
namespace {

using ExperienceKit::pathFromText;
constexpr qreal kPi = std::numbers::pi;
constexpr qreal kMargin = 12;     // the free area keeps this much from every edge
constexpr qreal kStrokeRoom = 6;  // strokes and antialiasing beyond a piece's extent

// Replaces the alpha byte of the colour, so a leading 0xFF in the argument has no effect on the
// result.
QColor withAlpha(QRgb rgb, qreal alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

// The stops count only if there is one for each colour; otherwise the colours are spread evenly.
// Three colours without stops land at 0, 0.5 and 1, and a single colour at 0. The colours carry
// their alpha in the top byte.
QLinearGradient linear(QPointF from, QPointF to, std::initializer_list<QRgb> colors, std::initializer_list<qreal> stops = {})
{
    QLinearGradient gradient(from, to);
    const int n = int(colors.size());
    int i = 0;
    for (QRgb color : colors) {
        const qreal at = stops.size() == colors.size() ? *(stops.begin() + i) : (n > 1 ? qreal(i) / (n - 1) : 0);
        gradient.setColorAt(at, QColor::fromRgba(color));
        ++i;
    }
    return gradient;
}

QPen pen(const QColor &color, qreal width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    return QPen(color, width, Qt::SolidLine, cap, Qt::MiterJoin);
}

// The still paths, made once.
struct Shapes {
    QPainterPath flask = pathFromText(
        u"M -15,-88 L 15,-88 L 15,-35 L 69,57 Q 79,76 56,76 L -56,76 Q -79,76 -69,57 L -15,-35 Z");
    QPainterPath beaker = pathFromText(u"M -48,-58 L 48,-58 L 39,60 Q 38,69 28,69 L -28,69 Q -38,69 -39,60 Z");
    QPainterPath pipe = pathFromText(u"M -94,-55 L -35,-55 Q -14,-55 -14,-34 L -14,25 Q -14,49 10,49 L 89,49");
    QPainterPath vapour = pathFromText(u"M 69,-45 C 53,-57 83,-69 67,-84 C 56,-95 78,-105 72,-116");
    QPainterPath tube;
    QPainterPath glassTube;
    QPainterPath hexagon;
    QPainterPath vanBody = pathFromText(
        u"M -106,30 L -106,-42 Q -106,-49 -98,-49 L 45,-49 L 94,-24 Q 104,-19 106,-7 L 110,30 Z");
    QPainterPath cabWindow = pathFromText(u"M 52,-37 L 89,-18 L 65,-7 L 25,-7 L 25,-37 Z");
    Shapes()
    {
        // A corner radius of half the 36-unit width turns both ends into half circles. The glass
        // tube below does the same with 13 on a height of 26.
        tube.addRoundedRect(QRectF(QPointF(-18, -62), QPointF(18, 62)), 18, 18);
        glassTube.addRoundedRect(QRectF(QPointF(-108, -13), QPointF(48, 13)), 13, 13);
        for (int k = 0; k < 6; ++k) {
            // Corners lie 42 units from the centre at steps of 60 degrees: the first at (42, 0),
            // the next near (21, 36.4).
            const QPointF corner(42 * std::cos(k * kPi / 3), 42 * std::sin(k * kPi / 3));
            if (k == 0)
                hexagon.moveTo(corner);
            else
                hexagon.lineTo(corner);
        }
        hexagon.closeSubpath();
    }
};

// Built at the first call, so the paths are not parsed during program start, and shared by later
// ones.
const Shapes &shapes()
{
    static const Shapes made;
    return made;
}

// Sizes follow the radius, so paintPipe can reuse the drawing in small. At radius 33 the hub
// circle is about 5.9 and the spokes run from about 7.3 to 28.4.
void paintValve(QPainter &p, const QPen &outline, QPointF center = {}, qreal radius = 33)
{
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(center, radius, radius);
    p.drawEllipse(center, 0.18 * radius, 0.18 * radius);
    for (int k = 0; k < 6; ++k) {
        const QPointF dir(std::cos(k * kPi / 3), std::sin(k * kPi / 3));
        p.drawLine(center + dir * 0.22 * radius, center + dir * 0.86 * radius);
    }
}

void paintFlask(QPainter &p, const QPen &outline)
{
    const QPainterPath &path = shapes().flask;
    p.fillPath(path, linear({-78, -90}, {78, 78}, {0x247EE4B1, 0x047EE4B1, 0x1FD5F08A}));
    p.save();
    // The clip gives the plain liquid rectangle the shape of the glass, so the rectangle may reach
    // past the walls.
    p.setClipPath(path, Qt::IntersectClip);
    const QRectF liquid(QPointF(-80, 22), QPointF(80, 86));
    p.fillRect(liquid, linear(liquid.topLeft(), liquid.bottomLeft(), {0x4DD5F08A, 0x159DCC48}));
    // The clip must end before the outline is stroked, or the half of the line outside the path
    // would be cut off.
    p.restore();
    p.strokePath(path, outline);
    p.setPen(outline);
    p.drawLine(QPointF(-23, -88), QPointF(23, -88));
}

void paintTube(QPainter &p, const QPen &outline)
{
    const QPainterPath &path = shapes().tube;
    p.fillPath(path, QColor::fromRgba(0x147EE4B1));
    // Clips the liquid to the glass and lifts the clip before the outline, as in paintFlask.
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    const QRectF liquid(QPointF(-20, 13), QPointF(20, 69));
    p.fillRect(liquid, linear(liquid.topLeft(), liquid.bottomLeft(), {0x55D5F08A, 0x189DCC48}));
    p.restore();
    p.strokePath(path, outline);
    p.setPen(outline);
    p.drawLine(QPointF(-23, -62), QPointF(23, -62));
    p.setPen(pen(withAlpha(0xFFFFFFFF, 0.13), 2));
    p.drawLine(QPointF(-9, -49), QPointF(-9, 46));
}

void paintBeaker(QPainter &p, const QPen &outline)
{
    const QPainterPath &path = shapes().beaker;
    p.fillPath(path, QColor::fromRgba(0x107EE4B1));
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    p.fillRect(QRectF(QPointF(-50, 18), QPointF(50, 74)), withAlpha(0xFFD8A33D, 0.13));
    p.restore();
    p.strokePath(path, outline);
    p.setPen(outline);
    p.drawLine(QPointF(-55, -58), QPointF(55, -58));
    // Four measuring marks, 22 units apart, near the right wall.
    for (qreal y : {-28.0, -6.0, 16.0, 38.0})
        p.drawLine(QPointF(28, y), QPointF(42, y));
}

void paintPipe(QPainter &p, const QPen &outline)
{
    const QPainterPath &path = shapes().pipe;
    // A wide faint stroke gives the pipe its body; the thin outline then follows its middle.
    p.strokePath(path, pen(withAlpha(0xFF9BC9AC, 0.15), 10, Qt::RoundCap));
    p.strokePath(path, outline);
    paintValve(p, outline, {-14, -4}, 22);
}

void paintGlassPipe(QPainter &p, const QPen &outline)
{
    const Shapes &s = shapes();
    const QRectF tubeBox(QPointF(-108, -13), QPointF(48, 13));
    p.fillPath(s.glassTube, linear(tubeBox.topLeft(), tubeBox.bottomLeft(), {0x249FE7D4, 0x087EE4B1, 0x289FE7D4}));
    p.strokePath(s.glassTube, outline);
    p.setPen(pen(withAlpha(0xFFFFFFFF, 0.24), 1.8, Qt::RoundCap));
    p.drawLine(QPointF(-99, -7), QPointF(38, -7));

    // A circle of radius 38 around x = 66, so its left edge at 28 overlaps the tube, which ends at
    // 48.
    const QRectF bulb(66 - 38, -38, 76, 76);
    QRadialGradient glow = ExperienceKit::radialGradient(
        bulb, {-0.35, -0.42}, 0.95, {withAlpha(0xFFFFFFFF, 0.12), QColor::fromRgba(0x127EE4B1), QColor::fromRgba(0x239FE7D4)});
    p.setPen(outline);
    p.setBrush(glow);
    p.drawEllipse(bulb);
    p.setBrush(Qt::NoBrush);
    // Angles run clockwise from +x on screen; the painter's run the other way.
    p.setPen(pen(withAlpha(0xFFFFFFFF, 0.28), 2.2, Qt::RoundCap));
    // The factors are parts of a half turn and the painter counts in sixteenths of a degree. A
    // span of -0.62 is -111.6 degrees, passed as -1785, and the minus sign makes it clockwise.
    p.drawArc(QRectF(QPointF(42, -28), QPointF(90, 24)), int(-1.05 * 180 * 16), int(-0.62 * 180 * 16));

    QPainterPath neck;
    neck.addRoundedRect(QRectF(QPointF(56, -43), QPointF(80, -33)), 5, 5);
    p.fillPath(neck, QColor::fromRgba(0x289FE7D4));
    p.strokePath(neck, outline);
    p.setPen(pen(withAlpha(0xFFD8A33D, 0.22), 5));
    // Half a turn clockwise from the right-hand end, which draws the lower half of the ellipse.
    p.drawArc(QRectF(QPointF(35, 8), QPointF(97, 32)), 0, -180 * 16);

    const QRectF cap(QPointF(-112, -15), QPointF(-97, 15));
    p.setPen(outline);
    p.setBrush(QColor::fromRgba(0x169FE7D4));
    p.drawEllipse(cap);
    p.setBrush(Qt::NoBrush);
    p.strokePath(s.vapour, pen(withAlpha(0xFFB9D8C4, 0.13), 5, Qt::RoundCap));
}

void paintMolecule(QPainter &p, const QPen &outline)
{
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shapes().hexagon);
    for (int k = 0; k < 6; ++k)
        p.drawEllipse(QPointF(42 * std::cos(k * kPi / 3), 42 * std::sin(k * kPi / 3)), 5, 5);
    // The bond ends at x = 63, where the circle of radius 5 around 68 begins, so the line touches
    // it without entering.
    p.drawLine(QPointF(42, 0), QPointF(63, 0));
    p.drawEllipse(QPointF(68, 0), 5, 5);
}

// Expects the painter's origin at the body's centre with any rotation already set, and leaves its
// transform, pen and brush changed. The callers therefore save the painter first or use one made
// for a single sprite.
void paintBodyShape(QPainter &p, const FloatingLabSpec &body, int index)
{
    p.scale(body.scale, body.scale);
    // Even and odd positions in the list get different colours. The pen is scaled with the shape:
    // at a scale of 0.82 a width of 1.45 becomes about 1.19.
    const QPen outline = pen(withAlpha(index % 2 == 0 ? 0xFFD5F08A : 0xFF9BC9AC, 0.22), 1.45);
    switch (body.kind) {
    case FloatingLabKind::flask: paintFlask(p, outline); break;
    case FloatingLabKind::tube: paintTube(p, outline); break;
    case FloatingLabKind::beaker: paintBeaker(p, outline); break;
    case FloatingLabKind::pipe: paintPipe(p, outline); break;
    case FloatingLabKind::glassPipe: paintGlassPipe(p, outline); break;
    case FloatingLabKind::molecule: paintMolecule(p, outline); break;
    case FloatingLabKind::valve: paintValve(p, outline); break;
    }
}

void paintFloatingBody(QPainter &p, const FloatingLabSpec &body, int index, const QSizeF &canvas, qreal t)
{
    p.save();
    // Moving before turning makes the body spin around its own centre and not around the canvas
    // corner.
    p.translate(bodyCentre(body, canvas, t));
    p.rotate(bodyAngle(body, t) * 180 / kPi);
    paintBodyShape(p, body, index);
    p.restore();
}

// Hairlines as one-pixel fills: translucent stroked lines take the raster engine's slow path.
void paintGrid(QPainter &p, const QSizeF &canvas)
{
    const QColor line = withAlpha(0xFFD5F08A, 0.025);
    const int width = int(std::ceil(canvas.width())), height = int(std::ceil(canvas.height()));
    // Lines stand 44 apart from an offset of 12; a canvas 100 wide gets them at x = 12 and 56. The
    // rows below start at 16.
    for (int x = 12; x < canvas.width(); x += 44)
        p.fillRect(QRect(x, 0, 1, height), line);
    for (int y = 16; y < canvas.height(); y += 44)
        p.fillRect(QRect(0, y, width, 1), line);
}

// Positions as fractions of the canvas, so the dust spreads with its size. The loops over the
// crystals and the clamp in crystalCentre count on seven entries.
constexpr std::array<QPointF, 7> kCrystalAnchors{{{0.12, 0.3}, {0.33, 0.18}, {0.47, 0.68}, {0.62, 0.24},
                                                  {0.78, 0.72}, {0.91, 0.4}, {0.22, 0.82}}};

// Gives 1.5, 2.5 or 3.5 in turn. The drawing and movingBounds share it, so a changed size stays
// inside the repainted area.
qreal crystalHalfWidth(int index)
{
    return index % 3 + 1.5;
}

void paintCrystalDust(QPainter &p, const QSizeF &canvas, qreal phi)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        const QPointF c = crystalCentre(i, canvas, phi);
        const qreal half = crystalHalfWidth(i);
        // The sine moves the opacity between 0.12 and 0.23, and the index shifts it so the
        // crystals do not glimmer together.
        p.setBrush(withAlpha(0xFFD8A33D, 0.12 + 0.055 * (1 + std::sin(0.9 * i + 2 * phi))));
        // A diamond twice as tall as wide: a half width of 1.5 gives 3 by 6.
        const QPointF diamond[] = {{c.x(), c.y() - 2 * half}, {c.x() + half, c.y()}, {c.x(), c.y() + 2 * half},
                                   {c.x() - half, c.y()}};
        p.drawPolygon(diamond, 4);
    }
}

// The van's drawing around its local origin, before placement.
constexpr QRectF kVanLocal(QPointF(-119, -57), QPointF(110, 57));

// Shared by the van's body and its spokes, so the turning part stays centred on the drawn wheels.
const QPointF kWheels[] = {{-69, 31}, {70, 31}};

void paintVanSpokes(QPainter &p, qreal t)
{
    p.setPen(pen(withAlpha(0xFFCFD4C6, 0.46), 1));
    for (QPointF hub : kWheels) {
        for (int j = 0; j < 5; ++j) {
            // Five spokes 72 degrees apart. Whole turns per loop bring them back to their starting
            // angle at t = 1, and a growing angle is clockwise on screen, which suits a van moving
            // right; mirroring reverses it for the way back.
            const qreal a = 0.4 * kPi * j + 16 * kPi * t;
            p.drawLine(hub, hub + QPointF(7 * std::cos(a), 7 * std::sin(a)));
        }
    }
}

// The van in its own units, nose to +x, without the turning spokes.
void paintVanBody(QPainter &p)
{
    const Shapes &s = shapes();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(0xFF000000, 0.28));
    // The shadow comes first so that the body and wheels cover its upper part.
    p.drawEllipse(QRectF(QPointF(-112, 32), QPointF(112, 57)));

    p.fillPath(s.vanBody, linear({1, -50}, {1, 32}, {0xB8D7D8C5, 0xA7AEB49A, 0xB56A765E}, {0, 0.62, 1}));
    p.strokePath(s.vanBody, pen(withAlpha(0xFFD5F08A, 0.34), 1.5));
    const QColor glass = QColor::fromRgba(0xC5162820);
    p.setBrush(glass);
    p.drawRoundedRect(QRectF(QPointF(-82, -34), QPointF(-40, -8)), 4, 4);
    p.drawRoundedRect(QRectF(QPointF(-29, -34), QPointF(10, -8)), 4, 4);
    p.fillPath(s.cabWindow, glass);
    p.setPen(pen(withAlpha(0xFFD5F08A, 0.28), 1.4));
    p.drawLine(QPointF(64, -31), QPointF(64, -9));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(QPointF(-18, -1), QPointF(24, 30)), QColor::fromRgba(0x86424E3D));
    p.setBrush(withAlpha(0xFFD8A33D, 0.75));
    p.drawEllipse(QPointF(17, 14), 2, 2);
    p.fillRect(QRectF(QPointF(-105, 13), QPointF(108, 21)), QColor::fromRgba(0x9A4C6842));
    // Seven dashes, 17 long and 31 apart, from -100 to 103, inside the band painted just before.
    for (int j = 0; j < 7; ++j)
        p.fillRect(QRectF(QPointF(31 * j - 100, 14), QPointF(31 * j - 83, 20)), withAlpha(0xFFD8A33D, 0.28));
    p.setBrush(QColor::fromRgba(0xA66E7967));
    p.drawRoundedRect(QRectF(QPointF(-56, -57), QPointF(-14, -47)), 4, 4);
    p.fillRect(QRectF(QPointF(0, -56), QPointF(28, -49)), QColor::fromRgba(0xA65A6854));
    p.setPen(pen(withAlpha(0xFFD5F08A, 0.35), 2));
    p.drawLine(QPointF(-99, -23), QPointF(-112, -23));
    p.setPen(pen(withAlpha(0xFFD5F08A, 0.2), 1.5));
    // This line reaches x = -119, the left edge of kVanLocal. Drawing further out needs a larger
    // box there, as the cached picture and the repainted area are sized from it.
    p.drawLine(QPointF(-99, -12), QPointF(-119, -12));

    for (QPointF hub : kWheels) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xE80A0E0C));
        p.drawEllipse(hub, 17, 17);
        p.setBrush(QColor::fromRgba(0xCC798174));
        p.drawEllipse(hub, 8, 8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(0xFFD8A33D, 0.8));
    p.drawEllipse(QPointF(104, 7), 4, 4);
}

void paintMovingRv(QPainter &p, const QSizeF &canvas, qreal t)
{
    const VanPlacement van = vanPlacement(canvas, t);
    p.save();
    p.translate(van.origin);
    // A negative horizontal scale turns the nose to the left for the way back, so one drawing
    // serves both directions.
    p.scale(van.mirrored ? -van.scale : van.scale, van.scale);
    paintVanBody(p);
    // Eight turns of the wheels per loop.
    paintVanSpokes(p, t);
    p.restore();
}

// The kinds and the base scales in the next table are matched by index, so both need the same
// length and order. The order also decides which body is painted over another.
constexpr std::array<FloatingLabKind, 8> kBodyKinds{FloatingLabKind::flask, FloatingLabKind::pipe,
                                                    FloatingLabKind::glassPipe, FloatingLabKind::beaker,
                                                    FloatingLabKind::tube, FloatingLabKind::tube,
                                                    FloatingLabKind::molecule, FloatingLabKind::valve};
constexpr std::array<qreal, 8> kBodyScales{0.82, 0.72, 0.74, 0.68, 0.76, 0.6, 0.82, 0.66};
// Even whole numbers, because bounce repeats every 2 units: over a loop a body moves by a multiple
// of 2 and ends where it began. An odd speed would make it jump when the loop restarts.
constexpr std::array<qreal, 4> kVelocities{-4, -2, 2, 4};
// Whole turns per loop, for the same reason; without a zero each body keeps turning.
constexpr std::array<qreal, 6> kSpins{-3, -2, -1, 1, 2, 3};

} // namespace

// The side, before scaling, of the square a turning body is given. It sets the distance kept from
// the edges, the repainted area and the size of the sprite, so a shape drawn larger needs a larger
// number here.
qreal baseExtent(FloatingLabKind kind)
{
    switch (kind) {
    case FloatingLabKind::flask: return 234;
    case FloatingLabKind::tube: return 160;
    case FloatingLabKind::beaker: return 195;
    case FloatingLabKind::pipe: return 278;
    case FloatingLabKind::glassPipe: return 270;
    case FloatingLabKind::molecule: return 178;
    case FloatingLabKind::valve: return 125;
    }
    return 0;
}

// Makes one body per entry of kBodyKinds. The random numbers are drawn in a fixed order, so adding
// or moving a draw changes the layout that a given seed produces.
std::vector<FloatingLabSpec> createFloatingLabBodies(ExperienceKit::SeededRandom &random)
{
    std::vector<FloatingLabSpec> bodies;
    bodies.reserve(kBodyKinds.size());
    for (std::size_t i = 0; i < kBodyKinds.size(); ++i) {
        FloatingLabSpec body;
        body.kind = kBodyKinds[i];
        // Start positions are fractions of the free area: a draw of 0.5 gives 0.5, and a draw of 0
        // gives 0.04.
        const qreal x = 0.04 + 0.92 * random.nextDouble();
        const qreal y = 0.04 + 0.92 * random.nextDouble();
        body.origin = {x, y};
        body.velocityX = kVelocities[std::size_t(random.nextInt(int(kVelocities.size())))];
        body.velocityY = kVelocities[std::size_t(random.nextInt(int(kVelocities.size())))];
        body.spin = kSpins[std::size_t(random.nextInt(int(kSpins.size())))];
        // For the flask a draw of 0.5 gives 0.82 + 0.06 = 0.88, which makes its extent about 206.
        body.scale = kBodyScales[i] + 0.12 * random.nextDouble();
        body.phase = random.nextDouble();
        bodies.push_back(body);
    }
    return bodies;
}

std::vector<FloatingLabSpec> createFloatingLabBodies()
{
    // A fresh seed at each call, so the layout differs from one backdrop to the next.
    ExperienceKit::SeededRandom random(QRandomGenerator::global()->generate64());
    return createFloatingLabBodies(random);
}

// Folds a number that runs on without limit into a path to and fro between 0 and 1: 0.3 stays 0.3,
// 1.3 becomes 0.7 and 2.3 is 0.3 again.
qreal bounce(qreal x)
{
    qreal m = std::fmod(x, 2.0);
    // fmod keeps the sign of its argument, so -0.4 is first lifted to 1.6 and then folded to 0.4.
    if (m < 0)
        m += 2;
    return m <= 1 ? m : 2 - m;
}

qreal bodyExtent(const FloatingLabSpec &body)
{
    return baseExtent(body.kind) * body.scale;
}

// Keeps the body's whole square inside the margin. On a canvas 1000 wide an extent of 200 leaves
// 776 free, so the centre moves between 112 and 888. A canvas too small for the body leaves no
// free run, and the centre stands still.
QPointF bodyCentre(const FloatingLabSpec &body, const QSizeF &canvas, qreal t)
{
    const qreal e = bodyExtent(body);
    const qreal freeWidth = std::max<qreal>(0, canvas.width() - e - 2 * kMargin);
    const qreal freeHeight = std::max<qreal>(0, canvas.height() - e - 2 * kMargin);
    return {e / 2 + kMargin + freeWidth * bounce(body.origin.x() + body.velocityX * t),
            e / 2 + kMargin + freeHeight * bounce(body.origin.y() + body.velocityY * t)};
}

// In radians; phase and spin count whole turns, so a phase of 0.25 starts the body a quarter turn
// round.
qreal bodyAngle(const FloatingLabSpec &body, qreal t)
{
    return 2 * kPi * (body.phase + body.spin * t);
}

QPointF crystalCentre(int index, const QSizeF &canvas, qreal phi)
{
    // An index outside the table is drawn to the nearest entry and does not read past the end.
    const QPointF anchor = kCrystalAnchors[std::size_t(std::clamp(index, 0, 6))];
    const int k = index % 3;
    const qreal f = index % 2 == 0 ? 1 : 1.15;
    // The drift is in canvas units and does not grow with the canvas: 2 sideways and 3 to 5 up and
    // down. Crystal 4, for example, moves 4 up and down.
    return {anchor.x() * canvas.width() + 2 * std::cos(phi + index),
            anchor.y() * canvas.height() + (k + 3) * std::sin(f * phi + index)};
}

// One loop takes the van across the canvas and back, above the lower edge. Sprites relies on the
// scale depending on the width alone, and asks for it with t = 0.
VanPlacement vanPlacement(const QSizeF &canvas, qreal t)
{
    VanPlacement van;
    van.scale = canvas.width() >= 1024 ? 0.9 : 0.72;
    // The run starts a little inside the left end. At t = 0 u is 0.08, heading right; at t = 0.5
    // it is 1.08, so the van is mirrored at 0.92 of the way; at t = 1 it is back at 0.08.
    const qreal u = std::fmod(2 * t + 0.08, 2.0);
    van.mirrored = u > 1;
    van.along = van.mirrored ? 2 - u : u;
    const qreal a = van.scale;
    // 228 is twice the half length of 114 and 28 twice the side gap of 14. A canvas 1000 wide at
    // scale 0.72 leaves 807.84 free, so the origin moves between 96.08 and 903.92.
    const qreal freeRun = std::max<qreal>(0, canvas.width() - 228 * a - 28);
    van.origin = {114 * a + 14 + freeRun * van.along, canvas.height() - 57 * a - 16};
    return van;
}

// Lists the areas the moving pieces cover at t. The order is fixed: the bodies in their own order,
// seven crystals, the van last. Both paint functions read a body's area by its index and the van's
// from the back.
std::vector<QRectF> movingBounds(const std::vector<FloatingLabSpec> &bodies, const QSizeF &canvas, qreal t)
{
    std::vector<QRectF> bounds;
    bounds.reserve(bodies.size() + 8);
    for (const FloatingLabSpec &body : bodies) {
        const qreal half = bodyExtent(body) / 2 + kStrokeRoom;
        const QPointF c = bodyCentre(body, canvas, t);
        // The square ignores the angle, since the extent is meant for a body at any turn.
        bounds.emplace_back(c.x() - half, c.y() - half, 2 * half, 2 * half);
    }
    for (int i = 0; i < 7; ++i) {
        const QPointF c = crystalCentre(i, canvas, 2 * kPi * t);
        const qreal half = crystalHalfWidth(i);
        // Two units on each side allow for smooth edges: a half width of 1.5 gives an area of 7 by
        // 10.
        bounds.emplace_back(c.x() - half - 2, c.y() - 2 * half - 2, 2 * half + 4, 4 * half + 4);
    }
    const VanPlacement van = vanPlacement(canvas, t);
    // The box is not symmetrical, so it has to be flipped with the van: -119 to 110 becomes -110
    // to 119.
    QRectF local = kVanLocal;
    if (van.mirrored)
        local = QRectF(QPointF(-local.right(), local.top()), QPointF(-local.left(), local.bottom()));
    bounds.push_back(QRectF(van.origin + local.topLeft() * van.scale, local.size() * van.scale)
                         .adjusted(-3, -3, 3, 3));
    return bounds;
}

// Draws the scene directly, without cached pictures. A null exposed rectangle means the whole
// canvas, and then no areas are computed; otherwise bodies and van outside it are left out.
void paint(QPainter &painter, const QSizeF &canvas, qreal t, const std::vector<FloatingLabSpec> &bodies,
           const QRect &exposed)
{
    const auto shown = [&](const QRectF &bounds) { return exposed.isNull() || bounds.intersects(exposed); };
    const std::vector<QRectF> bounds = exposed.isNull() ? std::vector<QRectF>() : movingBounds(bodies, canvas, t);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintGrid(painter, canvas);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (bounds.empty() || shown(bounds[i]))
            paintFloatingBody(painter, bodies[i], int(i), canvas, t);
    }
    paintCrystalDust(painter, canvas, 2 * kPi * t);
    if (bounds.empty() || shown(bounds.back()))
        paintMovingRv(painter, canvas, t);
    painter.restore();
}

// Makes at most one missing picture per call and returns true if it did, so the work can be spread
// over several calls. False means everything is ready for this canvas, body list and pixel ratio.
// Existing sprites are compared with the list by count, so the same bodies must be passed each
// time.
bool Sprites::prepareStep(const QSizeF &canvas, const std::vector<FloatingLabSpec> &bodies, qreal ratio)
{
    if (ratio != m_ratio || m_bodies.size() > bodies.size()) {
        clear();
        m_ratio = ratio;
    }
    if (m_bodies.size() < bodies.size()) {
        // The number of sprites made so far is also the index of the next body, so no separate
        // counter is needed.
        const std::size_t i = m_bodies.size();
        // Rounded up twice so nothing is cut: a room of 212.5 becomes 213, and at a ratio of 1.5
        // that needs 320 pixels.
        const qreal side = std::ceil(bodyExtent(bodies[i]) + 2 * kStrokeRoom);
        const int pixels = int(std::ceil(side * ratio));
        QImage sprite(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set on the image, the drawing below works in the same units as on the
        // widget.
        sprite.setDevicePixelRatio(ratio);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        // The body's centre goes to the middle of the sprite, because paint turns the picture
        // around that point.
        p.translate(side / 2, side / 2);
        paintBodyShape(p, bodies[i], int(i));
        m_bodies.push_back(sprite);
        return true;
    }
    // The van has two sizes, so its picture is made again only when the width crosses 1024 or the
    // pixel ratio changes.
    const qreal vanScale = vanPlacement(canvas, 0).scale;
    if (vanScale != m_vanScale || m_van.isNull()) {
        m_vanScale = vanScale;
        const QRectF box(kVanLocal.topLeft() * vanScale, kVanLocal.size() * vanScale);
        // toSize rounds to the nearest pixel and may round down; the two extra pixels keep the
        // edge from being cut.
        m_van = QImage((box.size() * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        m_van.setDevicePixelRatio(ratio);
        m_van.fill(Qt::transparent);
        QPainter p(&m_van);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the box's top left corner to the image's corner, as the van's own origin lies
        // inside the drawing.
        p.translate(-box.topLeft());
        p.scale(vanScale, vanScale);
        paintVanBody(p);
        return true;
    }
    // The grid is one picture per size, copied where the frame changes.
    const QSize gridPixels = (canvas * ratio).toSize();
    if (m_grid.size() != gridPixels) {
        m_grid = QImage(gridPixels, QImage::Format_ARGB32_Premultiplied);
        m_grid.setDevicePixelRatio(ratio);
        m_grid.fill(Qt::transparent);
        QPainter p(&m_grid);
        // Drawn without antialiasing, which the one-pixel fills do not need.
        paintGrid(p, canvas);
        return true;
    }
    return false;
}

// Draws the same scene as the free paint function from the cached pictures. The crystals and the
// wheel spokes are still drawn live, since they change shape or brightness with t.
void Sprites::paint(QPainter &painter, const QSizeF &canvas, qreal t, const std::vector<FloatingLabSpec> &bodies,
                    const QRect &exposed)
{
    // The pictures must match the device's pixels; a painter without a device counts as ratio 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Makes whatever is still missing. If prepareStep was run to its end beforehand, this loop
    // finishes at once.
    while (prepareStep(canvas, bodies, ratio)) {
    }
    const VanPlacement van = vanPlacement(canvas, t);
    painter.save();
    const QRectF area = exposed.isNull() ? QRectF(QPointF(0, 0), canvas) : QRectF(exposed);
    // The target is in widget units and the source in image pixels: at a ratio of 2 the area at
    // 10, 10 of size 50 by 50 is read from 20, 20 at 100 by 100.
    painter.drawImage(area, m_grid, QRectF(area.topLeft() * ratio, area.size() * ratio));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const std::vector<QRectF> bounds = movingBounds(bodies, canvas, t);
    const auto shown = [&](const QRectF &rect) { return exposed.isNull() || rect.intersects(exposed); };
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (!shown(bounds[i]))
            continue;
        const QImage &sprite = m_bodies[i];
        // Worked out from the real pixel count, because that was rounded up: 320 pixels at 1.5 are
        // 213.33 units, and drawing them as 213 would shrink the picture slightly.
        const qreal side = sprite.width() / ratio;
        painter.save();
        painter.translate(bodyCentre(bodies[i], canvas, t));
        painter.rotate(bodyAngle(bodies[i], t) * 180 / kPi);
        painter.drawImage(QRectF(-side / 2, -side / 2, side, side), sprite);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintCrystalDust(painter, canvas, 2 * kPi * t);
    if (shown(bounds.back())) {
        // Needs no save of its own: the van is the last piece, and the final restore undoes this
        // transform.
        painter.translate(van.origin);
        // The picture already has the van's scale, so this step only mirrors.
        painter.scale(van.mirrored ? -1 : 1, 1);
        painter.drawImage(kVanLocal.topLeft() * van.scale, m_van);
        // The spokes are given in the van's own units, so the scale comes in now, after the
        // picture.
        painter.scale(van.scale, van.scale);
        paintVanSpokes(painter, t);
    }
    painter.restore();
}

} // namespace LabBlueprint

namespace {

QRegion regionOf(const std::vector<QRectF> &rects)
{
    QRegion region;
    // Rounds outward to whole pixels so no edge is missed: from 10.4 to 15.6 becomes 10 to 16.
    for (const QRectF &rect : rects)
        region += rect.toAlignedRect();
    return region;
}

} // namespace

// An empty list asks for a random layout. Sprites may be handed in ready made, but then they must
// come from the same bodies, since they are matched by position.
LabAtmosphere::LabAtmosphere(bool animate, std::vector<LabBlueprint::FloatingLabSpec> bodies, QWidget *parent,
                             LabBlueprint::Sprites sprites)
    : QWidget(parent), m_animate(animate),
      m_bodies(bodies.empty() ? LabBlueprint::createFloatingLabBodies() : std::move(bodies)),
      m_controller(new QVariantAnimation(this)), m_sprites(std::move(sprites))
{
    LabSkin::hideFromAccessibility(this);
    setObjectName(QStringLiteral("lab-blueprint"));
    // Clicks go through to the page underneath, and the next attribute lets that page show between
    // the pieces.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_controller->setDuration(int(kLoop.count()));
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    // Repeats without end until syncMotion stops it.
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Values reported while the animation is not running are ignored, so setting it up or
        // stopping it does not move the pieces.
        if (m_controller->state() == QAbstractAnimation::Running)
            advanceTo(value.toReal());
    });
    syncMotion();
}

void LabAtmosphere::setAnimate(bool animate)
{
    if (animate == m_animate)
        return;
    m_animate = animate;
    syncMotion();
}

bool LabAtmosphere::isRunning() const
{
    return m_controller->state() == QAbstractAnimation::Running;
}

// Brings the animation in line with m_animate. One that already runs is not restarted, so the
// pieces do not jump back to their start.
void LabAtmosphere::syncMotion()
{
    if (m_animate) {
        if (!isRunning()) {
            // The still picture is not used while animating, so its memory is given back.
            m_still = QImage();
            m_controller->start();
        }
        return;
    }
    m_controller->stop();
    // The still picture shows t = 0, so the progress goes back there too, and the whole widget is
    // repainted to replace the moving one.
    m_progress = 0;
    update();
}

void LabAtmosphere::advanceTo(qreal progress)
{
    // Thirty pictures a second: the layer lies over the live page, which every frame paints again.
    if (progress >= m_progress && progress - m_progress < kFrame)
        return;
    const QSizeF canvas = size();
    // The grid stands still: only what the pieces leave and enter is painted again.
    QRegion dirty = regionOf(LabBlueprint::movingBounds(m_bodies, canvas, m_progress));
    // The old areas had to be collected before this line; afterwards the places to be cleared
    // could no longer be worked out.
    m_progress = progress;
    dirty += regionOf(LabBlueprint::movingBounds(m_bodies, canvas, m_progress));
    // Areas that reach past the edge are cut to the widget.
    update(dirty & rect());
}

// The next still paint makes a new picture in the new size. The sprites are left alone, as
// prepareStep notices by itself what a new size makes stale.
void LabAtmosphere::resizeEvent(QResizeEvent *)
{
    m_still = QImage();
}

void LabAtmosphere::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_animate) {
        m_sprites.paint(painter, size(), m_progress, m_bodies, event->rect());
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The size is compared in pixels because the ratio can change without a resize, such as on a
    // move to another screen.
    if (m_still.isNull() || m_still.size() != size() * ratio) {
        m_still = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_still.setDevicePixelRatio(ratio);
        m_still.fill(Qt::transparent);
        QPainter still(&m_still);
        LabBlueprint::paint(still, size(), 0, m_bodies);
    }
    const QRect exposed = event->rect();
    // Copies only the exposed part, again with the source rectangle in picture pixels.
    painter.drawImage(exposed, m_still, QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}
