// The vault chamber behind the door and the page, and the heist mask.
#include "picture_kit.h"

#include <QLinearGradient>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>

using namespace PictureKit;

namespace {

// A corridor of safe-deposit boxes seen in one-point perspective; the far end, where the zoom
// of the opening pushes in, is the lit strong room.
struct Corridor {
    QPointF vanish;
    double focal;
    QPointF at(double x, double y, double z) const { return vanish + QPointF(x / z, y / z) * focal; }
    QPolygonF quad(QPointF a, QPointF b, QPointF c, QPointF d) const { return QPolygonF({a, b, c, d}); }
};

constexpr double kNear = 0.7, kFar = 4.2, kHalfW = 1.0, kHalfH = 0.62;

double fogAt(double z)
{
    return clamp01((z - kNear) / (kFar - kNear));
}

// A box front on a side wall (x = side) between heights y0..y1 and depths z0..z1.
void depositBox(QPainter &p, const Corridor &c, double side, double y0, double y1, double z0, double z1, quint32 seed)
{
    const double inset = 0.012;
    const QPolygonF face = c.quad(c.at(side, y0 + inset, z0 + inset), c.at(side, y0 + inset, z1 - inset),
                                  c.at(side, y1 - inset, z1 - inset), c.at(side, y1 - inset, z0 + inset));
    const double fog = fogAt((z0 + z1) / 2);
    const double warm = std::pow(fogAt(z1), 2.2);
    const double tone = 0.82 + 0.3 * hash(int(y0 * 100), int(z0 * 100), seed);
    QColor steel = mix(rgba(0xFF55595D), rgba(0xFF231F1C), 0.25 + 0.6 * fog);
    steel = mix(steel, rgba(0xFFB08A4E), 0.45 * warm);
    // The boxes nearest the eye stand out of the ceiling light's reach.
    steel = steel.darker(int(100 / (tone * (0.5 + 0.5 * smoothstep(0.0, 0.35, fog)))));
    const QRectF b = face.boundingRect();
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setColorAt(0, steel.lighter(128));
    g.setColorAt(0.5, steel);
    g.setColorAt(1, steel.darker(150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPolygon(face);
    // A bevel along the top edge catches the ceiling light.
    p.setPen(QPen(rgba(0xFFE8E2D8, 0.22 * (1 - fog)), std::max(0.6, 2.2 * (1 - fog))));
    p.drawLine(face[0], face[1]);
    // The lock plate and the handle, in brass.
    const double ym = (y0 + y1) / 2, zm = (z0 + z1) / 2;
    const double dz = (z1 - z0) * 0.07, dy = (y1 - y0) * 0.1;
    const QPolygonF plate = c.quad(c.at(side, ym - dy, zm - dz), c.at(side, ym - dy, zm + dz), c.at(side, ym + dy, zm + dz),
                                   c.at(side, ym + dy, zm - dz));
    p.setPen(Qt::NoPen);
    p.setBrush(mix(rgba(0xFFD8AA56), rgba(0xFF3A2E20), 0.2 + 0.6 * fog));
    p.drawPolygon(plate);
    p.setBrush(rgba(0xFF120E0B, 0.9));
    const QPointF hole = c.at(side, ym, zm);
    const double r = std::max(0.6, c.focal / zm * 0.012);
    p.drawEllipse(hole, r, r * 1.5);
    p.setPen(QPen(mix(rgba(0xFFB88A3C), rgba(0xFF2A2118), 0.3 + 0.6 * fog), std::max(0.6, r * 0.9), Qt::SolidLine, Qt::RoundCap));
    const double hy = ym + (y1 - y0) * 0.28;
    p.drawLine(c.at(side, hy, zm - dz * 1.8), c.at(side, hy, zm + dz * 1.8));
}

} // namespace

namespace Pictures {

void vaultChamber(QPainter &p, const QRectF &box)
{
    const double w = box.width(), h = box.height();
    const Corridor c{QPointF(0.71 * w, 0.47 * h), 0.62 * w};
    p.fillRect(box, rgba(0xFF0B0908));

    // Walls, floor and ceiling as four trapezoids between the near and far planes.
    auto plane = [&](QPointF a, QPointF b, QPointF d, QPointF e, QColor nearColour, QColor farColour) {
        const QPolygonF quad({a, b, d, e});
        QLinearGradient g((a + e) / 2, (b + d) / 2);
        g.setColorAt(0, nearColour);
        g.setColorAt(1, farColour);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(quad);
    };
    plane(c.at(-kHalfW, -kHalfH, kNear), c.at(-kHalfW, -kHalfH, kFar), c.at(-kHalfW, kHalfH, kFar), c.at(-kHalfW, kHalfH, kNear),
          rgba(0xFF151211), rgba(0xFF2A1E14));
    plane(c.at(kHalfW, -kHalfH, kNear), c.at(kHalfW, -kHalfH, kFar), c.at(kHalfW, kHalfH, kFar), c.at(kHalfW, kHalfH, kNear),
          rgba(0xFF151211), rgba(0xFF2A1E14));
    plane(c.at(-kHalfW, kHalfH, kNear), c.at(-kHalfW, kHalfH, kFar), c.at(kHalfW, kHalfH, kFar), c.at(kHalfW, kHalfH, kNear),
          rgba(0xFF0E0C0B), rgba(0xFF3A2614));
    plane(c.at(-kHalfW, -kHalfH, kNear), c.at(-kHalfW, -kHalfH, kFar), c.at(kHalfW, -kHalfH, kFar), c.at(kHalfW, -kHalfH, kNear),
          rgba(0xFF0A0909), rgba(0xFF1E1610));

    // The boxes, far ones first.
    const int columns = 11, rows = 6;
    for (int side = -1; side <= 1; side += 2) {
        for (int i = columns - 1; i >= 0; --i) {
            const double z0 = kNear + (kFar - kNear) * i / columns, z1 = kNear + (kFar - kNear) * (i + 1) / columns;
            for (int j = 0; j < rows; ++j) {
                const double y0 = -kHalfH * 0.86 + j * (kHalfH * 1.72 / rows), y1 = y0 + kHalfH * 1.72 / rows;
                depositBox(p, c, side * kHalfW, y0, y1, z0, z1, 31 + quint32(side + 1));
            }
        }
    }

    // Polished floor tiles: joints converge on the far end.
    p.setPen(QPen(rgba(0xFF000000, 0.5), 1.2));
    for (int k = -4; k <= 4; ++k)
        p.drawLine(c.at(k * kHalfW / 4, kHalfH, kNear), c.at(k * kHalfW / 4, kHalfH, kFar));
    for (double z = kNear; z < kFar; z *= 1.28)
        p.drawLine(c.at(-kHalfW, kHalfH, z), c.at(kHalfW, kHalfH, z));

    // Ceiling light panels down the middle and their glow.
    softLayer(p, 10, [&](QPainter &s) {
        for (double z = kNear + 0.15; z < kFar; z *= 1.35) {
            const QPolygonF panel({c.at(-0.16, -kHalfH, z), c.at(0.16, -kHalfH, z), c.at(0.16, -kHalfH, z + 0.18), c.at(-0.16, -kHalfH, z + 0.18)});
            s.setPen(Qt::NoPen);
            s.setBrush(rgba(0xFFF2E2C4, 0.8));
            s.drawPolygon(panel);
        }
    }, 0.9, QPainter::CompositionMode_Plus);
    for (double z = kNear + 0.15; z < kFar; z *= 1.35) {
        const QPolygonF panel({c.at(-0.16, -kHalfH, z), c.at(0.16, -kHalfH, z), c.at(0.16, -kHalfH, z + 0.18), c.at(-0.16, -kHalfH, z + 0.18)});
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFFFFF4E0, 0.85));
        p.drawPolygon(panel);
    }

    // The strong room at the far end: a warm lit wall, a round doorway standing open and the
    // stacked bars inside it.
    const QRectF end(c.at(-kHalfW, -kHalfH, kFar), c.at(kHalfW, kHalfH, kFar));
    QRadialGradient endLight(end.center(), end.width() * 0.8);
    endLight.setColorAt(0, rgba(0xFF6A4424));
    endLight.setColorAt(1, rgba(0xFF24180F));
    p.fillRect(end, endLight);
    const QPointF doorCentre = end.center() + QPointF(0, -end.height() * 0.04);
    const double doorR = end.height() * 0.42;
    QRadialGradient inside(doorCentre, doorR);
    inside.setColorAt(0, rgba(0xFFFFE3A0));
    inside.setColorAt(0.6, rgba(0xFFE0A040));
    inside.setColorAt(1, rgba(0xFF8A5220));
    p.setBrush(inside);
    p.drawEllipse(doorCentre, doorR, doorR);
    // Gold bars stacked in a pyramid inside the doorway.
    p.save();
    QPainterPath doorway;
    doorway.addEllipse(doorCentre, doorR, doorR);
    p.setClipPath(doorway);
    const double barW = doorR * 0.34, barH = doorR * 0.13;
    for (int row = 0; row < 4; ++row) {
        const int count = 5 - row;
        const double y = doorCentre.y() + doorR * 0.72 - row * barH;
        for (int k = 0; k < count; ++k) {
            const double x = doorCentre.x() - count * barW / 2 + k * barW;
            QPainterPath bar;
            bar.moveTo(x + barW * 0.12, y - barH);
            bar.lineTo(x + barW * 0.88, y - barH);
            bar.lineTo(x + barW * 0.98, y);
            bar.lineTo(x + barW * 0.02, y);
            bar.closeSubpath();
            QLinearGradient g(0, y - barH, 0, y);
            g.setColorAt(0, rgba(0xFFFFE9A8));
            g.setColorAt(0.35, rgba(0xFFE3B04A));
            g.setColorAt(1, rgba(0xFF8E5A18));
            p.setPen(QPen(rgba(0xFF5A3A12, 0.8), 1));
            p.setBrush(g);
            p.drawPath(bar);
        }
    }
    p.restore();
    // The open door's thick rim and its swung leaf on the right.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0xFF4A4440), doorR * 0.16));
    p.drawEllipse(doorCentre, doorR * 1.08, doorR * 1.08);
    p.setPen(QPen(rgba(0xFFB8AEA0, 0.5), doorR * 0.03));
    p.drawEllipse(doorCentre, doorR * 1.0, doorR * 1.0);
    QPainterPath leaf;
    leaf.moveTo(doorCentre.x() + doorR * 1.16, doorCentre.y() - doorR * 1.05);
    leaf.quadTo(doorCentre.x() + doorR * 1.62, doorCentre.y(), doorCentre.x() + doorR * 1.16, doorCentre.y() + doorR * 1.05);
    leaf.lineTo(doorCentre.x() + doorR * 1.3, doorCentre.y() + doorR * 0.98);
    leaf.quadTo(doorCentre.x() + doorR * 1.78, doorCentre.y(), doorCentre.x() + doorR * 1.3, doorCentre.y() - doorR * 0.98);
    leaf.closeSubpath();
    QLinearGradient lg(doorCentre.x() + doorR * 1.16, 0, doorCentre.x() + doorR * 1.78, 0);
    lg.setColorAt(0, rgba(0xFF8C8276));
    lg.setColorAt(1, rgba(0xFF2E2A26));
    p.setPen(Qt::NoPen);
    p.setBrush(lg);
    p.drawPath(leaf);

    // Warm light spilling down the corridor and onto the floor.
    softLayer(p, h * 0.06, [&](QPainter &s) {
        QRadialGradient g(doorCentre, end.width() * 1.4);
        g.setColorAt(0, rgba(0xFFFFC266, 0.75));
        g.setColorAt(0.4, rgba(0xFFB86A28, 0.25));
        g.setColorAt(1, rgba(0xFF000000, 0));
        s.setPen(Qt::NoPen);
        s.setBrush(g);
        s.drawEllipse(doorCentre, end.width() * 1.4, end.width() * 1.4);
        // Its reflection on the polished floor.
        QLinearGradient f(c.at(0, kHalfH, kFar), c.at(0, kHalfH, kNear));
        f.setColorAt(0, rgba(0xFFE0A050, 0.5));
        f.setColorAt(1, rgba(0xFFE0A050, 0));
        s.setBrush(f);
        s.drawPolygon(QPolygonF({c.at(-0.35, kHalfH, kFar), c.at(0.35, kHalfH, kFar), c.at(0.6, kHalfH, 1.2), c.at(-0.6, kHalfH, 1.2)}));
    }, 0.5, QPainter::CompositionMode_Plus);

    // A cold security red along the near ceiling edge, and a vignette.
    QLinearGradient alarm(0, 0, 0, h * 0.3);
    alarm.setColorAt(0, rgba(0xFFB1121B, 0.22));
    alarm.setColorAt(1, rgba(0xFFB1121B, 0));
    p.fillRect(QRectF(0, 0, w, h * 0.3), alarm);
    QRadialGradient vignette(c.vanish, w * 0.85);
    vignette.setColorAt(0.35, rgba(0xFF000000, 0));
    vignette.setColorAt(1, rgba(0xFF000000, 0.8));
    p.fillRect(box, vignette);
}

void heistMask(QPainter &p, const QRectF &box)
{
    // Drawn on a 320 by 400 grid and scaled to the box.
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 320.0, box.height() / 400.0);
    const QSize grid(320, 400);

