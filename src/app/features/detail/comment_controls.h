#pragma once
// Small controls the comment pieces share: the outlined pill and the reaction button with its count,
// both drawn as the theme's outlined button, and the text field of a comment or a reply.
#include "shared/app_theme.h"
#include "shared/icons.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPlainTextEdit>

#include <optional>

class IconView;
class ProgressSpinner;

// A text field of three to six lines with an icon at its start, in the theme's text field.
class CommentTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    CommentTextField(const QString &hint, AppIcon icon, QWidget *parent = nullptr);
    // The field it draws as: the nearest theme's.
    AppTheme::InputStyle fieldStyle() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kIconRoom = 34;
    IconView *m_icon;
};

// The spoiler flag of a comment or a reply: a box in front of its label, edged in the theme's outline
// on the theme's field (its surface where it names none), filled with its primary colour and ticked
// in the colour on it once checked; the label in the theme's text colour. The whole row toggles it.
class SpoilerCheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kBox = 18;

    SpoilerCheckBox(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The box as drawn now, in the widget.
    QRectF boxRect() const;
    QColor boxBorder() const;
    QColor boxFill() const;
    QColor tickColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// An outlined pill with an optional leading icon.
class OutlinedPillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit OutlinedPillButton(const QString &label, std::optional<AppIcon> icon = std::nullopt, QWidget *parent = nullptr);
    // The style it draws in: the nearest theme's outlined button.
    AppTheme::ButtonStyle style() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AppIcon> m_icon;
};

// A like or dislike: the count in Persian digits beside its icon; while reacting a small ring takes
// the icon's place and the button is disabled.
class CommentReactionButton : public QAbstractButton {
    Q_OBJECT
public:
    CommentReactionButton(AppIcon icon, int count, bool reacting, QWidget *parent = nullptr);
    int count() const { return m_count; }
    bool isReacting() const { return m_reacting; }
    void setReacting(bool reacting);
    AppTheme::ButtonStyle style() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppIcon m_icon;
    int m_count;
    bool m_reacting = false;
    ProgressSpinner *m_spinner = nullptr;
};
