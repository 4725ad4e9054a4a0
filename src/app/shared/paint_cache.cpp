#include "shared/paint_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// The middle of a box repeats one row across and one column down; the master holds that middle as a
// tile this wide, so a box of any size is copied from it unscaled (a scaled copy blends far slower).
constexpr int kSliceTile = 256;

// The box with two corners across and a tile between them, each way.
const QImage &sliceMaster(int corner, qreal radius, const QColor &border, const QColor &fill, qreal ratio)
{
    // A master is a few hundred kilobytes and a page uses a handful of looks, but a theme blending in
    // or out asks for a new colour on every frame: the last few used are kept, the oldest go first.
    static std::vector<std::pair<SliceKey, QImage>> masters;
    constexpr std::size_t kMastersKept = 6;
    const SliceKey key{qRound(radius * 100), border.rgba(), fill.rgba(), qRound(ratio * 1000)};
    const auto found = std::find_if(masters.begin(), masters.end(), [&key](const auto &entry) { return entry.first == key; });
    if (found != masters.end()) {
        std::rotate(masters.begin(), found, found + 1);
        return masters.front().second;
    }
    if (masters.size() >= kMastersKept)
        masters.pop_back();
    const int side = 2 * corner + kSliceTile;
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
    masters.insert(masters.begin(), {key, master});
    return masters.front().second;
}

} // namespace

void drawSlicedRoundedBox(QPainter &painter, const QRect &box, qreal radius, const QColor &border, const QColor &fill,
                          qreal devicePixelRatio, const QRect &exposed)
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
    const QRect visible = exposed.isEmpty() ? box : exposed & box;
    if (visible.isEmpty())
        return;
    const qreal ratio = devicePixelRatio;
    const QImage &master = sliceMaster(corner, radius, border, fill, ratio);
    const int c = corner;
    const int t = kSliceTile;
    const int x0 = box.left(), y0 = box.top(), w = box.width(), h = box.height();
    const int midW = w - 2 * c, midH = h - 2 * c;
    // Copies the master's part `source` over `target`, repeated along the directions it is uniform in
    // and cut there to the visible part; a corner (uniform in neither) is copied whole.
    enum Repeat { None = 0, Across = 1, Down = 2 };
    const auto piece = [&](QRect target, const QRect &source, int repeat) {
        if (!target.intersects(visible))
            return;
        if (repeat & Across) {
            target.setLeft(std::max(target.left(), visible.left()));
            target.setRight(std::min(target.right(), visible.right()));
        }
        if (repeat & Down) {
            target.setTop(std::max(target.top(), visible.top()));
            target.setBottom(std::min(target.bottom(), visible.bottom()));
        }
        for (int y = target.top(); y <= target.bottom(); y += source.height()) {
            const int ph = std::min(source.height(), target.bottom() + 1 - y);
            for (int x = target.left(); x <= target.right(); x += source.width()) {
                const int pw = std::min(source.width(), target.right() + 1 - x);
                painter.drawImage(QRectF(x, y, pw, ph), master,
                                  QRectF(source.x() * ratio, source.y() * ratio, pw * ratio, ph * ratio));
            }
        }
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    piece(QRect(x0, y0, c, c), QRect(0, 0, c, c), None);
    piece(QRect(x0 + c, y0, midW, c), QRect(c, 0, t, c), Across);
    piece(QRect(x0 + w - c, y0, c, c), QRect(c + t, 0, c, c), None);
    piece(QRect(x0, y0 + c, c, midH), QRect(0, c, c, t), Down);
    piece(QRect(x0 + c, y0 + c, midW, midH), QRect(c, c, t, t), Across | Down);
    piece(QRect(x0 + w - c, y0 + c, c, midH), QRect(c + t, c, c, t), Down);
    piece(QRect(x0, y0 + h - c, c, c), QRect(0, c + t, c, c), None);
    piece(QRect(x0 + c, y0 + h - c, midW, c), QRect(c, c + t, t, c), Across);
    piece(QRect(x0 + w - c, y0 + h - c, c, c), QRect(c + t, c + t, c, c), None);
    painter.restore();
}
