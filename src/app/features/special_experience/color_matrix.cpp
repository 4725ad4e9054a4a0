/*
 * Recolours single colours, images and live widgets with a matrix of four rows by five columns.
 * Whole images go through apply(), which picks a path by pixel: opaque ones take integer
 * arithmetic, eight or four at a time where the processor allows, and the rest go through map()
 * with a small cache. drawTinted() renders a widget into a scratch image, tints that and paints
 * it. ColorMatrixEffect takes this route when attached to a widget, and otherwise tints the source
 * pixmap and keeps the result. The paths must agree closely, as neighbouring pixels may take
 * different ones.
 */
#include "features/special_experience/color_matrix.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Only the one function marked for AVX2 uses its instructions, and hasAvx2() decides at run time,
// so the program still runs on processors without them.
#define COLOR_MATRIX_AVX2 1
#endif

namespace {

// Rounds before clamping: 255.6 becomes 256 and then 255, and -3 becomes 0.
int channel(double value)
{
    return std::clamp(int(std::lround(value)), 0, 255);
}

#if defined(COLOR_MATRIX_AVX2)
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The four-pixel path of apply() on eight pixels, each 128-bit half doing what it does on four (all
// the steps stay within their half). Stops at the first eight that are not all opaque and answers
// where it stopped.
__attribute__((target("avx2"))) int tintOpaqueEight(QRgb *line, int x, int right, const __m128i rg[3], const __m128i bo[3])
{
    __m256i rg8[3], bo8[3];
    for (int row = 0; row < 3; ++row) {
        rg8[row] = _mm256_broadcastsi128_si256(rg[row]);
        bo8[row] = _mm256_broadcastsi128_si256(bo[row]);
    }
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(256 << 16);
    const __m256i opaque = _mm256_set1_epi32(255);
    // `right` is inclusive, so x + 7 is the last pixel of the group.
    for (; x + 7 <= right; x += 8) {
        auto *at = reinterpret_cast<__m256i *>(line + x);
        const __m256i px = _mm256_loadu_si256(at);
        // Each opaque pixel gives four set mask bits, so -1 means that all eight are opaque.
        // Otherwise the group is left untouched for the caller.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(px, 24), opaque)) != -1)
            return x;
        const __m256i red = _mm256_and_si256(_mm256_srli_epi32(px, 16), low);
        const __m256i green = _mm256_and_si256(_mm256_srli_epi32(px, 8), low);
        const __m256i pairs = _mm256_or_si256(red, _mm256_slli_epi32(green, 16));
        const __m256i blue = _mm256_or_si256(_mm256_and_si256(px, low), one);
        __m256i sum[3];
        for (int row = 0; row < 3; ++row)
            sum[row] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, rg8[row]), _mm256_madd_epi16(blue, bo8[row])), 14);
        const __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(sum[2], sum[1]), _mm256_packs_epi32(sum[0], opaque));
        const __m256i bg = _mm256_unpacklo_epi8(planes, _mm256_srli_si256(planes, 4));
        const __m256i ra = _mm256_unpacklo_epi8(_mm256_srli_si256(planes, 8), _mm256_srli_si256(planes, 12));
        _mm256_storeu_si256(at, _mm256_unpacklo_epi16(bg, ra));
    }
    return x;
}
#endif

} // namespace

// A straight blend per entry, with 0 for no effect and 1 for the full matrix: an entry of 0.2 on
// the diagonal becomes 0.6 at t = 0.5. `t` is not clamped.
ColorMatrix ColorMatrix::fromIdentity(double t) const
{
    Entries mixed;
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = kIdentity[i] + (m_entries[i] - kIdentity[i]) * t;
    return ColorMatrix(mixed);
}

QRgb ColorMatrix::map(QRgb pixel) const
{
    const double in[4] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel)), double(qAlpha(pixel))};
    int out[4];
    for (int row = 0; row < 4; ++row) {
        // Each row holds the weights of red, green, blue and alpha and then an offset in 0..255
        // units: with a weight of 0.5 and an offset of 10, red 200 gives 110. The input must not
        // be premultiplied.
        const double *m = &m_entries[std::size_t(row) * 5];
        out[row] = channel(m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4]);
    }
    return qRgba(out[0], out[1], out[2], out[3]);
}

