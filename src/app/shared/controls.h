#pragma once
// Small controls every screen uses: an eliding plain-text label, round icon buttons, filled and
// outlined buttons, a divider and a circular progress indicator. The buttons, the icon buttons and the
// divider draw in the nearest theme (app_theme.h).
#include "core/theme.h"
#include "shared/app_theme.h"
#include "shared/icons.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QVariantAnimation;

// `text` (line breaks read as spaces) broken into at most `maxLines` lines of `width`, the last one
// ending in an ellipsis when the rest does not fit; one line when `maxLines` is 1 or the width unknown.
QStringList elidedTextLines(const QString &text, const QFont &font, int width, int maxLines, Qt::LayoutDirection direction);

// Plain text (never HTML) in at most `maxLines` lines, ending in an ellipsis when it does not fit.
// Its size hint is the whole text; it shrinks when given less.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextFont(const QFont &font);
    // Without a colour the label follows its palette's window text, like the text around it.
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return m_color; }
    QColor effectiveColor() const;
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    // Forces a direction for texts such as key names; by default the widget's layout direction.
    void setTextDirection(std::optional<Qt::LayoutDirection> direction);
    std::optional<Qt::LayoutDirection> textDirection() const { return m_direction; }
    // Whether the whole text fits in the current width.
    bool isElided() const;
    // The lines as drawn, ellipsis included.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList linesFor(int width) const;
    int textAdvance() const;
    Qt::LayoutDirection direction() const;
    // Draws the text whole when it fits on its line; false when it must be cut.
    bool paintWholeLine(QPainter &target);

    QString m_text;
    std::optional<QColor> m_color;
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
    std::optional<Qt::LayoutDirection> m_direction;
    PaintCache m_paintCache;
    // One whole line: the text's own picture, placed by the alignment at any width.
    QImage m_linePicture;
    quint64 m_lineKey = 0;
    mutable int m_lineAdvance = -1;
    mutable quint64 m_advanceKey = 0;
    struct KeptLines {
        int width;
        QStringList lines;
    };
    mutable std::vector<KeptLines> m_keptLines;
    mutable quint64 m_linesKey = 0;
};

// A round icon button with a hover highlight; its tooltip is its accessible name too.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(AppIcon icon, const QString &tooltip, QWidget *parent = nullptr, int diameter = 40);
    AppIcon icon() const { return m_icon; }
    // The theme's icon colour.
    QColor iconColor() const;
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    int m_diameter;
};

// An icon button on a round tonal ground: the theme's primary colour at a low strength.
class TonalIconButton : public IconButton {
    Q_OBJECT
public:
    TonalIconButton(AppIcon icon, const QString &tooltip, QWidget *parent = nullptr, int diameter = 40);
    QColor groundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A rounded button with an optional leading icon: the theme's filled button, its outlined one (which
// the application's own theme draws as text alone), or outlined with an edge also there (the
// secondary action beside a filled one).
class AccentButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Filled, Outlined, Text };
    AccentButton(const QString &label, std::optional<AppIcon> icon, Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    // The style it draws in: the nearest theme's button of its kind.
    AppTheme::ButtonStyle style() const;
    // While busy a small spinner stands in the icon's place; the caller decides the label and whether
    // the button stays enabled.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasIconSlot() const { return m_icon || m_busy; }

    std::optional<AppIcon> m_icon;
    Kind m_kind;
    bool m_busy = false;
    QVariantAnimation *m_spin = nullptr;   // made on the first busy state
};

// A one-pixel rule across its width, in the theme's divider colour unless given one.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_color;
};

// Applies the theme above `widget` to it now and at each change of that theme (each step of a
// blend, a move under another theme): for the pieces that settle their colours ahead of painting.
void followTheme(QWidget *widget, std::function<void(const AppTheme &theme)> apply);
// Keeps the text of `widget` (its palette's window text) in the theme's colour `role`.
void followThemeText(QWidget *widget, QColor AppTheme::*role);
// A colour as a style sheet writes it, its alpha kept.
QString cssColor(const QColor &color);

// The brand gradient of every filled button, in the one direction they all share: blue at the top
// right, violet at the bottom left.
QLinearGradient filledButtonGradient(const QRectF &box);

// Whether `widget` shows its keyboard focus mark: it holds the focus, and the focus came from the keyboard
// (Tab, Backtab, a shortcut, or the program while the keyboard is what the user was using), not from a
// pointer (a click, or what a click did). Focus that moves on from a control hidden or disabled under it
// keeps the mark that control had; focus coming back with the window or from a popup shows what it
// showed before. Every control that marks its focus asks this.
bool showsKeyboardFocus(const QWidget *widget);
// A control hidden or disabled while it holds the focus does not hand it on to the next control, as Qt
// would (and a scroll area around that one would scroll to it): the focus rests, with the control's
// mark, on the nearest scroll area around the control (the page itself) or the nearest resting place
// named below, and goes back to the control when it shows or is enabled again while the focus still
// rests there. With neither, Qt's move stands.
// Names `place`, a widget that takes focus, as the resting place for the controls inside `region`.
void setFocusRestingPlace(QWidget *region, QWidget *place);
// Shows `replacement` where `replaced` stood and hides `replaced`. When `replaced` holds the focus, the
// focus goes to `replacement` with the same mark, instead of Qt moving it on to the next control.
void showInPlaceOf(QWidget *replacement, QWidget *replaced);
// Tab and Backtab inside `scope`, a dialog or an overlay that stands over the page: the focus moves to
// the next (or previous) control within it that takes Tab, round from its last control to its
// first, never to the page out of sight beneath. False when none there takes it.
bool moveFocusWithin(QWidget *scope, bool next);
// The keyboard focus mark of the application's own buttons: a light ring just inside `box`, drawn only
// while `owner` shows its keyboard focus.
void paintFocusRing(QPainter &painter, const QWidget *owner, const QRectF &box, qreal radius);

// An endless circular progress indicator; it spins only while visible.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int diameter = 36, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QVariantAnimation *m_spin;
};
