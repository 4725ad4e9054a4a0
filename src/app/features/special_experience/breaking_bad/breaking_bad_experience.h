#pragma once
// The Breaking Bad experience around a series' detail page: a colour lab opened from the action
// row, a themed page once the lab is solved, and the ventilation that plays on the way out.
#include "features/special_experience/breaking_bad/breaking_bad_blueprint.h"
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"
#include "features/special_experience/experience_host.h"

#include <QList>
#include <QPointer>

#include <functional>

class BoolNotifier;
class QTimer;
class LabAtmosphere;
class BreakingBadScope;
class SpecialExperienceStore;

class BreakingBadExperience : public ExperienceHost {
    Q_OBJECT
public:
    // `store` defaults to the process's store; it must outlive the experience.
    BreakingBadExperience(const QString &key, QWidget *child, SpecialExperienceStore *store = nullptr,
                          QWidget *parent = nullptr);
    ~BreakingBadExperience() override;

    bool isIdle() const override { return !active(); }

    bool active() const;
    bool completed() const { return m_completed; }
    bool downloadsSelected() const { return m_downloadsSelected; }
    bool showMist() const { return m_showMist; }
    bool exiting() const { return m_exiting; }
    bool showDiscoveryPulse() const { return m_showDiscoveryPulse; }
    BreakingBadScope *breakingBadScope() const { return m_scope; }
    // The solved lab's theme: the application's colour scheme, with the lab's detail page.
    static AppTheme labTheme();

    void toggle();
    void start();
    // The lab's report that its puzzle was solved.
    void complete();
    void selectDownloads(bool selected);
    // The mist or the ventilation ran to its end.
    void layerDone();
    // The open lab panel, or null.
    BreakingBadLab *lab() const { return m_lab; }
    // The completion bar of a themed page, or null.
    LabCompletionBar *completionBar() const { return m_bar; }
    // The mist or the ventilation while it plays, or null.
    LabMist *mist() const { return m_mist; }
    // The blueprint over a themed page, or null.
    LabAtmosphere *atmosphere() const;

Q_SIGNALS:
    void phaseChanged();

protected:
    void runWayOut() override { toggle(); }
    AppTheme appliedTheme() const override { return labTheme(); }
    bool isThemeApplied() const override { return m_completed; }
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;
    // Key presses the focused control below left alone: Escape while active, and the select key.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepare();
    void finishExit();
    void setActive(bool active);
    void sync();
    void focusButton();
    void syncOverlays();
    void placeOverlays();
    // One piece of what the solved page will show, made ahead.
    void prepareStep();
    // The solved page's look painted once where no one sees it, its fonts and pictures made ahead.
    void rehearseLook();

    SpecialExperienceStore *m_store;
    BreakingBadScope *m_scope;
    BoolNotifier *m_active;
    QPointer<BreakingBadLab> m_lab;
    QPointer<LabCompletionBar> m_bar;
    QPointer<LabMist> m_mist;
    QPointer<QWidget> m_atmosphere;
    QTimer *m_preparing;
    std::vector<LabBlueprint::FloatingLabSpec> m_nextBodies;
    LabBlueprint::Sprites m_nextSprites;
    // The rehearsed look, holding the fonts it opened for as long as this experience lives, and what
    // is left to paint of it.
    QPointer<QWidget> m_rehearsal;
    QList<std::function<void()>> m_rehearsalSteps;
    bool m_mistMade = false;
    bool m_completed = false;
    bool m_downloadsSelected = false;
    bool m_showMist = false;
    bool m_exiting = false;
    bool m_showDiscoveryPulse = false;
    bool m_hasStarted = false;
};
