#include "shared/paint_cache.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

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

namespace {

struct SliceKey {
    int radius;
    QRgb border;
    QRgb fill;
    int ratio;   // per mille
    friend bool operator==(const SliceKey &, const SliceKey &) = default;
};

size_t qHash(const SliceKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.radius, key.border, key.fill, key.ratio);
}

// The box at its smallest: two corners across and one pixel between them, each way.
const QImage &sliceMaster(int corner, qreal radius, const QColor &border, const QColor &fill, qreal ratio)
{
    static QHash<SliceKey, QImage> masters;
    const SliceKey key{qRound(radius * 100), border.rgba(), fill.rgba(), qRound(ratio * 1000)};
    auto found = masters.constFind(key);
    if (found != masters.constEnd())
        return *found;
    if (masters.size() > 64)
        masters.clear();
    const int side = 2 * corner + 1;
    QImage master(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    master.setDevicePixelRatio(ratio);
    master.fill(Qt::transparent);
    QPainter p(&master);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawPath(shape);
    p.end();
    return *masters.insert(key, master);
}

} // namespace

void drawSlicedRoundedBox(QPainter &painter, const QRect &box, qreal radius, const QColor &border, const QColor &fill,
                          qreal devicePixelRatio)
{
    const int corner = int(std::ceil(radius)) + 1;
    if (box.width() < 2 * corner + 1 || box.height() < 2 * corner + 1) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.restore();
        return;
    }
    const qreal ratio = devicePixelRatio;
    const QImage &master = sliceMaster(corner, radius, border, fill, ratio);
    const int c = corner;
    const int x0 = box.left(), y0 = box.top(), w = box.width(), h = box.height();
    const int midW = w - 2 * c, midH = h - 2 * c;
    const auto piece = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        painter.drawImage(QRect(x0 + dx, y0 + dy, dw, dh), master,
                          QRectF(sx * ratio, sy * ratio, sw * ratio, sh * ratio));
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    piece(0, 0, c, c, 0, 0, c, c);
    piece(c, 0, midW, c, c, 0, 1, c);
    piece(w - c, 0, c, c, c + 1, 0, c, c);
    piece(0, c, c, midH, 0, c, c, 1);
    piece(c, c, midW, midH, c, c, 1, 1);
    piece(w - c, c, c, midH, c + 1, c, c, 1);
    piece(0, h - c, c, c, 0, c + 1, c, c);
    piece(c, h - c, midW, c, c, c + 1, 1, c);
    piece(w - c, h - c, c, c, c + 1, c + 1, c, c);
    painter.restore();
}
