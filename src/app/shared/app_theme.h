#pragma once
// The colour roles a themed experience changes, as one value, and the animated theme that moves a
// subtree from one value to another. Shared controls ask AppTheme::of(widget) for the nearest theme
// rather than the fixed Theme:: tokens, so they follow an experience's theme as it blends.
#include "core/theme.h"

#include <QColor>
#include <QEasingCurve>
#include <QObject>

#include <chrono>

class QVariantAnimation;
class QWidget;

// `t` of the way from a to b, in every channel and the alpha.
QColor mixColors(const QColor &a, const QColor &b, double t);

struct AppTheme {
    QColor primary = Theme::color(Theme::kPrimary);
    QColor secondary = Theme::color(Theme::kSecondary);
    QColor tertiary = Theme::color(Theme::kTertiary);
    QColor error = Theme::color(Theme::kError);
    QColor surface = Theme::color(Theme::kSurface);
    QColor background = Theme::color(Theme::kBackground);
    QColor onSurface = Theme::color(Theme::kOnSurface);
    QColor onSurfaceMuted = Theme::color(Theme::kOnSurfaceMuted);
    QColor onPrimary = Theme::color(Theme::kOnPrimary);

    // The application's own theme.
    static AppTheme plain() { return {}; }
    // Each role t of the way from a to b.
    static AppTheme lerp(const AppTheme &a, const AppTheme &b, double t);
    // The theme of the nearest animated theme above or at `widget`, else the plain one.
    static AppTheme of(const QWidget *widget);

    bool operator==(const AppTheme &) const = default;
};

// Held by a widget (its parent): the subtree below it takes `current()`. A new target blends over the
// duration and curve, or applies at once while motion is reduced or the duration is zero.
class AnimatedTheme : public QObject {
    Q_OBJECT
public:
    AnimatedTheme(QWidget *holder, std::chrono::milliseconds duration, QEasingCurve curve);

    AppTheme current() const { return m_current; }
    AppTheme target() const { return m_to; }
    bool isRunning() const;
    void setTarget(const AppTheme &theme, bool reduceMotion);
    // A running blend jumps to its target.
    void finish();

    // The animated theme held by `widget` itself, or null.
    static AnimatedTheme *heldBy(const QWidget *widget);

Q_SIGNALS:
    void changed();

private:
    AppTheme m_from, m_to, m_current;
    QVariantAnimation *m_animation;
};
