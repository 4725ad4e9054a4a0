/*
 * Supplies drawing and timing helpers: paths read from text, eased progress, repeatable
 * pseudo-random numbers, gradients, blurred shadows and image fades. Timing goes from a raw
 * progress through interval to curveAt, and both gradients place their ends with alignmentPoint
 * and their colours with evenStops. paintRoundedBoxShadow is the quick way for plain rounded boxes
 * and hands what it cannot shorten to paintBoxShadow. The functions keep nothing between calls,
 * apart from the random generator's state and a per-thread store of blurred shadow corners.
 */
#include "features/special_experience/experience_kit.h"

#include "shared/backdrop_blur.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace ExperienceKit {

namespace {

// Reads left to right with one position, m_at, that never goes back. It holds only a view, so the
// text must outlive the reader.
class PathReader {
public:
    explicit PathReader(QStringView text) : m_text(text) {}

    // Nothing left after separators ends the path normally; anything but a letter throws.
    // Coordinates therefore cannot continue a command without repeating its letter: "L 1 2 3 4"
    // fails at the 3.
    std::optional<QChar> command()
    {
        skipSeparators();
        if (m_at >= m_text.size())
            return std::nullopt;
        const QChar c = m_text[m_at];
        if (!c.isLetter())
            throw std::invalid_argument("path text: a command is expected at " + std::to_string(m_at));
        ++m_at;
        return c;
    }

    // Braces fix the evaluation order, so x is read before y; a plain function call would not
    // promise that.
    QPointF point() { return {number(), number()}; }

private:
    void skipSeparators()
    {
        while (m_at < m_text.size() && (m_text[m_at].isSpace() || m_text[m_at] == u','))
            ++m_at;
    }

    // Takes the longest run of number characters and converts it whole, so neighbours need a space
    // or comma: "10-5" is one run, fails to convert and throws. So does an empty run. The
    // typographic minus U+2212 counts as a plain one.
    double number()
    {
        skipSeparators();
        QString digits;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == QChar(0x2212))
                digits += u'-';
            else if (c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')
                digits += c;
            else
                break;
            ++m_at;
        }
        bool ok = false;
        const double value = digits.toDouble(&ok);
        if (!ok)
            throw std::invalid_argument("path text: a number is expected at " + std::to_string(m_at));
        return value;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

QPainterPath pathFromText(QStringView text)
{
    PathReader reader(text);
    QPainterPath path;
    while (const std::optional<QChar> command = reader.command()) {
        switch (command->unicode()) {
        case 'M': path.moveTo(reader.point()); break;
        case 'L': path.lineTo(reader.point()); break;
        case 'Q': {
            // Read into a local first, because the order in which two arguments are evaluated is
            // unspecified and the points could swap.
            const QPointF control = reader.point();
            path.quadTo(control, reader.point());
            break;
        }
        case 'C': {
            const QPointF first = reader.point();
            const QPointF second = reader.point();
            path.cubicTo(first, second, reader.point());
            break;
        }
        case 'Z': path.closeSubpath(); break;
        default: throw std::invalid_argument("path text: unknown command " + QString(*command).toStdString());
        }
    }
    return path;
}

QEasingCurve easing(Curve curve)
{
    switch (curve) {
    case Curve::Linear: return QEasingCurve::Linear;
    case Curve::EaseIn: return QEasingCurve::InQuad;
    case Curve::EaseInCubic: return QEasingCurve::InCubic;
    case Curve::EaseOutCubic: return QEasingCurve::OutCubic;
    case Curve::EaseInOutCubic: return QEasingCurve::InOutCubic;
    case Curve::EaseOutBack: {
        QEasingCurve back(QEasingCurve::OutBack);
        // Below Qt's default of about 1.7, so the curve swings less far past its end.
        back.setOvershoot(1.2);
        return back;
    }
    }
    return QEasingCurve::Linear;
}

// Only the progress is clamped. EaseOutBack still rises above 1 before it settles, so a caller
// that feeds an opacity must bound the result itself.
double curveAt(Curve curve, double t)
{
    return easing(curve).valueForProgress(std::clamp(t, 0.0, 1.0));
}

double interval(double t, double a, double b)
{
    // An empty or reversed span becomes a step at a, which also avoids dividing by zero. Otherwise
    // 0.35 within 0.2 to 0.5 gives 0.15 / 0.3 = 0.5.
    if (b <= a)
        return t < a ? 0.0 : 1.0;
    return std::clamp((t - a) / (b - a), 0.0, 1.0);
}

double interval(double t, double a, double b, Curve curve)
{
    return curveAt(curve, interval(t, a, b));
}

// The fraction left of a hugely scaled sine: neighbouring n land far apart, yet the same n always
// gives the same value. Subtracting the floor keeps negative sines in range too; n = 0 gives 0.
double scatterHash(double n)
{
    const double v = std::sin(12.9898 * n) * 43758.5453;
    return v - std::floor(v);
}

// SplitMix64: the state moves by a fixed step and only the copy z is mixed. Equal states yield
// equal sequences, so adding or reordering draws changes every later value.
std::uint64_t SeededRandom::nextBits()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double SeededRandom::nextDouble()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // reaches 0 but never 1.
    return double(nextBits() >> 11) * (1.0 / 9007199254740992.0);
}

int SeededRandom::nextInt(int bound)
{
    // Returns before drawing, so an empty range does not advance the sequence.
    if (bound <= 0)
        return 0;
    return int(nextBits() % std::uint64_t(bound));
}

// Alignment runs from -1 to 1 around the centre: (-1, -1) is the top left corner. In a box from 0
// to 200, x = 0.5 gives 100 + 0.5 * 100 = 150.
QPointF alignmentPoint(const QRectF &box, QPointF alignment)
{
    return {box.center().x() + alignment.x() * box.width() / 2, box.center().y() + alignment.y() * box.height() / 2};
}

QGradientStops evenStops(const QList<QColor> &colors, const QList<double> &stops)
{
    QGradientStops result;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // A colour without its own stop takes its even place among all colours: three colours with
        // the single stop 0.2 get 0.2, 0.5 and 1. A lone colour is handled apart, as it would
        // divide by zero.
        const double at = i < stops.size() ? stops[i] : colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1);
        result.append({at, colors[i]});
    }
    return result;
}

