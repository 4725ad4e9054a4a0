#pragma once
// The flask button of the action row: a box of no size unless a Breaking Bad scope is above it.
#include "features/special_experience/experience_toggle_button.h"

#include <QPointer>
#include <QVariantAnimation>

class BreakingBadExperienceButton : public ExperienceToggleButton<BreakingBadScope> {
    Q_OBJECT
public:
    explicit BreakingBadExperienceButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    Face face(const BreakingBadScope &scope) const override;
    void refreshed(const BreakingBadScope *scope) override;

private:
    QPointer<BreakingBadScope> m_scope;
    QVariantAnimation m_pulse;
    QVariantAnimation m_spin;
    bool m_pulseDone = false;
};
