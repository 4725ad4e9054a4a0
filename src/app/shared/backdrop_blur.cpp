/*
 * Paints a blurred still of whatever lies behind a widget. Painting compares the owner's place in
 * its window and its size with those of the kept picture; on a difference it queues one rebuild
 * for after the paint and meanwhile draws the old picture. The rebuild renders the widgets behind
 * the owner into a small image, blurs that and asks for another paint, which stretches it over the
 * owner. The blur runs box averages along rows and columns three times, in SSE2 lanes where their
 * division is exact and in plain integers otherwise, with the same result.
 */
#include "shared/backdrop_blur.h"

#include "shared/app_theme.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

double PerformanceTuning::blurSigma(double requested)
{
    // Written as a negated comparison so that NaN gives 0 too.
    if (!(requested > 0))
        return 0.0;
    return std::clamp(requested, 0.0, 8.0);
}

namespace {

// Box widths whose three passes approximate a Gaussian (after W. Jarosz and I. Kuckir).
std::vector<int> boxesForGauss(double sigma, int passes)
{
    // A box of width w has variance (w * w - 1) / 12, and variances add over the passes; this is
    // the width that would match sigma exactly.
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that a box centres on its pixel and the picture does not shift.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many passes take the smaller width. For sigma 2 and three passes ideal is 4.12, lower 3
    // and upper 5, m rounds 1.5 to 2, and the boxes are 3, 3 and 5.
    const double m = std::round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes)
                                / (-4 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < passes; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

// (x + window / 2) / window for every sum a pass can reach, by a multiply and a shift: exact for any
// x up to 255 x window (Granlund and Montgomery).
struct Divider {
    explicit Divider(int window) : half(std::uint32_t(window / 2))
    {
        int bits = 0;
        while ((1 << bits) < window)
            ++bits;
        shift = 32 + bits;
        // The multiplier is 2^shift / window rounded up. Window 5 gives shift 35 and 6871947674; a
        // sum of 13 becomes 15 after adding half, and the result is 3.
        multiplier = ((std::uint64_t(1) << shift) + std::uint64_t(window) - 1) / std::uint64_t(window);
    }
    std::uint32_t operator()(std::uint32_t x) const { return std::uint32_t(((x + half) * multiplier) >> shift); }
    std::uint32_t half;
    int shift;
    std::uint64_t multiplier;
};

// The same division in 16-bit lanes, (x + half) * multiplier >> 16 >> shift, where it is exact for
// every sum up to 255 x window; `exact` is false where no 16-bit multiplier is.
struct LaneDivider {
    explicit LaneDivider(int window) : half(std::uint16_t(window / 2))
    {
        // The largest sum, with half added, has to fit a 16-bit lane. The early returns leave
        // `exact` false, and callers must then use Divider.
        const std::uint64_t largest = 255u * std::uint64_t(window) + half;
        if (window < 2 || largest > 0xFFFF)
            return;
        int bits = 16;
        // Rounding the multiplier up adds an error that grows with the sum; it cannot reach the
        // next whole number once 2^bits exceeds largest * (window - 1). Window 5 has largest 1277,
        // so 16 bits suffice and the multiplier is 13108.
        while ((std::uint64_t(1) << bits) <= largest * std::uint64_t(window - 1))
            ++bits;
        const std::uint64_t m = ((std::uint64_t(1) << bits) + std::uint64_t(window) - 1) / std::uint64_t(window);
        if (m > 0xFFFF)
            return;
        multiplier = std::uint16_t(m);
        shift = bits - 16;
        exact = true;
    }
    std::uint16_t half;
    std::uint16_t multiplier = 0;
    int shift = 0;
    bool exact = false;
};

inline void addPixel(std::uint32_t *sum, QRgb p)
{
    sum[0] += p >> 24, sum[1] += (p >> 16) & 0xff, sum[2] += (p >> 8) & 0xff, sum[3] += p & 0xff;
}
// A difference may wrap below zero, but unsigned arithmetic brings the sum back to its true value,
// as a window's total is never negative.
inline void movePixel(std::uint32_t *sum, QRgb add, QRgb drop)
{
    sum[0] += (add >> 24) - (drop >> 24);
    sum[1] += ((add >> 16) & 0xff) - ((drop >> 16) & 0xff);
    sum[2] += ((add >> 8) & 0xff) - ((drop >> 8) & 0xff);
    sum[3] += (add & 0xff) - (drop & 0xff);
}
// Each average is at most 255, so the shifted channels cannot run into one another; their order
// matches addPixel.
inline QRgb average(const std::uint32_t *sum, const Divider &divide)
{
    return (divide(sum[0]) << 24) | (divide(sum[1]) << 16) | (divide(sum[2]) << 8) | divide(sum[3]);
}

#if defined(__SSE2__)
inline __m128i widen(const void *pixels)
{
    // Two pixels' eight channels in 16-bit lanes.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(static_cast<const __m128i *>(pixels)), _mm_setzero_si128());
}
inline __m128i widenOne(QRgb pixel)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), _mm_setzero_si128());
}
inline __m128i divideLanes(__m128i sum, const LaneDivider &divide)
{
    // The casts to short only pass the bits on; the multiplication is the unsigned one, so values
    // above 32767 keep their meaning.
    const __m128i rounded = _mm_add_epi16(sum, _mm_set1_epi16(short(divide.half)));
    return _mm_srl_epi16(_mm_mulhi_epu16(rounded, _mm_set1_epi16(short(divide.multiplier))), _mm_cvtsi32_si128(divide.shift));
}
#endif

