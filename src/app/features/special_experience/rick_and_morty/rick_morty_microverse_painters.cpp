/*
 * Draws scorch marks, cracks, electric arcs, char and shock flashes from gradients and strokes,
 * with soft glows made by drawing into a small picture, blurring that and laying it back. A burn
 * paints its lasting damage first and then, while its heat is above zero, the arcs of its newest
 * mark. The charred ground is kept between paints in a static store that prepareDead can fill
 * ahead of time. The functions at the end run the same painters on a transparent picture cropped
 * to the area they can touch.
 */
#include "features/special_experience/rick_and_morty/rick_morty_microverse_painters.h"

#include "features/special_experience/experience_kit.h"
#include "shared/backdrop_blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
const QColor kCableBlue = QColor::fromRgba(0xFF57CFFF);

QColor argb(QRgb rgb, double alpha)
{
    QColor color = QColor::fromRgba(rgb);
    // Replaces the alpha byte of `rgb`, so the leading FF in the colours passed here has no
    // effect. Callers multiply alpha by heat or intensity, and the clamp keeps an overshoot within
    // what setAlphaF accepts.
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return color;
}

QPointF clampInto(QPointF p, QSizeF size)
{
    // A point outside lands on the nearest edge, so a crack or arc leaving the area runs along its
    // border. The size must not be negative, since std::clamp needs its lower bound below its
    // upper.
    return {std::clamp(p.x(), 0.0, size.width()), std::clamp(p.y(), 0.0, size.height())};
}

// What `draw` paints inside `bounds`, blurred by `sigma`: drawn into a small picture of its own and
// blurred there, so only that area is touched. A wide blur loses nothing drawn at half the pixels
// and laid on stretched; the hot arcs and the flash blur anew on every frame.
void paintBlurred(QPainter &painter, const QRectF &bounds, double sigma, const std::function<void(QPainter &)> &draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At a ratio of 2, a sigma of 6 is drawn at scale 1 and blurred by 6 pixels, while a sigma of
    // 2.5 keeps scale 2 and is blurred by 5.
    const qreal scale = ratio * (sigma >= 5 ? 0.5 : 1.0);
    // A Gaussian has all but vanished at three sigmas. A sigma of 2.5 adds 8 units on each side;
    // less would cut the glow off in a straight line.
    const double reach = std::ceil(3 * sigma);
    const QRectF area = bounds.adjusted(-reach, -reach, reach, reach);
    const QSize pixels = (area.size() * scale).toSize();
    if (pixels.isEmpty())
        return;
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // Scoped so that this painter has let go of the picture before blurImage rewrites its
        // pixels.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // Lets `draw` use the caller's coordinates: the area's corner falls on the picture's first
        // pixel.
        p.translate(-area.topLeft());
        draw(p);
    }
    blurImage(picture, sigma * scale);
    if (scale == ratio) {
        picture.setDevicePixelRatio(ratio);
        painter.drawImage(area.topLeft(), picture);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is computed from the rounded pixels, not from the area, so the content is
    // stretched by exactly 1 / scale. A width of 41 at scale 0.5 gives 21 pixels, laid over 42
    // units.
    painter.drawImage(QRectF(area.topLeft(), QSizeF(pixels) / scale), picture);
    painter.restore();
}

