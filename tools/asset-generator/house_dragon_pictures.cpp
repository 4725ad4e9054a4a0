// The dragon egg: a shell of overlapping scales, crimson fading to black, with ember light
// between them.
#include "picture_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

using namespace PictureKit;

namespace {

struct Egg {
    QPointF centre;
    double halfWidth, halfHeight;
    // The radius of the shell at polar angle theta (0 at the crown, pi at the base): the base is
    // fuller than the crown.
    double radius(double theta) const { return halfWidth * std::sin(theta) * (1 - 0.17 * std::cos(theta)); }
    QPointF at(double theta, double phi) const
    {
        return centre + QPointF(radius(theta) * std::sin(phi), -halfHeight * std::cos(theta));
    }
    QPainterPath outline() const
    {
        QPainterPath path;
        for (int i = 0; i <= 120; ++i) {
            const double theta = kPi * i / 120;
            const QPointF point = at(theta, kPi / 2);
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        for (int i = 120; i >= 0; --i)
            path.lineTo(at(kPi * i / 120, -kPi / 2));
        path.closeSubpath();
        return path;
    }
};

} // namespace

namespace Pictures {

void dragonEgg(QPainter &p, const QRectF &box)
{
    // Drawn on a 300 by 360 grid, the proportions of the box the hatching breaks.
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 300.0, box.height() / 360.0);
    const QSize grid(300, 360);
    const Egg egg{QPointF(150, 186), 124, 170};
    const QPainterPath shell = egg.outline();
    const double lx = -0.5, ly = -0.62, lz = 0.6; // towards the light, upper left and in front

    // Ember light deep in the shell, seen between the scales.
    QRadialGradient core(egg.centre + QPointF(10, 40), 190);
    core.setColorAt(0, rgba(0xFFC2461A));
    core.setColorAt(0.55, rgba(0xFF5A140C));
    core.setColorAt(1, rgba(0xFF12040A));
    p.fillPath(shell, core);

    p.save();
    p.setClipPath(shell);
    // Rows of scales from the base up, so each row's tips lie over the row below.
    const int rows = 17;
    struct Scale {
        QPainterPath path;
        double light;
        double depth;
        QPointF tip;
    };
    for (int row = rows - 1; row >= 0; --row) {
        const double theta = 0.06 + (kPi - 0.02) * row / rows;
        const double step = (kPi - 0.02) / rows;
        const double r = egg.radius(theta);
        const int count = std::max(5, int(std::lround(2 * kPi * r / 34)));
        std::vector<Scale> scales;
        for (int k = 0; k < count; ++k) {
            const double phi = -kPi + 2 * kPi * (k + (row % 2) * 0.5) / count;
            if (std::cos(phi) < -0.05)
                continue;
            const double half = kPi / count * 1.08;
            const QPointF left = egg.at(theta - step * 0.2, phi - half), right = egg.at(theta - step * 0.2, phi + half);
            const QPointF tip = egg.at(theta + step * 1.35, phi);
            const QPointF waistL = egg.at(theta + step * 0.7, phi - half * 0.92), waistR = egg.at(theta + step * 0.7, phi + half * 0.92);
            QPainterPath s;
            s.moveTo(left);
            s.cubicTo(waistL, (waistL + tip) / 2 + QPointF(-0.0, 0), tip);
            s.cubicTo((waistR + tip) / 2, waistR, right);
            s.closeSubpath();
            const double nx = std::sin(theta) * std::sin(phi), ny = -std::cos(theta) + 0.25, nz = std::sin(theta) * std::cos(phi);
            const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            const double light = std::max(0.0, (nx * lx + ny * ly + nz * lz) / len);
            // Each scale a shade of its own, as grown rather than cast.
            const double vary = 0.82 + 0.36 * hash(row, k, 41);
            scales.push_back({s, std::min(1.0, light * vary), std::cos(phi), tip});
        }
        // The sides first, the scales that face us last.
        std::sort(scales.begin(), scales.end(), [](const Scale &a, const Scale &b) { return a.depth < b.depth; });
        for (const Scale &s : scales) {
            const QRectF b = s.path.boundingRect();
            const QColor lit = mix(rgba(0xFF2A0806), rgba(0xFFA8261C), 0.16 + 0.84 * std::pow(s.light, 0.9));
            QLinearGradient g(b.center().x(), b.top(), s.tip.x(), s.tip.y());
            g.setColorAt(0, lit.darker(230));
            g.setColorAt(0.55, lit);
            g.setColorAt(0.9, mix(lit, rgba(0xFFE0B66A), 0.35 * s.light));
            g.setColorAt(1, mix(lit, rgba(0xFFFFE2A0), 0.5 * s.light));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPath(s.path);
            // A gilded edge where the scale turns towards the light, a dark seam elsewhere.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(mix(rgba(0xFF1A0504), rgba(0xFFE6BE72), std::pow(s.light, 1.6)), 1.1 + 0.6 * s.light));
            p.drawPath(s.path);
        }
    }
    // Form: dark on the side away from the light, a fiery rim on the far edge.
    QRadialGradient form(egg.centre + QPointF(-46, -70), 250);
    form.setColorAt(0, rgba(0xFF000000, 0));
    form.setColorAt(0.55, rgba(0xFF000000, 0.12));
    form.setColorAt(1, rgba(0xFF000000, 0.62));
    p.fillPath(shell, form);
    softLayer(p, 9, [&](QPainter &s) {
        s.setPen(QPen(rgba(0xFFFF7A1A, 0.55), 6));
        s.setBrush(Qt::NoBrush);
        s.setClipPath(shell);
        s.drawPath(shell.translated(-7, -4));
    }, 0.8, QPainter::CompositionMode_Plus);
    // A soft sheen where the light falls.
    softLayer(p, 16, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(rgba(0xFFFFE6C0, 0.34));
        s.drawEllipse(QPointF(104, 98), 34, 52);
    }, 1.0, QPainter::CompositionMode_Plus);
    p.restore();

    p.setPen(QPen(rgba(0xFF0A0202, 0.9), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shell);
    p.restore();
}

} // namespace Pictures