QColor ColorMatrix::map(const QColor &color) const
{
    return QColor::fromRgba(map(color.rgba()));
}

// The result is premultiplied unless the image came in as ARGB32, which is converted back; other
// formats stay converted. An identity matrix leaves even the format alone.
void ColorMatrix::apply(QImage &image) const
{
    if (isIdentity() || image.isNull())
        return;
    const QImage::Format original = image.format();
    if (original != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    apply(image, image.rect());
    if (original == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
}

// `area` is in image pixels and is cut to the image. Formats other than premultiplied ARGB32 are
// left untouched, except RGB32 when the matrix keeps alpha.
void ColorMatrix::apply(QImage &image, const QRect &area) const
{
    const QRect rect = area & image.rect();
    const bool keepsAlpha = keepsAlphaChannel();
    const bool rgb32 = image.format() == QImage::Format_RGB32 && keepsAlpha;
    if (isIdentity() || rect.isEmpty() || (image.format() != QImage::Format_ARGB32_Premultiplied && !rgb32))
        return;
    // A page is nearly all opaque pixels: where alpha stays as it is, they take a fixed-point path of
    // nine products (within one unit of map()); the rest go through map() unpremultiplied.
    const Entries &e = m_entries;
    int fixed[3][4];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            fixed[row][col] = int(std::lround(e[std::size_t(row * 5 + col)] * 65536));
        // Alpha is 255 on this path, so its share is folded into the constant. The added 32768 is
        // half a unit, which makes the shift round: weight 0.5, offset 10 and red 201 give 110.5
        // and then 111, as in map(). The sum must fit an int.
        fixed[row][3] = int(std::lround((e[std::size_t(row * 5 + 3)] * 255 + e[std::size_t(row * 5 + 4)]) * 65536)) + 32768;
    }
    Remembered remembered{*this, {}};
    auto mixed = [&fixed](int row, int r, int g, int b) {
        const int v = (fixed[row][0] * r + fixed[row][1] * g + fixed[row][2] * b + fixed[row][3]) >> 16;
        return std::clamp(v, 0, 255);
    };
#if defined(__SSE2__)
    // Four opaque pixels at a time: 2.14 fixed-point weights in 16-bit pairs, the offset riding on a
    // constant 256 beside blue, the sums clamped to 0..255 by the saturating packs.
    bool wide = keepsAlpha;
    __m128i rg[3], bo[3];
    for (int row = 0; row < 3 && wide; ++row) {
        const double *m = &e[std::size_t(row) * 5];
        const double offset = m[3] * 255 + m[4];
        // A signed 16-bit weight with 14 fraction bits ends just below 2, and an offset of 500
        // needs 32032 of 32767. Larger values send the whole area down the scalar path.
        wide = std::abs(m[0]) < 1.99 && std::abs(m[1]) < 1.99 && std::abs(m[2]) < 1.99 && std::abs(offset) < 500;
        // The mask keeps a negative weight from spilling into its neighbour: -0.5 becomes 0xE000.
        auto weight = [](double v) { return int(std::lround(v * 16384)) & 0xFFFF; };
        // The multiplication by 256 gives back what is divided out here, and 8192 is the rounding
        // half. An offset of 10 is stored as 672, and 672 * 256 >> 14 is 10.
        const int bias = int(std::lround((offset * 16384 + 8192) / 256));
        rg[row] = _mm_set1_epi32(weight(m[0]) | (weight(m[1]) << 16));
        bo[row] = _mm_set1_epi32(weight(m[2]) | ((bias & 0xFFFF) << 16));
    }
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(256 << 16);
    const __m128i opaque = _mm_set1_epi32(255);
#if defined(COLOR_MATRIX_AVX2)
    const bool avx2 = wide && hasAvx2();
#endif
#endif
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        int x = rect.left();
#if defined(__SSE2__)
        for (; wide && x + 3 <= rect.right(); x += 4) {
#if defined(COLOR_MATRIX_AVX2)
            if (avx2) {
                // Runs as far as it can, then leaves the mixed or short remainder to the
                // four-pixel step, after which it is tried again.
                x = tintOpaqueEight(line, x, rect.right(), rg, bo);
                if (x + 3 > rect.right())
                    break;
            }
#endif
            auto *at = reinterpret_cast<__m128i *>(line + x);
            const __m128i px = _mm_loadu_si128(at);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(px, 24), opaque)) != 0xFFFF) {
                // One translucent pixel sends the group through one by one, each by the path its
                // alpha calls for.
                for (int i = 0; i < 4; ++i) {
                    const QRgb pixel = line[x + i];
                    if (qAlpha(pixel) == 255) {
                        const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
                        line[x + i] = qRgba(mixed(0, r, g, b), mixed(1, r, g, b), mixed(2, r, g, b), 255);
                    } else if (pixel != 0) {
                        line[x + i] = remembered(pixel);
                    }
                }
                continue;
            }
            const __m128i red = _mm_and_si128(_mm_srli_epi32(px, 16), low);
            const __m128i green = _mm_and_si128(_mm_srli_epi32(px, 8), low);
            const __m128i pairs = _mm_or_si128(red, _mm_slli_epi32(green, 16));
            const __m128i blue = _mm_or_si128(_mm_and_si128(px, low), one);
            __m128i sum[3];
            for (int row = 0; row < 3; ++row)
                sum[row] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, rg[row]), _mm_madd_epi16(blue, bo[row])), 14);
            // Bytes B0..B3 G0..G3 R0..R3 A0..A3, then laid out pixel by pixel.
            const __m128i planes = _mm_packus_epi16(_mm_packs_epi32(sum[2], sum[1]), _mm_packs_epi32(sum[0], opaque));
            // Interleaving the planes gives B G, then R A pairs, and joining those gives the B G R
            // A bytes of a QRgb in little-endian memory.
            const __m128i bg = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 4));
            const __m128i ra = _mm_unpacklo_epi8(_mm_srli_si128(planes, 8), _mm_srli_si128(planes, 12));
            _mm_storeu_si128(at, _mm_unpacklo_epi16(bg, ra));
        }
