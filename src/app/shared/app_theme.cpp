#include "shared/app_theme.h"

#include <QVariantAnimation>
#include <QWidget>

QColor mixColors(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

AppTheme AppTheme::lerp(const AppTheme &a, const AppTheme &b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    return {mixColors(a.primary, b.primary, t),
            mixColors(a.secondary, b.secondary, t),
            mixColors(a.tertiary, b.tertiary, t),
            mixColors(a.error, b.error, t),
            mixColors(a.surface, b.surface, t),
            mixColors(a.background, b.background, t),
            mixColors(a.onSurface, b.onSurface, t),
            mixColors(a.onSurfaceMuted, b.onSurfaceMuted, t),
            mixColors(a.onPrimary, b.onPrimary, t)};
}

AppTheme AppTheme::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const AnimatedTheme *theme = AnimatedTheme::heldBy(w))
            return theme->current();
    }
    return plain();
}

AnimatedTheme::AnimatedTheme(QWidget *holder, std::chrono::milliseconds duration, QEasingCurve curve)
    : QObject(holder), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("animated-theme"));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_current = AppTheme::lerp(m_from, m_to, value.toDouble());
        Q_EMIT changed();
    });
}

bool AnimatedTheme::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AnimatedTheme::setTarget(const AppTheme &theme, bool reduceMotion)
{
    if (theme == m_to && !(reduceMotion && isRunning()))
        return;
    m_animation->stop();
    m_from = m_current;
    m_to = theme;
    if (reduceMotion || m_animation->duration() <= 0 || m_from == m_to) {
        m_current = m_to;
        Q_EMIT changed();
        return;
    }
    m_animation->start();
}

void AnimatedTheme::finish()
{
    if (!isRunning())
        return;
    m_animation->stop();
    m_current = m_to;
    Q_EMIT changed();
}

AnimatedTheme *AnimatedTheme::heldBy(const QWidget *widget)
{
    return widget ? widget->findChild<AnimatedTheme *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
