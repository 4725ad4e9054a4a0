#include "features/special_experience/stranger_things/stranger_things_painter.h"

#include "features/special_experience/experience_kit.h"
#include "shared/backdrop_blur.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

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

double positiveMod(double x, double y)
{
    const double r = std::fmod(x, y);
    return r < 0 ? r + y : r;
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Shapes that share one blur of `sigma`, each in its own colour, worked in one mask: a frame of
// the overlay blurs a few masks instead of one per shape.
struct BlurredShape {
    QPainterPath shape;
    QColor color;
};

// The blurred mask of `shapes` at `scale` of the resolution, and the area it covers.
QImage blurredMask(const QList<BlurredShape> &shapes, double sigma, double scale, QRectF *area)
{
    QRectF covered;
    for (const BlurredShape &s : shapes) {
        if (s.color.alpha() > 0)
            covered = covered.united(s.shape.boundingRect());
    }
    if (covered.isEmpty())
        return {};
    const double reach = std::ceil(sigma * 3);
    covered.adjust(-reach, -reach, reach, reach);
    QImage mask((covered.size() * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-covered.topLeft());
        for (const BlurredShape &s : shapes) {
            if (s.color.alpha() > 0)
                p.fillPath(s.shape, s.color);
        }
    }
    blurImage(mask, sigma * scale);
    *area = covered;
    return mask;
}

// A blurred mask and where it is drawn back.
struct Blurred {
    QImage mask;
    QRectF area;
};

// A blur that wide hides detail anyway, so it is worked at a quarter of the resolution (half below
// a sigma of 8) and drawn back smoothly.
Blurred blurredAll(const QList<BlurredShape> &shapes, double sigma)
{
    Blurred blurred;
    blurred.mask = blurredMask(shapes, sigma, sigma >= 8 ? 0.25 : 0.5, &blurred.area);
    return blurred;
}

void drawBlurred(QPainter &painter, const Blurred &blurred)
{
    if (blurred.mask.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(blurred.area, blurred.mask);
    painter.restore();
}

void paintBlurredAll(QPainter &painter, const QList<BlurredShape> &shapes, double sigma)
{
    drawBlurred(painter, blurredAll(shapes, sigma));
}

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
    if (color.alpha() == 0 || width <= 0)
        return;
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(path, pen);
}

// The atmosphere's two fills, each one gradient over nothing: at darkness d, either is its picture
// at darkness 1 drawn at opacity d.
void paintVignette(QPainter &painter, double w, double h, double d)
{
    QRadialGradient vignette(QPointF(0.5 * w, 0.54 * h), std::max(w, h));
    vignette.setColorAt(0.34, Qt::transparent);
    vignette.setColorAt(0.72, rgba(0xFF620914, 0.12 * d));
    vignette.setColorAt(1.0, rgba(0xFF050506, 0.82 * d));
    painter.fillRect(QRectF(0, 0, w, h), vignette);
}

void paintWash(QPainter &painter, double w, double h, double d)
{
    QLinearGradient wash(QPointF(0.5 * w, 0), QPointF(0.5 * w, h));
    wash.setColorAt(0, rgba(0xFFE32636, 0.12 * d));
    wash.setColorAt(0.5, Qt::transparent);
    wash.setColorAt(1, rgba(0xFF620914, 0.16 * d));
    painter.fillRect(QRectF(0, 0, w, h), wash);
}

// A square the vignette leaves clear: within the circle where its gradient has not begun, two
// pixels in from it.
QRect vignetteHole(const QSize &size)
{
    const double w = size.width(), h = size.height();
    const double half = 0.34 * std::max(w, h) / std::numbers::sqrt2 - 2;
    if (half <= 0)
        return {};
    const QPointF centre(0.5 * w, 0.54 * h);
    return QRect(QPoint(int(std::ceil(centre.x() - half)), int(std::ceil(centre.y() - half))),
                 QPoint(int(std::floor(centre.x() + half)) - 1, int(std::floor(centre.y() + half)) - 1));
}

void paintAtmosphere(QPainter &painter, double w, double h, double d)
{
    paintVignette(painter, w, h, d);
    paintWash(painter, w, h, d);
}

// The four fills of a side's vines, bottom to top: the blurred glow, the bodies, the veins and the
// tendrils. Each is one colour over nothing, so a part painted at darkness 1 and drawn at opacity d
// is the part painted at darkness d.
constexpr int kVineParts = 4;

// The vines of one side (0 the left), their glow under them; part k goes to `parts[k]`.
void paintVineParts(QPainter *const (&parts)[kVineParts], double w, double h, double d, double p, int side)
{
    const QColor glow = rgba(0xFFE32636, 0.14 * d);
    const QColor body = rgba(0xFF170609, 0.96 * d);
    const QColor vein = rgba(0xFF71111D, 0.62 * d);
    const bool left = side == 0;
    const double s = left ? 1 : -1;
    auto X = [&](double v) { return left ? v : w - v; };
    QList<BlurredShape> glows;
    QPainterPath bodies, veins, tendrils;
    for (QPainterPath *layer : {&bodies, &veins, &tendrils})
        layer->setFillRule(Qt::WindingFill);
    for (int j = 0; j < 4; ++j) {
        const double y = (0.12 + 0.23 * j) * h;
        const double r = (0.16 + 0.07 * (j % 2)) * w;
        const double sway = std::sin(2.1 * j + 2 * kPi * p);
        QPainterPath stem(QPointF(left ? -18 : w + 18, y));
        stem.cubicTo(QPointF(X(0.3 * r), y - 48), QPointF(X(0.68 * r), y + 54), QPointF(X(r), y + 34 * sway));
        glows.append({strokeShape(stem, 13), glow});
        bodies.addPath(strokeShape(stem, 5.5));
        veins.addPath(strokeShape(stem, 1.25));
        for (int k = 1; k <= 2; ++k) {
            const QPointF start(X((0.46 + 0.18 * k) * r), k == 1 ? y - 12 : y + 20);
            QPainterPath tendril(start);
            tendril.quadTo(start + QPointF(s * 24, -28), start + QPointF(s * 45, -42));
            tendrils.addPath(strokeShape(tendril, 2.2));
        }
    }
    // The glows go under all the stems at once; each layer is one fill.
    paintBlurredAll(*parts[0], glows, 12);
    parts[1]->fillPath(bodies, body);
    parts[2]->fillPath(veins, vein);
    parts[3]->fillPath(tendrils, body);
}

void paintVineSide(QPainter &painter, double w, double h, double d, double p, int side)
{
    paintVineParts({&painter, &painter, &painter, &painter}, w, h, d, p, side);
}

void paintVines(QPainter &painter, double w, double h, double d, double p)
{
    for (int side = 0; side < 2; ++side)
        paintVineSide(painter, w, h, d, p, side);
}

// Where the vines of a side can reach, their glow included.
QRect vineBox(const QSize &size, int side)
{
    const int w = size.width(), h = size.height();
    const QRect box(0, int(0.12 * h) - 110, int(0.23 * w) + 80, int(0.69 * h) + 230);
    return (side == 0 ? box : QRect(w - box.right() - 1, box.top(), box.width(), box.height())) & QRect(QPoint(0, 0), size);
}

// The loop position a side's vines are drawn at for drift `p`. A step of 1/256 of the 28 s loop
// (110 ms) moves no point of a vine by more than 0.84 px, and only the tips that far; the two sides
// step half a step apart, so no frame redraws both.
double vineDriftAt(double p, int side)
{
    constexpr double kStep = 1.0 / 256;
    const double shift = side == 0 ? 0.0 : 0.5;
    return p == 0 ? 0.0 : (std::floor(p / kStep + shift) - shift) * kStep;
}

QPointF polar(double length, double angle)
{
    return {length * std::cos(angle), length * std::sin(angle)};
}

// The crack at growth `c`: its rays and branches, and its three glows blurred.
struct CrackPieces {
    QList<QPainterPath> rays, branches;
    Blurred wide, glows, disc;
    QColor dark, core;
};

CrackPieces crackPieces(double w, double h, double c)
{
    const QPointF o(0.5 * w, 0.64 * h);
    const double l = upsideDownCrackScale(QSizeF(w, h));
    const QColor wideGlow = rgba(0xFFE32636, 0.14 * c);
    const QColor glow = rgba(0xFFE32636, 0.48 * c);
    CrackPieces crack;
    crack.dark = rgba(0xFF050506, 0.92 * c);
    crack.core = rgba(0xFFFF98A0, 0.98 * c);
    for (int i = 0; i <= 10; ++i) {
        const double len = (0.24 + 0.075 * (i % 5)) * l * c;
        const double e = 2 * kPi * i / 11 + 0.13;
        const double e2 = i % 2 == 0 ? e + 0.13 : e - 0.11;
        const double e3 = i % 3 != 0 ? e + 0.16 : e - 0.19;
        const QPointF p2 = o + polar(0.67 * len, e2);
        QPainterPath ray(o);
        ray.lineTo(o + polar(0.34 * len, e));
        ray.lineTo(p2);
        ray.lineTo(o + polar(len, e3));
        crack.rays.append(ray);
        if (i % 3 == 0) {
            const double f = i % 2 == 0 ? e + 0.58 : e - 0.52;
            const double b = 0.22 * len;
            QPainterPath branch(p2);
            branch.lineTo(p2 + polar(0.55 * b, f));
            branch.lineTo(p2 + polar(b, f + 0.12));
            crack.branches.append(branch);
        }
    }
    // Layer by layer over all the rays, so each blur is worked once.
    QList<BlurredShape> wide, glows;
    for (const QPainterPath &ray : std::as_const(crack.rays)) {
        wide.append({strokeShape(ray, 20 * c), wideGlow});
        glows.append({strokeShape(ray, 10 * c), glow});
    }
    for (const QPainterPath &branch : std::as_const(crack.branches))
        glows.append({strokeShape(branch, 5.5 * c), glow});
    crack.wide = blurredAll(wide, 22);
    crack.glows = blurredAll(glows, 11);
    QPainterPath disc;
    const double radius = 20 + 38 * c;
    disc.addEllipse(o, radius, radius);
    crack.disc = blurredAll({{disc, rgba(0xFFE32636, 0.52 * c)}}, 30);
    return crack;
}

void drawCrack(QPainter &painter, const CrackPieces &crack)
{
    drawBlurred(painter, crack.wide);
    for (const QPainterPath &ray : crack.rays)
        stroke(painter, ray, crack.dark, 7.5);
    for (const QPainterPath &branch : crack.branches)
        stroke(painter, branch, crack.dark, 4.2);
    drawBlurred(painter, crack.glows);
    for (const QPainterPath &ray : crack.rays)
        stroke(painter, ray, crack.core, 2.15);
    for (const QPainterPath &branch : crack.branches)
        stroke(painter, branch, crack.core, 2.15);
    drawBlurred(painter, crack.disc);
}

// QPainterPath makes its drawing form on first use, inside the data its copies share: threads
// stroking one path at once would each make it and free the other's. A band gets paths of its own.
CrackPieces unsharedCopy(const CrackPieces &crack)
{
    CrackPieces copy = crack;
    for (QList<QPainterPath> *paths : {&copy.rays, &copy.branches}) {
        for (QPainterPath &path : *paths) {
            QPainterPath own;
            own.addPath(path);
            path = own;
        }
    }
    return copy;
}

void paintCrack(QPainter &painter, double w, double h, double c)
{
    drawCrack(painter, crackPieces(w, h, c));
}

constexpr int kHazeCount = 18;
constexpr int kSporeCount = 132;

// A spore wider than this is soft: drawn blurred.
bool isSoftSpore(int i)
{
    return 0.65 + 3.1 * hash01(47 * i + 2) > 2.7;
}

// A shape blurred by `sigma` at `scale` of the resolution (as the masks of paintBlurred), scaled
// back up once: its picture in full alpha, and where its origin lies in it.
struct Sprite {
    QImage image;
    QPointF origin;
};
Sprite blurredSprite(const QPainterPath &shape, const QColor &color, double sigma, double scale)
{
    QRectF area;
    const QImage mask = blurredMask({{shape, color}}, sigma, scale, &area);
    Sprite sprite{QImage(area.size().toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied), -area.topLeft()};
    sprite.image.fill(Qt::transparent);
    QPainter p(&sprite.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(sprite.image.size())), mask);
    return sprite;
}

