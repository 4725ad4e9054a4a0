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
    QImage picture = frame->copy(source).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
