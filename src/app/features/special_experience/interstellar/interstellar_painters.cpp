/*
 * Draws the orbit puzzle with its transit, and the themed page's decorations, onto a painter the
 * caller supplies. The puzzle scene is stacked back to front from one AlignmentFrame: stars,
 * orbits, flash, then lattice, laid out around a centre derived from the size alone. Scattered
 * layouts come from fixed seeds, so a loop has to draw its random numbers in the same order on
 * each paint or its stars and lines jump about. Orbits, flash and lattice are each kept as one
 * picture in a function-local static and rebuilt when their inputs change; these statics take no
 * lock, so the scene must be painted from one thread at a time.
 */
#include "features/special_experience/interstellar/interstellar_painters.h"

#include "features/special_experience/experience_kit.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

using ExperienceKit::Curve;
using ExperienceKit::SeededRandom;

namespace Interstellar {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::uint64_t kStarSeed = 48151623;
constexpr std::uint64_t kLatticeSeed = 1970;
// Shared by paintChromeStars and chromeStarBoxes, which must land on the same positions; the star
// count below is shared for the same reason.
constexpr std::uint64_t kChromeSeed = 124875;
constexpr std::uint64_t kBackdropSeed = 2014;
constexpr int kStars = 118;
constexpr int kLatticeLines = 26;
constexpr int kChromeStars = 42;
constexpr int kBackdropStars = 72;

// The clamp matters because QColor::fromRgbF does not accept an alpha outside 0..1.
QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(std::clamp(alpha, 0.0, 1.0)));
}

// A circle blurred with a normal blur of `sigma`: a radial fall-off instead of a blur pass per frame.
void paintGlow(QPainter &painter, QPointF centre, double radius, const QColor &colour, double sigma)
{
    // The fall-off passes half strength exactly at the nominal radius and ends 2.5 sigma beyond
    // it. For radius 6 and sigma 5 the reach is 18.5, full colour holds up to 1 / 18.5 = 0.05 of
    // it, and the half stop sits at 6 / 18.5 = 0.32. When sigma exceeds the radius the core is
    // held at 0.
    const double reach = radius + 2.5 * sigma;
    QRadialGradient glow(centre, reach);
    QColor clear = colour;
    // Fades to the same colour at alpha 0, so that only the opacity changes towards the rim and
    // not the hue.
    clear.setAlpha(0);
    const double core = std::max(0.0, (radius - sigma) / reach);
    glow.setColorAt(0, colour);
    glow.setColorAt(core, colour);
    QColor half = colour;
    half.setAlphaF(colour.alphaF() * 0.5f);
    glow.setColorAt(radius / reach, half);
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, reach, reach);
}

// Draws twinkling dots up to the streak threshold, and beyond it lines that shoot away from the
// orbits' centre. Both looks take x and y from the generator before they part, so each streak
// starts from where its dot stood.
void paintStars(QPainter &painter, QSizeF size, QPointF c, const AlignmentFrame &frame)
{
    SeededRandom random(kStarSeed);
    const double w = size.width(), h = size.height();
    const bool streaks = frame.transit > kStreakThreshold;
    const double e = ExperienceKit::curveAt(Curve::EaseInCubic, frame.transit);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kStars; ++i) {
        const double x = random.nextDouble() * w;
        const double y = random.nextDouble() * h;
        if (!streaks) {
            // Ambient 0 and 1 are a full sine turn apart, so the twinkle loops without a jump. The
            // factor 1.71 per index puts neighbours out of step, and the alpha below stays between
            // 0.43 and 0.66.
            const double k = std::abs(std::sin(1.71 * i + 2 * kPi * frame.ambient));
            const double r = 0.45 + 0.24 * (i % 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(0.18 + 0.48 * (0.52 + 0.48 * k)));
            painter.drawEllipse(QPointF(x, y), r, r);
            continue;
        }
        QPointF d(x - c.x(), y - c.y());
        const double length = std::hypot(d.x(), d.y());
        // A star exactly on the centre has no direction; it gets a zero vector instead of a
        // division by zero.
        d = length > 0 ? d / length : QPointF();
        const QPointF from = QPointF(x, y) + d * (12 * frame.transit);
        // The far end outruns the near one, which moves only 12 units over the whole transit. At
        // transit 1, with the easing also at 1, a streak runs from 12 to 160 units beyond its
        // star.
        const QPointF to = QPointF(x, y) + d * (10 + 150 * e);
        QPen pen(white((0.16 + 0.035 * (i % 5)) * (1 - 0.35 * frame.transit)), 0.7 + 0.35 * (i % 3));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(from, to);
    }
}