// The haze and the soft spores keep their shape and colour while they drift: each is blurred
// once, in full alpha, and placed every frame at its opacity.
struct SporeSprites {
    Sprite haze[kHazeCount];
    Sprite spores[kSporeCount];
    // The streak of a quick spore, leaning with its sway: left, upright, right.
    Sprite streaks[kSporeCount][3];
};
const SporeSprites &sporeSprites()
{
    static const SporeSprites sprites = [] {
        SporeSprites made;
        for (int i = 0; i < kHazeCount; ++i) {
            const double hw = (34 + 92 * hash01(37 * i + 5)) / 2;
            const double hh = (9 + 23 * hash01(43 * i + 9)) / 2;
            QPainterPath oval;
            oval.addEllipse(QPointF(0, 0), hw, hh);
            made.haze[i] = blurredSprite(oval, QColor::fromRgb(0xFFD5CAC6), 16, 0.25);
        }
        const QColor pale = QColor::fromRgb(0xFFC8C5BA);
        const QColor rose = QColor::fromRgb(0xFFFF7A82);
        for (int i = 0; i < kSporeCount; ++i) {
            const double t = 0.65 + 3.1 * hash01(47 * i + 2);
            const QColor color = mix(pale, rose, 0.55 * hash01(31 * i));
            // Only the largest spores streak, and they are all soft: their streaks are made whatever
            // the disc's kind.
            if (hash01(47 * i + 2) > 0.72) {
                for (int lean = -1; lean <= 1; ++lean) {
                    const int side = int(std::ceil(2.8 * t + 0.21 * t)) * 2 + 4;
                    Sprite streak{QImage(side, side, QImage::Format_ARGB32_Premultiplied), QPointF(side / 2.0, side / 2.0)};
                    streak.image.fill(Qt::transparent);
                    QPainter p(&streak.image);
                    p.setRenderHint(QPainter::Antialiasing);
                    QPainterPath line(streak.origin + QPointF(0, -2.4 * t));
                    line.lineTo(streak.origin + QPointF(lean * t, 2.8 * t));
                    stroke(p, line, rgba(0xFFE8DEDA, 0.42), 0.42 * t);
                    made.streaks[i][lean + 1] = streak;
                }
            }
            if (isSoftSpore(i)) {
                QPainterPath disc;
                disc.addEllipse(QPointF(0, 0), t, t);
                made.spores[i] = blurredSprite(disc, color, 2.4, 0.5);
                continue;
            }
            // A sharp one: its antialiased disc, placed as it is.
            const int side = int(std::ceil(t)) * 2 + 2;
            Sprite sprite{QImage(side, side, QImage::Format_ARGB32_Premultiplied), QPointF(side / 2.0, side / 2.0)};
            sprite.image.fill(Qt::transparent);
            QPainter p(&sprite.image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(sprite.origin, t, t);
            made.spores[i] = sprite;
        }
        return made;
    }();
    return sprites;
}

void placeSprite(QPainter &painter, const Sprite &sprite, QPointF at, double opacity)
{
    if (opacity <= 0)
        return;
    const qreal before = painter.opacity();
    painter.setOpacity(before * std::min(opacity, 1.0));
    painter.drawImage(at - sprite.origin, sprite.image);
    painter.setOpacity(before);
}

// Where haze blob `i` lies at drift `p`: a picture is placed on whole pixels, so it moves only
// once this does.
QRect hazeBox(int i, double w, double h, double p)
{
    const double cx = hash01(53 * i + 17) * w;
    const double cy = positiveMod(hash01(71 * i + 23) * h + p * h * (0.08 + 0.025 * (i % 4)), h);
    const Sprite &sprite = sporeSprites().haze[i];
    return QRectF(QPointF(cx, cy) - sprite.origin, QSizeF(sprite.image.size())).toRect();
}

// The haze: broad, faint and slow, it sits with the still layers.
void paintHaze(QPainter &painter, double w, double h, double d, double p, const QRect &area = {})
{
    const SporeSprites &sprites = sporeSprites();
    for (int i = 0; i < kHazeCount; ++i) {
        const double cx = hash01(53 * i + 17) * w;
        const double cy = positiveMod(hash01(71 * i + 23) * h + p * h * (0.08 + 0.025 * (i % 4)), h);
        if (!area.isNull() && !hazeBox(i, w, h, p).intersects(area))
            continue;
        placeSprite(painter, sprites.haze[i], QPointF(cx, cy), (0.025 + 0.045 * hash01(61 * i)) * d);
    }
}

// Where a spore is drawn at drift `p`: its disc (and its streak, when it has one) centred on `at`.
struct Mote {
    int index;
    QPointF at;
    double alpha;
    int lean;   // the streak's picture: 0 leaning left, 1 upright, 2 leaning right
};

bool hasStreak(int i)
{
    return hash01(47 * i + 2) > 0.72;
}

Mote moteAt(int i, double w, double h, double d, double p)
{
    const double s = hash01(47 * i + 2);
    const double sway = std::sin(0.91 * i + 2 * kPi * p) * (15 + 34 * s);
    const double x = positiveMod(hash01(17 * i + 3) * w + sway, w);
    const double y = (positiveMod(hash01(29 * i + 11) + (0.12 + 0.42 * s) * p, 1.12) - 0.06) * h;
    return {i, QPointF(x, y), (0.24 + 0.58 * hash01(23 * i + 19)) * d, sway > 0 ? 2 : (sway < 0 ? 0 : 1)};
}

// The spores and their streaks, above the haze.
void paintMotes(QPainter &painter, double w, double h, double d, double p)
{
    const SporeSprites &sprites = sporeSprites();
    // The soft ones go above all the others, as one blurred layer would; each disc goes before its streak.
    QList<Mote> soft;
    const auto place = [&](const Mote &spore) {
        placeSprite(painter, sprites.spores[spore.index], spore.at, spore.alpha);
        if (hasStreak(spore.index))
            placeSprite(painter, sprites.streaks[spore.index][spore.lean], spore.at, spore.alpha);
    };
    for (int i = 0; i < kSporeCount; ++i) {
        const Mote spore = moteAt(i, w, h, d, p);
        if (isSoftSpore(i))
            soft.append(spore);
        else
            place(spore);
    }
    for (const Mote &spore : std::as_const(soft))
        place(spore);
}

// A picture is placed on the nearest whole pixel: between two positions it can have moved only if
// a half pixel lies between them (or on either).
bool mayMoveAPixel(double a, double b)
{
    const double fa = std::floor(a + 0.5), fb = std::floor(b + 0.5);
    return fa != fb || fa == a + 0.5 || fb == b + 0.5;
}

// The pixels spore `from` covered and spore `to` covers, where either picture may differ.
void addMoved(std::vector<QRect> &region, const Mote &from, const Mote &to)
{
    const SporeSprites &sprites = sporeSprites();
    const auto moved = [&](const Sprite &sprite) {
        const QPointF a = from.at - sprite.origin, b = to.at - sprite.origin;
        return mayMoveAPixel(a.x(), b.x()) || mayMoveAPixel(a.y(), b.y());
    };
    const bool streaks = hasStreak(to.index);
    if (from.alpha == to.alpha && !moved(sprites.spores[to.index]) &&
        (!streaks || (from.lean == to.lean && !moved(sprites.streaks[to.index][to.lean]))))
        return;
    const auto box = [](const Sprite &sprite, QPointF at) {
        return QRectF(at - sprite.origin, QSizeF(sprite.image.size())).toAlignedRect().adjusted(-1, -1, 1, 1);
    };
    for (const Mote &spore : {from, to}) {
        if (spore.alpha <= 0)
            continue;
        region.push_back(box(sprites.spores[spore.index], spore.at));
        if (streaks)
            region.push_back(box(sprites.streaks[spore.index][spore.lean], spore.at));
    }
}

// The union of `rects`, joined in pairs: a few hundred boxes scattered over the window, added one
// by one, would merge every box into a region of all those before it.
QRegion unionOf(const std::vector<QRect> &rects)
{
    std::vector<QRegion> level(rects.begin(), rects.end());
    while (level.size() > 1) {
        std::vector<QRegion> next;
        next.reserve(level.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < level.size(); i += 2)
            next.push_back(level[i].united(level[i + 1]));
        if (level.size() % 2)
            next.push_back(level.back());
        level.swap(next);
    }
    return level.empty() ? QRegion() : level.front();
}

void paintSpores(QPainter &painter, double w, double h, double d, double p)
{
    paintHaze(painter, w, h, d, p);
    paintMotes(painter, w, h, d, p);
}

} // namespace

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
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

