/*
 * Paints a dark, red-lit overlay in four layers, from back to front: atmosphere gradients, vines,
 * a crack and floating spores. The darkness value drives the first two and the spores, the crack
 * value drives the crack, and drift is the phase that moves vines and spores. paintUpsideDown
 * draws everything straight onto a given painter, while the UpsideDownPainter widget draws the
 * same layers in the same order but keeps the two that ignore drift as images. Shapes are placed
 * from their loop index and the current values, so no state passes from frame to frame. Soft edges
 * come from masks that are drawn small, blurred and stretched back.
 */
#include "features/special_experience/stranger_things_painter.h"

#include "features/special_experience/experience_kit.h"
#include "shared/backdrop_blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// QColor::fromRgb ignores the alpha byte of `rgb`, so the opacity comes from `alpha` alone,
// clamped to 0..1.
QColor rgba(QRgb rgb, double alpha)
{
    QColor color = QColor::fromRgb(rgb);
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double hash01(double n)
{
    return ExperienceKit::scatterHash(n);
}

// std::fmod keeps the sign of x, so a negative remainder is lifted by y: positiveMod(-3, 10) gives
// 7. y must be above zero.
double positiveMod(double x, double y)
{
    const double r = std::fmod(x, y);
    return r < 0 ? r + y : r;
}

// Blends the three colour channels only. The result is opaque whatever alpha a and b carry, so a
// caller sets the opacity afterwards.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A stroke or fill under a Gaussian blur of `sigma`. A blur that wide hides detail anyway, so it is
// worked at a quarter of the resolution and drawn back smoothly: the overlay repaints every frame.
void paintBlurred(QPainter &painter, const QPainterPath &shape, const QColor &color, double sigma)
{
    if (color.alpha() == 0)
        return;
    // The blur shrinks with the mask: sigma 30 becomes 7.5 pixels at a quarter of the size, while
    // sigma 2.4 stays below the limit of 8 and becomes 1.2 at half size.
    const double scale = sigma >= 8 ? 0.25 : 0.5;
    // A Gaussian has all but faded out at three sigmas. Without this margin the glow would end in
    // a hard edge at the shape's bounds.
    const double reach = std::ceil(sigma * 3);
    const QRectF area = shape.boundingRect().adjusted(-reach, -reach, reach, reach);
    // At least one pixel each way, since a QPainter cannot open on a null image.
    QImage mask((area.size() * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // This painter lives in a scope of its own so that it has finished with the mask before
        // blurImage changes the pixels.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The call made last acts on the points first: the shape is moved to the mask's origin in
        // full-size units and then scaled down.
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(shape, color);
    }
    blurImage(mask, sigma * scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, mask);
    painter.restore();
}

// Shapes that share one blur of `sigma`, each in its own colour, worked in one mask over `area`:
// a frame of the overlay blurs a few masks instead of one per shape.
struct BlurredShape {
    QPainterPath shape;
    QColor color;
};
void paintBlurredAll(QPainter &painter, const QList<BlurredShape> &shapes, double sigma)
{
    QRectF area;
    // Transparent shapes are left out of the bounds so they cannot enlarge the mask. If nothing
    // visible remains, or the list is empty, the area stays empty and nothing is drawn.
    for (const BlurredShape &s : shapes) {
        if (s.color.alpha() > 0)
            area = area.united(s.shape.boundingRect());
    }
    if (area.isEmpty())
        return;
    const double scale = sigma >= 8 ? 0.25 : 0.5;
    const double reach = std::ceil(sigma * 3);
    area.adjust(-reach, -reach, reach, reach);
    QImage mask((area.size() * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        // Shapes that overlap are blended in list order before the blur, not blurred one by one
        // and then stacked.
        for (const BlurredShape &s : shapes) {
            if (s.color.alpha() > 0)
                p.fillPath(s.shape, s.color);
        }
    }
    blurImage(mask, sigma * scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, mask);
    painter.restore();
}

// Turns a line into the outline of its stroke, which can be filled in a blur mask and whose
// bounding box includes the line's width.
QPainterPath strokeShape(const QPainterPath &path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

void stroke(QPainter &painter, const QPainterPath &path, const QColor &color, double width)
{
    // A QPen of width 0 still draws a one-pixel cosmetic line, so zero widths have to be stopped
    // here.
    if (color.alpha() == 0 || width <= 0)
        return;
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(path, pen);
}

void paintAtmosphere(QPainter &painter, double w, double h, double d)
{
    // The radius is the longer side, and the centre sits a little below the middle. At 1920 by
    // 1080 the gradient stays clear for the first 653 pixels (0.34 of 1920).
    QRadialGradient vignette(QPointF(0.5 * w, 0.54 * h), std::max(w, h));
    vignette.setColorAt(0.34, Qt::transparent);
    vignette.setColorAt(0.72, rgba(0xFF620914, 0.12 * d));
    vignette.setColorAt(1.0, rgba(0xFF050506, 0.82 * d));
    painter.fillRect(QRectF(0, 0, w, h), vignette);
    QLinearGradient wash(QPointF(0.5 * w, 0), QPointF(0.5 * w, h));
    wash.setColorAt(0, rgba(0xFFE32636, 0.12 * d));
    wash.setColorAt(0.5, Qt::transparent);
    wash.setColorAt(1, rgba(0xFF620914, 0.16 * d));
    painter.fillRect(QRectF(0, 0, w, h), wash);
}

// Four stems grow in from each side. Positions are worked out as a distance from the left edge,
// and X mirrors them for the right one.
void paintVines(QPainter &painter, double w, double h, double d, double p)
{
    const QColor glow = rgba(0xFFE32636, 0.14 * d);
    const QColor body = rgba(0xFF170609, 0.96 * d);
    const QColor vein = rgba(0xFF71111D, 0.62 * d);
    // The glows go under all the stems at once.
    QList<QPainterPath> stems;
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        auto X = [&](double v) { return left ? v : w - v; };
        for (int j = 0; j < 4; ++j) {
            const double y = (0.12 + 0.23 * j) * h;
            const double r = (0.16 + 0.07 * (j % 2)) * w;
            // The phase 2.1 * j keeps the rows from moving together. A full turn of p from 0 to 1
            // brings the sine back to its start, and only the stem's far end moves, by up to 34
            // either way.
            const double sway = std::sin(2.1 * j + 2 * kPi * p);
            // The stem starts 18 units outside the edge, so its round cap is out of view.
            QPainterPath stem(QPointF(left ? -18 : w + 18, y));
            stem.cubicTo(QPointF(X(0.3 * r), y - 48), QPointF(X(0.68 * r), y + 54), QPointF(X(r), y + 34 * sway));
            stems.append(stem);
        }
    }
    QList<BlurredShape> glows;
    for (const QPainterPath &stem : std::as_const(stems))
        glows.append({strokeShape(stem, 13), glow});
    paintBlurredAll(painter, glows, 12);
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        // Tendril offsets are relative to their start, so they are mirrored by sign instead of by
        // X.
        const double s = left ? 1 : -1;
        auto X = [&](double v) { return left ? v : w - v; };
        for (int j = 0; j < 4; ++j) {
            const double y = (0.12 + 0.23 * j) * h;
            const double r = (0.16 + 0.07 * (j % 2)) * w;
            // Relies on the first loop having appended side by side, row by row: the right side's
            // row 2 is at index 6. Both loops must keep the same order and count.
            const QPainterPath &stem = stems.at(side * 4 + j);
            stroke(painter, stem, body, 5.5);
            stroke(painter, stem, vein, 1.25);
            for (int k = 1; k <= 2; ++k) {
                // The two tendrils start at 0.64 and 0.82 of the reach. They use the row's y
                // without the sway, so they stand still while the stem's end moves.
                const QPointF start(X((0.46 + 0.18 * k) * r), k == 1 ? y - 12 : y + 20);
                QPainterPath tendril(start);
                tendril.quadTo(start + QPointF(s * 24, -28), start + QPointF(s * 45, -42));
                stroke(painter, tendril, body, 2.2);
            }
        }
    }
}

// The y axis points down, so growing angles turn clockwise on screen.
QPointF polar(double length, double angle)
{
    return {length * std::cos(angle), length * std::sin(angle)};
}

// Draws eleven jagged rays from one centre. As c grows, so do the rays' length, the glows' width
// and the opacity, while the dark and bright strokes keep their widths.
void paintCrack(QPainter &painter, double w, double h, double c)
{
    const QPointF o(0.5 * w, 0.64 * h);
    const double l = upsideDownCrackScale(QSizeF(w, h));
    const QColor wideGlow = rgba(0xFFE32636, 0.14 * c);
    const QColor dark = rgba(0xFF050506, 0.92 * c);
    const QColor glow = rgba(0xFFE32636, 0.48 * c);
    const QColor core = rgba(0xFFFF98A0, 0.98 * c);
    QList<QPainterPath> rays, branches;
    for (int i = 0; i <= 10; ++i) {
        // i % 5 steps the length through 0.24 to 0.54 of the scale: with l = 1000 and c = 1, from
        // 240 to 540.
        const double len = (0.24 + 0.075 * (i % 5)) * l * c;
        const double e = 2 * kPi * i / 11 + 0.13;
        // The second and third joints are turned off the ray's own angle, to either side depending
        // on the index, which makes the line jagged yet the same on each paint.
        const double e2 = i % 2 == 0 ? e + 0.13 : e - 0.11;
        const double e3 = i % 3 != 0 ? e + 0.16 : e - 0.19;
        const QPointF p2 = o + polar(0.67 * len, e2);
        QPainterPath ray(o);
        ray.lineTo(o + polar(0.34 * len, e));
        ray.lineTo(p2);
        ray.lineTo(o + polar(len, e3));
        rays.append(ray);
        // Rays 0, 3, 6 and 9 get a branch from their second joint. Ray 3 is odd, so its branch
        // heads off at e - 0.52.
        if (i % 3 == 0) {
            const double f = i % 2 == 0 ? e + 0.58 : e - 0.52;
            const double b = 0.22 * len;
            QPainterPath branch(p2);
            branch.lineTo(p2 + polar(0.55 * b, f));
            branch.lineTo(p2 + polar(b, f + 0.12));
            branches.append(branch);
        }
    }
    // Layer by layer over all the rays, so each blur is worked once.
    QList<BlurredShape> wide, glows;
    for (const QPainterPath &ray : std::as_const(rays)) {
        wide.append({strokeShape(ray, 20 * c), wideGlow});
        glows.append({strokeShape(ray, 10 * c), glow});
    }
    for (const QPainterPath &branch : std::as_const(branches))
        glows.append({strokeShape(branch, 5.5 * c), glow});
    // The order builds the depth: wide glow, dark gap, tighter glow, then the bright core. The
    // core is narrower than the dark stroke (2.15 against 7.5), so a dark rim remains on both
    // sides.
    paintBlurredAll(painter, wide, 22);
    for (const QPainterPath &ray : std::as_const(rays))
        stroke(painter, ray, dark, 7.5);
    for (const QPainterPath &branch : std::as_const(branches))
        stroke(painter, branch, dark, 4.2);
    paintBlurredAll(painter, glows, 11);
    for (const QPainterPath &ray : std::as_const(rays))
        stroke(painter, ray, core, 2.15);
    for (const QPainterPath &branch : std::as_const(branches))
        stroke(painter, branch, core, 2.15);
    QPainterPath disc;
    const double radius = 20 + 38 * c;
    disc.addEllipse(o, radius, radius);
    paintBlurred(painter, disc, rgba(0xFFE32636, 0.52 * c), 30);
}

void paintSpores(QPainter &painter, double w, double h, double d, double p)
{
    QList<BlurredShape> haze;
    for (int i = 0; i < 18; ++i) {
        const double cx = hash01(53 * i + 17) * w;
        // Haze sinks with p and wraps at the bottom: a start at 0.95 h with a shift of 0.08 h
        // comes to 1.03 h and shows at 0.03 h.
        const double cy = positiveMod(hash01(71 * i + 23) * h + p * h * (0.08 + 0.025 * (i % 4)), h);
        // Halved because addEllipse takes radii: a hash of 0 gives an oval 34 wide, a hash of 1
        // gives 126.
        const double hw = (34 + 92 * hash01(37 * i + 5)) / 2;
        const double hh = (9 + 23 * hash01(43 * i + 9)) / 2;
        QPainterPath oval;
        oval.addEllipse(QPointF(cx, cy), hw, hh);
        haze.append({oval, rgba(0xFFD5CAC6, (0.025 + 0.045 * hash01(61 * i)) * d)});
    }
    paintBlurredAll(painter, haze, 16);
    QList<BlurredShape> soft;
    const QColor pale = QColor::fromRgb(0xFFC8C5BA);
    const QColor rose = QColor::fromRgb(0xFFFF7A82);
    for (int i = 0; i < 132; ++i) {
        // One hash sets the size, the sway, the speed of fall and the streak together, so larger
        // spores also move further.
        const double s = hash01(47 * i + 2);
        const double sway = std::sin(0.91 * i + 2 * kPi * p) * (15 + 34 * s);
        const double x = positiveMod(hash01(17 * i + 3) * w + sway, w);
        // The cycle is 1.12 heights long and starts 0.06 above the view, so a spore jumps back
        // while its centre is out of sight. With hash 0.9, s = 0.5 and p = 1, 1.23 wraps to 0.11
        // and lands at 0.05 h.
        const double y = (positiveMod(hash01(29 * i + 11) + (0.12 + 0.42 * s) * p, 1.12) - 0.06) * h;
        const double a = (0.24 + 0.58 * hash01(23 * i + 19)) * d;
        QColor color = mix(pale, rose, 0.55 * hash01(31 * i));
        color.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
        const double t = 0.65 + 3.1 * s;
        // Spores with s above about 0.66 are collected for one shared blur, and smaller ones are
        // drawn sharp at once.
        if (t > 2.7) {
            QPainterPath disc;
            disc.addEllipse(QPointF(x, y), t, t);
            soft.append({disc, color});
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(x, y), t, t);
        }
        // At s = 0.72 the radius is already 2.88, so only softened spores get a streak. It is
        // stroked now and therefore lies under the blurred disc drawn after the loop.
        if (s > 0.72) {
            const double sign = sway > 0 ? 1 : (sway < 0 ? -1 : 0);
            QPainterPath streak(QPointF(x, y - 2.4 * t));
            streak.lineTo(QPointF(x + sign * t, y + 2.8 * t));
            stroke(painter, streak, rgba(0xFFE8DEDA, 0.42 * a), 0.42 * t);
        }
    }
    paintBlurredAll(painter, soft, 2.4);
}

} // namespace