QPainterPath polyline(const QPolygonF &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

void strokeBlurred(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma)
{
    // The path's box covers its bare line, so half the pen and a unit for the antialiased edge are
    // added before the blur's own reach.
    const qreal half = pen.widthF() / 2 + 1;
    paintBlurred(painter, path.boundingRect().adjusted(-half, -half, half, half), sigma, [&](QPainter &p) {
        p.strokePath(path, pen);
    });
}

// Seven cracks leave the centre 0.91 radians apart, 6.37 for seven steps and so just over a full
// turn. Their joints lie at a third, two thirds and the whole of `r`, with each joint turned by up
// to 0.18 radians so that no crack runs straight.
void paintCracks(QPainter &painter, QPointF center, int s, qreal r, QSizeF size)
{
    const QPen pen(argb(0xFF140604, 0.84), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (int k = 0; k < 7; ++k) {
        double base = std::fmod(0.91 * k + 0.17 * s, 2 * kPi);
        // fmod keeps the sign of its input, so a negative seed needs the turn added to come back
        // into range.
        if (base < 0)
            base += 2 * kPi;
        QPolygonF points{center};
        for (int j = 1; j <= 3; ++j) {
            const double angle = base + 0.18 * std::sin(s + 4 * k + 2 * j);
            points << clampInto(center + QPointF(std::cos(angle), std::sin(angle)) * (j * r / 3), size);
        }
        painter.strokePath(polyline(points), pen);
    }
}

// Five arcs stand 72 degrees apart around `p`. Their length depends on the area alone: 34 in one
// of 200 by 100, and the floor of 24 in one of 60 by 40. The sideways wobble is multiplied by the
// heat, so cooling straightens the arcs without shortening them. arcReach repeats these numbers
// and has to change with them.
void paintElectricArcs(QPainter &painter, QPointF p, double e, int seed, QSizeF size)
{
    const qreal m = std::min(size.width(), size.height());
    const qreal length = std::max(0.34 * m, 24.0);
    QPainterPath arcs;
    for (int k = 0; k < 5; ++k) {
        const double a = 0.4 * kPi * k + 0.11 * seed;
        const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
        QPolygonF points{p};
        for (int j = 1; j <= 5; ++j) {
            const double q = std::sin(seed + 9 * k + 5 * j);
            points << clampInto(p + along * (j * length / 5) + across * (8 * q * e), size);
        }
        arcs.addPath(polyline(points));
    }
    // The glows of the five arcs blur together; each core is drawn over them.
    strokeBlurred(painter, arcs, QPen(argb(0xFF57CFFF, 0.48 * e), 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin), 6);
    QColor core = kCableBlue;
    // Moves each channel 70 percent of the way to white: red goes from 0.34 to about 0.80.
    core.setRgbF(core.redF() + (1 - core.redF()) * 0.7, core.greenF() + (1 - core.greenF()) * 0.7,
                 core.blueF() + (1 - core.blueF()) * 0.7, std::clamp(0.96 * e, 0.0, 1.0));
    painter.strokePath(arcs, QPen(core, 1.25, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

// Goes round the four sides clockwise with 14 points on each, both ends included. The inset swings
// between 1.5 and 1.5 + 0.07 * m, so on an area whose shorter side is 100 the edge wanders from
// 1.5 to 8.5 units inside the border.
void paintRaggedEdge(QPainter &painter, qreal m, int seed, QSizeF size)
{
    const qreal w = size.width(), h = size.height();
    const QPen soot(argb(0xFF100805, 0.78), std::max(0.065 * m, 3.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPen glow(argb(0xFFC65316, 0.42), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (int n = 0; n < 4; ++n) {
        QPolygonF points;
        for (int k = 0; k < 14; ++k) {
            const double t = k / 13.0;
            const double v = 1.5 + 0.035 * m * (1 + std::sin(0.71 * seed + 5 * n + 2.37 * k));
            switch (n) {
            case 0: points << QPointF(w * t, v); break;
            case 1: points << QPointF(w - v, h * t); break;
            case 2: points << QPointF(w * (1 - t), h - v); break;
            default: points << QPointF(v, h * (1 - t)); break;
            }
        }
        const QPainterPath path = polyline(points);
        strokeBlurred(painter, path, soot, 2.5);
        painter.strokePath(path, glow);
    }
}

// The soot and the ragged edge of a dead part, inside its rounded box: they depend on the seed and
// the size alone, so a part's can be drawn before the burn that kills it and only copied then.
QImage charredGround(QSizeF size, int seed, qreal ratio)
{
    using Key = std::tuple<qint64, qint64, int, qint64>;
    // Shared by all parts and used without a lock, so charredGround belongs to one thread. The
    // arcs and shock pictures, which workers may make, do not pass through here.
    static std::vector<std::pair<Key, QImage>> kept;
    // Size and ratio count in 64ths, so rounding noise in a layout does not cause a second
    // drawing. The seed has to match exactly for a picture prepared ahead to be found.
    const Key key{qRound64(size.width() * 64), qRound64(size.height() * 64), seed, qRound64(ratio * 64)};
    return ExperienceKit::keptAmong(kept, key, 8, [&] {
        QImage picture((size * ratio).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = size.width(), h = size.height();
        const qreal m = std::min(w, h);
        QPainterPath clip;
        const qreal corner = MicroverseBurnPainter::charredCorner(size);
        clip.addRoundedRect(QRectF(QPointF(), size), corner, corner);
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < 15; ++k) {
            const QPointF c((0.5 + 0.43 * std::sin(12.73 * k + 1.91 * seed)) * w, (0.5 + 0.42 * std::cos(9.41 * k + 2.17 * seed)) * h);
            const QSizeF half = MicroverseBurnPainter::sootHalfAxes(k, size);
            // The gradient ends at the shorter half axis and is transparent beyond it. With half
            // axes of 28 and 17 the soot fades out at 17, and the ellipse's longer ends add
            // nothing.
            QRadialGradient fill(c, std::min(half.width(), half.height()));
            fill.setStops({{0, argb(0xFF070403, 0.66)}, {0.42, argb(0xFF21100A, 0.48)}, {0.76, argb(0xFF6B2B10, 0.16)}, {1, Qt::transparent}});
            painter.setBrush(fill);
            painter.drawEllipse(c, half.width(), half.height());
        }
        paintRaggedEdge(painter, m, seed, size);
        return picture;
    });
}

qreal ratioOf(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void paintCharredSurface(QPainter &painter, const MicroverseBurnPainter &burn, QSizeF size)
{
    const qreal w = size.width(), h = size.height();
    const qreal m = std::min(w, h);
    const int seed = burn.seed;
    painter.drawImage(QPointF(), charredGround(size, seed, ratioOf(painter)));
    painter.save();
    QPainterPath clip;
    const qreal corner = MicroverseBurnPainter::charredCorner(size);
    clip.addRoundedRect(QRectF(QPointF(), size), corner, corner);
    painter.setClipPath(clip);
    for (int k = 0; k < 7; ++k) {
        // Seven embers are dealt round the marks: with three marks they fall on 0, 1, 2, 0, 1, 2,
        // 0. Without marks they gather about the middle.
        const QPointF base = burn.marks.isEmpty() ? QPointF(0.5, 0.5) : burn.marks[k % burn.marks.size()];
        // Keeps the embers two units inside the edges. The inner max holds the upper bound at 2
        // when the area is narrower than 4, where w - 2 would fall below the lower bound.
        const QPointF c(std::clamp(base.x() * w + 0.16 * m * std::sin(7 * k + seed), 2.0, std::max(w - 2, 2.0)),
                        std::clamp(base.y() * h + 0.14 * m * std::cos(5 * k + seed), 2.0, std::max(h - 2, 2.0)));
        const qreal r = k % 2 ? 2.2 : 1.2;
        paintBlurred(painter, QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r)), 2.5, [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(argb(0xFFFF7A1A, 0.58));
            p.drawEllipse(c, r, r);
        });
    }
    painter.restore();
}

} // namespace

QRectF MicroverseBurnPainter::arcReach(QSizeF size) const
{
    if (marks.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return {};
    const QPointF newest(marks.last().x() * size.width(), marks.last().y() * size.height());
    // The arcs' length and widest wobble, then the glow's half stroke and three sigmas of its blur.
    const qreal reach = std::max(0.34 * std::min(size.width(), size.height()), 24.0) + 8 + 3.5 + 18 + 2;
    return QRectF(newest - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
}

QRectF MicroverseBurnPainter::arcBounds(QSizeF size) const
{
    return arcReach(size).intersected(QRectF(QPointF(), size));
}

void MicroverseBurnPainter::prepareDead(QSizeF size, int seed, qreal ratio)
{
    if (size.width() > 0 && size.height() > 0)
        charredGround(size, seed, ratio);
}

qreal MicroverseBurnPainter::scorchRadius(int index, QSizeF size)
{
    // Later marks are larger. In an area of 200 by 100 the first three have radii of 16 (raised
    // from 14), 17 and 20.
    return std::clamp(3.0 * index + 0.14 * std::min(size.width(), size.height()), 16.0, 48.0);
}

qreal MicroverseBurnPainter::charredCorner(QSizeF size)
{
    return std::min(0.36 * std::min(size.width(), size.height()), 22.0);
}

QSizeF MicroverseBurnPainter::sootHalfAxes(int k, QSizeF size)
{
    const qreal m = std::min(size.width(), size.height());
    return {std::max((0.28 + 0.055 * (k % 4)) * m, 15.0), std::max((0.17 + 0.045 * (k % 3)) * m, 10.0)};
}

void MicroverseBurnPainter::paint(QPainter &painter, QSizeF size) const
{
    paintScorched(painter, size);
    paintArcs(painter, size);
}

void MicroverseBurnPainter::paintScorched(QPainter &painter, QSizeF size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const QPointF c(marks[i].x() * size.width(), marks[i].y() * size.height());
        const qreal r = scorchRadius(int(i), size);
        QRadialGradient scorch(c, r);
        scorch.setStops({{0, argb(0xFF050302, 0.92)}, {0.32, argb(0xFF3B1608, 0.72)}, {0.68, argb(0xFF9B4C16, 0.26)}, {1, Qt::transparent}});
        painter.setPen(Qt::NoPen);
        painter.setBrush(scorch);
        painter.drawEllipse(c, r, r);
        paintCracks(painter, c, seed + 13 * int(i), r, size);
    }
    // burnCount is kept apart from the marks, so a part can be charred whatever the number of
    // marks it holds. The char covers the scorches, and paintArcs comes after it.
    if (burnCount >= 3)
        paintCharredSurface(painter, *this, size);
    painter.restore();
}

void MicroverseBurnPainter::paintArcs(QPainter &painter, QSizeF size) const
{
    if (size.width() <= 0 || size.height() <= 0 || heat <= 0 || marks.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF newest(marks.last().x() * size.width(), marks.last().y() * size.height());
    paintElectricArcs(painter, newest, heat, seed, size);
    painter.restore();
}

qreal MicroverseShockPainter::radius(double intensity)
{
    // 18 at full intensity, 41 at half and 64 when spent.
    return 18 + 46 * (1 - intensity);
}

QList<QPolygonF> MicroverseShockPainter::rays(QSizeF size) const
{
    const double e = intensity;
    const qreal b = radius(e);
    QList<QPolygonF> result;
    for (int k = 0; k < 9; ++k) {
        const double a = 2 * kPi * k / 9 + 0.37 * seed;
        // The nine rays come in three lengths, 1.15, 1.33 and 1.51 times the flash's radius. The
        // last is the factor bounds() uses.
        const qreal g = (1.15 + 0.18 * (k % 3)) * b;
        const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
        QPolygonF points{center};
        for (int j = 1; j <= 5; ++j) {
            const double q = std::sin(7 * seed + 11 * k + 13 * j);
            points << clampInto(center + along * (j * g / 5) + across * (7 * q * e), size);
        }
        result << points;
    }
    return result;
}

QRectF MicroverseShockPainter::bounds() const
{
    // The longest ray, its wobble and its glow.
    const qreal reach = 1.51 * radius(intensity) + 7 + 7 * 3 + 4;
    return {center - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)};
}

void MicroverseShockPainter::paint(QPainter &painter, QSizeF size) const
{
    const double e = intensity;
    if (e <= 0 || size.width() <= 0 || size.height() <= 0)
        return;
    const qreal b = radius(e);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient flash(center, b);
    flash.setStops({{0, argb(0xFFFFFFFF, 0.92 * e)}, {0.14, argb(0xFF5DEBFF, 0.62 * e)}, {0.48, argb(0xFF36A9FF, 0.16 * e)}, {1, Qt::transparent}});
    painter.setPen(Qt::NoPen);
    painter.setBrush(flash);
    painter.drawEllipse(center, b, b);
    QPainterPath all;
    const QList<QPolygonF> paths = rays(size);
    for (const QPolygonF &ray : paths)
        all.addPath(polyline(ray));
    strokeBlurred(painter, all, QPen(argb(0xFF48DFFF, 0.72 * e), 7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin), 7);
    painter.strokePath(all, QPen(argb(0xFFFFFFFF, 0.98 * e), 1.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The flash's gradient is still the brush here and would fill the ring a second time.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(argb(0xFFB8F6FF, 0.9 * e), 2.2));
    painter.drawEllipse(center, 0.76 * b, 0.76 * b);
    painter.restore();
}

MicroversePicture microversePictureOver(const QRect &box, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    const QSize pixels = (QSizeF(box.size()) * ratio).toSize();
    if (pixels.isEmpty())
        return {};
    MicroversePicture made{QImage(pixels, QImage::Format_ARGB32_Premultiplied), box.topLeft()};
    made.image.setDevicePixelRatio(ratio);
    made.image.fill(Qt::transparent);
    QPainter p(&made.image);
    p.translate(-box.topLeft());
    paint(p);
    return made;
}

MicroversePicture microverseArcsPicture(const MicroverseBurnPainter &burn, QSizeF size, qreal ratio)
{
    if (burn.heat <= 0)
        return {};
    // arcReach is not cut to the area, so the glow past its edges is in the picture. Without marks
    // it is empty and the picture comes back null.
    return microversePictureOver(burn.arcReach(size).toAlignedRect(), ratio, [&](QPainter &p) { burn.paintArcs(p, size); });
}

MicroversePicture microverseShockPicture(const MicroverseShockPainter &shock, QSizeF size, qreal ratio)
{
    if (shock.intensity <= 0)
        return {};
    // Unlike the arcs, the flash is cropped to the painted area, so a shock near an edge gives a
    // smaller picture, placed at the crop's corner.
    const QRect box = shock.bounds().toAlignedRect().intersected(QRect(QPoint(), size.toSize()));
    return microversePictureOver(box, ratio, [&](QPainter &p) { shock.paint(p, size); });
}