QLinearGradient linearGradient(const QRectF &box, QPointF from, QPointF to, const QList<QColor> &colors,
                               const QList<double> &stops)
{
    QLinearGradient gradient(alignmentPoint(box, from), alignmentPoint(box, to));
    gradient.setStops(evenStops(colors, stops));
    return gradient;
}

QRadialGradient radialGradient(const QRectF &box, QPointF center, double radius, const QList<QColor> &colors,
                               const QList<double> &stops)
{
    // The radius is a share of the shorter side: 0.5 in a 200 by 100 box is 50.
    QRadialGradient gradient(alignmentPoint(box, center), radius * std::min(box.width(), box.height()));
    gradient.setStops(evenStops(colors, stops));
    return gradient;
}

void paintBoxShadow(QPainter &painter, const QPainterPath &shape, const BoxShadow &shadow)
{
    if (shadow.color.alpha() == 0)
        return;
    QPainterPath grown = shape;
    if (shadow.spread > 0) {
        QPainterPathStroker stroker;
        // Half of a stroke lies outside the outline, so twice the spread grows the shape by
        // exactly the spread.
        stroker.setWidth(shadow.spread * 2);
        stroker.setJoinStyle(Qt::RoundJoin);
        grown = shape.united(stroker.createStroke(shape));
    }
    grown.translate(shadow.offset);
    const double sigma = shadow.blur / 2;
    if (sigma <= 0) {
        painter.fillPath(grown, shadow.color);
        return;
    }
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A Gaussian has practically faded out after three sigma; a smaller margin would cut the
    // shadow off visibly. Blur 12 gives sigma 6 and a margin of 18.
    const double reach = std::ceil(sigma * 3);
    const QRectF area = grown.boundingRect().adjusted(-reach, -reach, reach, reach);
    QImage mask((area.size() * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(scale);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        p.fillPath(grown, shadow.color);
    }
    // The blur works on the mask's own pixels, hence the scale. The painter above is closed by its
    // block before the pixels change.
    blurImage(mask, sigma * scale);
    painter.drawImage(area.topLeft(), mask);
}

namespace {

// Holds what the small mask's pixels depend on; a new influence on the drawing must join it, or
// one style gets another's corners. The offset only moves the finished mask. The cut box keeps its
// fractions, since they shift the antialiased far edges.
struct CornersKey {
    QSize size;
    QSizeF box;
    qreal radius;
    QRgb color;
    double blur;
    qreal scale;
    bool operator==(const CornersKey &) const = default;
};

// The blurred corners of the last few shadows: panels of one style share them, whatever their size,
// so a page of themed panels blurs each style once.
QImage blurredCorners(const CornersKey &key, const std::function<QImage()> &make)
{
    thread_local std::vector<std::pair<CornersKey, QImage>> kept;
    return keptAmong(kept, key, 16, make);
}

} // namespace

void paintRoundedBoxShadow(QPainter &painter, const QRectF &box, qreal radius, const BoxShadow &shadow)
{
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    const double sigma = shadow.blur / 2;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double reach = std::ceil(sigma * 3);
    const QRectF area = box.translated(shadow.offset).adjusted(-reach, -reach, reach, reach);
    const QSize full = (area.size() * scale).toSize().expandedTo({1, 1});
    // Columns and rows this far in from the mask's sides see only straight edges within the blur's
    // reach (three box passes of about sigma each), so every one of them blurs alike.
    const int keep = int(std::ceil((radius + 2 * reach + 4) * scale));
    // Two kept ends and one middle pixel. With radius 10, blur 12 and scale 1, keep is 10 + 36 + 4
    // = 50 and side is 101; a 300 by 80 box has a 336 by 116 mask, so 235 columns and 15 rows are
    // cut.
    const int side = 2 * keep + 1;
    // Each direction long enough is cut on its own: a short, wide panel still blurs only a narrow mask.
    const int cutX = std::max(0, full.width() - side), cutY = std::max(0, full.height() - side);
    // Spread changes the outline, and with nothing to cut the detour saves nothing.
    if (shadow.color.alpha() == 0 || sigma <= 0 || shadow.spread > 0 || (cutX == 0 && cutY == 0)) {
        paintBoxShadow(painter, shape, shadow);
        return;
    }
    // The same corners and edges at the same place within their pixels, the middle cut to one pixel.
    const QSize smallSize(full.width() - cutX, full.height() - cutY);
    const QSizeF cutBox = box.size() - QSizeF(cutX / scale, cutY / scale);
    const QImage small = blurredCorners({smallSize, cutBox, radius, shadow.color.rgba(), shadow.blur, scale}, [&] {
        QImage image(smallSize, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainterPath cut;
        // Where the box stands in the mask does not depend on where the box is: `reach` in from its corner.
        cut.addRoundedRect(QRectF(QPointF(reach, reach), cutBox), radius, radius);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(cut, shadow.color);
        p.end();
        blurImage(image, sigma * scale);
        return image;
    });
    // Uncut directions keep every pixel: their "middle" is the whole run.
    const int keepX = cutX > 0 ? keep : smallSize.width(), keepY = cutY > 0 ? keep : smallSize.height();
    QImage mask(full, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(scale);
    for (int y = 0; y < full.height(); ++y) {
        // Maps a full row to its small one: in the example rows 0 to 49 stay, 50 to 65 repeat row
        // 50, and 66 onwards drop by 15, so 115 reads row 100.
        const int from = y < keepY ? y : (y < keepY + cutY + 1 ? keepY : y - cutY);
        const auto *source = reinterpret_cast<const QRgb *>(small.constScanLine(std::min(from, smallSize.height() - 1)));
        auto *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
        // Needed before the fill below: with no columns cut, keepX equals the width and
        // source[keepX] would lie past the row.
        if (cutX == 0) {
            std::copy(source, source + smallSize.width(), row);
            continue;
        }
        std::copy(source, source + keepX, row);
        // The middle pixel stands for itself and the cut ones, hence the + 1: 50 + 236 + 50 fills
        // all 336 columns.
        std::fill(row + keepX, row + keepX + cutX + 1, source[keepX]);
        std::copy(source + keepX + 1, source + smallSize.width(), row + keepX + cutX + 1);
    }
    painter.drawImage(area.topLeft(), mask);
}

void fadeToEdges(QImage &image, qreal fade)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Measured from pixel centres in image pixels. With fade 4 the outermost pixel keeps
            // 0.5 / 4 = 0.125, and from the fifth inwards nothing changes.
            const qreal edge = std::min({x + 0.5, w - x - 0.5, y + 0.5, h - y - 0.5});
            if (edge >= fade)
                continue;
            const qreal keep = edge / fade;
            const QRgb pixel = row[x];
            // Premultiplied colour must shrink along with alpha, or it would exceed it.
            row[x] = qRgba(int(qRed(pixel) * keep), int(qGreen(pixel) * keep), int(qBlue(pixel) * keep), int(qAlpha(pixel) * keep));
        }
    }
}

// Region rectangles do not overlap, so translucent paint lands once. The clip replaces the
// caller's until the restore, and other painter changes made by paint carry over to the next
// rectangle.
void paintPerRect(QPainter &painter, const QRegion &region, const std::function<void(const QRect &)> &paint)
{
    painter.save();
    for (const QRect &rect : region) {
        painter.setClipRect(rect);
        paint(rect);
    }
    painter.restore();
}

// Sigma counts image pixels, whatever the device pixel ratio. With grow, sigma 4 turns 100 by 100
// into 124 by 124, so the caller must place the result further up and left. A sigma of zero or
// less returns the image as it is, without the margin.
QImage blurred(const QImage &image, double sigma, bool grow)
{
    if (sigma <= 0)
        return image;
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (grow) {
        const int reach = int(std::ceil(sigma * 3));
        QImage larger(source.size() + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32_Premultiplied);
        larger.setDevicePixelRatio(source.devicePixelRatio());
        larger.fill(Qt::transparent);
        QPainter p(&larger);
        p.drawImage(QPoint(reach, reach) / source.devicePixelRatio(), source);
        p.end();
        source = larger;
    }
    blurImage(source, sigma);
    return source;
}

} // namespace ExperienceKit
