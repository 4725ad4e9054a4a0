#pragma once
// The damage the Microverse does to the page: scorch marks with cracks, electric arcs while a burn is
// fresh, the charred surface of a dead part, and the flash of one shock. Pure functions of their
// fields: every variation comes from sines of the seeds, so the same fields give the same picture.
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QtConcurrent>

#include <functional>
#include <optional>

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

    // Everything the arcs of the newest mark can touch at any heat, the glow beyond the area's edges
    // included; and only what lies within the area, for repainting only there while they cool.
    QRectF arcReach(QSizeF size) const;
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

// A painter's picture and where it goes, in the painted area's coordinates.
struct MicroversePicture {
    QImage image;
    QPoint at;
};

// What `paint` paints over `box` (in the painted area's coordinates), alone in a picture.
MicroversePicture microversePictureOver(const QRect &box, qreal ratio, const std::function<void(QPainter &)> &paint);
// What MicroverseBurnPainter::paintArcs paints, alone in a picture over all the arcs can reach (null
// while they are cold), and what MicroverseShockPainter::paint paints, over its bounds. Pure, so a
// worker can make them.
MicroversePicture microverseArcsPicture(const MicroverseBurnPainter &burn, QSizeF size, qreal ratio);
MicroversePicture microverseShockPicture(const MicroverseShockPainter &shock, QSizeF size, qreal ratio);

// A painter's picture made on a worker ahead of the paint that shows it: laid at each step of the
// animation that moves the painter's fields, while the page beneath paints, and taken by the paint,
// which makes it itself when none was laid for the fields it shows.
template<typename Painter>
class MicroversePictureAhead {
public:
    using Make = MicroversePicture (*)(const Painter &, QSizeF, qreal);
    explicit MicroversePictureAhead(Make make) : m_make(make) {}

    void lay(const Painter &painter, QSizeF size, qreal ratio)
    {
        const Fields fields{painter, size, ratio};
        if (m_shown && m_shown->fields == fields)
            return;
        m_laid = fields;
        m_job = QtConcurrent::run(m_make, painter, size, ratio);
    }
    // Waits for the one laid (a job no worker took yet runs here).
    const MicroversePicture &take(const Painter &painter, QSizeF size, qreal ratio)
    {
        const Fields fields{painter, size, ratio};
        if (!m_shown || !(m_shown->fields == fields)) {
            const bool laid = m_job.isValid() && m_laid == fields;
            m_shown = Shown{fields, laid ? m_job.result() : m_make(painter, size, ratio)};
        }
        if (m_job.isValid() && m_laid == fields)
            m_job = {};
        return m_shown->picture;
    }

private:
    struct Fields {
        Painter painter;
        QSizeF size;
        qreal ratio = 0;
        bool operator==(const Fields &) const = default;
    };
    struct Shown {
        Fields fields;
        MicroversePicture picture;
    };
    Make m_make;
    Fields m_laid;
    QFuture<MicroversePicture> m_job;
    std::optional<Shown> m_shown;
};