// The length that the rays are measured in: the shorter side, held between 540 and 1000. A 1920 by
// 1080 area gives 1000, a 400 by 800 one gives 540.
double upsideDownCrackScale(const QSizeF &size)
{
    return std::clamp(std::min(size.width(), size.height()), 540.0, 1000.0);
}

void paintUpsideDown(QPainter &painter, const QSizeF &size, const UpsideDownValues &values)
{
    const double d = values.darkness;
    const double c = values.crack;
    if (d <= 0 && c <= 0)
        return;
    const double w = size.width();
    const double h = size.height();
    // The layers change pen, brush and render hints, so the caller's painter state is saved and
    // put back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (d > 0) {
        paintAtmosphere(painter, w, h, d);
        paintVines(painter, w, h, d, values.drift);
    }
    if (c > 0)
        paintCrack(painter, w, h, c);
    if (d > 0)
        paintSpores(painter, w, h, d, values.drift);
    painter.restore();
}

UpsideDownPainter::UpsideDownPainter(QWidget *parent) : QWidget(parent)
{
    // The overlay lets clicks through to what lies beneath, and without a system background that
    // stays visible too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void UpsideDownPainter::setValues(double darkness, double crack, double drift)
{
    const UpsideDownValues next{darkness, crack, drift};
    // Equal values end here, so a caller may set them on each tick without causing a repaint.
    if (next == m_values)
        return;
    m_values = next;
    update();
}

// Returns the cached image, redrawn when the pixel size or the value has changed. The paint
// function is not part of that check, so one cache must keep to one function.
const QImage &UpsideDownPainter::layer(Layer &cache, double value, void (*paint)(QPainter &, double, double, double))
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize().expandedTo({1, 1});
    if (cache.image.size() != pixels || cache.value != value) {
        cache.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so `paint` works in widget units: 800 by 600 at ratio 1.5
        // fills 1200 by 900 pixels.
        cache.image.setDevicePixelRatio(dpr);
        cache.image.fill(Qt::transparent);
        QPainter p(&cache.image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, width(), height(), value);
        cache.value = value;
    }
    return cache.image;
}

void UpsideDownPainter::paintEvent(QPaintEvent *)
{
    const double d = m_values.darkness;
    const double c = m_values.crack;
    if (d <= 0 && c <= 0)
        return;
    // The same layers as paintUpsideDown; the vignette and the crack stand still once the page is
    // turned, so only the vines and spores are drawn anew on a frame of the atmosphere.
    QPainter painter(this);
    if (d > 0)
        painter.drawImage(QPointF(0, 0), layer(m_atmosphere, d, paintAtmosphere));
    painter.setRenderHint(QPainter::Antialiasing);
    if (d > 0)
        paintVines(painter, width(), height(), d, m_values.drift);
    if (c > 0)
        painter.drawImage(QPointF(0, 0), layer(m_crack, c, paintCrack));
    if (d > 0)
        paintSpores(painter, width(), height(), d, m_values.drift);
}
