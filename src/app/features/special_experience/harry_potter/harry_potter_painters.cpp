/*
 * Paints the animated layer of mist, stars, one floating object and a wand, and the still house
 * pattern behind the page. The layer is a pure function of its input: position, alpha and box
 * helpers compute where each piece is for a loop value t, and both the painters and
 * wizardLayerChange() use those same helpers. A piece's box must cover all that its painter draws,
 * or a partial repaint leaves traces behind. Blurred, tinted and scaled pictures are kept in
 * static hashes between frames, with callbacks registered to clear them for the end of the
 * experience.
 */
#include "features/special_experience/harry_potter/harry_potter_painters.h"

#include "core/theme.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/harry_potter/harry_potter_house.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

using Theme::withAlpha;

constexpr double kPi = std::numbers::pi;

// std::fmod keeps the sign of x, so a negative remainder is shifted up by y: positiveMod(-5, 240)
// gives 235. y must be above zero.
double positiveMod(double x, double y)
{
    const double r = std::fmod(x, y);
    return r < 0 ? r + y : r;
}

// Uses floor, not truncation, so the result lies in 0 to 1 for negative input as well: frac(-0.25)
// is 0.75.
double frac(double v)
{
    return v - std::floor(v);
}

// One row per WizardFloatingItem, in the order of the enum, since data() finds it by index. The
// name must end in a null character, because wizardItemName() passes no length.
struct ItemData {
    const char16_t *name;
    int size;
};
// Names carry their joiners (U+200C).
constexpr ItemData kItems[kWizardFloatingItems] = {
    {u"خاله مارج بادشده", 164},
    {u"ماشین پرنده\u200Cی ویزلی\u200Cها", 178},
    {u"کلاه گروه\u200Cبندی", 146},
    {u"نامه\u200Cی هاگوارتز", 138},
    {u"اسنیچ طلایی", 126},
    {u"کلید بالدار", 140},
    {u"جاروی پرنده", 176},
    {u"کتاب هیولایی", 152},
};

// Clamps to the table, so a value outside the enum gives the first or last object rather than a
// read past the end.
const ItemData &data(WizardFloatingItem item)
{
    return kItems[std::clamp(int(item), 0, kWizardFloatingItems - 1)];
}

// One soft mist ellipse: its shape blurred once per size, coloured once per house.
const QImage &mistSprite(int width, int height, QColor color)
{
    // The returned reference points into a hash, so use it before the next call: an insertion may
    // move the entries and the release callback clears them.
    static QHash<quint64, QImage> masks;
    static QHash<quint64, QImage> sprites;
    // A static initialiser runs once, so the callback is registered on the first call only; the
    // comma expression merely gives the bool its value.
    [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(ExperienceKind::HarryPotter, [] {
                                                       masks.clear();
                                                       sprites.clear();
                                                   }),
                                                   true);
    // Packs width and height into 32 bits, then puts them above the 32 bits of colour. Both sides
    // must stay below 65536, or different sizes could share a key.
    const quint64 size = (quint64(width) << 16) | quint64(height);
    const quint64 key = (size << 32) ^ color.rgba();
    auto it = sprites.find(key);
    if (it != sprites.end())
        return *it;
    // The mask is looked up by size alone, so a change of house reuses the costly blur and repeats
    // just the tinting.
    auto mask = masks.find(size);
    if (mask == masks.end()) {
        QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 0, width, height));
        p.end();
        mask = masks.insert(size, ExperienceKit::blurred(shape, 24, true));
    }
    return *sprites.insert(key, wizardTinted(*mask, color));
}

} // namespace

QString wizardItemName(WizardFloatingItem item)
{
    return QString::fromUtf16(data(item).name);
}

int wizardItemSize(WizardFloatingItem item)
{
    return data(item).size;
}

int wizardItemAtlasCell(WizardFloatingItem item)
{
    return std::clamp(int(item), 0, kWizardFloatingItems - 1) + 1;
}

