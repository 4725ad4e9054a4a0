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

// `source` of `frame` averaged down to `small`, block by block: a blur follows, so a plain mean of
// what each small pixel covers is all it needs, read straight from the frame without a copy.
// Two channels share a word as they are summed, which holds up to 257 pixels a block.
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
    std::vector<std::uint32_t> redBlue(std::size_t(small.width())), alphaGreen(std::size_t(small.width()));
    for (int row = 0; row < small.height(); ++row) {
        std::fill(redBlue.begin(), redBlue.end(), 0);
        std::fill(alphaGreen.begin(), alphaGreen.end(), 0);
        const int top = edge(row, small.height(), source.height()), bottom = edge(row + 1, small.height(), source.height());
        // One line in four is enough across a block, as the rendered backdrop takes one pixel in
        // sixteen; every pixel along it is, so fine upright stripes still come out grey.
        const int lines = std::max(1, (bottom - top + 3) / 4);
        for (int k = 0; k < lines; ++k) {
            const int y = std::min(source.height() - 1, top + (2 * k + 1) * (bottom - top) / (2 * lines));
            const auto *in = reinterpret_cast<const QRgb *>(frame.constScanLine(source.top() + y)) + source.left();
            for (int x = 0; x < small.width(); ++x) {
                std::uint32_t rb = 0, ag = 0;
                for (int from = columns[std::size_t(x)], to = columns[std::size_t(x) + 1]; from < to; ++from) {
                    rb += in[from] & 0x00ff00ffu;
                    ag += (in[from] >> 8) & 0x00ff00ffu;
                }
                redBlue[std::size_t(x)] += rb;
                alphaGreen[std::size_t(x)] += ag;
            }
        }
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(row));
        for (int x = 0; x < small.width(); ++x) {
            const float share = 1.0f / float(std::max(1, lines * (columns[std::size_t(x) + 1] - columns[std::size_t(x)])));
            const auto mean = [share](std::uint32_t sum) { return int(float(sum) * share + 0.5f); };
            const std::uint32_t rb = redBlue[std::size_t(x)], ag = alphaGreen[std::size_t(x)];
            out[x] = qRgba(mean(rb >> 16), mean(ag & 0xffff), mean(rb & 0xffff), mean(ag >> 16));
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
