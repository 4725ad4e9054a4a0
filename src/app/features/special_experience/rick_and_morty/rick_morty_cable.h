#pragma once
// The Microverse's power cable in place of the pointer: a rope from a socket near the bottom-right
// corner to a plug at the pointer, hanging and swinging as the pointer moves.
#include "features/special_experience/rick_and_morty/rick_morty_microverse_painters.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPainter;
class QVariantAnimation;
class RickMortyArtifactController;

// The rope as 24 points, index 0 fixed at the socket and the last one at the tip, moved by verlet
// steps; pure, so it can be stepped and checked without a screen.
class CableSim {
public:
    static constexpr int kPoints = 24;
    static constexpr int kPasses = 7;
    static constexpr double kDamping = 0.91;
    static constexpr double kGravity = 0.34;

    static QPointF anchorFor(QSizeF size);
    static QPointF fallbackTip(QSizeF size);
    // The rope's whole length for a tip: it never runs shorter than 270 px, so a near tip sags.
    static qreal ropeLength(QPointF anchor, QPointF tip);
    // The rope at rest while animations are off: a half-sine of 42 px sag.
    static QList<QPointF> staticCable(QSizeF size, QPointF tip);

    bool isInitialized() const { return m_points.size() == kPoints; }
    const QList<QPointF> &points() const { return m_points; }
    void clear();
    // A straight line from the socket to `tip`, sagging by a half-sine of 46 px, at rest.
    void initialize(QSizeF size, QPointF tip);
    // One frame: verlet with damping and gravity, then the relaxation passes; both ends pinned.
    void step(QSizeF size, QPointF tip);
    // The plug follows the pointer within the frame; the next step pins it anyway.
    void moveTip(QPointF tip);

private:
    void pin(QPointF anchor, QPointF tip);

    QList<QPointF> m_points;
    QList<QPointF> m_previous;
};

// Blurs `image`, whose pixels are all `color` at some alpha and which is clear within the blur's
// reach of its edges, as blurImage does, at a fraction of its cost: only the alpha is blurred.
void blurMonochrome(QImage &image, qreal sigma, QColor color);

// Glow, casing, core and highlight along the rope, the socket at its first point and the plug at its
// last; nothing with fewer than two points.
void paintMicroverseCable(QPainter &painter, const QList<QPointF> &points, QSizeF canvas);
// What the painted cable can touch.
QRectF microverseCableBounds(const QList<QPointF> &points);
// The painted cable alone in a picture over what it touches of `canvas`; pure, so a worker can make it.
MicroversePicture microverseCablePicture(const QList<QPointF> &points, QSizeF canvas, qreal ratio);

// Fills the stage and ignores the pointer; follows the controller's cable tip and steps the rope once
// a frame. The rope is shown from a picture, made on a worker ahead of the paint each time it moves.
class MicroverseCableLayer : public QWidget {
    Q_OBJECT
public:
    explicit MicroverseCableLayer(RickMortyArtifactController *artifacts, QWidget *parent = nullptr);

    QPointF tip() const;
    // What the painter draws now: the simulated rope, or the still one while animations are off.
    QList<QPointF> paintedPoints() const;
    const CableSim &simulation() const { return m_sim; }
    bool isSimulating() const;
    void setController(RickMortyArtifactController *artifacts);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void simulate();
    void handleTipChanged();
    void syncMotion();
    void repaintCable();

    QPointer<RickMortyArtifactController> m_artifacts;
    QVariantAnimation *m_ticker;
    CableSim m_sim;
    QSizeF m_layoutSize;
    bool m_reducedMotion = false;
    bool m_motionKnown = false;
    QRectF m_shownBounds;
    QList<QPointF> m_shownPoints;
    MicroversePictureAhead<QList<QPointF>> m_picture{microverseCablePicture};
};
