#pragma once
// The Harry Potter experience around a film's page or the Harry Potter collection: the wand button
// colours the page in a house's colours, the tabs choose the house, and a magic layer floats one of
// the films' objects across the page until the experience is turned off.
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/harry_potter/harry_potter_painters.h"

#include <QAbstractButton>

#include <functional>

class HarryPotterScope;
class WizardHouseStage;

class HarryPotterExperience : public ExperienceHost {
    Q_OBJECT
public:
    HarryPotterExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~HarryPotterExperience() override;

    bool isActive() const { return m_active; }
    WizardHouse house() const { return m_house; }
    bool motionEnabled() const { return !reduceMotion(); }
    HarryPotterScope *harryPotterScope() const;
    WizardHouseStage *houseStage() const { return m_stage; }

    // Flips the experience; switching on always starts with Gryffindor.
    void toggle();
    // Taken only while on and when it differs.
    void selectHouse(WizardHouse house);

    bool isIdle() const override { return !m_active; }

    // The surrounding theme in the house's colours.
    static AppTheme wizardTheme(WizardHouse house);

Q_SIGNALS:
    void stateChanged();

protected:
    void runWayOut() override { toggle(); }
    AppTheme appliedTheme() const override { return wizardTheme(m_house); }
    bool isThemeApplied() const override { return m_active; }
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;
    bool routePointer(QEvent::Type type, QPointF global, QPointF local) override;
    void pointerLeft() override;

private:
    void changed();

    bool m_active = false;
    WizardHouse m_house = WizardHouse::Gryffindor;
    WizardHouseStage *m_stage = nullptr;
};

// The wand in the action row and the collection page's top bar; an empty box outside its experience.
class HarryPotterExperienceButton : public ExperienceToggleButton<HarryPotterScope> {
    Q_OBJECT
public:
    explicit HarryPotterExperienceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    Face face(const HarryPotterScope &scope) const override;
    void refreshed(const HarryPotterScope *scope) override;

private:
    bool m_active = false;
    WizardHouse m_house = WizardHouse::Gryffindor;
};
