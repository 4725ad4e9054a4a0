/*
 * Paints a soft shadow by stacking growing, ever fainter rounded boxes into an image, and keeps
 * that image in a static table for later calls with the same look.
 */
#include "features/detail/soft_shadow.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

void paintSoftShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color, qreal dy, qreal blur)
{
    // The rings are antialiased shapes, which the raster engine fills on worker threads; a picture
    // of them is made once per look and copied after.
    const QRectF base = box.translated(0, dy);
    // The widest ring reaches blur / 2 beyond the box, and one more pixel leaves room for its soft
    // edge: a blur of 24 gives 13.
    const int margin = int(std::ceil(blur / 2)) + 1;
    const QPoint origin(int(std::floor(base.left())) - margin, int(std::floor(base.top())) - margin);
    // Keeps the fraction of the position. With left at 10.4 and a margin of 13, origin is -3 and
    // the offset 13.4, so a box moved by whole pixels finds the same picture.
    const QPointF offset = base.topLeft() - QPointF(origin);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                            .arg(base.width()).arg(base.height()).arg(radius).arg(color.rgba()).arg(blur)
                            .arg(offset.x()).arg(offset.y()).arg(ratio);
    static QHash<QString, QImage> pictures;
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        if (pictures.size() > 256)
            pictures.clear();
        const QSizeF size = base.size() + QSizeF(2 * margin + 1, 2 * margin + 1);
        QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int steps = std::max(3, int(blur / 2));
        const QRectF local(offset, base.size());
        // For blur 24 there are 12 rings, spread from 12 down to 1. At a colour alpha of 0.3 the
        // outermost gets about 0.004 and the innermost 0.05; where they overlap they build up to
        // roughly the alpha asked for.
        for (int i = steps; i >= 1; --i) {
            const qreal spread = blur / 2 * i / steps;
            QColor c = color;
            c.setAlphaF(color.alphaF() * 2.0 / steps * (1.0 - qreal(i - 1) / steps));
            p.setBrush(c);
            p.drawRoundedRect(local.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        }
        p.end();
        found = pictures.insert(key, picture);
    }
    painter.drawImage(origin, *found);
}