UpsideDownPainter::~UpsideDownPainter()
{
    settle();
    m_aheadJob.waitForFinished();
}

void UpsideDownPainter::setValues(double darkness, double crack, double drift)
{
    const UpsideDownValues next{darkness, crack, drift};
    if (next == m_values)
        return;
    settle();
    const UpsideDownValues shown = m_shownValues;
    m_values = next;
    // While only the drift moves, what changed is where a spore, a haze blob or a side's vines moved
    // on since the last paint: the page beneath is composed again only there.
    if (shown.darkness == darkness && shown.crack == crack && m_shownSize == size() && devicePixelRatioF() == 1)
        update(changedSince(shown));
    else
        update();
    if ((darkness <= 0 && crack <= 0) || !isVisible())
        return;
    if (darkness != m_paintedDark || crack != m_paintedCrack) {
        startFrame();
    } else {
        // The still layers: what the drift moved on (a side's vines, a haze blob) is laid again
        // into their picture on the worker too.
        takeGeometry();
        layVinesAhead();
        m_frameJob = QtConcurrent::run([this] { updateBase(); });
    }
}

QRegion UpsideDownPainter::changedSince(const UpsideDownValues &shown) const
{
    const double w = width(), h = height();
    const double d = m_values.darkness, from = shown.drift, to = m_values.drift;
    std::vector<QRect> changed;
    if (d <= 0)
        return {};
    for (int i = 0; i < kSporeCount; ++i)
        addMoved(changed, moteAt(i, w, h, d, from), moteAt(i, w, h, d, to));
    for (int i = 0; i < kHazeCount; ++i) {
        const QRect was = hazeBox(i, w, h, from), is = hazeBox(i, w, h, to);
        if (was != is)
            changed.insert(changed.end(), {was, is});
    }
    for (int side = 0; side < 2; ++side) {
        if (vineDriftAt(from, side) != vineDriftAt(to, side))
            changed.push_back(vineBox(size(), side));
    }
    return unionOf(changed);
}

