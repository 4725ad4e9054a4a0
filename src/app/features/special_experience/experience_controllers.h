#pragma once
// The experiences' linear 0..1 controllers and the few moves their states make with them.
#include <QVariantAnimation>

namespace ExperienceControllers {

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

} // namespace ExperienceControllers