// A triangle wave: 0.25 gives 0.5, 0.5 gives 1, 0.75 gives 0.5 again. The object thus travels to
// one edge and back at an even pace, without a jump where v passes a whole number.
double wizardTriangle(double v)
{
    return 1 - std::abs(2 * frac(v) - 1);
}

// Keeps the centre g away from the sides, and below 156 and above 128 pixels of free space at top
// and bottom. For the hat, g is 0.72 * 146 = 105.12, so in a view 1000 wide x runs from 105.12 to
// 894.88. The span is at least 1, so a small view gives a nearly still object instead of a
// reversed range. The speeds are whole numbers, so t = 1 lands where t = 0 began.
QPointF wizardFloatingPosition(WizardFloatingItem item, const WizardMotionSeed &seed, double t, const QSizeF &size)
{
    const double g = 0.72 * wizardItemSize(item);
    const double x = g + wizardTriangle(seed.phaseX + seed.speedX * t) * std::max(size.width() - 2 * g, 1.0);
    const double top = 156 + g;
    const double y = top + wizardTriangle(seed.phaseY + seed.speedY * t) * std::max(size.height() - 128 - g - top, 1.0);
    return {x, y};
}

namespace {

// A null rectangle stands for no restriction, so callers that pass no exposed area get all the
// pieces.
bool meets(const QRect &box, const QRect &exposed)
{
    return exposed.isNull() || box.intersects(exposed);
}

// Scatters the stars without random numbers, so each keeps its place from frame to frame. Star 1
// sits at 73/101 of the width and 47/79 * 0.78 of the height. The factor 0.78 keeps them out of
// the lowest part of the view.
QPointF starCentre(int index, const QSizeF &size)
{
    return {double((73 * index) % 101) / 101 * size.width(), double((47 * index) % 79) / 79 * size.height() * 0.78};
}

double starRadius(int index)
{
    return 0.65 + 0.28 * (index % 3);
}

QColor mistColor(WizardHouse house)
{
    return withAlpha(WizardHouses::palette(house).deep, 0.035);
}

// Widths cycle through 150, 198 and 246 and heights through 34 and 52, which makes six shapes;
// mist 6 shares the sprite of mist 0.
const QImage &mistSpriteOf(int index, WizardHouse house)
{
    return mistSprite(150 + 48 * (index % 3), 34 + 18 * (index % 2), mistColor(house));
}

} // namespace

// Built from the same centre and radius as the painted star, with one pixel more for the
// antialiased rim, then rounded outwards to whole pixels.
QRect wizardStarBox(int index, const QSizeF &size)
{
    const QPointF c = starCentre(index, size);
    const double r = starRadius(index) + 1;
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect();
}

// The sine term runs from 0 to 2, so the alpha stays between 15 and 38. The index shifts the
// phase, so the stars do not twinkle in step. Since 4 * pi * t makes two full turns, t = 0 and t =
// 1 match.
int wizardStarAlpha(int index, double t)
{
    return qRound(255 * (0.06 + 0.045 * (std::sin(index + 4 * kPi * t) + 1)));
}

// Placed on whole pixels, so the mist's box changes only when its picture moves.
QRect wizardMistBox(int index, const QSizeF &size, WizardHouse house, double t, bool motionEnabled)
{
    // Even mists drift right by up to 24 pixels as t goes from 0 to 1, odd ones left by up to 18;
    // without motion they rest at their starting places.
    const double drift = motionEnabled ? (index % 2 == 0 ? 24 * t : -18 * t) : 0;
    // Wraps the centre over a span 120 pixels wider than the view on each side. At width 1000 and
    // t = 0, mist 6 starts from 1362, wraps to 122 and ends up at 2.
    const double cx = positiveMod(227 * index + drift, size.width() + 240) - 120;
    const double cy = (0.28 + 0.14 * (index % 5)) * size.height();
    // The box takes its size from the finished sprite, not from the ellipse asked for, so it fits
    // whatever size the blur returned.
    const QImage &sprite = mistSpriteOf(index, house);
    return {QPoint(qRound(cx - sprite.width() / 2.0), qRound(cy - sprite.height() / 2.0)), sprite.size()};
}

