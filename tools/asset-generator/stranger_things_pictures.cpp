// The Stranger Things die: a red resin twenty-sided die, turned so that its "1" faces the viewer,
// with its faces shaded from one light, bevelled edges and the numbers painted into each face.
#include "scene_kit.h"

#include <QFont>
#include <QLinearGradient>
#include <QMatrix4x4>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <cmath>

namespace pictures {

namespace {

struct Face {
    std::array<int, 3> v;
    QVector3D normal;
};

// The twelve corners of an icosahedron and its twenty faces, each wound outwards.
void icosahedron(std::vector<QVector3D> &corners, std::vector<Face> &faces)
{
    const float g = float((1 + std::sqrt(5.0)) / 2);
    corners = {{0, 1, g}, {0, -1, g}, {0, 1, -g}, {0, -1, -g}, {1, g, 0}, {-1, g, 0},
               {1, -g, 0}, {-1, -g, 0}, {g, 0, 1}, {-g, 0, 1}, {g, 0, -1}, {-g, 0, -1}};
    const auto edge = [&](int a, int b) { return std::abs((corners[a] - corners[b]).length() - 2.0f) < 0.01f; };
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b)
            for (int c = b + 1; c < 12; ++c) {
                if (!edge(a, b) || !edge(b, c) || !edge(a, c))
                    continue;
                Face f{{a, b, c}, QVector3D::crossProduct(corners[b] - corners[a], corners[c] - corners[a]).normalized()};
                if (QVector3D::dotProduct(f.normal, corners[a] + corners[b] + corners[c]) < 0) {
                    std::swap(f.v[1], f.v[2]);
                    f.normal = -f.normal;
                }
                faces.push_back(f);
            }
}

// The rotation that turns `from` onto `to` (both unit vectors).
QMatrix4x4 turning(const QVector3D &from, const QVector3D &to)
{
    const QVector3D axis = QVector3D::crossProduct(from, to);
    const float angle = std::acos(std::clamp(QVector3D::dotProduct(from, to), -1.0f, 1.0f));
    QMatrix4x4 m;
    if (axis.length() > 1e-5f)
        m.rotate(angle * 180 / float(M_PI), axis.normalized());
    return m;
}

QImage d20(QSize size)
{
    std::vector<QVector3D> corners;
    std::vector<Face> faces;
    icosahedron(corners, faces);

    // The die is seen a little from above and from the left, so its top and left faces show.
    const QVector3D view = QVector3D(0.16f, -0.2f, 1).normalized();
    const Face &front = faces[0];
    QMatrix4x4 turn = turning(front.normal, view);
    // Then spin it about the view so the front face stands on its base, one corner up.
    {
        const QVector3D up = turn.map(corners[front.v[0]] + corners[front.v[1]] + corners[front.v[2]]) / 3;
        const QVector3D apex = turn.map(corners[front.v[0]]) - up;
        const double now = std::atan2(apex.y(), apex.x());
        QMatrix4x4 spin;
        spin.rotate(float((M_PI / 2 - now) * 180 / M_PI), view);
        turn = spin * turn;
    }
    std::vector<QVector3D> placed;
    for (const QVector3D &c : corners)
        placed.push_back(turn.map(c));

    // Orthographic projection onto the image, y down.
    double extent = 0;
    for (const QVector3D &c : placed)
        extent = std::max(extent, double(std::hypot(c.x(), c.y())));
    const double scale = std::min(size.width(), size.height()) * 0.47 / extent;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    auto project = [&](const QVector3D &c) { return centre + QPointF(c.x() * scale, -c.y() * scale); };

    // Numbers: the front face is 1; opposite faces add up to 21.
    std::vector<int> numbers(faces.size(), 0);
    numbers[0] = 1;
    int next = 2;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (numbers[i])
            continue;
        numbers[i] = next;
        for (size_t j = 0; j < faces.size(); ++j)
            if ((faces[j].normal + faces[i].normal).length() < 0.01f)
                numbers[j] = 21 - next;
        ++next;
        if (next == 11)
            break;
    }
    for (size_t i = 0; i < faces.size(); ++i)
        if (!numbers[i])
            for (size_t j = 0; j < faces.size(); ++j)
                if ((faces[j].normal + faces[i].normal).length() < 0.01f && numbers[j])
                    numbers[i] = 21 - numbers[j];
    numbers[0] = 1;

    const QVector3D light = QVector3D(-0.45f, 0.65f, 0.9f).normalized(); // upper left, towards the viewer
    const QVector3D half = (light + QVector3D(0, 0, 1)).normalized();

    QImage image = layer(size);
    QPainter p(&image);
    antialias(p);

    struct Shown {
        QPointF a, b, c;
        QVector3D normal;
        int number;
    };
    std::vector<Shown> shown;
    for (size_t i = 0; i < faces.size(); ++i) {
        const QVector3D n = turn.mapVector(faces[i].normal);
        if (n.z() <= 0.02f)
            continue;
        shown.push_back({project(placed[faces[i].v[0]]), project(placed[faces[i].v[1]]), project(placed[faces[i].v[2]]), n, numbers[i]});
    }