void UpsideDownPainter::takeGeometry()
{
    m_drawSize = size();
    m_drawDpr = devicePixelRatioF();
}

void UpsideDownPainter::startFrame()
{
    takeGeometry();
    const QSize pixels = (QSizeF(m_drawSize) * m_drawDpr).toSize().expandedTo({1, 1});
    if (m_frame.size() != pixels || m_frame.devicePixelRatio() != m_drawDpr) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(m_drawDpr);
    }
    m_frameValues = m_values;
    // Runs on a worker; the GUI thread touches none of what it reads or writes until settle().
    m_frameJob = QtConcurrent::run([this] {
        m_frame.fill(Qt::transparent);
        QPainter painter(&m_frame);
        paintLayers(painter, drawRect());
    });
}

void UpsideDownPainter::settle()
{
    m_frameJob.waitForFinished();
}

const QImage &UpsideDownPainter::layer(Layer &cache, double value, void (*paint)(QPainter &, double, double, double),
                                       const QRect &reach)
{
    const qreal dpr = m_drawDpr;
    const QSize pixels = (QSizeF(m_drawSize) * dpr).toSize().expandedTo({1, 1});
    if (cache.image.size() != pixels || cache.value != value) {
        // A layer that follows its value every frame keeps its pixels rather than taking new ones,
        // and clears only as far as it paints (and is read).
        if (cache.image.size() != pixels) {
            cache.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            cache.image.setDevicePixelRatio(dpr);
            cache.image.fill(Qt::transparent);
        } else if (reach.isNull()) {
            cache.image.fill(Qt::transparent);
        } else {
            QPainter clear(&cache.image);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(reach, Qt::transparent);
        }
        QPainter p(&cache.image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, m_drawSize.width(), m_drawSize.height(), value);
        cache.value = value;
    }
    return cache.image;
}