// The glow's square holds the turning picture too: its corners reach S / sqrt 2 < g.
QRect wizardItemBox(const WizardLayerInput &input, const QSizeF &size)
{
    // The factor 0.72 must equal the one in wizardFloatingPosition() and
    // paintWizardFloatingItem(), or box and picture drift apart.
    const double g = 0.72 * wizardItemSize(input.item);
    const QPointF centre = wizardFloatingPosition(input.item, input.seed, input.t, size);
    return QRectF(centre.x() - g, centre.y() - g, 2 * g, 2 * g).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The offset (-54, 36) and glow radius 20 repeat those of paintWizardWand() and must change with
// them. The tail lies lower than the tip, so the rectangle needs normalising. The margin of 3
// covers half of the 5 pixel pen. A tip at (100, 100) gives a box from (42, 79) to (121, 140).
QRect wizardWandBox(QPointF tip)
{
    const QRectF shaft = QRectF(tip + QPointF(-54, 36), tip).normalized().adjusted(-3, -3, 3, 3);
    const QRectF glow(tip.x() - 20, tip.y() - 20, 40, 40);
    return shaft.united(glow).toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRegion wizardLayerChange(const QSizeF &size, const WizardLayerInput &from, const WizardLayerInput &to)
{
    const QRect whole(QPoint(0, 0), size.toSize());
    // These inputs can alter pieces anywhere, so the whole view is repainted. Sheets are compared
    // by cache key, which avoids comparing pixels.
    if (from.item != to.item || !(from.seed == to.seed) || from.house != to.house || from.motionEnabled != to.motionEnabled
        || from.atlas.cacheKey() != to.atlas.cacheKey())
        return whole;
    QRegion change;
    if (from.t != to.t) {
        // A star does not move, so it counts only when its rounded alpha takes another step;
        // between close frames many are skipped.
        for (int i = 0; i < kWizardStars; ++i) {
            if (wizardStarAlpha(i, from.t) != wizardStarAlpha(i, to.t))
                change += wizardStarBox(i, size);
        }
        for (int i = 0; i < kWizardMists; ++i) {
            const QRect before = wizardMistBox(i, size, from.house, from.t, from.motionEnabled);
            const QRect after = wizardMistBox(i, size, to.house, to.t, to.motionEnabled);
            // Both places are needed: the old one to erase the mist, the new one to draw it. The
            // object and the wand below follow the same rule.
            if (before != after)
                change += QRegion(before) + after;
        }
        change += QRegion(wizardItemBox(from, size)) + wizardItemBox(to, size);
    }
    if (from.pointer != to.pointer) {
        // A wand is on screen only with a pointer and motion, the same condition as in
        // paintWizardLayer(). A pointer that appears or disappears adds just one box.
        if (from.pointer && from.motionEnabled)
            change += wizardWandBox(*from.pointer);
        if (to.pointer && to.motionEnabled)
            change += wizardWandBox(*to.pointer);
    }
    // Cuts off boxes that reach past the view, such as mist at the sides. Equal inputs give an
    // empty region.
    return change & whole;
}

void paintWizardAtmosphere(QPainter &painter, const QSizeF &size, WizardHouse house, double t, bool motionEnabled,
                           const QRect &exposed)
{
    for (int i = 0; i < kWizardMists; ++i) {
        const QRect box = wizardMistBox(i, size, house, t, motionEnabled);
        if (meets(box, exposed))
            painter.drawImage(box.topLeft(), mistSpriteOf(i, house));
    }
}

void paintWizardStars(QPainter &painter, const QSizeF &size, WizardHouse house, double t, const QRect &exposed)
{
    // A copy of the palette colour, because its alpha is overwritten for each star.
    QColor accent = WizardHouses::palette(house).accent;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kWizardStars; ++i) {
        if (!meets(wizardStarBox(i, size), exposed))
            continue;
        const double radius = starRadius(i);
        // Twinkling between 0.06 and 0.15 twice a loop, in the steps the box follows.
        accent.setAlpha(wizardStarAlpha(i, t));
        painter.setBrush(accent);
        painter.drawEllipse(starCentre(i, size), radius, radius);
    }
    painter.restore();
}

namespace {

// The object's glow, kept per size and house: the same disc on every frame.
const QImage &itemGlow(double g, WizardHouse house, qreal ratio)
{
    // The pixel ratio is part of the key, so a move to a screen with another scale builds a sharp
    // picture of its own. As with the mist, the returned reference lasts only until the hash next
    // changes.
    static QHash<QString, QImage> kept;
    [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(ExperienceKind::HarryPotter, [] { kept.clear(); }), true);
    const QString key = QStringLiteral("%1/%2/%3").arg(g).arg(int(house)).arg(ratio);
    auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    const WizardHouses::Palette &colours = WizardHouses::palette(house);
    // Rounds up so that the rim is not cut: g = 105.12 at ratio 1.5 needs 315.36 pixels and gets
    // 316. With the ratio set before the painter opens, the drawing below can use logical units.
    const int pixels = int(std::ceil(2 * g * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(g, g), g);
    glow.setColorAt(0, withAlpha(colours.deep, 0.24));
    glow.setColorAt(0.48, withAlpha(colours.accent, 0.1));
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(g, g), g, g);
    p.end();
    return *kept.insert(key, image);
}

// The object's cell of the sheet at its size, tinted in the house colour over the picture only;
// kept per sheet, object, house and pixel ratio.
const QImage &tintedCell(const QImage &atlas, WizardFloatingItem item, WizardHouse house, qreal ratio)
{
    static QHash<QString, QImage> kept;
    [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(ExperienceKind::HarryPotter, [] { kept.clear(); }), true);
    // The sheet's cache key leads, so a newly loaded or altered sheet does not pick up cells cut
    // from the earlier one.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(atlas.cacheKey()).arg(int(item)).arg(int(house)).arg(ratio);
    auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    // Bounds the memory held by outdated sheets and ratios. One sheet at one ratio needs at most 8
    // * 3 = 24 entries, so normal use stays below the limit.
    if (kept.size() > 48)
        kept.clear();
    const double side = wizardItemSize(item);
    const int cell = wizardItemAtlasCell(item);
    // Divides as doubles, so a sheet whose side is not a multiple of 3 still splits evenly. Cell
    // 4, the letter, is column 1 and row 1.
    const double cw = atlas.width() / 3.0;
    const double ch = atlas.height() / 3.0;
    const QRectF source((cell % 3) * cw, (cell / 3) * ch, cw, ch);
    const int pixels = int(std::ceil(side * ratio));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, side, side), atlas, source);
    // SourceAtop keeps the alpha already in the layer; plain painting would tint the empty corners
    // and show a square.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(0, 0, side, side), withAlpha(WizardHouses::palette(house).deep, 0.18));
    p.end();
    return *kept.insert(key, layer);
}

} // namespace