// One box of `radius` along each row: a running sum, the edge pixels repeated beyond the ends.
void boxRows(const QImage &from, QImage &to, int radius)
{
    const int w = from.width(), h = from.height();
    const int window = 2 * radius + 1;
#if defined(__SSE2__)
    const LaneDivider lanes(window);
    if (lanes.exact) {
        for (int y = 0; y < h; ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(from.constScanLine(y));
            QRgb *out = reinterpret_cast<QRgb *>(to.scanLine(y));
            __m128i sum = _mm_setzero_si128();
            for (int i = -radius - 1; i < radius; ++i)
                sum = _mm_add_epi16(sum, widenOne(in[std::clamp(i, 0, w - 1)]));
            for (int i = 0; i < w; ++i) {
                sum = _mm_add_epi16(sum, widenOne(in[std::min(i + radius, w - 1)]));
                sum = _mm_sub_epi16(sum, widenOne(in[std::max(i - radius - 1, 0)]));
                out[i] = QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(divideLanes(sum, lanes), _mm_setzero_si128())));
            }
        }
        return;
    }
#endif
    const Divider divide(window);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(from.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(to.scanLine(y));
        std::uint32_t sum[4] = {0, 0, 0, 0};
        // Fills the sum for a window centred one pixel before the row, so the first step below
        // needs no special case. With radius 1 it holds the first pixel three times; the step to
        // pixel 0 adds in[1] and drops one in[0].
        for (int i = -radius - 1; i < radius; ++i)
            addPixel(sum, in[std::clamp(i, 0, w - 1)]);
        for (int i = 0; i < w; ++i) {
            movePixel(sum, in[std::min(i + radius, w - 1)], in[std::max(i - radius - 1, 0)]);
            out[i] = average(sum, divide);
        }
    }
}