const QImage &UpsideDownPainter::crackLayer(double c, const QRect &reach)
{
    Layer &cache = m_crack;
    const qreal dpr = m_drawDpr;
    const QSize pixels = (QSizeF(m_drawSize) * dpr).toSize().expandedTo({1, 1});
    if (cache.image.size() == pixels && cache.value == c)
        return cache.image;
    if (cache.image.size() != pixels) {
        cache.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache.image.setDevicePixelRatio(dpr);
        cache.image.fill(Qt::transparent);
    } else {
        QPainter clear(&cache.image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(reach, Qt::transparent);
    }
    cache.value = c;
    // The crack grows every frame of its opening; its glows are blurred once, and its strokes and
    // the glows drawn back at full size are laid in bands of rows on the pool's threads, each band
    // an image of its own over the rows it owns.
    const CrackPieces crack = crackPieces(m_drawSize.width(), m_drawSize.height(), c);
    const QRect rows = QRect(0, int(std::floor(reach.top() * dpr)), pixels.width(),
                             int(std::ceil(reach.bottom() * dpr + 1)) - int(std::floor(reach.top() * dpr)))
                           .intersected(cache.image.rect());
    constexpr int kBands = 4;
    QList<QRect> bands;
    for (int i = 0; i < kBands; ++i) {
        const int top = rows.top() + rows.height() * i / kBands;
        const int bottom = rows.top() + rows.height() * (i + 1) / kBands;
        if (bottom > top)
            bands.append(QRect(0, top, pixels.width(), bottom - top));
    }
    uchar *bits = cache.image.bits();
    const qsizetype stride = cache.image.bytesPerLine();
    QList<std::pair<QRect, CrackPieces>> work;
    for (const QRect &band : std::as_const(bands))
        work.append({band, unsharedCopy(crack)});
    QtConcurrent::blockingMap(work, [&](const std::pair<QRect, CrackPieces> &item) {
        const QRect &band = item.first;
        QImage part(bits + band.top() * stride, band.width(), band.height(), stride, QImage::Format_ARGB32_Premultiplied);
        part.setDevicePixelRatio(dpr);
        QPainter p(&part);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, -band.top() / dpr);
        drawCrack(p, item.second);
    });
    return cache.image;
}

