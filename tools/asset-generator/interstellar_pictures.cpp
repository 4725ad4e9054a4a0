// The black hole of the orbital alignment, the ring station of the orbital play button and the
// guide robot.
#include "picture_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>

using namespace PictureKit;

namespace {

// Where the alignment painter centres its orbits and the transit zooms: the hole stands there.
constexpr double kHoleX = 0.68;
constexpr double kHoleY = 0.44;
// The shadow's radius as a share of the picture's height; the inner orbit runs at about three
// times it.
constexpr double kShadow = 0.12;

struct Rgb {
    double r = 0, g = 0, b = 0;
    Rgb operator+(const Rgb &o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator*(double k) const { return {r * k, g * k, b * k}; }
};

Rgb rgbOf(QRgb c)
{
    return {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0};
}

Rgb lerp(const Rgb &a, const Rgb &b, double t)
{
    t = clamp01(t);
    return a * (1 - t) + b * t;
}

// Noise along a closed loop of angle: blends two samples so that 0 and 2 pi meet.
double loopNoise(double radius, double angle, quint32 seed)
{
    const double turn = (angle + kPi) / (2 * kPi); // 0..1
    const double period = 9.0;
    const double u = turn * period;
    const double a = fbm(radius, u, seed, 4);
    const double b = fbm(radius, u - period, seed, 4);
    return a * (1 - turn) + b * turn;
}

// Light the disc gives off at radius r (in shadow radii) and angle phi on the disc: hot and
// streaked near its inner edge, fading outwards, brighter on the side that comes towards us.
Rgb discLight(double r, double phi)
{
    const double inner = 1.42, outer = 4.6;
    if (r < inner * 0.9 || r > outer)
        return {};
    const double radial = smoothstep(inner * 0.92, inner * 1.1, r) * std::pow(inner / r, 1.7) * (1 - smoothstep(outer * 0.5, outer, r));
    const double streaks = loopNoise(r * 5.5, phi, 71);
    const double fine = loopNoise(r * 19, phi * 1.0 + r * 0.8, 73);
    const double texture = std::pow(0.35 + 0.95 * streaks, 1.5) * (0.75 + 0.5 * fine);
    const double approach = -std::cos(phi); // the left side comes towards the viewer
    const double beaming = std::pow(1 + 0.42 * approach, 2.4);
    const double t = (r - inner) / (outer - inner);
    const Rgb hot = rgbOf(0xFFFBF0DA), amber = rgbOf(0xFFE6A24C), ember = rgbOf(0xFF9C4216);
    Rgb colour = t < 0.32 ? lerp(hot, amber, t / 0.32) : lerp(amber, ember, (t - 0.32) / 0.68);
    colour = lerp(colour, hot, 0.22 * std::max(0.0, approach));
    return colour * (radial * texture * beaming * 1.9);
}

Rgb starField(double x, double y, double unit, double starry)
{
    // Faint nebular dust in cold blues, never as dark as the hole.
    const double n = fbm(x / unit * 2.6, y / unit * 2.6, 11, 5);
    const double wisps = std::pow(fbm(x / unit * 5.0 + 3, y / unit * 5.0, 29, 4), 3.0);
    Rgb colour = lerp(rgbOf(0xFF060A12), rgbOf(0xFF0B1626), n) + rgbOf(0xFF1C3552) * (wisps * 0.9)
                 + rgbOf(0xFF3A2A2E) * (std::pow(n, 6) * 0.6);
    // Stars on a lattice: each cell may hold one, spread over its neighbours.
    const double cell = unit * 0.011;
    const int cx = int(std::floor(x / cell)), cy = int(std::floor(y / cell));
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            if (hash(gx, gy, 3) > 0.2)
                continue;
            const double sx = (gx + hash(gx, gy, 5)) * cell, sy = (gy + hash(gx, gy, 7)) * cell;
            const double bright = std::pow(hash(gx, gy, 9), 4.0);
            const double radius = unit * (0.0007 + 0.0016 * std::pow(hash(gx, gy, 13), 6.0));
            const double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
            const double k = starry * (0.15 + 1.6 * bright) * std::exp(-d2 / (2 * radius * radius));
            const double tint = hash(gx, gy, 17);
            const Rgb star = tint < 0.3 ? rgbOf(0xFFBFD4FF) : tint > 0.85 ? rgbOf(0xFFFFE2B8) : rgbOf(0xFFF4F6FF);
            colour = colour + star * k;
        }
    }
    return colour;
}

double toneMap(double v)
{
    return 1 - std::exp(-v * 1.15);
}

} // namespace

