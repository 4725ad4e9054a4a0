/*
 * Blends whole themes into one another and carries a widget subtree along such a blend. A new
 * target on an animated theme starts a 0 to 1 animation from the look shown now; each step is
 * mixed by AppTheme::lerp, stored as the current theme, repainted and announced with changed.
 * Widgets reach that theme by walking up their parents, either on demand through AppTheme::of or
 * through a watcher that calls back on changes. With no animated theme above them they get the
 * plain one.
 */
#include "shared/app_theme.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

QColor mixColors(const QColor &a, const QColor &b, double t)
{
    // The ends exactly, and whole steps of 1/255 between them: the painting caches key on a colour's
    // 8-bit value, so a picture painted with a blended colour must be the one its key names, or the
    // page keeps a step of the blend that a fresh page never shows.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Works on one channel in 0..1 and returns 0..255: halfway from 0 to 1 is qRound(127.5), so
    // 128.
    const auto lerp = [t](double x, double y) { return qRound((x + (y - x) * t) * 255); };
    return QColor(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                  lerp(a.alphaF(), b.alphaF()));
}

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    return mixColors(a, b, t);
}

// A corner or outline cannot be half of each theme without looking like neither, so it switches
// once; t = 0.5 itself already gives b.
AppTheme::Shape step(const AppTheme::Shape &a, const AppTheme::Shape &b, double t)
{
    return t < 0.5 ? a : b;
}

AppTheme::ButtonStyle mix(const AppTheme::ButtonStyle &a, const AppTheme::ButtonStyle &b, double t)
{
    return {mix(a.fill, b.fill, t), mix(a.fillEnd, b.fillEnd, t), mix(a.foreground, b.foreground, t),
            mix(a.outline, b.outline, t), step(a.shape, b.shape, t)};
}

AppTheme::ChipStyle mix(const AppTheme::ChipStyle &a, const AppTheme::ChipStyle &b, double t)
{
    return {mix(a.fill, b.fill, t), mix(a.selected, b.selected, t), mix(a.outline, b.outline, t),
            step(a.shape, b.shape, t)};
}

AppTheme::InputStyle mix(const AppTheme::InputStyle &a, const AppTheme::InputStyle &b, double t)
{
    // The radius and focused width are plain numbers here, not a Shape, so one pick at the
    // midpoint keeps both from the same theme.
    const AppTheme::InputStyle &shape = t < 0.5 ? a : b;
    return {mix(a.fill, b.fill, t), mix(a.border, b.border, t), mix(a.focusedBorder, b.focusedBorder, t), shape.radius,
            shape.focusedWidth};
}

} // namespace

AppTheme::ButtonStyle AppTheme::filledButton() const
{
    if (filled)
        return *filled;
    // The empty braces give a default Shape: fully rounded and without an outline.
    return {primary, tertiary, Qt::white, Qt::transparent, {}};
}

AppTheme::ButtonStyle AppTheme::outlinedButton() const
{
    if (outlined)
        return *outlined;
    return {Qt::transparent, Qt::transparent, primary, Qt::transparent, {}};
}

AppTheme::InputStyle AppTheme::inputField() const
{
    if (inputs)
        return *inputs;
    return {Theme::white(0.06), Theme::white(0.16), primary, 14, 1};
}

AppTheme AppTheme::lerp(const AppTheme &a, const AppTheme &b, double t)
{
    // Easing curves may overshoot, so t can fall outside 0..1; such steps are held at the exact
    // end themes.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    AppTheme theme;
    theme.primary = mix(a.primary, b.primary, t);
    theme.secondary = mix(a.secondary, b.secondary, t);
    theme.tertiary = mix(a.tertiary, b.tertiary, t);
    theme.error = mix(a.error, b.error, t);
    theme.surface = mix(a.surface, b.surface, t);
    theme.onSurface = mix(a.onSurface, b.onSurface, t);
    theme.onSurfaceMuted = mix(a.onSurfaceMuted, b.onSurfaceMuted, t);
    theme.onPrimary = mix(a.onPrimary, b.onPrimary, t);
    theme.outline = mix(a.outline, b.outline, t);
    theme.background = mix(a.background, b.background, t);
    theme.canvas = mix(a.canvas, b.canvas, t);
    theme.divider = mix(a.divider, b.divider, t);
    theme.icon = mix(a.icon, b.icon, t);
    theme.bodyText = mix(a.bodyText, b.bodyText, t);
    theme.displayText = mix(a.displayText, b.displayText, t);
    theme.chip = mix(a.chip, b.chip, t);
    // A theme without buttons of its own blends through the buttons its colours give.
    if (a.filled || b.filled)
        theme.filled = mix(a.filledButton(), b.filledButton(), t);
    // With no own style on either side the member stays empty, and the buttons keep following the
    // blended primary colour.
    if (a.outlined || b.outlined)
        theme.outlined = mix(a.outlinedButton(), b.outlinedButton(), t);
    if (a.inputs || b.inputs)
        theme.inputs = mix(a.inputField(), b.inputField(), t);
    theme.menu = mix(a.menu, b.menu, t);
    // Not mixed: the first step above t = 0 already carries all of b's roles.
    theme.detailPage = b.detailPage;
    return theme;
}

