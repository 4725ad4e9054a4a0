#pragma once
// The painted controls of the profile dashboard: the list card, the grid of cards, the gradient renew
// button and the two hero buttons.
#include "core/json.h"
#include "shared/icons.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <vector>

class FlowLayout;
class QVariantAnimation;

// Hover and focus flags and the hover growth shared by the dashboard's painted buttons.
class ProfileHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProfileHoverButton(QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    bool isFocusHighlighted() const;
    // 0 at rest, 1 with the pointer over it; eases over 180 ms.
    qreal hoverValue() const { return m_hoverValue; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void animateTo(qreal target);
    bool m_hovered = false;
    qreal m_hoverValue = 0;
    QVariantAnimation *m_hover;
};

class ProfileListCard : public ProfileHoverButton {
    Q_OBJECT
public:
    ProfileListCard(const QString &title, const QString &subtitle, AppIcon icon, std::function<void()> onTap,
                    QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    qreal scale() const { return 1.0 + 0.006 * hoverValue(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The shaped title and subtitle lines for a text width; kept while both texts fit whole.
    void layoutText(int width);

    QString m_title;
    QString m_subtitle;
    AppIcon m_icon;
    int m_textWidth = -1;
    bool m_textReady = false;
    quint64 m_textFonts = 0;
    QFont m_titleFont;
    QFont m_subtitleFont;
    int m_titleHeight = 0;
    int m_subtitleHeight = 0;
    int m_titleAdvance = 0;
    int m_subtitleAdvance = 0;
    bool m_textWhole = false;
    Qt::LayoutDirection m_textDirection = Qt::LeftToRight;
    QStaticText m_titleLine;
    std::vector<QStaticText> m_subtitleLines;
};

// The cards in one column, or in two from kTwoColumnWidth of grid width on.
class ProfileActionGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 760;
    static constexpr int kColumnGap = 18;
    static constexpr int kRowGap = 16;
    explicit ProfileActionGrid(std::vector<ProfileListCard *> cards, QWidget *parent = nullptr);
    const std::vector<ProfileListCard *> &cards() const { return m_cards; }
    int columns() const { return columnsFor(width()); }
    static int columnsFor(int width) { return width >= kTwoColumnWidth ? 2 : 1; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<ProfileListCard *> m_cards;
};

// A hero button's icon and label, kept as one picture: they stay the same while the button is
// resized, so a resized window neither shapes the label nor strokes the icon again.
class ProfileButtonLabel {
public:
    // Centred in `box` as the button would paint them itself.
    void draw(QPainter &painter, const QAbstractButton &button, AppIcon icon, const QColor &color, const QRectF &box);

private:
    QImage m_picture;
    quint64 m_key = 0;
    quint64 m_textKey = 0;
    int m_textWidth = 0;
};

class ProfileGradientButton : public ProfileHoverButton {
    Q_OBJECT
public:
    ProfileGradientButton(const QString &label, AppIcon icon, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    ProfileButtonLabel m_label;
};

// The hero's sign-out and the Telegram panel's copy button: an outline in its colour, the same colour
// for icon and label.
class ProfileOutlinedButton : public ProfileHoverButton {
    Q_OBJECT
public:
    ProfileOutlinedButton(const QString &label, AppIcon icon, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    QColor m_color;
    ProfileButtonLabel m_label;
};

// Sign-out and renew: side by side from kRowWidth on, renew on top below it.
class ProfileHeroActions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowWidth = 360;
    ProfileHeroActions(const Json &user, std::function<void()> onSignOut, std::function<void()> onRenew,
                       QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }
    QAbstractButton *signOutButton() const { return m_signOut; }
    QAbstractButton *renewButton() const { return m_renew; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width >= kRowWidth ? 48 : 106; }
    QSize sizeHint() const override { return {400, 48}; }
    QSize minimumSizeHint() const override { return {0, 48}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    Json m_user;
    QAbstractButton *m_signOut;
    QAbstractButton *m_renew;
    bool m_stacked = false;
};