#endif
        for (; x <= rect.right(); ++x) {
            const QRgb pixel = line[x];
            if (keepsAlpha && qAlpha(pixel) == 255) {
                const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
                line[x] = qRgba(mixed(0, r, g, b), mixed(1, r, g, b), mixed(2, r, g, b), 255);
            } else if (pixel != 0 || !keepsAlpha) {
                // A fully transparent pixel stays zero while alpha is kept. A matrix that changes
                // alpha can make it visible, so then it is mapped too.
                line[x] = remembered(pixel);
            }
        }
    }
}

// Filled on first use, so an all-opaque area never allocates it. Every slot starts as the true
// answer for 0, so no slot needs an "empty" mark.
QRgb ColorMatrix::Remembered::operator()(QRgb pixel)
{
    // A page repeats a few colours over most of its pixels: each is mapped once.
    if (entries.empty())
        entries.assign(kSize, {0, qPremultiply(matrix.map(qUnpremultiply(0)))});
    // The top kBits of the product choose the slot; a different colour in that slot is simply
    // replaced.
    Entry &entry = entries[(pixel * 2654435761u) >> (32 - kBits)];
    if (entry.in != pixel)
        entry = {pixel, qPremultiply(matrix.map(qUnpremultiply(pixel)))};
    return entry.out;
}

bool ColorMatrix::keepsAlphaChannel() const
{
    // Compared exactly, since the callers skip alpha altogether on a yes.
    const Entries &e = m_entries;
    return e[15] == 0 && e[16] == 0 && e[17] == 0 && e[18] == 1 && e[19] == 0;
}

