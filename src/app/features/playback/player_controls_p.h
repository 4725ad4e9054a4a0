#pragma once
// The pieces the player's overlay, its menus and the volume indicator are made of. Internal: the
// controls' units and their tests include it; nothing else does.
#include "shared/icons.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BackdropBlur;
class QVariantAnimation;

// The step a held seek button adds at one tick, after being held for `held`.
int playerAcceleratedSeekSeconds(std::chrono::milliseconds held);

// The colours of the player's round control buttons.
struct PlayerControlButtonStyle {
    QColor background;
    QColor icon;
    QColor outline;
};
PlayerControlButtonStyle playerControlButtonStyle(bool primary, bool enabled);

// How long a press waits before it becomes a hold, and the period of a hold's ticks. Both run on
// the animation clock, so tests move them on with it.
struct PlayerSeekButtonTimings {
    std::chrono::milliseconds longPress{500};
    std::chrono::milliseconds tick{400};
};

// A button that repaints as the pointer enters and leaves it, for its hover look.
class PlayerHoverButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// A rounded box with a faint border and a soft shadow around one child; tinted black, and with the
// backdrop blurred when a sigma is given.
class PlayerGlassPanel : public QWidget {
    Q_OBJECT
public:
    PlayerGlassPanel(QWidget *child, int margin, qreal radius, double blurSigma = 0,
                     std::optional<QColor> tint = std::nullopt, QWidget *parent = nullptr);
    ~PlayerGlassPanel() override;

    QWidget *child() const { return m_child; }
    QColor tint() const { return m_tint; }
    qreal radius() const { return m_radius; }
    double blurSigma() const { return m_blurSigma; }
    void setMargin(int margin);
    // The overlay paints this panel's box into its own cached backdrop; the panel then paints nothing.
    void setChromePaintedByParent(bool byParent);
    // The box, border and shadow of a panel of `size` at the origin.
    static void paintChrome(QPainter &painter, QSizeF size, qreal radius, const QColor &tint);
    // The picture behind the panel changed (a frosted panel over a video is refreshed when shown).
    void invalidateBackdrop();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    qreal m_radius;
    double m_blurSigma;
    QColor m_tint;
    std::unique_ptr<BackdropBlur> m_blur;
    QPixmap m_chrome;   // shadow, fill and border at the current size
    bool m_chromeByParent = false;
};

// A round button in the player's control style; the icon is drawn from the pixmap cache.
class PlayerRoundButton : public PlayerHoverButton {
    Q_OBJECT
public:
    PlayerRoundButton(AppIcon icon, const QString &tooltip, int iconSize, int diameter, bool primary = false,
                      QWidget *parent = nullptr);

    AppIcon icon() const { return m_icon; }
    int iconSize() const { return m_iconSize; }
    int diameter() const { return m_diameter; }
    bool isPrimary() const { return m_primary; }
    void setIcon(AppIcon icon, const QString &tooltip);
    // `slotHeight` makes the button taller than its circle, the circle centred: buttons of one row
    // then line up on their centres.
    void setSizes(int iconSize, int diameter, int slotHeight = 0);
    QSize sizeHint() const override { return {m_diameter, std::max(m_diameter, m_slotHeight)}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    AppIcon m_icon;
    int m_iconSize;
    int m_diameter;
    int m_slotHeight = 0;
    bool m_primary;
    // The face as last drawn and what it was drawn for: painted again under every video frame.
    QPixmap m_face;
    QList<int> m_faceKey;
};

// Runs from its start until stopped, calling `onTime` with the time since the start at every
// animation frame; the stopwatch of a held seek button.
class PlayerStopwatch : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit PlayerStopwatch(std::function<void(int elapsedMs)> onTime, QObject *parent = nullptr)
        : QAbstractAnimation(parent), m_onTime(std::move(onTime)) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int elapsed) override { m_onTime(elapsed); }

private:
    std::function<void(int)> m_onTime;
};

// Ten seconds back or forward on a tap; held, a growing step at every tick, sought once on release.
class PlayerAcceleratingSeekButton : public PlayerRoundButton {
    Q_OBJECT
public:
    PlayerAcceleratingSeekButton(bool backward, const QString &tooltip, int iconSize, int diameter,
                                 std::function<void(std::chrono::milliseconds)> seekBy,
                                 PlayerSeekButtonTimings timings = {}, QWidget *parent = nullptr);
    ~PlayerAcceleratingSeekButton() override;

