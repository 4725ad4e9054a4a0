#pragma once
// The damage the Microverse does to the page: scorch marks with cracks, electric arcs while a burn is
// fresh, the charred surface of a dead part, and the flash of one shock. Pure functions of their
// fields: every variation comes from sines of the seeds, so the same fields give the same picture.
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

class QPainter;

struct MicroverseBurnPainter {
    QList<QPointF> marks;   // normalised to the painted area, oldest first
    int burnCount = 0;
    double heat = 0;        // 1 at a fresh burn, animated to 0
    int seed = 0;

    void paint(QPainter &painter, QSizeF size) const;
    // The two halves of paint: what stays once the burn cooled, and the arcs over it while hot.
    void paintScorched(QPainter &painter, QSizeF size) const;
    void paintArcs(QPainter &painter, QSizeF size) const;
    bool operator==(const MicroverseBurnPainter &) const = default;

    // Everything the arcs of the newest mark can touch at any heat, for repainting only there while
    // they cool.
    QRectF arcBounds(QSizeF size) const;
    // Draws ahead what a part of `size` dies with at the burn whose seed is `seed`, so that burn's
    // frame only copies it.
    static void prepareDead(QSizeF size, int seed, qreal ratio);
    static qreal scorchRadius(int index, QSizeF size);
    // The corner radius of a dead part's charred surface.
    static qreal charredCorner(QSizeF size);
    // Half the width and height of soot patch `k`.
    static QSizeF sootHalfAxes(int k, QSizeF size);
};

struct MicroverseShockPainter {
    QPointF center;
    double intensity = 0;   // 1 at the shock, animated to 0
    int seed = 0;

    void paint(QPainter &painter, QSizeF size) const;
    bool operator==(const MicroverseShockPainter &) const = default;

    // The flash's radius: it widens as it fades.
    static qreal radius(double intensity);
    // The nine rays' paths, kept inside the painted area.
    QList<QPolygonF> rays(QSizeF size) const;
    // Everything the flash can touch, for repainting only there.
    QRectF bounds() const;
};
