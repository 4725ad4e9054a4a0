/*
 * Turns a press point into a growing, fading circle: start restarts one animation from 0 to 1,
 * each step repaints the target, and the target's own painting is expected to call paint.
 */
#include "shared/ink_ripple.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

InkRipple::InkRipple(QWidget *target, int durationMs)
    : QObject(target), m_target(target), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(durationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, target, qOverload<>(&QWidget::update));
    // The finishing repaint finds the animation stopped, so paint draws nothing and the last
    // circle is gone.
    connect(m_animation, &QVariantAnimation::finished, target, qOverload<>(&QWidget::update));
}

void InkRipple::start(QPointF at)
{
    m_at = at;
    // Starting a running animation has no effect, so a second press needs the stop first.
    m_animation->stop();
    m_animation->start();
}

bool InkRipple::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void InkRipple::paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const
{
    if (!isRunning())
        return;
    const double t = m_animation->currentValue().toDouble();
    // Far enough to reach every corner from any press point.
    const qreal reach = std::hypot(m_target->width(), m_target->height());
    QColor fill = color;
    // A colour of alpha 0.12 is at 0.06 halfway.
    fill.setAlphaF(color.alphaF() * (1.0 - t));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(m_at, reach * t, reach * t);
    painter.restore();
}
