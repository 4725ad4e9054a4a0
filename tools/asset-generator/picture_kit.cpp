/*
 * Supplies drawing steps on top of QPainter: colour mixing, seeded noise, blur, blurred layers and
 * images computed pixel by pixel. Randomness comes from hash alone, which noise reads at four
 * lattice corners and fbm sums over octaves, so a seed repeats its pattern. A blurred layer goes
 * through canvas, a second painter and boxPass, then back onto the caller's painter. Images made
 * here are premultiplied, and a function given to perPixel must return premultiplied pixels too.
 */
#include "picture_kit.h"

#include <QLinearGradient>

#include <algorithm>


namespace PictureKit {

QColor rgba(QRgb value, double alpha)
{
    QColor c = QColor::fromRgb(value);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

double smoothstep(double edge0, double edge1, double x)
{
    // The edges must differ, as their distance is the divisor. From 0 to 10, x = 2.5 gives t =
    // 0.25 and 0.0625 * 2.5 = 0.156; edges in falling order give a falling ramp.
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

double hash(int x, int y, quint32 seed)
{
    // Unsigned arithmetic wraps by definition, so negative coordinates hash too.
    quint32 h = quint32(x) * 374761393u + quint32(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0x1000000);
}

double noise(double x, double y, quint32 seed)
{
    // Floor, not a plain cast, keeps fx and fy between 0 and 1 for negative positions: -0.25 lies
    // in cell -1 at 0.75.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const double a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
    const double c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

double fbm(double x, double y, quint32 seed, int octaves)
{
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += noise(x, y, seed + quint32(i) * 101u) * amplitude;
        total += amplitude;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
        amplitude *= 0.5;
    }
    // Dividing by the summed weights keeps the range of noise: three octaves weigh 0.5 + 0.25 +
    // 0.125 = 0.875. At least one octave is needed.
    return sum / total;
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

namespace {

// One box pass along rows (or columns) of a premultiplied image.
void boxPass(const QImage &from, QImage &to, int radius, bool horizontal)
{
    const int w = from.width(), h = from.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb {
            i = std::clamp(i, 0, length - 1);
            return horizontal ? reinterpret_cast<const QRgb *>(from.constScanLine(line))[i]
                              : reinterpret_cast<const QRgb *>(from.constScanLine(i))[line];
        };
        quint32 sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const QRgb c = at(i);
            sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
        }
        for (int i = 0; i < length; ++i) {
            const QRgb out = qRgba(int(sum[1] / window), int(sum[2] / window), int(sum[3] / window), int(sum[0] / window));
            if (horizontal)
                reinterpret_cast<QRgb *>(to.scanLine(line))[i] = out;
            else
                reinterpret_cast<QRgb *>(to.scanLine(i))[line] = out;
            // The window slides by dropping one pixel and adding one, so the cost per pixel does
            // not grow with the radius. A negative difference wraps in the unsigned sum and still
            // comes out right.
            const QRgb gone = at(i - radius), come = at(i + radius + 1);
            sum[0] += qAlpha(come) - qAlpha(gone), sum[1] += qRed(come) - qRed(gone);
            sum[2] += qGreen(come) - qGreen(gone), sum[3] += qBlue(come) - qBlue(gone);
        }
    }
}

} // namespace

QImage blurred(const QImage &image, double radius)
{
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A radius of 10 gives round(5.8) = 6, a window of 13 pixels. The minimum of 1 means that
    // radius 0 would still blur, which is why softLayer skips the call then.
    const int box = std::max(1, int(std::lround(radius * 0.58)));
    QImage b = QImage(a.size(), a.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, b, box, true);
        boxPass(b, a, box, false);
    }
    return a;
}

void softLayer(QPainter &p, double radius, const Draw &draw, double opacity, QPainter::CompositionMode mode)
{
    // The layer covers the whole device and is drawn with the painter's own transform, so that a
    // layer inside a moved, turned or scaled drawing lands where its shapes belong.
    const QPaintDevice *device = p.device();
    QImage image = canvas(QSize(device->width(), device->height()));
    {
        QPainter inner(&image);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.setTransform(p.worldTransform());
        draw(inner);
    }
    p.save();
    // The layer is already in device pixels; drawing it through the transform would move it twice.
    p.resetTransform();
    p.setOpacity(p.opacity() * opacity);
    p.setCompositionMode(mode);
    p.drawImage(0, 0, radius > 0 ? blurred(image, radius) : image);
    p.restore();
}

void layer(QPainter &p, const Draw &draw, double opacity, QPainter::CompositionMode mode)
{
    softLayer(p, 0, draw, opacity, mode);
}

void shadedFill(QPainter &p, const QPainterPath &shape, const QColor &base, QPointF lit, QPointF shade, double highlight,
                double shadow)
{
    QLinearGradient g(lit, shade);
    g.setColorAt(0, base.lighter(int(100 * highlight)));
    g.setColorAt(0.45, base);
    // The default shadow of 0.45 mixes in 55% black.
    g.setColorAt(1, mix(base, Qt::black, 1 - shadow));
    p.fillPath(shape, g);
}

QRgb premultiplied(double r, double g, double b, double a)
{
    a = clamp01(a);
    // Scaling by the clamped alpha keeps a channel from exceeding it, as the premultiplied format
    // requires.
    auto channel = [&](double v) { return int(std::lround(clamp01(v) * a * 255)); };
    return qRgba(channel(r), channel(g), channel(b), int(std::lround(a * 255)));
}

QImage perPixel(QSize size, const std::function<QRgb(double, double)> &pixel)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = pixel(x + 0.5, y + 0.5);
    }
    return image;
}

} // namespace PictureKit
