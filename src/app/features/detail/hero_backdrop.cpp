/*
 * Keeps one blurred copy of the hero's picture and serves each widget its own piece of it. paint
 * makes a widget's piece when first asked and reuses it until the place, size or shape differs;
 * rebuild drops all pieces and emits changed so that listeners can repaint.
 */
#include "features/detail/hero_backdrop.h"

#include "shared/backdrop_blur.h"

#include <QPainter>
#include <QWidget>

HeroBackdrop::HeroBackdrop(QWidget *hero) : QObject(hero), m_hero(hero) {}

void HeroBackdrop::rebuild(const QImage &heroPicture, double sigma)
{
    m_blurred = heroPicture;
    m_cuts.clear();
    // The blur shrinks with the picture: at a scale of 0.25, a sigma of 20 becomes 5.
    if (!m_blurred.isNull())
        blurImage(m_blurred, sigma * m_scale);
    Q_EMIT changed();
}

void HeroBackdrop::paint(QPainter &painter, const QWidget *target, const QPainterPath &shape) const
{
    if (!m_hero || m_blurred.isNull())
        return;
    const QPoint at = target->mapTo(m_hero, QPoint(0, 0));
    Cut &cut = m_cuts[target];
    if (cut.pixmap.isNull() || cut.at != at || cut.size != target->size() || cut.shape != shape.boundingRect()) {
        const qreal ratio = target->devicePixelRatioF();
        cut = {at, target->size(), shape.boundingRect(), QPixmap(target->size() * ratio)};
        cut.pixmap.setDevicePixelRatio(ratio);
        cut.pixmap.fill(Qt::transparent);
        QPainter p(&cut.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipPath(shape);
        // A 44-pixel target at x 200 reads 11 pixels from x 50, which are then stretched smoothly
        // to its full size.
        const QRectF source(at.x() * m_scale, at.y() * m_scale, target->width() * m_scale, target->height() * m_scale);
        p.drawImage(QRectF(target->rect()), m_blurred, source);
    }
    painter.drawPixmap(0, 0, cut.pixmap);
}