// The same box down each column, walked row by row so memory is read in order.
void boxColumns(const QImage &from, QImage &to, int radius)
{
    const int w = from.width(), h = from.height();
    const int window = 2 * radius + 1;
    // Clamping the row number repeats the top and bottom rows beyond the image, even where the
    // radius exceeds the height.
    const auto row = [&](int y) { return reinterpret_cast<const QRgb *>(from.constScanLine(std::clamp(y, 0, h - 1))); };
#if defined(__SSE2__)
    const LaneDivider lanes(window);
    if (lanes.exact) {
        // Two columns to a register; an odd last column goes alone.
        const int pairs = w / 2;
        // Eight 16-bit sums for each pair of columns, plus one spare block for the odd column. The
        // vector need not be aligned for SSE, hence the unaligned loads and stores.
        std::vector<std::uint16_t> buffer((std::size_t(pairs) + 1) * 8, 0);
        const auto sum = [&](int p) { return reinterpret_cast<__m128i *>(buffer.data() + std::size_t(p) * 8); };
        for (int i = -radius - 1; i < radius; ++i) {
            const QRgb *in = row(i);
            for (int p = 0; p < pairs; ++p)
                _mm_storeu_si128(sum(p), _mm_add_epi16(_mm_loadu_si128(sum(p)), widen(in + 2 * p)));
            if (w % 2)
                _mm_storeu_si128(sum(pairs), _mm_add_epi16(_mm_loadu_si128(sum(pairs)), widenOne(in[w - 1])));
        }
        for (int y = 0; y < h; ++y) {
            const QRgb *add = row(y + radius), *drop = row(y - radius - 1);
            QRgb *out = reinterpret_cast<QRgb *>(to.scanLine(y));
            for (int p = 0; p < pairs; ++p) {
                const __m128i next = _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(sum(p)), widen(add + 2 * p)), widen(drop + 2 * p));
                _mm_storeu_si128(sum(p), next);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 2 * p), _mm_packus_epi16(divideLanes(next, lanes), _mm_setzero_si128()));
            }
            // Loading or storing a pair here would run past the row's last pixel, so a single
            // pixel is handled.
            if (w % 2) {
                const __m128i next = _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(sum(pairs)), widenOne(add[w - 1])), widenOne(drop[w - 1]));
                _mm_storeu_si128(sum(pairs), next);
                out[w - 1] = QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(divideLanes(next, lanes), _mm_setzero_si128())));
            }
        }
        return;
    }
#endif
    const Divider divide(window);
    std::vector<std::uint32_t> sums(std::size_t(w) * 4, 0);
    for (int i = -radius - 1; i < radius; ++i) {
        const QRgb *in = row(i);
        for (int x = 0; x < w; ++x)
            addPixel(&sums[std::size_t(x) * 4], in[x]);
    }
    for (int y = 0; y < h; ++y) {
        const QRgb *add = row(y + radius), *drop = row(y - radius - 1);
        QRgb *out = reinterpret_cast<QRgb *>(to.scanLine(y));
        for (int x = 0; x < w; ++x) {
            std::uint32_t *sum = &sums[std::size_t(x) * 4];
            movePixel(sum, add[x], drop[x]);
            out[x] = average(sum, divide);
        }
    }
}

// Renders what lies behind `owner` (its ancestors without their other children, and the siblings
// stacked below the owner's branch) into `painter`, which is set up in window coordinates.
void renderBehind(QPainter &painter, QWidget *owner, const QRect &area)
{
    // Ordered from the window down to the owner's parent, so that painting goes from back to
    // front. The owner itself is not in it and is never drawn.
    QList<QWidget *> chain;
    for (QWidget *w = owner->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    QWidget *window = owner->window();
    for (int k = 0; k < chain.size(); ++k) {
        QWidget *ancestor = chain[k];
        QWidget *next = k + 1 < chain.size() ? chain[k + 1] : owner;
        const QPoint offset = ancestor == window ? QPoint() : ancestor->mapTo(window, QPoint());
        const QRect local = area.translated(-offset).intersected(ancestor->rect());
        if (local.isEmpty())
            continue;
        // Drawn without its children; those that belong behind the owner follow one by one in the
        // loop.
        ancestor->render(&painter, offset + local.topLeft(), QRegion(local), QWidget::RenderFlags());
        for (QObject *object : ancestor->children()) {
            // Qt keeps child widgets in stacking order, so everything after the branch leading to
            // the owner lies above it and must stay out of the picture.
            if (object == next)
                break;
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || !child->isVisible())
                continue;
            const QRect overlap = child->geometry().intersected(local);
            if (overlap.isEmpty())
                continue;
            const QRect source = overlap.translated(-child->pos());
            // Only as it shows on screen: a child fills its background only when it asks to, so a
            // see-through layer must not lay its palette's window colour over what lies beneath.
            child->render(&painter, offset + overlap.topLeft(), QRegion(source), QWidget::DrawChildren);
        }
    }
}

} // namespace

