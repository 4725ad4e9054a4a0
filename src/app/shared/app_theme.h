#pragma once
// The whole look a themed experience gives the page, as one value: the colour scheme, the page and
// canvas grounds, the divider, icon and text colours, the buttons, chips and text fields with their
// shapes, a menu's ground, and the detail page's controls (detail_page_roles.h); and the animated
// theme that moves a subtree from one value to another. Shared controls ask AppTheme::of(widget) for
// the nearest theme rather than the fixed Theme:: tokens, so they follow an experience's theme as it
// blends.
#include "core/theme.h"
#include "shared/detail_page_roles.h"

#include <QColor>
#include <QEasingCurve>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>

class QVariantAnimation;
class QWidget;

// `t` of the way from a to b, in every channel and the alpha.
QColor mixColors(const QColor &a, const QColor &b, double t);

struct AppTheme {
    // The corners and the outline of a control. Between two themes they step at the blend's
    // midpoint; only colours blend.
    struct Shape {
        static constexpr qreal kFullyRounded = std::numeric_limits<qreal>::infinity();
        qreal radius = kFullyRounded;
        qreal outlineWidth = 0;
        // The radius drawn on a box `height` high.
        qreal radiusFor(qreal height) const { return std::min(radius, height / 2); }
        bool operator==(const Shape &) const = default;
    };
    struct ButtonStyle {
        QColor fill;      // a gradient from the top right to the bottom left when fillEnd differs
        QColor fillEnd;
        QColor foreground;
        QColor outline;
        Shape shape;
        bool operator==(const ButtonStyle &) const = default;
    };
    struct ChipStyle {
        QColor fill;
        QColor selected;   // the fill of a selected or pressed chip
        QColor outline;
        Shape shape;
        bool operator==(const ChipStyle &) const = default;
    };
    struct InputStyle {
        QColor fill;
        QColor border;          // while not focused
        QColor focusedBorder;
        qreal radius = 14;
        qreal focusedWidth = 1;
        bool operator==(const InputStyle &) const = default;
    };

    // The colour scheme.
    QColor primary = Theme::color(Theme::kPrimary);
    QColor secondary = Theme::color(Theme::kSecondary);
    QColor tertiary = Theme::color(Theme::kTertiary);
    QColor error = Theme::color(Theme::kError);
    QColor surface = Theme::color(Theme::kSurface);
    QColor onSurface = Theme::color(Theme::kOnSurface);
    QColor onSurfaceMuted = Theme::color(Theme::kOnSurfaceMuted);
    QColor onPrimary = Theme::color(Theme::kOnPrimary);
    QColor outline = Theme::white(0.09);

    // The page's ground behind everything, and the canvas of what opens over it.
    QColor background = Theme::color(Theme::kBackground);
    QColor canvas = Theme::color(Theme::kSurface);
    QColor divider = Theme::white(0.14);
    QColor icon = Theme::color(Theme::kOnSurface);
    QColor bodyText = Theme::color(Theme::kOnSurface);
    QColor displayText = Theme::color(Theme::kOnSurface);

    ChipStyle chip{Theme::white(0.10), Theme::white(0.18), Theme::white(0.28), {18, 1}};
    // None: the application's own buttons drawn over this theme's colour scheme.
    std::optional<ButtonStyle> filled;
    std::optional<ButtonStyle> outlined;
    // None: the application's own text fields over this theme's colour scheme.
    std::optional<InputStyle> inputs;
    // The ground of a menu the page opens (a drop-down's list).
    QColor menu = Theme::color(Theme::kSurface);
    // The controls of a title's detail page. They take a new theme's roles as its blend begins and
    // fade their own change.
    DetailPageRoles detailPage;

    // The buttons as drawn: the theme's own, else the application's over this colour scheme (the
    // filled one in the primary-to-tertiary gradient, the outlined one as primary text).
    ButtonStyle filledButton() const;
    ButtonStyle outlinedButton() const;
    // The text fields as drawn: the theme's own, else the application's over this colour scheme.
    InputStyle inputField() const;

    // The application's own theme.
    static AppTheme plain() { return {}; }
    // t of the way from a to b: each colour blends, each shape steps at t = 0.5.
    static AppTheme lerp(const AppTheme &a, const AppTheme &b, double t);
    // The theme of the nearest animated theme above or at `widget`, else the plain one.
    static AppTheme of(const QWidget *widget);

    bool operator==(const AppTheme &) const = default;
};

// Held by a widget (its parent): the subtree below it takes `current()`. A new target blends over the
// duration and curve, or applies at once while motion is reduced or the duration is zero. Each
// change repaints the whole subtree, so whatever reads the theme as it paints shows the change.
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
    // The nearest one above or at `widget`, or null.
    static AnimatedTheme *nearest(const QWidget *widget);

Q_SIGNALS:
    void changed();
    // A blend reached its target.
    void settled();

private:
    void setCurrent(const AppTheme &theme);

    AppTheme m_from, m_to, m_current;
    QVariantAnimation *m_animation;
};

// Calls `onChange` whenever the theme `widget` reads changes: each step of the nearest animated
// theme's blend, and a move under another one. For the pieces that settle their look ahead of
// painting; a piece that reads AppTheme::of as it paints needs none: the animated theme repaints it.
class AppThemeWatcher : public QObject {
    Q_OBJECT
public:
    AppThemeWatcher(QWidget *widget, std::function<void()> onChange);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relookup();

    QWidget *m_widget;
    std::function<void()> m_onChange;
    QPointer<AnimatedTheme> m_theme;
    QMetaObject::Connection m_connection;
};