void paintOrbitMarker(QPainter &painter, QPointF c, bool highlighted, double radius, double angle)
{
    const QPointF p = c + QPointF(std::cos(angle), std::sin(angle)) * radius;
    if (highlighted)
        paintGlow(painter, p, 6, color(kLightAmber), 5);
    else
        paintGlow(painter, p, 4, color(kSteel), 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const double dot = highlighted ? 3.2 : 2.2;
    painter.drawEllipse(p, dot, dot);
}

// An arc of the circle of `radius` around `c` from `start`, clockwise over `sweep` (radians, y down).
void strokeArc(QPainter &painter, QPointF c, double radius, double start, double sweep, const QPen &pen)
{
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The painter's angles run counter-clockwise in sixteenths of a degree.
    painter.drawArc(box, int(std::lround(-start * 180 / kPi * 16)), int(std::lround(-sweep * 180 / kPi * 16)));
}

// Both circles have a gap of 0.48 radians centred on their marker. The inner one always points
// straight up, at -pi/2; the outer one is turned by the frame's rotation, so at rotation 0 the two
// gaps line up. A rotation of pi/4 puts the outer marker at the upper right.
void paintOrbits(QPainter &painter, QPointF c, double r, const AlignmentFrame &frame)
{
    const double gap = 0.48;
    strokeArc(painter, c, 2.15 * r, -kPi / 2 + gap / 2, 2 * kPi - gap, QPen(color(kSteel, 0.52), 1.15));
    const QPen movable = frame.aligned ? QPen(color(kLightAmber, 0.92), 2.2) : QPen(color(kSteel, 0.66), 1.25);
    strokeArc(painter, c, 2.72 * r, frame.rotation - kPi / 2 + gap / 2, 2 * kPi - gap, movable);
    paintOrbitMarker(painter, c, true, 2.15 * r, -kPi / 2);
    paintOrbitMarker(painter, c, frame.aligned, 2.72 * r, frame.rotation - kPi / 2);
    painter.setPen(QPen(color(kSteel, 0.28), 0.8));
    // The ticks stand every 45 degrees and do not turn with the orbit, so a rotation by a multiple
    // of pi/4 brings the outer marker to rest on one of them.
    for (int k = 0; k < 8; ++k) {
        const QPointF d(std::cos(k * kPi / 4), std::sin(k * kPi / 4));
        painter.drawLine(c + d * (2.72 * r - 4), c + d * (2.72 * r + 4));
    }
}

// The orbits stand still through the transit and between turns, while their big arcs are among the
// dearest strokes of the scene: they are kept as a picture of their box, which starts on a whole
// device pixel so that it blends as the strokes themselves did.
void paintKeptOrbits(QPainter &painter, QSizeF size, QPointF c, double r, const AlignmentFrame &frame)
{
    struct Kept {
        QImage image;
        QPointF at;
        QSizeF size;
        double rotation = 0;
        bool aligned = false;
        qreal dpr = 0;
    };
    // One picture serves all callers, so scenes of different sizes painted in turn would rebuild
    // it each time.
    static Kept kept;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Centre and radius are missing from this test because the caller derives both from the size.
    // Ambient and transit are missing because paintOrbits does not read them; if it ever does,
    // they must be compared here too, or the picture goes stale.
    if (kept.image.isNull() || kept.size != size || kept.rotation != frame.rotation || kept.aligned != frame.aligned
        || kept.dpr != dpr) {
        // The outer arc, its marker's glow and the ticks reach this far from the centre.
        const double reach = 2.72 * r + 20;
        // Rounds outwards to whole device pixels, then cuts to the window so no memory goes to
        // parts out of view. The margin of 20 in the reach covers the widest glow, which ends 18.5
        // from its marker.
        const QRect pixels = QRectF((c.x() - reach) * dpr, (c.y() - reach) * dpr, 2 * reach * dpr, 2 * reach * dpr).toAlignedRect()
                             & QRect(QPoint(0, 0), (size * dpr).toSize().expandedTo({1, 1}));
        kept.image = QImage(pixels.size().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        kept.image.setDevicePixelRatio(dpr);
        kept.image.fill(Qt::transparent);
        kept.at = QPointF(pixels.topLeft()) / dpr;
        QPainter p(&kept.image);
        p.setRenderHint(QPainter::Antialiasing);
        // Lets paintOrbits keep using scene coordinates while drawing into an image that starts at
        // the box's corner.
        p.translate(-kept.at);
        paintOrbits(p, c, r, frame);
        kept.size = size;
        kept.rotation = frame.rotation;
        kept.aligned = frame.aligned;
        kept.dpr = dpr;
    }
    painter.drawImage(kept.at, kept.image);
}

// A white, flat-capped stroke of the lattice, upright or level, as the box it covers and its alpha.
struct LatticeStroke {
    QRectF box;
    int alpha = 0;
    // A stroke thinner than a pixel is laid down a pixel wide at this share of its cover, as the
    // painter does.
    double thinness = 1;
    // Decides whether the kept band can be reused: a change in position, alpha or thinness of a
    // single stroke rebuilds it.
    bool operator==(const LatticeStroke &) const = default;
};

// The lattice's lines and the halos under them are flat-capped strokes, each upright or level, so a
// stroke's cover of a pixel is the product of its overlaps across and along. The eighty of them are
// composed, white over white as the painter would, into one picture of the lattice's band, which
// blends onto the scene in one pass instead of eighty; the band stays as it is once the lattice is grown.
void paintLattice(QPainter &painter, QSizeF size, const QList<LatticeStroke> &strokes)
{
    struct Kept {
        QImage band;
        int top = 0;
        QList<LatticeStroke> strokes;
        QSizeF size;
        qreal dpr = 0;
    };
    static Kept kept;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (kept.strokes != strokes || kept.size != size || kept.dpr != dpr) {
        const int width = int(std::ceil(size.width() * dpr)), height = int(std::ceil(size.height() * dpr));
        double top = height, bottom = 0;
        for (const LatticeStroke &stroke : strokes) {
            top = std::min(top, stroke.box.top() * dpr);
            bottom = std::max(bottom, stroke.box.bottom() * dpr);
        }
        // Limits the band to the rows the strokes touch, within the window. The lower bound of the
        // second clamp keeps last from falling before first, even when all strokes lie outside.
        const int first = std::clamp(int(std::floor(top)), 0, height), last = std::clamp(int(std::ceil(bottom)), first, height);
        kept.band = QImage(std::max(1, width), std::max(1, last - first), QImage::Format_ARGB32_Premultiplied);
        kept.band.setDevicePixelRatio(dpr);
        kept.band.fill(Qt::transparent);
        kept.top = first;
        // The share of the pixel [from, from + 1) that [a, b) covers.
        const auto overlap = [](double a, double b, int from) { return std::clamp(std::min(b, from + 1.0) - std::max(a, double(from)), 0.0, 1.0); };
        for (const LatticeStroke &stroke : strokes) {
            const QRectF &box = stroke.box;
            const int alpha = stroke.alpha;
            const double x0 = box.left() * dpr, x1 = box.right() * dpr, y0 = box.top() * dpr, y1 = box.bottom() * dpr;
            // Clipping to the picture's width here and to the band's rows below is what keeps the
            // raw writes through the scan line inside the image.
            const int left = std::max(0, int(std::floor(x0))), right = std::min(width, int(std::ceil(x1)));
            const int upper = std::max(first, int(std::floor(y0))), lower = std::min(last, int(std::ceil(y1)));
            for (int y = upper; y < lower; ++y) {
                const double along = overlap(y0, y1, y);
                auto *line = reinterpret_cast<QRgb *>(kept.band.scanLine(y - first));
                for (int x = left; x < right; ++x) {
                    const int cover = int(std::lround(255 * stroke.thinness * along * overlap(x0, x1, x)));
                    const int source = (alpha * cover + 127) / 255;
                    const int below = qAlpha(line[x]);
                    // Source-over for white in premultiplied form, where all four channels equal
                    // the alpha; adding 127 rounds the division to nearest. A source of 100 over
                    // 100 gives 100 + (100 * 155 + 127) / 255 = 161.
                    const int value = source + (below * (255 - source) + 127) / 255;
                    line[x] = qRgba(value, value, value, value);
                }
            }
        }
        kept.strokes = strokes;
        kept.size = size;
        kept.dpr = dpr;
    }
    if (kept.band.height() > 0)
        painter.drawImage(QPointF(0, kept.top / dpr), kept.band);
}

} // namespace

// Goes through fromRgba because the QColor constructor taking a QRgb ignores its alpha. With the
// default of -1 a value such as kPanel therefore keeps its own 0xE6.
QColor color(QRgb value, double alpha)
{
    QColor colour = QColor::fromRgba(value);
    if (alpha >= 0)
        colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

QPointF orbitCentre(QSizeF size)
{
    return {0.68 * size.width(), 0.44 * size.height()};
}

// Takes the tighter of the two dimensions: 1000 by 600 gives min(120, 96) = 96. The outer orbit's
// radius is then at most 2.72 * 0.16 = 0.435 of the height, just less than the centre's distance
// of 0.44 from the top.
double orbitBaseRadius(QSizeF size)
{
    return std::min(0.12 * size.width(), 0.16 * size.height());
}

double transitFlash(double transit)
{
    if (transit <= 0)
        return 0;
    // Half a sine turns the progress through the window into a rise and a fall, full strength
    // coming halfway; the max keeps rounding from yielding a negative opacity.
    return std::max(0.0, std::sin(kPi * ExperienceKit::interval(transit, 0.28, 0.92)));
}

double latticeGrowth(double transit)
{
    return ExperienceKit::curveAt(Curve::EaseOutCubic, ExperienceKit::interval(transit, 0.58, 0.9));
}

void paintAlignment(QPainter &painter, QSizeF size, const AlignmentFrame &frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = orbitCentre(size);
    paintStars(painter, size, c, frame);
    paintKeptOrbits(painter, size, c, orbitBaseRadius(size), frame);
    if (frame.transit > 0) {
        const double s = transitFlash(frame.transit);
        if (s > 0) {
            // The glow at full strength is made once per size; each frame draws it at its strength,
            // which blends alike, instead of filling the window with the gradient again.
            static QImage glow;
            const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QSize pixels = (size * dpr).toSize();
            if (glow.size() != pixels || glow.devicePixelRatio() != dpr) {
                glow = QImage(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
                glow.setDevicePixelRatio(dpr);
                glow.fill(Qt::transparent);
                QPainter p(&glow);
                const QRectF box(QPointF(0, 0), size);
                p.fillRect(box, ExperienceKit::radialGradient(box, {0.36, -0.12}, 0.74, {white(0.92), color(kAmber, 0.38), Qt::transparent},
                                                              {0, 0.18, 1}));
            }
            painter.save();
            // Multiplies with the opacity already set, so a caller fading the whole scene fades
            // the flash along with it.
            painter.setOpacity(painter.opacity() * s);
            painter.drawImage(QPointF(0, 0), glow);
            painter.restore();
        }
    }
    // The same 0.58 at which latticeGrowth begins; the two must move together. The lattice comes
    // after the flash so that its lines show on top of the glow.
    if (frame.transit > 0.58)
        paintTesseractLines(painter, size, frame.transit);
    painter.restore();
}

// Growth scales the length, the crossbars and the alpha together, so lines lengthen from their
// middle as they brighten. Each of the 26 lines gives a halo and a core, and each even one a
// crossbar with both as well: 52 + 26 = 78 strokes.
void paintTesseractLines(QPainter &painter, QSizeF size, double transit)
{
    const double p = latticeGrowth(transit);
    if (p <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const QPointF c = orbitCentre(size);
    // The blur of sigma 1.4 as a faint wide stroke under the line itself.
    const struct {
        double width;
        int alpha;
    } pens[] = {{0.7 + 2 * 1.4, qAlpha(white(0.32 * p * 0.35).rgba())}, {0.7, qAlpha(white(0.32 * p).rgba())}};
    QList<LatticeStroke> strokes;
    SeededRandom random(kLatticeSeed);
    for (int i = 0; i < kLatticeLines; ++i) {
        const double x = random.nextDouble() * w;
        const double length = (random.nextDouble() * 0.52 + 0.14) * h * p;
        // Centres the line on the orbits' height, then lowers it by its distance from their
        // centre: nothing at the centre, 0.68 * 40 = 27.2 units at the left edge.
        const double top = c.y() - length / 2 + std::abs(x - c.x()) / w * 40;
        const double bar = top + 0.42 * length;
        for (const auto &pen : pens) {
            // The core of 0.7 becomes a box 1 wide with thinness 0.7, while the halo of 3.5 keeps
            // its width with thinness 1.
            const double half = std::max(pen.width, 1.0) / 2, thinness = std::min(pen.width, 1.0);
            strokes.append({QRectF(QPointF(x - half, top), QPointF(x + half, top + length)), pen.alpha, thinness});
            if (i % 2 == 0)
                strokes.append({QRectF(QPointF(x - 16 * p, bar - half), QPointF(x + 16 * p, bar + half)), pen.alpha, thinness});
        }
    }
    paintLattice(painter, size, strokes);
    painter.restore();
}

int chromeStarAlpha(int index, double ambient)
{
    return int(std::lround(255 * (0.1 + 0.12 * std::abs(std::sin(2.13 * index + 2 * kPi * ambient)))));
}

void paintChromeStars(QPainter &painter, QSizeF size, double ambient, const QRectF &exposed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    SeededRandom random(kChromeSeed);
    painter.setPen(Qt::NoPen);
    QColor star(Qt::white);
    for (int i = 0; i < kChromeStars; ++i) {
        const double x = random.nextDouble() * w;
        const double y = random.nextDouble() * h;
        const double r = 0.35 + 0.18 * (i % 3);
        // Skips only after both coordinates are drawn; skipping earlier would shift all later
        // stars in a partial repaint. The extra unit on each side leaves room for the antialiased
        // rim.
        if (!exposed.isNull() && !QRectF(x - r - 1, y - r - 1, 2 * r + 2, 2 * r + 2).intersects(exposed))
            continue;
        star.setAlpha(chromeStarAlpha(i, ambient));
        painter.setBrush(star);
        painter.drawEllipse(QPointF(x, y), r, r);
    }
    painter.restore();
}

// The outermost arc has radius 96 + 50 = 146, and 2 more units hold its pen and soft edge. The
// centre is repeated in paintChromeArcs, so a change to it, the spacing or the number of arcs has
// to be made in both.
QRectF chromeArcsBox(QSizeF size)
{
    const QPointF c(0.93 * size.width(), 0.27 * size.height());
    const double reach = 96 + 25 * 2 + 2;
    return {c.x() - reach, c.y() - reach, 2 * reach, 2 * reach};
}

void paintChromeArcs(QPainter &painter, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(0.93 * size.width(), 0.27 * size.height());
    for (int i = 0; i < 3; ++i) {
        const QPen pen = i == 0 ? QPen(color(kAmber, 0.16), 1.2) : QPen(color(kSteel, 0.1), 0.7);
        // Runs clockwise from 133 degrees, at the lower left, over the left side and the top to
        // 322 degrees, at the upper right.
        strokeArc(painter, c, 96 + 25 * i, 0.74 * kPi, 1.05 * kPi, pen);
    }
    painter.restore();
}

void paintChrome(QPainter &painter, QSizeF size, double ambient)
{
    paintChromeStars(painter, size, ambient);
    paintChromeArcs(painter, size);
}

// Mirrors the loop of paintChromeStars: same seed, same order of draws, same radius plus its
// one-unit margin. The list index is the index chromeStarAlpha expects.
QList<QRectF> chromeStarBoxes(QSizeF size)
{
    QList<QRectF> boxes;
    SeededRandom random(kChromeSeed);
    for (int i = 0; i < kChromeStars; ++i) {
        const double x = random.nextDouble() * size.width();
        const double y = random.nextDouble() * size.height();
        const double r = 0.35 + 0.18 * (i % 3) + 1;
        boxes.append(QRectF(x - r, y - r, 2 * r, 2 * r));
    }
    return boxes;
}

void paintBackdrop(QPainter &painter, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), size);
    painter.fillRect(box, ExperienceKit::radialGradient(box, {1, -1}, 1.18,
                                                       {QColor::fromRgba(0xFF1A2632), color(kDeepBlue), color(kSpace)},
                                                       {0, 0.46, 1}));
    SeededRandom random(kBackdropSeed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kBackdropStars; ++i) {
        const double x = random.nextDouble() * size.width();
        const double y = random.nextDouble() * size.height();
        const double r = 0.35 + 0.22 * (i % 3);
        // The cycles of 5 alphas and 3 radii share no factor, so a pairing repeats only after 15
        // stars.
        painter.setBrush(white(0.08 + 0.025 * (i % 5)));
        painter.drawEllipse(QPointF(x, y), r, r);
    }
    painter.restore();
}

void paintHeroGlow(QPainter &painter, QSizeF size)
{
    painter.save();
    const QRectF box(QPointF(0, 0), size);
    painter.fillRect(box, ExperienceKit::radialGradient(box, {0.76, -0.12}, 0.74,
                                                       {color(kAmber, 0.18), color(kDeepBlue, 0.12), Qt::transparent},
                                                       {0, 0.42, 1}));
    painter.setPen(QPen(color(kAmber, 0.44), 1));
    // A pen 1 wide centred half a unit above the bottom fills exactly the last unit: at height 400
    // it covers 399 to 400.
    painter.drawLine(QPointF(0, size.height() - 0.5), QPointF(size.width(), size.height() - 0.5));
    painter.restore();
}

// Everything scales with the shorter side except the ticks, which are 4 units long and point
// inwards so they stay within the outer ring. For a side of 50 the rings have radii 24 and 14.25,
// and the ticks run from 20 to 24.
void paintPlayOrbit(QPainter &painter, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2, size.height() / 2);
    const double s = std::min(size.width(), size.height());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(kSteel, 0.28), 1));
    painter.drawEllipse(c, 0.48 * s, 0.48 * s);
    painter.setPen(QPen(color(kAmber, 0.44), 1));
    painter.drawEllipse(c, 0.285 * s, 0.285 * s);
    painter.setPen(QPen(color(kLightAmber, 0.48), 1));
    for (int k = 0; k < 12; ++k) {
        const QPointF d(std::cos(k * kPi / 6), std::sin(k * kPi / 6));
        painter.drawLine(c + d * (0.48 * s - 4), c + d * (0.48 * s));
    }
    painter.restore();
}

} // namespace Interstellar