void blurImage(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // Averaging needs premultiplied colours, or transparent pixels would bleed their hidden colour
    // into visible ones. The box functions also rely on 32-bit pixels.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage scratch(image.size(), image.format());
    // Each pass goes to the scratch image by rows and back by columns, so the result always ends
    // in `image`. A box of 5 means a radius of 2.
    for (int box : boxesForGauss(sigma, 3)) {
        const int radius = (box - 1) / 2;
        boxRows(image, scratch, radius);
        boxColumns(scratch, image, radius);
    }
}

BackdropBlur::BackdropBlur(QWidget *owner, double sigma) : m_owner(owner), m_sigma(sigma) {}

void BackdropBlur::invalidate()
{
    // An invalid size matches no real one, so the next paint queues a rebuild; until that is done
    // the old picture is still drawn.
    m_builtSize = QSize();
    m_owner->update();
}

void BackdropBlur::paint(QPainter &painter)
{
    const QPoint at = m_owner->mapTo(m_owner->window(), QPoint());
    if ((at != m_builtAt || m_owner->size() != m_builtSize) && !m_rebuildQueued) {
        // Never render other widgets from inside a paint: build after it and paint again.
        m_rebuildQueued = true;
        QPointer<QWidget> owner = m_owner;
        QTimer::singleShot(0, m_owner, [this, owner] {
            if (!owner)
                return;
            m_rebuildQueued = false;
            rebuild();
            m_owner->update();
        });
    }
    if (m_picture.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The small picture is stretched to the owner's current size, so an outdated one still fills
    // it during a resize.
    painter.drawImage(QRectF(m_owner->rect()), m_picture);
    painter.restore();
}

void BackdropBlur::rebuild()
{
    const QSize size = m_owner->size();
    // Recorded before the early return below: otherwise an empty owner or a sigma of 0 would look
    // outdated on every paint and queue rebuilds without end.
    m_builtAt = m_owner->mapTo(m_owner->window(), QPoint());
    m_builtSize = size;
    if (size.isEmpty() || m_sigma <= 0) {
        m_picture = QImage();
        return;
    }
    // Small enough that the blur itself is a few pixels wide.
    const double scale = std::clamp(2.0 / m_sigma, 0.05, 0.5);
    // Rounded up and at least 1, so a thin owner still gets a picture.
    const QSize small(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
    QImage picture(small, QImage::Format_ARGB32_Premultiplied);
    // Where nothing behind paints, the page's ground shows: the theme's.
    picture.fill(AppTheme::of(m_owner).background);
    {
        // Lives in its own block so that painting has ended before the blur works on the pixels.
        QPainter painter(&picture);
        // Uses the real ratio of the sizes, not `scale`: a width of 401 at 0.25 rounds up to 101,
        // and the content must fill all of it.
        painter.scale(double(small.width()) / size.width(), double(small.height()) / size.height());
        // Puts the owner's top left corner at the picture's origin, so renderBehind can work in
        // window coordinates.
        painter.translate(-m_builtAt);
        renderBehind(painter, m_owner, QRect(m_builtAt, size));
    }
    // The sigma shrinks with the picture, so it has the requested width again once stretched.
    blurImage(picture, m_sigma * scale);
    m_picture = std::move(picture);
}