namespace Pictures {

void gargantua(QPainter &p, const QRectF &box)
{
    const QSize size = box.size().toSize();
    const double unit = size.height();
    const QPointF centre(kHoleX * size.width(), kHoleY * size.height());
    const double rs = kShadow * unit;
    const double squash = 0.165;
    const double einstein = 1.55;
    const double pixel = 1.0 / rs;

    // The glowing matter alone, kept apart so that it can bloom.
    QImage glowing(size, QImage::Format_ARGB32_Premultiplied);
    const QImage scene = perPixel(size, [&](double x, double y) {
        const double dx = (x - centre.x()) / rs, dy = (y - centre.y()) / rs;
        const double rho = std::hypot(dx, dy);
        // The sky bent round the hole: each point shows the sky further out along its ray.
        const double bend = rho > 0.2 ? (rho - einstein * einstein / rho) / rho : 0;
        // Stars smeared into arcs close to the hole would read as scratches: they fade there.
        Rgb sky = starField(centre.x() + dx * bend * rs, centre.y() + dy * bend * rs, unit, smoothstep(1.6, 3.2, rho));
        const double shadow = 1 - smoothstep(1.0 - pixel, 1.0 + pixel, rho);

        const double xd = dx, yd = dy / squash;
        const double r = std::hypot(xd, yd), phi = std::atan2(yd, xd);
        const Rgb disc = discLight(r, phi);
        Rgb behind = dy < 0 ? disc : Rgb{};
        Rgb front = dy >= 0 ? disc : Rgb{};

        // The far side of the disc, lifted over the top of the hole and, thinner, under it.
        const double theta = std::atan2(dy, dx);
        const double up = std::max(0.0, -std::sin(theta)), down = std::max(0.0, std::sin(theta));
        Rgb arcs;
        const double topWidth = 0.92 * std::pow(up, 0.55);
        if (rho > 1.04 && rho < 1.04 + topWidth)
            arcs = arcs + discLight(1.42 + (rho - 1.04) / std::max(topWidth, 1e-3) * 2.4, -std::abs(theta)) * (0.9 * smoothstep(0.0, 0.25, up));
        const double bottomWidth = 0.3 * std::pow(down, 0.8);
        if (rho > 1.02 && rho < 1.02 + bottomWidth)
            arcs = arcs + discLight(1.42 + (rho - 1.02) / std::max(bottomWidth, 1e-3) * 1.6, std::abs(theta)) * (0.55 * smoothstep(0.0, 0.3, down));
        // The photon ring: a hairline of light just outside the shadow.
        const double ring = std::exp(-std::pow((rho - 1.03) / 0.014, 2)) * (0.75 + 0.45 * std::max(0.0, -dx / std::max(rho, 1e-6)));
        arcs = arcs + rgbOf(0xFFFFF1D6) * ring;

        const Rgb light = behind * (1 - shadow) + arcs + front;
        reinterpret_cast<QRgb *>(glowing.scanLine(int(y)))[int(x)] =
            premultiplied(toneMap(light.r), toneMap(light.g), toneMap(light.b), 1);
        const Rgb all = sky * (1 - shadow) + light;
        return premultiplied(toneMap(all.r), toneMap(all.g), toneMap(all.b), 1);
    });
    p.drawImage(box.topLeft(), scene);
    // Bloom: a tight glow round the hot inner edge and a wide warm haze.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setOpacity(0.34);
    p.drawImage(box.topLeft(), blurred(glowing, rs * 0.18));
    p.setOpacity(0.22);
    p.drawImage(box.topLeft(), blurred(glowing, rs * 0.9));
    p.restore();
    // The hole stays black under the bloom, except where the disc passes in front of it.
    const QImage hole = perPixel(size, [&](double x, double y) {
        const double dx = (x - centre.x()) / rs, dy = (y - centre.y()) / rs;
        const double inside = 1 - smoothstep(0.97 - pixel, 0.97 + pixel, std::hypot(dx, dy));
        if (inside <= 0)
            return premultiplied(0, 0, 0, 0);
        const Rgb disc = dy < 0 ? Rgb{} : discLight(std::hypot(dx, dy / squash), std::atan2(dy / squash, dx));
        const double lit = clamp01((disc.r + disc.g + disc.b) * 3);
        return premultiplied(0, 0, 0, inside * (1 - lit));
    });
    p.drawImage(box.topLeft(), hole);
}

void enduranceRing(QPainter &p, const QRectF &box)
{
    const QPointF c = box.center();
    const double R = std::min(box.width(), box.height()) / 2;
    const double ring = R * 0.76;
    const QPointF light(-0.7, -0.7);
    auto at = [&](double angle, double radius) { return c + QPointF(std::cos(angle), std::sin(angle)) * radius; };

    // A soft shadow the station throws on the orbit drawing below it.
    softLayer(p, R * 0.06, [&](QPainter &s) {
        s.setPen(QPen(rgba(0xFF000000, 0.55), R * 0.2));
        s.setBrush(Qt::NoBrush);
        s.drawEllipse(c + QPointF(R * 0.03, R * 0.05), ring, ring);
    });
    // Four spokes to the hub that the play button covers.
    for (int i = 0; i < 4; ++i) {
        const double a = i * kPi / 2 + kPi / 4;
        p.setPen(QPen(rgba(0xFF3A4450), R * 0.045, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(at(a, R * 0.42), at(a, ring));
        p.setPen(QPen(rgba(0xFF9AA6B2, 0.7), R * 0.014, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(at(a, R * 0.42) + QPointF(-R * 0.01, -R * 0.01), at(a, ring) + QPointF(-R * 0.01, -R * 0.01));
    }
    // The tube that links the modules.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0xFF2A323C), R * 0.07));
    p.drawEllipse(c, ring, ring);
    p.setPen(QPen(rgba(0xFF8C98A4), R * 0.03));
    p.drawEllipse(c, ring, ring);

    // Twelve modules: cabins and, between them, shorter service pods with solar vanes.
    for (int i = 0; i < 12; ++i) {
        const double a = i * kPi / 6 - kPi / 2;
        const bool cabin = i % 2 == 0;
        p.save();
        p.translate(at(a, ring));
        p.rotate(a * 180 / kPi + 90);
        const double len = cabin ? R * 0.32 : R * 0.2, depth = cabin ? R * 0.2 : R * 0.15;
        // Facing the light or away from it, in the ring's own frame.
        const double facing = std::cos(a) * light.x() + std::sin(a) * light.y();
        if (!cabin) {
            // Solar vanes, outwards.
            for (int side = -1; side <= 1; side += 2) {
                QPainterPath vane;
                vane.addRect(QRectF(-len * 0.32, side < 0 ? -depth * 1.55 : depth * 0.55, len * 0.64, depth));
                QLinearGradient g(0, -depth * 1.6, 0, depth * 1.6);
                g.setColorAt(0, rgba(0xFF3B4F6E));
                g.setColorAt(0.5, rgba(0xFF1D2B40));
                g.setColorAt(1, rgba(0xFF2D3F5A));
                p.fillPath(vane, g);
                p.setPen(QPen(rgba(0xFF8FA6C4, 0.55), R * 0.006));
                for (int k = 1; k < 4; ++k)
                    p.drawLine(QPointF(-len * 0.32 + len * 0.16 * k, side < 0 ? -depth * 1.55 : depth * 0.55),
                               QPointF(-len * 0.32 + len * 0.16 * k, side < 0 ? -depth * 0.55 : depth * 1.55));
            }
        }
        QPainterPath body;
        body.addRoundedRect(QRectF(-len / 2, -depth / 2, len, depth), depth * 0.28, depth * 0.28);
        const QColor base = mix(rgba(0xFF6E7A86), rgba(0xFFD2DAE2), 0.5 + 0.5 * facing);
        QLinearGradient g(0, -depth / 2, 0, depth / 2);
        g.setColorAt(0, base.lighter(125));
        g.setColorAt(0.4, base);
        g.setColorAt(1, base.darker(190));
        p.fillPath(body, g);
        p.setPen(QPen(rgba(0xFF1C222A, 0.8), R * 0.012));
        p.setBrush(Qt::NoBrush);
        p.drawPath(body);
        // Panel seams and lit windows.
        p.setPen(QPen(rgba(0xFF2A323C, 0.7), R * 0.008));
        p.drawLine(QPointF(-len * 0.18, -depth / 2), QPointF(-len * 0.18, depth / 2));
        p.drawLine(QPointF(len * 0.18, -depth / 2), QPointF(len * 0.18, depth / 2));
        if (cabin) {
            p.setPen(Qt::NoPen);
            for (int k = -1; k <= 1; ++k) {
                p.setBrush(rgba(0xFFFFD79B, 0.95));
                p.drawRoundedRect(QRectF(k * len * 0.18 - len * 0.05, -depth * 0.12, len * 0.1, depth * 0.2), 1.2, 1.2);
            }
        }
        p.restore();
    }
    // A warm rim of light on the side away from the sun, as from the disc below.
    p.setPen(QPen(rgba(0xFFD9A35F, 0.5), R * 0.012));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - ring - R * 0.05, c.y() - ring - R * 0.05, 2 * (ring + R * 0.05), 2 * (ring + R * 0.05)), -80 * 16, 130 * 16);
}

void missionRobot(QPainter &p, const QRectF &box)
{
    // Drawn on a 208 by 420 grid and scaled to the box.
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 208.0, box.height() / 420.0);
    const QColor steel = rgba(0xFFB4BEC8), dark = rgba(0xFF2A3139), joint = rgba(0xFF1E242B);
    const QColor amber = rgba(0xFFD9A35F), glow = rgba(0xFFFFD79B);

    // A cylinder lit from the left: highlight a third across, dark on the right.
    auto cylinder = [&](const QPainterPath &shape, const QColor &base) {
        const QRectF b = shape.boundingRect();
        QLinearGradient g(b.left(), 0, b.right(), 0);
        g.setColorAt(0, base.darker(150));
        g.setColorAt(0.28, base.lighter(135));
        g.setColorAt(0.6, base);
        g.setColorAt(1, base.darker(260));
        p.fillPath(shape, g);
        p.setPen(QPen(rgba(0xFF0E1216, 0.7), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    };
    auto rounded = [](QRectF r, double radius) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        return path;
    };
    auto ball = [&](QPointF at, double radius) {
        QRadialGradient g(at + QPointF(-radius * 0.4, -radius * 0.4), radius * 1.4);
        g.setColorAt(0, rgba(0xFF6A7682));
        g.setColorAt(0.5, joint);
        g.setColorAt(1, rgba(0xFF07090B));
        p.setPen(QPen(rgba(0xFF07090B, 0.8), 1.2));
        p.setBrush(g);
        p.drawEllipse(at, radius, radius);
    };

    // Ground shadow.
    softLayer(p, 7, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFF000000, 0.6));
        s.drawEllipse(QPointF(104, 408), 74, 8);
    });

