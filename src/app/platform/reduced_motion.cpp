#include "platform/reduced_motion.h"

#include <QCoreApplication>

ReducedMotionSource::ReducedMotionSource(QObject *parent) : QObject(parent) {}

void ReducedMotionSource::setPrefersReducedMotion(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed();
}

void ReducedMotionSource::setAccessibleNavigation(bool on)
{
    if (on == m_accessible)
        return;
    m_accessible = on;
    Q_EMIT changed();
}

ReducedMotionSource &reducedMotion()
{
    // Windows answers through its client-area animation setting and this platform offers no such
    // wish, so both start false; no screen reader is watched here.
    static auto *source = new ReducedMotionSource(QCoreApplication::instance());
    return *source;
}

bool platformPrefersReducedMotion()
{
    return reducedMotion().prefersReducedMotion();
}
