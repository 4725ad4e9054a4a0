#pragma once
// The blueprint over a solved lab's page: a faint grid, eight pieces of glassware drifting and
// turning, gold crystal flakes and a camper van along the bottom, one seamless 36-second loop.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace ExperienceKit {
class SeededRandom;
}

namespace LabBlueprint {

enum class FloatingLabKind { flask, tube, beaker, pipe, glassPipe, molecule, valve };

// The side of the square a piece occupies before its scale, whatever its turn.
qreal baseExtent(FloatingLabKind kind);

struct FloatingLabSpec {
    FloatingLabKind kind = FloatingLabKind::flask;
    QPointF origin;        // fractions of the free area, 0.04..0.96
    qreal velocityX = 2;   // bounce waves per loop: -4, -2, 2 or 4
    qreal velocityY = 2;
    qreal spin = 1;        // whole turns per loop
    qreal scale = 1;
    qreal phase = 0;       // starting turn, 0..1
};

// The eight pieces, drawn from `random` in a fixed order.
std::vector<FloatingLabSpec> createFloatingLabBodies(ExperienceKit::SeededRandom &random);
// The same from a fresh, unpredictable seed: each themed page gets its own arrangement.
std::vector<FloatingLabSpec> createFloatingLabBodies();

// A triangle wave between 0 and 1 of period 2.
qreal bounce(qreal x);
qreal bodyExtent(const FloatingLabSpec &body);
// Where the piece's centre is on `canvas` at loop position `t`, and its turn in radians.
QPointF bodyCentre(const FloatingLabSpec &body, const QSizeF &canvas, qreal t);
qreal bodyAngle(const FloatingLabSpec &body, qreal t);

// The centre of crystal flake `index` (0..6) at the angle `phi`.
QPointF crystalCentre(int index, const QSizeF &canvas, qreal phi);

struct VanPlacement {
    QPointF origin;     // the van's centre on its wheels' line
    qreal scale = 1;
    bool mirrored = false;   // facing left
    qreal along = 0;    // 0 at the left end of its run, 1 at the right
};
VanPlacement vanPlacement(const QSizeF &canvas, qreal t);

// What the pieces cover at `t`, with room for their strokes: the parts a frame changes.
std::vector<QRectF> movingBounds(const std::vector<FloatingLabSpec> &bodies, const QSizeF &canvas, qreal t);

// `exposed` given: pieces outside it are left out.
void paint(QPainter &painter, const QSizeF &canvas, qreal t, const std::vector<FloatingLabSpec> &bodies,
           const QRect &exposed = {});

// Pictures of the pieces at their size, made once per arrangement and pixel ratio, so a frame only
// places them: the grid, flakes and wheel spokes are drawn as they are.
class Sprites {
public:
    // Makes one of the pictures `paint` will need for `bodies` on `canvas`; false once all are made.
    bool prepareStep(const QSizeF &canvas, const std::vector<FloatingLabSpec> &bodies, qreal ratio);
    void paint(QPainter &painter, const QSizeF &canvas, qreal t, const std::vector<FloatingLabSpec> &bodies,
               const QRect &exposed);
    void clear() { m_bodies.clear(); m_van = QImage(); m_grid = QImage(); }

private:
    std::vector<QImage> m_bodies;
    QImage m_van;
    QImage m_grid;
    qreal m_ratio = 0;
    qreal m_vanScale = 0;
};

} // namespace LabBlueprint

// The blueprint as a layer: transparent for the pointer and for assistive technology. Animated,
// it repaints only the parts its pieces leave and enter; still, it is painted once at the loop's start.
class LabAtmosphere : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLoop{36000};
    // The least move of the loop worth a new picture: a thirtieth of a second.
    static constexpr qreal kFrame = 1.0 / (30 * 36);

    // `bodies` empty: the layer draws its own arrangement. `sprites`: pictures of `bodies` made
    // ahead, if any.
    explicit LabAtmosphere(bool animate, std::vector<LabBlueprint::FloatingLabSpec> bodies = {},
                           QWidget *parent = nullptr, LabBlueprint::Sprites sprites = {});

    void setAnimate(bool animate);
    bool animates() const { return m_animate; }
    bool isRunning() const;
    qreal progress() const { return m_progress; }
    const std::vector<LabBlueprint::FloatingLabSpec> &bodies() const { return m_bodies; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncMotion();
    void advanceTo(qreal progress);

    bool m_animate;
    std::vector<LabBlueprint::FloatingLabSpec> m_bodies;
    QVariantAnimation *m_controller;
    qreal m_progress = 0;
    LabBlueprint::Sprites m_sprites;
    QImage m_still;   // the picture at the loop's start, while the layer stands still
};
