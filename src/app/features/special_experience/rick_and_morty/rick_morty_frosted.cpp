#include "features/special_experience/rick_and_morty/rick_morty_frosted.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

RickMortyFrostedBackdrop::RickMortyFrostedBackdrop(QWidget *owner, double sigma)
    : m_owner(owner), m_sigma(sigma), m_rendered(owner, sigma)
{
}

void RickMortyFrostedBackdrop::invalidate()
{
    m_stale = true;
    m_owner->update();
}

namespace {

// The part of the owner that its ancestors let show, in its own coordinates.
QRect shownPart(const QWidget *owner)
{
    QRect shown = owner->rect();
    QPoint offset;
    for (const QWidget *w = owner; w && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        const QWidget *parent = w->parentWidget();
        if (parent)
            shown &= parent->rect().translated(-offset);
    }
    return shown;
}

// Adds the `count` pixels at `in` to `sums`, a channel a word in memory order (blue, green, red,
// alpha). The frame is read so at every scrolled frame for each panel over it: four channels at once
// where the processor allows.
void addBlock(const QRgb *in, int count, std::uint32_t *sums)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Sixteen bits a channel hold the 257 pixels a block may have.
    __m128i sum = zero;
    int from = 0;
    for (; from + 4 <= count; from += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + from));
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero)));
    }
    for (; from < count; ++from)
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(in[from])), zero));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    auto *to = reinterpret_cast<__m128i *>(sums);
    _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), _mm_unpacklo_epi16(sum, zero)));
#else
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c)
            sums[c] += (in[i] >> (8 * c)) & 0xffu;
    }
#endif
}

// The mean of `sums` over pixels of `share` each, rounded.
QRgb meanOf(const std::uint32_t *sums, float share)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sums))), _mm_set1_ps(share));
    const __m128i mean = _mm_cvttps_epi32(_mm_add_ps(scaled, _mm_set1_ps(0.5f)));
    return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(mean, zero), zero)));
#else
    const auto mean = [share](std::uint32_t sum) { return int(float(sum) * share + 0.5f); };
    return qRgba(mean(sums[2]), mean(sums[1]), mean(sums[0]), mean(sums[3]));
#endif
}

// `source` of `frame` averaged down to `small`, block by block: a blur follows, so a plain mean of
// what each small pixel covers is all it needs, read straight from the frame without a copy.
QImage shrink(const QImage &frame, const QRect &source, QSize small)
{
    const auto edge = [](int i, int parts, int whole) { return int(qint64(i) * whole / parts); };
    const int widest = edge(1, small.width(), source.width()) + 1, tallest = (edge(1, small.height(), source.height()) + 4) / 4 + 1;
    if ((frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32_Premultiplied) || widest * tallest > 257)
        return frame.copy(source).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage picture(small, QImage::Format_ARGB32_Premultiplied);
    std::vector<int> columns(std::size_t(small.width()) + 1);
    for (int x = 0; x <= small.width(); ++x)
        columns[std::size_t(x)] = edge(x, small.width(), source.width());
    std::vector<std::uint32_t> sums(4 * std::size_t(small.width()));
    for (int row = 0; row < small.height(); ++row) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = edge(row, small.height(), source.height()), bottom = edge(row + 1, small.height(), source.height());
        // One line in four is enough across a block, as the rendered backdrop takes one pixel in
        // sixteen; every pixel along it is, so fine upright stripes still come out grey.
        const int lines = std::max(1, (bottom - top + 3) / 4);
        for (int k = 0; k < lines; ++k) {
            const int y = std::min(source.height() - 1, top + (2 * k + 1) * (bottom - top) / (2 * lines));
            const auto *in = reinterpret_cast<const QRgb *>(frame.constScanLine(source.top() + y)) + source.left();
            for (int x = 0; x < small.width(); ++x) {
                const int from = columns[std::size_t(x)];
                addBlock(in + from, columns[std::size_t(x) + 1] - from, sums.data() + 4 * std::size_t(x));
            }
        }
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(row));
        for (int x = 0; x < small.width(); ++x) {
            const float share = 1.0f / float(std::max(1, lines * (columns[std::size_t(x) + 1] - columns[std::size_t(x)])));
            out[x] = meanOf(sums.data() + 4 * std::size_t(x), share);
        }
    }
    return picture;
}

} // namespace

bool RickMortyFrostedBackdrop::readFrame(QPainter &painter, const QRegion &exposed, const QRect &shown)
{
    // Only the window's own picture holds what lies below; a grab or an effect paints elsewhere.
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    QBackingStore *store = m_owner->window()->backingStore();
    if (!device || device->devType() != QInternal::Image || !store || store->paintDevice() != device)
        return false;
    // Outside this paint the picture still holds the owner as last drawn.
    if (!(QRegion(shown) - exposed).isEmpty())
        return false;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const auto *frame = static_cast<const QImage *>(device);
    const QRect source = toDevice.mapRect(QRectF(shown)).toAlignedRect() & frame->rect();
    if (source.isEmpty())
        return false;
    // Small enough that the blur itself is a few pixels wide, as the rendered backdrop is.
    const double scale = std::clamp(2.0 / m_sigma, 0.05, 0.5);
    const QSize small(std::max(1, int(std::ceil(shown.width() * scale))), std::max(1, int(std::ceil(shown.height() * scale))));
    QImage picture = shrink(*frame, source, small);
    blurImage(picture, m_sigma * scale);
    m_picture = std::move(picture);
    m_shownAt = QRect(m_owner->mapTo(m_owner->window(), shown.topLeft()), shown.size());
    m_stale = false;
    return true;
}

void RickMortyFrostedBackdrop::paint(QPainter &painter, const QRegion &exposed)
{
    if (m_sigma <= 0)
        return;
    const QRect shown = shownPart(m_owner);
    if (shown.isEmpty())
        return;
    const QRect shownAt(m_owner->mapTo(m_owner->window(), shown.topLeft()), shown.size());
    if (!readFrame(painter, exposed, shown)) {
        if (m_picture.isNull()) {
            m_rendered.paint(painter);
            return;
        }
        if ((m_stale || shownAt != m_shownAt) && !m_refreshQueued) {
            // Painted in part only: the whole of it again next, to read what changed beneath.
            m_refreshQueued = true;
            QTimer::singleShot(0, m_owner, [this, owner = QPointer<QWidget>(m_owner)] {
                if (!owner)
                    return;
                m_refreshQueued = false;
                owner->update();
            });
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(shown), m_picture);
    painter.restore();
}