void ColorMatrix::drawTinted(QPainter *painter, QWidget *widget, const QRegion &region, QImage &scratch,
                             QWidget::RenderFlags flags, bool opaque) const
{
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QSize pixels = (QSizeF(widget->size()) * ratio).toSize();
    const QImage::Format format =
        opaque && keepsAlphaChannel() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    // The scratch image is kept between calls and rebuilt when its size or format no longer fits.
    // Only the pixels inside `region` are current.
    if (scratch.size() != pixels || scratch.format() != format) {
        scratch = QImage(pixels, format);
        scratch.setDevicePixelRatio(ratio);
    }
    if (format == QImage::Format_ARGB32_Premultiplied) {
        QPainter clear(&scratch);
        // Source mode replaces the old pixels; blending a transparent colour over them would leave
        // the previous frame showing.
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &rect : region)
            clear.fillRect(rect, Qt::transparent);
    }
    // render() puts the region's top left corner at the given offset, so passing that same corner
    // keeps widget coordinates in the scratch.
    renderAsOnScreen(widget, &scratch, region.boundingRect().topLeft(), region, flags);
    for (const QRect &rect : region) {
        // From logical to scratch pixels: at a ratio of 2, (10, 5) sized 20 by 8 becomes (20, 10)
        // sized 40 by 16.
        const QRect device = QRectF(QRectF(rect).topLeft() * ratio, QRectF(rect).size() * ratio).toAlignedRect();
        apply(scratch, device);
        painter->drawImage(QRectF(rect), scratch, QRectF(device));
    }
}

ColorMatrixEffect::ColorMatrixEffect(QObject *parent) : QGraphicsEffect(parent) {}

void ColorMatrixEffect::setMatrix(const ColorMatrix &matrix)
{
    if (matrix == m_matrix)
        return;
    m_matrix = matrix;
    // draw() compares only the source, so an old tinted copy would otherwise survive a change of
    // matrix.
    m_source = m_tinted = QImage();
    update();
}

void ColorMatrixEffect::attachTo(QWidget *widget)
{
    m_widget = widget;
    // The widget takes ownership of the effect; m_widget is what lets draw() repaint just the
    // exposed part.
    widget->setGraphicsEffect(this);
}

void ColorMatrixEffect::draw(QPainter *painter)
{
    if (m_matrix.isIdentity()) {
        drawSource(painter);
        return;
    }
    if (m_widget && m_widget->graphicsEffect() == this) {
        // The painter stands in the widget's coordinates; what Qt repaints is its system clip (and
        // the clip of a cache being filled), anything else of the widget is left as it is.
        const QRect whole = m_widget->rect();
        QRegion region;
        if (QPaintEngine *engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty())
            region = painter->deviceTransform().inverted().map(engine->systemClip());
        if (painter->hasClipping())
            region = region.isEmpty() ? painter->clipRegion() : region & painter->clipRegion();
        // Empty here means that no limit was found, so the whole widget is drawn.
        region = region.isEmpty() ? QRegion(whole) : region & whole;
        if (region.isEmpty())
            return;
        m_matrix.drawTinted(painter, m_widget, region, m_scratch, QWidget::DrawChildren,
                            m_widget->testAttribute(Qt::WA_OpaquePaintEvent));
        return;
    }
    QPoint offset;
    QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // Qt renders the whole widget for every repaint over it, mostly unchanged: the tinted copy is
    // kept until the source's pixels change.
    const QImage image = source.toImage();
    if (image != m_source) {
        m_source = image;
        // Shares its pixels with m_source until apply() writes, which detaches the copy and leaves
        // the original for the next comparison.
        m_tinted = image;
        m_matrix.apply(m_tinted);
    }
    const QTransform saved = painter->worldTransform();
    // The pixmap and its offset are already in device coordinates, so the painter's own transform
    // must not be applied again.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, m_tinted);
    painter->setWorldTransform(saved);
}

void renderAsOnScreen(QWidget *widget, QPaintDevice *target, const QPoint &offset, const QRegion &region,
                      QWidget::RenderFlags flags)
{
    QPainter painter(target);
    painter.setLayoutDirection(QGuiApplication::layoutDirection());
    widget->render(&painter, offset, region, flags);
}

// Keeps the part of the matrix that acts on points with z = 0, dropping the third row and column.
// QTransform multiplies row vectors, so the columns of `m` become its rows: a move by (10, 4) sits
// in m(0, 3) and m(1, 3) and ends up as dx and dy.
QTransform toProjective2D(const QMatrix4x4 &m)
{
    // QTransform maps (x, y) as x' = m11 x + m21 y + dx over w = m13 x + m23 y + m33.
    return QTransform(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
}