    // Arms hang behind the body a little: drawn first.
    for (int side = -1; side <= 1; side += 2) {
        const double sx = 104 + side * 66;
        QPainterPath upper;
        upper.moveTo(sx - 9, 140);
        upper.lineTo(sx + 9, 140);
        upper.lineTo(sx + 9 + side * 4, 206);
        upper.lineTo(sx - 9 + side * 4, 206);
        upper.closeSubpath();
        cylinder(upper, steel.darker(108));
        ball(QPointF(sx + side * 4, 210), 9);
        QPainterPath fore;
        fore.moveTo(sx - 8 + side * 4, 212);
        fore.lineTo(sx + 8 + side * 4, 212);
        fore.lineTo(sx + 7 + side * 7, 270);
        fore.lineTo(sx - 7 + side * 7, 270);
        fore.closeSubpath();
        cylinder(fore, steel);
        // A two-fingered gripper.
        p.setPen(QPen(joint, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(sx + side * 7 - 5, 272), QPointF(sx + side * 7 - 8, 292));
        p.drawLine(QPointF(sx + side * 7 + 5, 272), QPointF(sx + side * 7 + 8, 292));
        p.setPen(QPen(rgba(0xFF7C8894), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(sx + side * 7 - 6, 274), QPointF(sx + side * 7 - 8.5, 290));
        ball(QPointF(sx, 136), 15);
    }

    // Legs, knees and feet, with a piston along each shin.
    for (int side = -1; side <= 1; side += 2) {
        const double lx = 104 + side * 24;
        cylinder(rounded(QRectF(lx - 12, 256, 24, 68), 6), steel.darker(104));
        cylinder(rounded(QRectF(lx - 10, 330, 20, 62), 5), steel);
        p.setPen(QPen(joint, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(lx + side * 12, 334), QPointF(lx + side * 12, 384));
        p.setPen(QPen(rgba(0xFFC8D0D8, 0.8), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(lx + side * 12 - 0.8, 336), QPointF(lx + side * 12 - 0.8, 360));
        ball(QPointF(lx, 326), 12);
        QPainterPath foot;
        foot.moveTo(lx - 22, 404);
        foot.lineTo(lx - 18, 390);
        foot.quadTo(lx, 384, lx + 18, 390);
        foot.lineTo(lx + 24, 404);
        foot.closeSubpath();
        cylinder(foot, dark.lighter(150));
    }

    // Pelvis.
    cylinder(rounded(QRectF(60, 236, 88, 26), 9), dark.lighter(170));

    // Torso, tapering from the shoulders to the waist.
    QPainterPath torso;
    torso.moveTo(48, 124);
    torso.quadTo(104, 112, 160, 124);
    torso.lineTo(150, 228);
    torso.quadTo(104, 240, 58, 228);
    torso.closeSubpath();
    cylinder(torso, steel);
    // Panel seams, rivets and a vent across the belly.
    p.setPen(QPen(rgba(0xFF0E1216, 0.55), 1.4));
    p.drawLine(QPointF(52, 152), QPointF(156, 152));
    p.drawLine(QPointF(66, 152), QPointF(70, 226));
    p.drawLine(QPointF(142, 152), QPointF(138, 226));
    p.setPen(Qt::NoPen);
    for (const QPointF &rivet : {QPointF(58, 140), QPointF(150, 140), QPointF(60, 218), QPointF(148, 218)}) {
        p.setBrush(rgba(0xFF0E1216, 0.6));
        p.drawEllipse(rivet + QPointF(0.6, 0.6), 2.2, 2.2);
        p.setBrush(rgba(0xFFE8EEF2, 0.8));
        p.drawEllipse(rivet, 1.6, 1.6);
    }
    for (int i = 0; i < 3; ++i) {
        p.setBrush(rgba(0xFF0E1216, 0.75));
        p.drawRoundedRect(QRectF(80, 221 + i * 5, 48, 2.2), 1.1, 1.1);
    }
    // The chest display: a waveform of the orbit.
    const QRectF screen(72, 162, 64, 38);
    p.setPen(QPen(rgba(0xFF0A0D10), 2));
    p.setBrush(rgba(0xFF0B141D));
    p.drawRoundedRect(screen, 5, 5);
    QPainterPath wave;
    for (int i = 0; i <= 40; ++i) {
        const double x = screen.left() + 6 + i * (screen.width() - 12) / 40.0;
        const double y = screen.center().y() + std::sin(i * 0.55) * 7 * std::exp(-std::pow((i - 20) / 14.0, 2));
        i == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
    }
    p.setPen(QPen(glow, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    softLayer(p, 4, [&](QPainter &s) {
        s.setPen(QPen(amber, 3));
        s.drawPath(wave);
    }, 0.7, QPainter::CompositionMode_Plus);
    // Status lights under the display.
    const QColor lights[] = {amber, rgba(0xFF74879A), glow};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(lights[i]);
        p.drawEllipse(QPointF(84 + i * 20, 214), 3, 3);
    }

    // Neck.
    cylinder(rounded(QRectF(92, 98, 24, 22), 4), dark.lighter(160));
    p.setPen(QPen(rgba(0xFF0E1216, 0.7), 1.2));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(93, 104 + i * 5), QPointF(115, 104 + i * 5));

    // Head with a visor and its two lights.
    const QPainterPath head = rounded(QRectF(56, 38, 96, 64), 18);
    cylinder(head, steel.lighter(104));
    const QPainterPath visor = rounded(QRectF(64, 56, 80, 26), 12);
    QLinearGradient vg(0, 56, 0, 82);
    vg.setColorAt(0, rgba(0xFF1A2430));
    vg.setColorAt(1, rgba(0xFF05080B));
    p.fillPath(visor, vg);
    softLayer(p, 6, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(amber);
        s.drawEllipse(QPointF(88, 69), 9, 6);
        s.drawEllipse(QPointF(120, 69), 9, 6);
    }, 0.9, QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(88, 69), 5, 3.4);
    p.drawEllipse(QPointF(120, 69), 5, 3.4);
    // A gloss across the visor.
    p.setBrush(rgba(0xFFFFFFFF, 0.16));
    p.drawRoundedRect(QRectF(70, 58, 50, 6), 3, 3);
    // Antenna with a beacon.
    p.setPen(QPen(dark, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(136, 40), QPointF(142, 14));
    softLayer(p, 5, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(amber);
        s.drawEllipse(QPointF(142, 13), 7, 7);
    }, 0.9, QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(142, 13), 3.5, 3.5);

    // A warm rim of light on the right-hand edges, as from the disc of the black hole.
    layer(p, [&](QPainter &s) {
        s.setPen(QPen(amber, 2.2));
        s.setBrush(Qt::NoBrush);
        s.drawArc(QRectF(56, 38, 96, 64), -40 * 16, 80 * 16);
        s.drawLine(QPointF(159, 128), QPointF(150, 224));
        s.drawLine(QPointF(180, 214), QPointF(182, 268));
        s.drawLine(QPointF(139, 334), QPointF(139, 388));
    }, 0.55);
    p.restore();
}

} // namespace Pictures
