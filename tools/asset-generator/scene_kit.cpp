/*
 * Builds repeatable textures and soft effects for generated pictures. hash turns an integer into a
 * fixed value, noise blends four hashed lattice corners, and fbm stacks noise at rising frequency,
 * so equal coordinates and seeds give equal texture. softly joins the painting side: it takes a
 * fresh layer, runs the caller's paint on it, blurs it and composites the result. blur and grain
 * write pixels through scan lines, so no painter should be active on the image while they run.
 */
#include "scene_kit.h"

#include <algorithm>
#include <cmath>

namespace pictures {

QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

double hash(quint32 n)
{
    n = (n << 13U) ^ n;
    n = n * (n * n * 15731U + 789221U) + 1376312589U;
    return double(n & 0x7fffffffU) / double(0x7fffffff);
}

namespace {

double lattice(int x, int y, quint32 seed)
{
    return hash(quint32(x) * 73856093U ^ quint32(y) * 19349663U ^ seed * 83492791U);
}

double smooth(double t)
{
    return t * t * (3 - 2 * t);
}

// One horizontal then one vertical running-sum pass of the given radius over premultiplied pixels.
void boxPass(QImage &image, int radius, bool horizontal)
{
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<quint32> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        // The line is copied first because at(i) overwrites pixels that the window still has to
        // subtract later.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions past an end repeat the edge pixel: with radius 1 the first window reads
            // pixels 0, 0 and 1.
            const QRgb v = line[size_t(std::clamp(i, 0, length - 1))];
            sum[0] += sign * int(qAlpha(v));
            sum[1] += sign * int(qRed(v));
            sum[2] += sign * int(qGreen(v));
            sum[3] += sign * int(qBlue(v));
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        const int span = 2 * radius + 1;
        for (int i = 0; i < length; ++i) {
            // In premultiplied input a colour sum cannot exceed the alpha sum, so the truncating
            // division keeps each channel within alpha.
            at(i) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            add(i + radius + 1, 1);
            add(i - radius, -1);
        }
    }
}

} // namespace

double noise(double x, double y, quint32 seed)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = smooth(x - ix), fy = smooth(y - iy);
    const double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

double fbm(double x, double y, int octaves, quint32 seed)
{
    double sum = 0, weight = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * noise(x, y, seed + quint32(i) * 101U);
        total += weight;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
        weight *= 0.5;
    }
    // Dividing by the summed weights keeps the result in 0..1: two octaves weigh 0.5 and 0.25,
    // over 0.75. octaves must be at least 1, or this divides zero by zero.
    return sum / total;
}

QTransform onGrid(QSize size, QSizeF grid)
{
    return QTransform::fromScale(size.width() / grid.width(), size.height() / grid.height());
}

QImage layer(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void antialias(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

void blur(QImage &image, double sigma)
{
    if (sigma < 0.5)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this radius come close to a Gaussian of the given sigma.
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1) / 2 - 0.5)));
    // A sigma of 4 gives radius 4, a window of 9 pixels.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, radius, true);
        boxPass(image, radius, false);
    }
}

void softly(QPainter &p, QSize size, double sigma, const std::function<void(QPainter &)> &paint,
            QPainter::CompositionMode mode, double opacity)
{
    QImage soft = layer(size);
    {
        // The inner scope ends this painter before blur touches the layer's pixels. The layer
        // starts untransformed, so paint must set its own mapping.
        QPainter q(&soft);
        antialias(q);
        paint(q);
    }
    blur(soft, sigma);
    p.save();
    // The layer is already in image pixels, so p's transform would scale it a second time.
    p.resetTransform();
    p.setCompositionMode(mode);
    p.setOpacity(opacity);
    p.drawImage(0, 0, soft);
    p.restore();
}

void grain(QImage &image, double amount, quint32 seed)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0)
                continue;
            // The shift shrinks with alpha to suit premultiplied colour: an amount of 5 moves an
            // opaque pixel by up to 5 levels, and one at alpha 51 by up to 1.
            const int d = int(std::lround((hash(quint32(y * image.width() + x) ^ seed) - 0.5) * 2 * amount * a / 255));
            row[x] = qRgba(std::clamp(qRed(row[x]) + d, 0, a), std::clamp(qGreen(row[x]) + d, 0, a),
                           std::clamp(qBlue(row[x]) + d, 0, a), a);
        }
    }
}

QPainterPath blob(const std::vector<QPointF> &centres, const std::vector<double> &radii)
{
    QPainterPath path;
    // Winding fill keeps overlaps solid, where the odd-even rule would punch holes. radii needs an
    // entry for each centre.
    path.setFillRule(Qt::WindingFill);
    for (size_t i = 0; i < centres.size(); ++i)
        path.addEllipse(centres[i], radii[i], radii[i]);
    return path.simplified();
}

} // namespace pictures
