#pragma once
// The flask button of the action row: a box of no size unless a Breaking Bad scope is above it.
#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

class BreakingBadScope;

class BreakingBadExperienceButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BreakingBadExperienceButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<BreakingBadScope> m_scope;
    QVariantAnimation m_pulse;
    QVariantAnimation m_spin;
    bool m_pulseDone = false;
};
