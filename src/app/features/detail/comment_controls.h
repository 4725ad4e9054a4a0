#pragma once
// Small buttons the comment pieces share: the outlined pill and the reaction button with its count.
#include "shared/icons.h"

#include <QAbstractButton>

#include <optional>

class ProgressSpinner;

// An outlined pill with an optional leading icon.
class OutlinedPillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit OutlinedPillButton(const QString &label, std::optional<AppIcon> icon = std::nullopt, QWidget *parent = nullptr);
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
