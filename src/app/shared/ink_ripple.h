#pragma once
// A press ripple: a circle that grows from where the press landed while it fades, drawn within
// the pressed control's shape.
#include <QColor>
#include <QObject>
#include <QPointF>

class QPainter;
class QPainterPath;
class QVariantAnimation;
class QWidget;

class InkRipple : public QObject {
public:
    // Repaints `target` on every step.
    InkRipple(QWidget *target, int durationMs);

    void start(QPointF at);
    bool isRunning() const;
    // Draws the ripple's current step within `shape` (in the target's coordinates); nothing when
    // it is not running. `color` is the ripple's colour at the start; it fades to nothing.
    void paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const;

private:
    QWidget *m_target;
    QVariantAnimation *m_animation;
    QPointF m_at;
};