    QPainterPath face;
    face.moveTo(160, 22);
    face.cubicTo(236, 22, 284, 80, 284, 168);
    face.cubicTo(284, 262, 236, 352, 160, 380);
    face.cubicTo(84, 352, 36, 262, 36, 168);
    face.cubicTo(36, 80, 84, 22, 160, 22);

    // The strap, dark red, behind the mask.
    p.setPen(QPen(rgba(0xFF5E0C12), 16, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(30, 150), QPointF(4, 138));
    p.drawLine(QPointF(290, 150), QPointF(316, 138));
    p.setPen(QPen(rgba(0xFFB1121B), 4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(30, 146), QPointF(4, 134));
    p.drawLine(QPointF(290, 146), QPointF(316, 134));

    // A soft drop shadow.
    softLayer(p, 10, [&](QPainter &s) { s.fillPath(face.translated(6, 10), rgba(0xFF000000, 0.55)); });

    // Porcelain: ivory lit from the upper left.
    QRadialGradient porcelain(QPointF(128, 120), 270);
    porcelain.setColorAt(0, rgba(0xFFFFFBF4));
    porcelain.setColorAt(0.45, rgba(0xFFF0E3D0));
    porcelain.setColorAt(0.8, rgba(0xFFC9B59C));
    porcelain.setColorAt(1, rgba(0xFF8E7A66));
    p.fillPath(face, porcelain);

    p.save();
    p.setClipPath(face);
    // Sculpting: shade under the brows, beside the nose, under the cheekbones and the lip.
    softLayer(p, 20, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFF6E5640, 0.55));
        s.drawEllipse(QPointF(112, 158), 44, 26);
        s.drawEllipse(QPointF(208, 158), 44, 26);
        s.setBrush(rgba(0xFF6E5640, 0.4));
        s.drawEllipse(QPointF(178, 228), 12, 40);
        s.setBrush(rgba(0xFF6E5640, 0.22));
        s.drawEllipse(QPointF(84, 262), 20, 50);
        s.drawEllipse(QPointF(238, 262), 22, 50);
        s.setBrush(rgba(0xFF6E5640, 0.4));
        s.drawEllipse(QPointF(160, 318), 30, 10);
        // The rim turns away from the light.
        s.setBrush(Qt::NoBrush);
        s.setPen(QPen(rgba(0xFF4A3826, 0.6), 22));
        s.drawPath(face);
    });
    // Highlights on the brow, the ridge of the nose, the cheekbones and the chin.
    softLayer(p, 12, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFFFFF, 0.75));
        s.drawEllipse(QPointF(140, 92), 56, 30);
        s.drawEllipse(QPointF(156, 226), 7, 38);
        s.drawEllipse(QPointF(100, 210), 22, 14);
        s.drawEllipse(QPointF(216, 214), 16, 11);
        s.drawEllipse(QPointF(154, 346), 22, 12);
    }, 0.9);

    // Eye holes: almond cut-outs with a shadowed socket above them.
    for (int side = -1; side <= 1; side += 2) {
        const double cx = 160 + side * 52;
        QPainterPath eye;
        eye.moveTo(cx - side * 34, 172);
        eye.cubicTo(cx - side * 18, 150, cx + side * 16, 148, cx + side * 32, 164);
        eye.cubicTo(cx + side * 18, 182, cx - side * 16, 186, cx - side * 34, 172);
        QLinearGradient g(0, 150, 0, 186);
        g.setColorAt(0, rgba(0xFF050303));
        g.setColorAt(1, rgba(0xFF241714));
        p.fillPath(eye, g);
        p.setPen(QPen(rgba(0xFF3E2E22, 0.7), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(eye);
        // The cut edge catches the light on its lower lip.
        p.setPen(QPen(rgba(0xFFFFF6E8, 0.7), 1.6));
        p.drawArc(QRectF(cx - 30, 150, 60, 34), side < 0 ? 200 * 16 : 220 * 16, 120 * 16);
    }
    // The nose: a soft ridge ending in small nostril shadows.
    p.setPen(QPen(rgba(0xFF8A725A, 0.55), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(140, 250, 40, 24), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFF5A4432, 0.6));
    p.drawEllipse(QPointF(151, 266), 5, 3);
    p.drawEllipse(QPointF(169, 266), 5, 3);
    // A closed, knowing smile with the lips barely tinted.
    QPainterPath lips;
    lips.moveTo(122, 300);
    lips.cubicTo(140, 292, 180, 292, 198, 300);
    lips.cubicTo(182, 316, 138, 316, 122, 300);
    p.fillPath(lips, rgba(0xFFC8877C, 0.55));
    p.setPen(QPen(rgba(0xFF5A2A22, 0.85), 2.4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath smile;
    smile.moveTo(118, 296);
    smile.cubicTo(136, 306, 184, 306, 202, 296);
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
    p.setPen(QPen(rgba(0xFF5A2A22, 0.6), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(116, 292), QPointF(120, 298));
    p.drawLine(QPointF(204, 292), QPointF(200, 298));

    // The crew's mark: a brass filigree over the left brow.
    p.setPen(QPen(rgba(0xFFB88A3C), 2.2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath filigree;
    filigree.moveTo(84, 132);
    filigree.cubicTo(92, 104, 124, 96, 146, 112);
    filigree.moveTo(104, 126);
    filigree.cubicTo(110, 112, 126, 110, 134, 120);
    filigree.moveTo(84, 132);
    filigree.cubicTo(76, 118, 80, 104, 92, 100);
    p.drawPath(filigree);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFFD8AA56));
    p.drawEllipse(QPointF(146, 112), 3.2, 3.2);
    p.drawEllipse(QPointF(92, 100), 2.6, 2.6);
    p.restore();

    // A crisp rim.
    p.setPen(QPen(rgba(0xFF3A2A1E, 0.8), 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(face);
    p.restore();
}

} // namespace Pictures
