#pragma once
// What a widget paints, kept as a picture of its size. The raster engine spreads the fill of an
// antialiased shape over worker threads and waits for them, so a page that paints its cards again
// on every scrolled frame waits that often; copying a kept picture needs no threads.
#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

class QPainter;
class QWidget;

class PaintCache {
public:
    // Paints the picture with `paint` when the widget's size or pixel ratio changed, or `key` did
    // (whatever else the look depends on), then draws it at the widget's origin.
    void draw(QPainter &painter, const QWidget *widget, quint64 key, const std::function<void(QPainter &)> &paint);
    void invalidate() { m_picture = QImage(); }
    const QImage &picture() const { return m_picture; }

private:
    QImage m_picture;
    quint64 m_key = 0;
};

// A rounded box with a one-pixel border, assembled from the corners, edges and middle of a picture
// kept per radius, colours and pixel ratio: a box resized on every frame copies those pieces on this
// thread instead of rasterising its outline again. `box` is in whole pixels; only the
// part inside `exposed` (the paint event's rectangle; empty for all of it) is drawn, so a panel far
// taller than the view stretches its pieces over the visible part only.
void drawSlicedRoundedBox(QPainter &painter, const QRect &box, qreal radius, const QColor &border, const QColor &fill,
                          qreal devicePixelRatio, const QRect &exposed = {});