void paintWizardFloatingItem(QPainter &painter, const QSizeF &size, const WizardLayerInput &input)
{
    const double side = wizardItemSize(input.item);
    const double g = 0.72 * side;
    // Takes the scale of the target, so the kept pictures match its pixels; without a device it
    // falls back to 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF centre = wizardFloatingPosition(input.item, input.seed, input.t, size);
    // The glow is round: it needs no turning.
    painter.drawImage(centre - QPointF(g, g), itemGlow(g, input.house, ratio));
    // Without a sheet only the glow appears, and the object joins it once the input carries one.
    if (input.atlas.isNull())
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(centre);
    // Amounts to 360 * t * spin + 180 * phaseX degrees: with phaseX 0.23, spin 1 and t 0.25 that
    // is 131.4. A whole spin closes the loop without a jerk. The translation comes first, so the
    // picture turns about its own centre.
    painter.rotate((2 * kPi * input.t * input.seed.spin + kPi * input.seed.phaseX) * 180 / kPi);
    painter.drawImage(QRectF(-side / 2, -side / 2, side, side), tintedCell(input.atlas, input.item, input.house, ratio));
    painter.restore();
}

QImage wizardTinted(const QImage &mask, const QColor &color)
{
    QImage tinted = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At ratio 1 a painter unit is one pixel, so the rectangle below fits the image exactly. The
    // mask's own ratio is put back after painting.
    tinted.setDevicePixelRatio(1);
    QPainter p(&tinted);
    // SourceIn replaces the mask's colour and multiplies the alphas: mask alpha 128 stays 128
    // under an opaque colour and becomes about 64 under a half transparent one.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), tinted.size()), color);
    p.end();
    tinted.setDevicePixelRatio(mask.devicePixelRatio());
    return tinted;
}

