#pragma once
// A frosted backdrop taken from the frame being painted: by the time a widget paints, the window's
// picture under it already holds everything stacked below it in this frame, so the blur follows a
// page scrolled beneath it at no more cost than a small copy, instead of rendering the widgets
// behind it again after every move.
#include "shared/backdrop_blur.h"

#include <QImage>
#include <QRect>

class QPainter;
class QRegion;
class QWidget;

class RickMortyFrostedBackdrop {
public:
    RickMortyFrostedBackdrop(QWidget *owner, double sigma);

    double sigma() const { return m_sigma; }
    // Draws the blurred backdrop over the owner's box; the caller sets the clip. Where the frame
    // cannot be read (a picture of the widget, or a repaint of only part of it) the last blur is
    // drawn again, and the widgets behind are rendered until there is one.
    void paint(QPainter &painter, const QRegion &exposed);
    // What lies behind changed: the next paint reads it again.
    void invalidate();

private:
    bool readFrame(QPainter &painter, const QRegion &exposed, const QRect &shown);

    QWidget *m_owner;
    double m_sigma;
    BackdropBlur m_rendered;
    QImage m_picture;   // downscaled and blurred; read at `m_shownAt`, in window coordinates
    QRect m_shownAt;
    bool m_stale = true;
    bool m_refreshQueued = false;
};