AppTheme AppTheme::of(const QWidget *widget)
{
    if (const AnimatedTheme *theme = AnimatedTheme::nearest(widget))
        return theme->current();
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
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setCurrent(AppTheme::lerp(m_from, m_to, value.toDouble())); });
    // Qt emits finished only when the animation runs to its end, not on stop(), so an interrupted
    // blend does not report settled.
    connect(m_animation, &QAbstractAnimation::finished, this, &AnimatedTheme::settled);
}

void AnimatedTheme::setCurrent(const AppTheme &theme)
{
    // Stored before the repaints and the signal, because listeners read the theme back through
    // AppTheme::of.
    m_current = theme;
    // Qt repaints no opaque widget for a change above it, and a reader may sit on or under one (the
    // plain page is opaque): the holder and every opaque widget below it are marked, which covers
    // every pixel of the subtree.
    auto *holder = static_cast<QWidget *>(parent());
    holder->update();
    for (QWidget *widget : holder->findChildren<QWidget *>()) {
        if (widget->isVisible() && (widget->testAttribute(Qt::WA_OpaquePaintEvent) || widget->autoFillBackground()))
            widget->update();
    }
    Q_EMIT changed();
}

bool AnimatedTheme::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AnimatedTheme::setTarget(const AppTheme &theme, bool reduceMotion)
{
    // Repeating the target must not restart a running blend; the exception is a request for
    // reduced motion, which ends that blend at once.
    if (theme == m_to && !(reduceMotion && isRunning()))
        return;
    m_animation->stop();
    // Starts from the look on screen, not the old target, so a blend interrupted halfway turns
    // without a jump.
    m_from = m_current;
    m_to = theme;
    // This path emits changed but not settled, since no blend ran.
    if (reduceMotion || m_animation->duration() <= 0 || m_from == m_to) {
        setCurrent(m_to);
        return;
    }
    m_animation->start();
}

void AnimatedTheme::finish()
{
    if (!isRunning())
        return;
    m_animation->stop();
    setCurrent(m_to);
    // stop() gave no finished signal, so settled is sent by hand, after the target has become
    // current.
    Q_EMIT settled();
}

AnimatedTheme *AnimatedTheme::heldBy(const QWidget *widget)
{
    // Direct children only, so a theme held by a widget further down is not taken for this
    // widget's own.
    return widget ? widget->findChild<AnimatedTheme *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

AnimatedTheme *AnimatedTheme::nearest(const QWidget *widget)
{
    // The walk does not stop at a window, so a dialog or popup with a parent widget takes the
    // theme of the page it belongs to.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (AnimatedTheme *theme = heldBy(w))
            return theme;
    }
    return nullptr;
}

AppThemeWatcher::AppThemeWatcher(QWidget *widget, std::function<void()> onChange)
    : QObject(widget), m_widget(widget), m_onChange(std::move(onChange))
{
    // The first look is left to the caller: onChange does not run from here, and followTheme calls
    // its function once itself.
    widget->installEventFilter(this);
    relookup();
}

bool AppThemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // ParentChange reaches only the widget that is moved itself. When one of its ancestors moves
    // instead, the lookup at the next Show finds the new theme.
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && AnimatedTheme::nearest(m_widget) != m_theme) {
        relookup();
        m_onChange();
    }
    return QObject::eventFilter(watched, event);
}

void AppThemeWatcher::relookup()
{
    // Dropped first, or a theme the widget has left would go on calling onChange.
    disconnect(m_connection);
    m_theme = AnimatedTheme::nearest(m_widget);
    if (m_theme)
        m_connection = connect(m_theme, &AnimatedTheme::changed, this, [this] { m_onChange(); });
}
