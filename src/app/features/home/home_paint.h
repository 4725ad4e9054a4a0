#pragma once
// Small painting helpers the home page's pieces share.
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <functional>

// The application's family at a pixel size (rounded) and a numeric weight.
QFont homeFont(qreal pixels, int weight);

// A layer over its parent's picture that lets every click through and draws once per size: the
// drawing goes into a picture that later paints (scrolling, a neighbour's animation) only copy.
class CachedPaintLayer : public QWidget {
public:
    using Draw = std::function<void(QPainter &painter, QSize size)>;
    CachedPaintLayer(Draw draw, QWidget *parent);
    // Draws again at the next paint (what it shows has changed).
    void invalidate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Draw m_draw;
    QPixmap m_picture;
};
