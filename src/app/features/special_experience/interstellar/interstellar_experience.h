#pragma once
// The Interstellar experience around the film's page: the user turns an outer orbit in eighths of a
// turn until its gap meets the inner orbit's, passes through a transit into the black hole, and the
// page comes back in the space theme until the user leaves, with a short dimming pulse. Nothing is
// saved; every visit starts idle.
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"
#include "features/special_experience/themed_skin_support.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

class InterstellarScope;
class InterstellarPageChrome;
class OrbitalAlignmentOverlay;

enum class InterstellarPhase { idle, aligning, transiting, themed, exiting };

class InterstellarExperience : public ExperienceHost {
    Q_OBJECT
public:
    static constexpr int kTransitMs = 1900;
    static constexpr int kAmbientMs = 26000;
    static constexpr int kExitMs = 720;
    static constexpr int kStartOffset = 3;

    InterstellarExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~InterstellarExperience() override;

    InterstellarPhase phase() const { return m_phase; }
    // Eighths of a turn of the outer orbit, 0..7; 0 is aligned.
    int orbitOffset() const { return m_offset; }
    InterstellarScope *interstellarScope() const;
    QVariantAnimation *transitController() const { return m_transit; }
    QVariantAnimation *ambientController() const { return m_ambient; }
    QVariantAnimation *exitController() const { return m_exit; }
    // The stage's layers of the current phase; null when the phase has none.
    OrbitalAlignmentOverlay *alignmentOverlay() const { return m_overlay; }
    InterstellarPageChrome *pageChrome() const { return m_chrome; }
    QWidget *exitOverlay() const { return m_exitOverlay; }

    void toggle();
    void startAlignment();
    void rotateOrbit(int delta);
    void passThrough();
    void exit();

    bool isIdle() const override { return m_phase == InterstellarPhase::idle; }

    static AppTheme interstellarTheme(const AppTheme &base);

Q_SIGNALS:
    void phaseChanged(InterstellarPhase phase);
    void orbitOffsetChanged(int offset);

protected:
    void runWayOut() override { exit(); }
    AppTheme appliedTheme() const override { return interstellarTheme(AppTheme::plain()); }
    bool isThemeApplied() const override;
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;

private:
    bool handleKey(const QKeyEvent &press);
    void handleTransitFinished();
    void handleExitFinished();
    void setPhase(InterstellarPhase phase);
    void syncLayers();
    void runAmbient();
    void precache();
    void prepareThemedPage();
    InterstellarPageChrome *makeChrome();

    InterstellarPhase m_phase = InterstellarPhase::idle;
    int m_offset = kStartOffset;
    bool m_precached = false;
    QVariantAnimation *m_transit;
    QVariantAnimation *m_ambient;
    QVariantAnimation *m_exit;
    int m_keyHandler = 0;
    OrbitalAlignmentOverlay *m_overlay = nullptr;
    InterstellarPageChrome *m_chrome = nullptr;
    QWidget *m_exitButtonLayer = nullptr;
    QWidget *m_exitOverlay = nullptr;
    // The themed phase's layers, built while the user aligns the orbits; no page holds them yet.
    LayerAhead<InterstellarPageChrome> m_nextChrome;
    LayerAhead<QWidget> m_nextExitButtonLayer;
    // The look rehearsed ahead, holding the fonts it opened for as long as this experience lives.
    QPointer<QWidget> m_rehearsal;
};

// The toggle in the page's action row: an empty box unless an Interstellar experience wraps the page.
class InterstellarExperienceButton : public ExperienceToggleButton<InterstellarScope> {
    Q_OBJECT
public:
    explicit InterstellarExperienceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    Face face(const InterstellarScope &scope) const override;
    void refreshed(const InterstellarScope *scope) override;

private:
    bool m_themed = false;
};