    bool isBackward() const { return m_backward; }
    bool isHolding() const { return m_holding; }
    int accumulatedSeconds() const { return m_seconds; }
    // The badge shown while held; it lives in `host` so that it may stand above the button.
    void setBadgeHost(QWidget *host);
    QWidget *badge() const { return m_badge; }
    QString badgeText() const;

Q_SIGNALS:
    void accumulatedSecondsChanged(int seconds);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void onTime(int elapsedMs);
    void beginHold();
    void stopHold(bool redraw);
    void placeBadge();

    bool m_backward;
    std::function<void(std::chrono::milliseconds)> m_seekBy;
    PlayerSeekButtonTimings m_timings;
    PlayerStopwatch *m_stopwatch;
    bool m_pressed = false;
    bool m_holding = false;
    int m_holdStartedAt = 0;
    int m_nextTick = 0;
    int m_seconds = 0;
    QPointer<QWidget> m_badgeHost;
    QPointer<QWidget> m_badge;
};

// The playback position as a bar, in whole milliseconds; dragging shows the thumb where it will land
// and the release seeks once.
class PlayerSeekBar : public QWidget {
    Q_OBJECT
public:
    explicit PlayerSeekBar(std::function<void(std::chrono::milliseconds)> seekTo, QWidget *parent = nullptr);

    void setValues(std::chrono::milliseconds position, std::chrono::milliseconds duration,
                   std::chrono::milliseconds buffered);
    void setVerticalMargin(int margin);

    qint64 value() const;
    qint64 maximum() const { return m_duration > 0 ? m_duration : 1; }
    qint64 bufferedMark() const;
    std::optional<double> dragValue() const { return m_drag; }
    // The thumb's centre in the bar's coordinates.
    qreal thumbX() const;
    qreal xFor(qint64 value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double valueAt(qreal x) const;
    // What the paint depends on, in device pixels: a tick that moves nothing repaints nothing.
    QList<int> paintedKey() const;
    void repaintIfMoved();
    QRectF track() const;

    std::function<void(std::chrono::milliseconds)> m_seekTo;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    qint64 m_buffered = 0;
    std::optional<double> m_drag;
    int m_margin = 4;
    QList<int> m_paintedKey;
    QPixmap m_picture;
    QList<int> m_pictureKey;
};

// One line of text at a fixed size: changing it repaints the label and lays out nothing.
class PlayerTextLabel : public QWidget {
    Q_OBJECT
public:
    // Drawn from a cached picture: it is painted again under every video frame.
    PlayerTextLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    // The width the label keeps whatever it shows.
    void reserveWidthFor(const QString &widest);
    // Cut with an ellipsis to the width it is given, rather than asking for the whole text.
    void setElided(bool elided);
    void setColor(const QColor &color);
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_reserved = 0;
    bool m_elide = false;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    QPixmap m_picture;
    QSize m_pictureSize;
};

// The face of the quality menu: an outlined box with the high-quality icon and the label. It takes
// no input of its own.
class PlayerButton : public QWidget {
    Q_OBJECT
public:
    PlayerButton(AppIcon icon, const QString &label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    QString m_label;
    QPixmap m_face;
    QList<int> m_faceKey;
};

// A small rounded tag with a keyboard shortcut, always left to right.
class PlayerShortcutBadge : public QWidget {
    Q_OBJECT
public:
    explicit PlayerShortcutBadge(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A frameless pop-up window of the controls. It is opened with popup() and reports its closing once,
// with the value it closed with (none when dismissed).
class PlayerPopupFrame : public QFrame {
    Q_OBJECT
public:
    explicit PlayerPopupFrame(QWidget *parent);
    ~PlayerPopupFrame() override;

    // Shows the frame with its bottom edge just above `anchorTop` (global), centred on `anchorCentreX`,
    // kept on the screen; below the anchor when there is no room above.
    void popup(QPoint anchorTopCentre, int anchorHeight = 0);
    void closeWith(std::optional<QString> value);
    std::function<void(std::optional<QString>)> onClosed;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<QString> m_value;
    bool m_reported = false;
};