void paintWizardWand(QPainter &painter, QPointF tip, WizardHouse house)
{
    const WizardHouses::Palette &colours = WizardHouses::palette(house);
    const QPointF tail = tip + QPointF(-54, 36);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF span = QRectF(tail, tip).normalized();
    // Runs along x only, which suffices because the tail is always 54 pixels left of the tip: dark
    // wood at the tail, the accent at the tip.
    QLinearGradient shaft(span.left(), 0, span.right(), 0);
    shaft.setColorAt(0, QColor::fromRgba(0xFF24140E));
    shaft.setColorAt(0.5, colours.deep);
    shaft.setColorAt(1, colours.accent);
    painter.setPen(QPen(QBrush(shaft), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(tail, tip);
    QRadialGradient glow(tip, 20);
    glow.setColorAt(0, withAlpha(colours.accent, 0.64));
    glow.setColorAt(0.5, withAlpha(colours.deep, 0.22));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(tip, 20, 20);
    // Drawn last, so the bright point lies on top of the glow and the shaft's end.
    painter.setBrush(colours.accent);
    painter.drawEllipse(tip, 3, 3);
    painter.restore();
}

// Paints from back to front, so the wand covers the object and the object covers stars and mist.
// Object and wand are tested here because their painters take no exposed area.
void paintWizardLayer(QPainter &painter, const QSizeF &size, const WizardLayerInput &input, const QRect &exposed)
{
    paintWizardAtmosphere(painter, size, input.house, input.t, input.motionEnabled, exposed);
    paintWizardStars(painter, size, input.house, input.t, exposed);
    if (meets(wizardItemBox(input, size), exposed))
        paintWizardFloatingItem(painter, size, input);
    if (input.pointer && input.motionEnabled && meets(wizardWandBox(*input.pointer), exposed))
        paintWizardWand(painter, *input.pointer, input.house);
}

namespace {

void paintGryffindor(QPainter &painter, const QSizeF &size)
{
    // A pen of width 0 is cosmetic: one device pixel wide at any scale.
    painter.setPen(QPen(withAlpha(QColor::fromRgba(0xFFE9C46A), 0.055), 0));
    for (double y = 120; y < size.height(); y += 52) {
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
        // Shifts every other row by half of the 108 pixel brick. Row 120 gives lround(2.31) = 2
        // and starts at 0, row 172 gives 3 and starts at 54.
        const double start = std::lround(y / 52) % 2 == 1 ? 54 : 0;
        for (double x = start; x < size.width(); x += 108)
            painter.drawLine(QPointF(x, y), QPointF(x, y + 52));
    }
    const QPointF centre(0.78 * size.width(), 0.38 * size.height());
    QRadialGradient glow(centre, 260);
    glow.setColorAt(0, withAlpha(QColor::fromRgba(0xFFD65A24), 0.12));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 260, 260);
}

void paintHufflepuff(QPainter &painter, const QSizeF &size, const QColor &accent)
{
    painter.setPen(QPen(withAlpha(accent, 0.06), 1.2));
    painter.setBrush(Qt::NoBrush);
    for (double y = 150; y < size.height(); y += 70) {
        // Rows alternate because the step equals the divisor: 150 / 70 truncates to 2 and shifts
        // by 34, 220 / 70 to 3 and does not. Changing one 70 without the other breaks the pattern.
        const double shift = int(y / 70) % 2 == 0 ? 34 : 0;
        for (double x = 22; x < size.width(); x += 76) {
            QPolygonF hexagon;
            for (int k = 0; k < 6; ++k)
                hexagon << QPointF(x + shift + 24 * std::cos(k * kPi / 3), y + 24 * std::sin(k * kPi / 3));
            painter.drawPolygon(hexagon);
        }
    }
}

void paintSlytherin(QPainter &painter, const QSizeF &size, const QColor &accent)
{
    painter.setPen(QPen(withAlpha(QColor::fromRgba(0xFFAFC5BE), 0.035), 1));
    for (double y = 110; y < size.height(); y += 54) {
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
        // Staggers the stones by half their 124 pixel length: 110 / 54 truncates to 2, 164 / 54 to
        // 3.
        const double start = int(y / 54) % 2 == 1 ? 62 : 0;
        for (double x = start; x < size.width(); x += 124)
            painter.drawLine(QPointF(x, y), QPointF(x, y + 54));
    }
    painter.setPen(QPen(withAlpha(accent, 0.065), 1.4));
    // An open path is still filled by a set brush, so it is cleared to leave the waves as lines.
    painter.setBrush(Qt::NoBrush);
    for (double y = 160; y < size.height(); y += 62) {
        QPainterPath wave(QPointF(0, y));
        for (double x = 0; x < size.width(); x += 80) {
            // Two curves make one 80 pixel period, first up, then down, and each period starts
            // where the last ended. A control point 12 pixels off the line bends the curve by 6.
            wave.quadTo(QPointF(x + 20, y - 12), QPointF(x + 40, y));
            wave.quadTo(QPointF(x + 60, y + 12), QPointF(x + 80, y));
        }
        painter.drawPath(wave);
    }
    const QPointF centre(0.72 * size.width(), 0.32 * size.height());
    QRadialGradient glow(centre, 240);
    glow.setColorAt(0, withAlpha(QColor::fromRgba(0xFF2DA77D), 0.12));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 240, 240);
}

} // namespace

void paintWizardBackdrop(QPainter &painter, const QSizeF &size, WizardHouse house)
{
    const WizardHouses::Palette &colours = WizardHouses::palette(house);
    // The pattern helpers change pen and brush without restoring them; this pair keeps that from
    // the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(size.width(), 0), QPointF(0, size.height()));
    // The top right corner is translucent, so what was painted there before shows through.
    fill.setColorAt(0, withAlpha(colours.deep, 0.46));
    fill.setColorAt(0.46, colours.background);
    fill.setColorAt(1, colours.surface);
    painter.fillRect(QRectF(QPointF(0, 0), size), fill);
    // There is no default: a value outside the enum still gets a gradient, as palette() clamps,
    // but no pattern.
    switch (house) {
    case WizardHouse::Gryffindor: paintGryffindor(painter, size); break;
    case WizardHouse::Hufflepuff: paintHufflepuff(painter, size, colours.accent); break;
    case WizardHouse::Slytherin: paintSlytherin(painter, size, colours.accent); break;
    }
    painter.restore();
}