    for (const Shown &f : shown) {
        QPainterPath tri;
        tri.moveTo(f.a);
        tri.lineTo(f.b);
        tri.lineTo(f.c);
        tri.closeSubpath();
        const double diffuse = std::max(0.0f, QVector3D::dotProduct(f.normal, light));
        const double spec = std::pow(std::max(0.0f, QVector3D::dotProduct(f.normal, half)), 60);
        const double facing = f.normal.z();
        // Deep red where the face turns away; the resin glows a little where it is thin (the rim).
        QColor base = QColor::fromHsvF(0.992f, 0.9f, float(std::clamp(0.22 + 0.78 * diffuse, 0.0, 1.0)));
        base = mix(base, rgba(0xFF5A0008), (1 - facing) * 0.35);
        // A gradient across the face towards its lit corner gives the resin some depth.
        const QPointF towards(-light.x(), light.y());
        const QPointF mid = (f.a + f.b + f.c) / 3;
        QLinearGradient fill(mid + towards * 26, mid - towards * 26);
        fill.setColorAt(0, base.darker(125));
        fill.setColorAt(1, mix(base, rgba(0xFFFF5A5F), 0.25 + 0.3 * diffuse));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(tri);
        if (spec > 0.01) {
            QRadialGradient gloss(mid + (f.a - mid) * 0.25, 40);
            gloss.setColorAt(0, rgba(0xFFFFFFFF, std::min(0.85, spec)));
            gloss.setColorAt(1, rgba(0xFFFFFFFF, 0));
            p.setBrush(gloss);
            p.drawPath(tri);
        }

        // The number, painted into the face's plane: a canonical upright triangle mapped onto it.
        // The corner highest on screen is the number's top, so every number reads nearly upright.
        const QPointF corners2[3] = {f.a, f.b, f.c};
        int top = 0;
        for (int k = 1; k < 3; ++k)
            if (corners2[k].y() < corners2[top].y())
                top = k;
        const QPointF apex = corners2[top];
        QPointF left = corners2[(top + 1) % 3], right = corners2[(top + 2) % 3];
        const auto cross = [](QPointF u, QPointF v) { return u.x() * v.y() - u.y() * v.x(); };
        if (cross(left - apex, right - apex) > 0)
            std::swap(left, right);
        const double side = 100;
        const QPolygonF canonical({QPointF(0, -side * 0.577), QPointF(-side / 2, side * 0.289), QPointF(side / 2, side * 0.289)});
        // The affine map that takes the canonical triangle's corners onto the face's.
        QTransform map;
        {
            const QPointF u = left - apex, v = right - apex;
            const QPointF cu = canonical[1] - canonical[0], cv = canonical[2] - canonical[0];
            const double det = cu.x() * cv.y() - cu.y() * cv.x();
            const double m11 = (u.x() * cv.y() - v.x() * cu.y()) / det, m21 = (v.x() * cu.x() - u.x() * cv.x()) / det;
            const double m12 = (u.y() * cv.y() - v.y() * cu.y()) / det, m22 = (v.y() * cu.x() - u.y() * cv.x()) / det;
            const QPointF o = apex - QPointF(m11 * canonical[0].x() + m21 * canonical[0].y(), m12 * canonical[0].x() + m22 * canonical[0].y());
            map = QTransform(m11, m12, m21, m22, o.x(), o.y());
        }
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setBold(true);
        font.setPixelSize(f.number == 1 ? 46 : 34);
        const QString text = QString::number(f.number) + (f.number == 6 || f.number == 9 ? QStringLiteral(".") : QString());
        QPainterPath glyphs;
        glyphs.addText(0, 0, font, text);
        const QRectF gb = glyphs.boundingRect();
        glyphs.translate(-gb.center() + QPointF(0, 4));
        const QPainterPath onFace = map.map(glyphs);
        p.setBrush(rgba(0xFF3A0005, 0.55));
        p.drawPath(onFace.translated(0.8, 1.1));
        QLinearGradient paint(onFace.boundingRect().topLeft(), onFace.boundingRect().bottomRight());
        paint.setColorAt(0, rgba(0xFFFFF8EC, 0.55 + 0.45 * facing));
        paint.setColorAt(1, rgba(0xFFE9D6C0, 0.5 + 0.45 * facing));
        p.setBrush(paint);
        p.drawPath(onFace);
    }

    // Bevelled edges: a bright line where a ridge catches the light, a dark one in its shadow.
    for (const Shown &f : shown) {
        const QPointF pts[3] = {f.a, f.b, f.c};
        const double lit = std::max(0.0f, QVector3D::dotProduct(f.normal, light));
        for (int k = 0; k < 3; ++k) {
            const QPointF a = pts[k], b = pts[(k + 1) % 3];
            p.setPen(QPen(rgba(0xFF4A0006, 0.55), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a, b);
            p.setPen(QPen(rgba(0xFFFFB0B4, 0.12 + 0.5 * lit * lit), 1.1, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a, b);
        }
    }
    // The outline of the die, a touch darker, and a soft sheen along its upper left.
    QPainterPath outline;
    for (const Shown &f : shown) {
        QPainterPath tri;
        tri.addPolygon(QPolygonF({f.a, f.b, f.c}));
        outline = outline.united(tri);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0xFF2A0004, 0.8), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(outline.simplified());
    p.end();
    return image;
}

} // namespace

std::vector<ThemePicture> strangerThingsPictures()
{
    return {{"stranger_things/realistic-d20.png", {256, 256}, d20}};
}

} // namespace pictures
