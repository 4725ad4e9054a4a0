/*
 * Keeps one small blurred picture of a hero and draws from it the piece that lies under each
 * button. Every change of picture drops the kept cuts, advances the generation and emits
 * changed(); rebuildFrom() gets there by way of frostOf() and restore(). paint() fills the cuts
 * lazily, so a target costs a scaled draw only when it has no matching cut.
 */
#include "shared/hero_backdrop.h"

#include "shared/backdrop_blur.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

HeroBackdrop::HeroBackdrop(QWidget *hero) : QObject(hero), m_hero(hero) {}

void HeroBackdrop::rebuild(const QImage &heroPicture, double sigma)
{
    m_blurred = heroPicture;
    m_cuts.clear();
    ++m_generation;
    // The sigma is given in the hero's pixels and shrinks with the picture: 24 becomes 6 at the
    // scale of 0.25.
    if (!m_blurred.isNull())
        blurImage(m_blurred, sigma * m_scale);
    Q_EMIT changed();
}

void HeroBackdrop::rebuildFrom(std::initializer_list<QWidget *> layers, const QColor &ground, double sigma)
{
    if (!m_hero || m_hero->width() <= 0 || m_hero->height() <= 0)
        return;
    restore(frostOf([&](QPainter &painter) {
        for (QWidget *layer : layers) {
            // Visibility is asked relative to the hero, so the layers are pictured even while the
            // hero itself is not on screen.
            if (layer && layer->isVisibleTo(m_hero))
                layer->render(&painter, layer->mapTo(m_hero, QPoint()), QRegion(), QWidget::DrawChildren);
        }
    }, ground, sigma));
}

QImage HeroBackdrop::frostOf(const std::function<void(QPainter &)> &paint, const QColor &ground, double sigma) const
{
    if (!m_hero || m_hero->width() <= 0 || m_hero->height() <= 0)
        return {};
    // Sizes are cut to whole pixels, 1200 by 402 giving 300 by 100, and a hero under 4 pixels wide
    // still gets one.
    const QSize size(std::max(1, int(m_hero->width() * m_scale)), std::max(1, int(m_hero->height() * m_scale)));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(ground);
    QPainter painter(&picture);
    painter.scale(m_scale, m_scale);
    paint(painter);
    // The painter has to let go of the picture before the blur works on its pixels.
    painter.end();
    blurImage(picture, sigma * m_scale);
    return picture;
}

void HeroBackdrop::restore(const QImage &blurred)
{
    m_blurred = blurred;
    m_cuts.clear();
    ++m_generation;
    Q_EMIT changed();
}

void HeroBackdrop::paint(QPainter &painter, const QWidget *target, const QPainterPath &shape) const
{
    if (!m_hero || m_blurred.isNull())
        return;
    // The position is relative to the hero, so scrolling the page, which moves both together,
    // leaves the cut valid.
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
        // The same area in the small picture's pixels: a target of 120 by 40 at (400, 200) takes
        // 30 by 10 from (100, 50), which is then scaled up smoothly.
        const QRectF source(at.x() * m_scale, at.y() * m_scale, target->width() * m_scale, target->height() * m_scale);
        p.drawImage(QRectF(target->rect()), m_blurred, source);
    }
    painter.drawPixmap(0, 0, cut.pixmap);
}
