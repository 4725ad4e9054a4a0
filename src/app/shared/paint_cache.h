#pragma once
// What a widget paints, kept as a picture of its size. The raster engine spreads the fill of an
// antialiased shape over worker threads and waits for them, so a page that paints its cards again
// on every scrolled frame waits that often; copying a kept picture needs no threads.
#include <QImage>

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