void UpsideDownPainter::paintEvent(QPaintEvent *event)
{
    const double d = m_values.darkness;
    const double c = m_values.crack;
    if (d <= 0 && c <= 0)
        return;
    settle();
    takeGeometry();
    m_shownValues = m_values;
    m_shownSize = size();
    QPainter painter(this);
    // While the page darkens or the crack grows, the layers are drawn as they are; once they stand
    // still, they are laid into one picture, redrawn only where the vines of a side sway on.
    const bool steady = d == m_paintedDark && c == m_paintedCrack;
    m_paintedDark = d;
    m_paintedCrack = c;
    const QSize pixels = (QSizeF(m_drawSize) * m_drawDpr).toSize().expandedTo({1, 1});
    const bool frameLaid = m_frameValues == m_values && m_frame.size() == pixels && m_frame.devicePixelRatio() == m_drawDpr;
    // A second paint at the values of a frame just laid shows that frame: the values stand still
    // only once a frame passes without a change, and only then are they worth laying into one picture.
    const bool baseLaid = m_base.size() == pixels && m_baseDark == d && m_baseCrack == c;
    if (steady && (baseLaid || !frameLaid)) {
        drawBase(painter, event->rect());
    } else if (frameLaid) {
        const QRect part = event->rect() & drawRect();
        painter.drawImage(QRectF(part), m_frame, QRectF(QPointF(part.topLeft()) * m_drawDpr, QSizeF(part.size()) * m_drawDpr));
    } else {
        paintLayers(painter, drawRect());
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (d > 0)
        paintMotes(painter, m_drawSize.width(), m_drawSize.height(), d, m_values.drift);
}

void UpsideDownPainter::paintLayers(QPainter &painter, const QRect &area)
{
    // The same layers as paintUpsideDown; the vignette and the crack stand still once the page is
    // turned, and the vines sway less than a pixel in several frames, so a frame of the atmosphere
    // draws the spores anew and, now and then, the vines of one side. While the page darkens, the
    // atmosphere and the vines are their pictures at full darkness, drawn at its opacity.
    const double d = m_values.darkness;
    const double c = m_values.crack;
    const qreal dpr = m_drawDpr;
    const auto drawPart = [&](const QImage &image, const QRect &box) {
        const QRect part = box & area;
        if (!part.isEmpty())
            painter.drawImage(QRectF(part), image, QRectF(QPointF(part.topLeft() - box.topLeft()) * dpr, QSizeF(part.size()) * dpr));
    };
    if (d >= 1) {
        drawPart(layer(m_atmosphere, 1, paintAtmosphere), drawRect());
    } else if (d > 0) {
        painter.setOpacity(d);
        // The vignette is clear within a third of the longer side from its centre: the square
        // inside that circle is left out.
        const QImage &vignette = layer(m_vignette, 1, paintVignette);
        const QRect hole = vignetteHole(m_drawSize);
        for (const QRect &band : QRegion(drawRect()) - hole) {
            const QRect part = band & area;
            if (!part.isEmpty())
                painter.drawImage(QRectF(part), vignette, QRectF(QPointF(part.topLeft()) * dpr, QSizeF(part.size()) * dpr));
        }
        drawPart(layer(m_wash, 1, paintWash), drawRect());
        painter.setOpacity(1);
    }
    if (d > 0) {
        for (int side = 0; side < 2; ++side) {
            const QRect box = vineBox(m_drawSize, side);
            if (!box.intersects(area))
                continue;
            const VineLayer &vines = vinesOf(side, box);
            if (d >= 1) {
                drawPart(vines.image, box);
                continue;
            }
            painter.setOpacity(d);
            for (const QImage &part : vines.parts)
                drawPart(part, box);
            painter.setOpacity(1);
        }
    }
    if (c > 0) {
        // Only the crack's own square: its longest ray, the widest glow around it and the disc.
        const QPointF o(0.5 * m_drawSize.width(), 0.64 * m_drawSize.height());
        const double r = 0.54 * upsideDownCrackScale(m_drawSize) * c + 100;
        const QRect reach = (QRectF(o - QPointF(r, r), o + QPointF(r, r)) & QRectF(drawRect())).toAlignedRect();
        const QRect box = reach & area;
        if (!box.isEmpty()) {
            const QImage &crack = crackLayer(c, reach);
            painter.drawImage(QRectF(box), crack, QRectF(QPointF(box.topLeft()) * dpr, QSizeF(box.size()) * dpr));
        }
    }
    if (d > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        paintHaze(painter, m_drawSize.width(), m_drawSize.height(), d, m_values.drift, area);
        painter.restore();
    }
}

void UpsideDownPainter::drawBase(QPainter &painter, const QRect &exposed)
{
    updateBase();
    const qreal dpr = m_drawDpr;
    const QRect part = exposed & drawRect();
    painter.drawImage(QRectF(part), m_base, QRectF(QPointF(part.topLeft()) * dpr, QSizeF(part.size()) * dpr));
}

void UpsideDownPainter::updateBase()
{
    const qreal dpr = m_drawDpr;
    const QSize pixels = (QSizeF(m_drawSize) * dpr).toSize().expandedTo({1, 1});
    const auto compose = [&](const QRect &area) {
        QPainter p(&m_base);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(area);
        paintLayers(p, area);
    };
    if (m_base.size() != pixels || m_baseDark != m_values.darkness || m_baseCrack != m_values.crack) {
        if (m_base.size() != pixels) {
            m_base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_base.setDevicePixelRatio(dpr);
        }
        m_baseDark = m_values.darkness;
        m_baseCrack = m_values.crack;
        for (int side = 0; side < 2; ++side)
            m_baseDrift[side] = vineDrift(side);
        m_baseHaze.clear();
        for (int i = 0; i < kHazeCount; ++i)
            m_baseHaze.push_back(hazeBox(i, m_drawSize.width(), m_drawSize.height(), m_values.drift));
        compose(drawRect());
    } else if (m_values.darkness > 0) {
        for (int side = 0; side < 2; ++side) {
            const double drift = vineDrift(side);
            if (drift == m_baseDrift[side])
                continue;
            m_baseDrift[side] = drift;
            compose(vineBox(m_drawSize, side));
        }
        for (int i = 0; i < kHazeCount; ++i) {
            const QRect box = hazeBox(i, m_drawSize.width(), m_drawSize.height(), m_values.drift);
            if (box == m_baseHaze[std::size_t(i)])
                continue;
            const QRect was = m_baseHaze[std::size_t(i)];
            m_baseHaze[std::size_t(i)] = box;
            // A blob that wraps round the bottom is laid again at both ends, not all the way between.
            if (was.intersects(box)) {
                compose((box | was) & drawRect());
            } else {
                compose(was & drawRect());
                compose(box & drawRect());
            }
        }
    }
}

double UpsideDownPainter::vineDrift(int side) const
{
    return vineDriftAt(m_values.drift, side);
}

bool UpsideDownPainter::prepare()
{
    // What the first frames of a darkening need, one piece a call: the spores' pictures, the
    // atmosphere's two fills and each side's vines apart.
    // A frame being laid holds the pictures: their turn comes in a later call.
    if (m_frameJob.isRunning())
        return true;
    settle();
    takeGeometry();
    if (!m_sporesMade) {
        sporeSprites();
        m_sporesMade = true;
        return true;
    }
    for (Layer *fill : {&m_vignette, &m_wash}) {
        const qreal dpr = m_drawDpr;
        if (fill->value != 1 || fill->image.size() != (QSizeF(m_drawSize) * dpr).toSize().expandedTo({1, 1})) {
            layer(*fill, 1, fill == &m_vignette ? paintVignette : paintWash);
            return true;
        }
    }
    for (int side = 0; side < 2; ++side) {
        const QRect box = vineBox(m_drawSize, side);
        const VineLayer &cache = m_vines[side];
        if (cache.parts.empty() || cache.drift != vineDrift(side) || cache.box != box) {
            vinesOf(side, box, true);
            return true;
        }
    }
    return false;
}

UpsideDownPainter::VineLayer UpsideDownPainter::wholeVines(int side, const QRect &box, double drift, QSize size, qreal dpr)
{
    VineLayer vines;
    vines.image = QImage((QSizeF(box.size()) * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    vines.image.setDevicePixelRatio(dpr);
    vines.image.fill(Qt::transparent);
    vines.drift = drift;
    vines.box = box;
    QPainter whole(&vines.image);
    whole.setRenderHint(QPainter::Antialiasing);
    whole.translate(-box.topLeft());
    paintVineSide(whole, size.width(), size.height(), 1, drift, side);
    return vines;
}

void UpsideDownPainter::layVinesAhead()
{
    // The vines of a side sway on every 1/256 of the loop: the next step of each side is laid on a
    // worker of its own well before the frame that shows it, which then only swaps it in.
    if (m_values.darkness < 1 || !m_aheadJob.isFinished())
        return;
    constexpr double kStep = 1.0 / 256;
    for (int side = 0; side < 2; ++side) {
        const double next = vineDriftAt(m_values.drift + kStep, side);
        const QRect box = vineBox(m_drawSize, side);
        const VineLayer &ahead = m_aheadVines[side];
        // One laid for the step this frame enters is still to be taken.
        if ((ahead.drift == next || ahead.drift == vineDrift(side)) && ahead.box == box && ahead.image.devicePixelRatio() == m_drawDpr)
            continue;
        m_aheadJob = QtConcurrent::run([this, side, box, next, size = m_drawSize, dpr = m_drawDpr] {
            m_aheadVines[side] = wholeVines(side, box, next, size, dpr);
        });
        return;
    }
}

const UpsideDownPainter::VineLayer &UpsideDownPainter::vinesOf(int side, const QRect &box, bool withParts)
{
    const double drift = vineDrift(side);
    VineLayer &cache = m_vines[side];
    const qreal dpr = m_drawDpr;
    const QSize pixels = (QSizeF(box.size()) * dpr).toSize().expandedTo({1, 1});
    const bool darkening = withParts || m_values.darkness < 1;
    if (cache.image.size() == pixels && cache.drift == drift && cache.box == box && (!darkening || !cache.parts.empty()))
        return cache;
    if (!darkening) {
        // Laid ahead of its step, most often.
        m_aheadJob.waitForFinished();
        VineLayer &ahead = m_aheadVines[side];
        if (ahead.drift == drift && ahead.box == box && ahead.image.size() == pixels && ahead.image.devicePixelRatio() == dpr) {
            std::swap(cache, ahead);
            return cache;
        }
        cache = wholeVines(side, box, drift, m_drawSize, dpr);
        return cache;
    }
    cache.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cache.image.setDevicePixelRatio(dpr);
    cache.image.fill(Qt::transparent);
    cache.parts.clear();
    cache.drift = drift;
    cache.box = box;
    QImage parts[kVineParts];
    {
        QPainter painters[kVineParts];
        for (int k = 0; k < kVineParts; ++k) {
            parts[k] = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            parts[k].setDevicePixelRatio(dpr);
            parts[k].fill(Qt::transparent);
            painters[k].begin(&parts[k]);
            painters[k].setRenderHint(QPainter::Antialiasing);
            painters[k].translate(-box.topLeft());
        }
        paintVineParts({&painters[0], &painters[1], &painters[2], &painters[3]}, m_drawSize.width(), m_drawSize.height(), 1, drift, side);
    }
    cache.parts.assign(std::begin(parts), std::end(parts));
    // The whole picture is the parts laid in order.
    QPainter whole(&cache.image);
    for (const QImage &part : cache.parts)
        whole.drawImage(QPointF(0, 0), part);
    return cache;
}
