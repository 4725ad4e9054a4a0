#include "shared/paint_cache.h"

#include <QPainter>
#include <QWidget>

void PaintCache::draw(QPainter &painter, const QWidget *widget, quint64 key, const std::function<void(QPainter &)> &paint)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QSize pixels = (QSizeF(widget->size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio || m_key != key) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        // As a painter on the widget itself starts.
        p.setFont(widget->font());
        p.setPen(widget->palette().color(widget->foregroundRole()));
        p.setLayoutDirection(widget->layoutDirection());
        paint(p);
        m_key = key;
    }
    painter.drawImage(QPoint(0, 0), m_picture);
}
