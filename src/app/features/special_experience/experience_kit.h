#pragma once
// The painting kit the experience painters share: path text, the named curves, progress windows,
// the scatter hash, a seeded generator, gradients placed in alignment units, box shadows and blurs.
#include <QColor>
#include <QEasingCurve>
#include <QGradient>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QPainter;
class QRect;
class QRegion;

namespace ExperienceKit {

// Path text of absolute commands M, L, Q (control, end), C (two controls, end) and Z; numbers are
// separated by spaces or commas and may use the minus sign U+2212. Throws std::invalid_argument on
// an unknown command or a missing number.
QPainterPath pathFromText(QStringView text);

// The named curves, the same everywhere.
enum class Curve { Linear, EaseIn, EaseInCubic, EaseOutCubic, EaseInOutCubic, EaseOutBack };
QEasingCurve easing(Curve curve);
double curveAt(Curve curve, double t);

// (t - a) / (b - a) clamped to 0..1, so one linear controller drives staggered effects; a window of
// no length jumps at a.
double interval(double t, double a, double b);
// t mapped into the window a..b and through `curve`.
double interval(double t, double a, double b, Curve curve);

// frac(sin(12.9898 n) x 43758.5453), in 0..1.
double scatterHash(double n);

// A small deterministic generator (splitmix64), so a seed gives one sequence on every platform.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t nextBits();
    double nextDouble();              // in [0, 1)
    int nextInt(int bound);           // in [0, bound); 0 for a bound of 0 or less
    bool nextBool() { return nextBits() >> 63; }

private:
    std::uint64_t m_state;
};

// A point given in alignment units of `box`: (-1, -1) the top left, (1, 1) the bottom right.
QPointF alignmentPoint(const QRectF &box, QPointF alignment);
// Stops spread evenly where none are given.
QGradientStops evenStops(const QList<QColor> &colors, const QList<double> &stops = {});
QLinearGradient linearGradient(const QRectF &box, QPointF from, QPointF to, const QList<QColor> &colors,
                               const QList<double> &stops = {});
// `radius` is a fraction of the box's shorter side.
QRadialGradient radialGradient(const QRectF &box, QPointF center, double radius, const QList<QColor> &colors,
                               const QList<double> &stops = {});

// A shadow of `shape` moved by `offset`, blurred by `blur` (the blur radius; sigma is half of it)
// and grown by `spread`, drawn beneath whatever the caller paints next.
struct BoxShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;
};
void paintBoxShadow(QPainter &painter, const QPainterPath &shape, const BoxShadow &shadow);
// The same shadow of a rounded rectangle, pixel for pixel: its straight middle is blurred alike all
// along, so a small copy is blurred and its middle stretched, instead of blurring the whole panel.
void paintRoundedBoxShadow(QPainter &painter, const QRectF &box, qreal radius, const BoxShadow &shadow);

// Fades `image` out over the last `fade` device pixels before its edges: a glow that reaches past a
// widget's box then shows no straight edge or square corner where the box cuts it.
void fadeToEdges(QImage &image, qreal fade);

// A copy of `image` blurred with a Gaussian-like blur of `sigma` device pixels; the image grows by
// the blur's reach on every side when `grow` is set, so nothing is cut off.
QImage blurred(const QImage &image, double sigma, bool grow = false);

// Calls `paint` once for each rectangle of `region` with the painter clipped to it. A picture copied
// under a clip of one rectangle is blended row by row on this thread; under a clip of several it
// goes through the span fill, which hands its rows to worker threads and waits for them.
void paintPerRect(QPainter &painter, const QRegion &region, const std::function<void(const QRect &)> &paint);

// The value kept under `key` among the last `most` made, else the one `make` makes; the one asked for
// moves to the front, so the oldest unused goes first.
template<typename Key, typename Value, typename Make>
Value keptAmong(std::vector<std::pair<Key, Value>> &kept, const Key &key, std::size_t most, Make &&make)
{
    const auto found = std::find_if(kept.begin(), kept.end(), [&key](const auto &entry) { return entry.first == key; });
    if (found != kept.end()) {
        std::rotate(kept.begin(), found, found + 1);
        return kept.front().second;
    }
    Value made = make();
    if (kept.size() >= most)
        kept.resize(most > 0 ? most - 1 : 0);
    kept.insert(kept.begin(), {key, made});
    return made;
}

} // namespace ExperienceKit
