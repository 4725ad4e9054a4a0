#pragma once
// The controllers of the experiences: linear 0 to 1 animations on the animation clock, stopped,
// paused and continued the same way by every theme, and the layers they drop when a phase ends.
#include <QVariantAnimation>
#include <QWidget>

namespace ExperienceAnimation {

inline QVariantAnimation *controller(QObject *parent, int duration, int loops = 1)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(duration);
    animation->setLoopCount(loops);
    return animation;
}

// Stopped where it is and set to `time`.
inline void stopAt(QVariantAnimation *animation, int time)
{
    animation->stop();
    animation->setCurrentTime(time);
}

inline void pauseIfRunning(QVariantAnimation *animation)
{
    if (animation->state() == QAbstractAnimation::Running)
        animation->pause();
}

// On from where it stands, not from the start.
inline void continueForward(QVariantAnimation *animation)
{
    if (animation->state() == QAbstractAnimation::Paused) {
        animation->resume();
    } else if (animation->state() == QAbstractAnimation::Stopped && animation->currentTime() < animation->duration()) {
        const int time = animation->currentTime();
        animation->start();
        animation->setCurrentTime(time);
    }
}

// An endless cycle running on from where it was paused, or started.
inline void runCycle(QVariantAnimation *animation)
{
    if (animation->state() == QAbstractAnimation::Paused)
        animation->resume();
    else if (animation->state() == QAbstractAnimation::Stopped)
        animation->start();
}

// A layer that goes may be the sender of the press that ended it: it is hidden now, deleted later.
template<typename Layer>
void drop(Layer *&layer)
{
    if (!layer)
        return;
    layer->hide();
    layer->deleteLater();
    layer = nullptr;
}

} // namespace ExperienceAnimation
