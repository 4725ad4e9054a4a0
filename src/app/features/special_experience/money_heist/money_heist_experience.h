#pragma once
// The Money Heist experience around a title's page: the mask button raises a vault whose three code
// rings the user turns to the professor's plan; the right code swings the door open and the page
// stays in the vault theme until a red scan line closes it. Nothing is saved or sent.
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"
#include "features/special_experience/money_heist/money_heist_painters.h"
#include "features/special_experience/themed_skin_support.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>

class ExperienceTimer;
class MoneyHeistExitOverlay;
class MoneyHeistPageChrome;
class MoneyHeistScope;
class MoneyHeistVaultOverlay;
class QVariantAnimation;

enum class MoneyHeistPhase { idle, cracking, opening, themed, exiting };

class MoneyHeistExperience : public ExperienceHost {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 1900;
    static constexpr int kAmbientMs = 16000;
    static constexpr int kExitMs = 760;
    static constexpr int kWrongRingMs = 850;
    static constexpr MoneyCode kPlan{2, 4, 1};

    MoneyHeistExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~MoneyHeistExperience() override;

    MoneyHeistPhase phase() const { return m_phase; }
    MoneyCode ringValues() const { return m_rings; }
    int selectedRing() const { return m_selected; }
    // In ring order.
    QList<int> wrongRings() const { return m_wrong; }
    bool aligned() const { return m_rings == kPlan; }
    MoneyHeistScope *moneyHeistScope() const;

    QVariantAnimation *openController() const { return m_open; }
    QVariantAnimation *ambientController() const { return m_ambient; }
    QVariantAnimation *exitController() const { return m_exitSweep; }
    ExperienceTimer *wrongRingTimer() const { return m_wrongTimer; }
    // The layers of the current phase; null when the phase has none.
    MoneyHeistVaultOverlay *vaultOverlay() const { return m_vault; }
    MoneyHeistPageChrome *pageChrome() const { return m_chrome; }
    QWidget *exitButtonLayer() const { return m_exitLayer; }
    MoneyHeistExitOverlay *exitOverlay() const { return m_exitOverlay; }

    void toggle();
    void start();
    void exit();
    void selectRing(int index);
    void adjustRing(int index, int delta);
    void tryOpen();

    bool isIdle() const override { return m_phase == MoneyHeistPhase::idle; }

Q_SIGNALS:
    void phaseChanged(MoneyHeistPhase phase);
    // The code, the selection or the flags changed.
    void codeChanged();

protected:
    void runWayOut() override { exit(); }
    AppTheme appliedTheme() const override;
    bool isThemeApplied() const override;
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;

private:
    bool handleKey(const QKeyEvent &press);
    void setPhase(MoneyHeistPhase phase);
    void syncLayers();
    void syncCode();
    void precache();
    void prepareThemedPage();

    MoneyHeistPhase m_phase = MoneyHeistPhase::idle;
    MoneyCode m_rings{0, 0, 0};
    int m_selected = 0;
    QList<int> m_wrong;
    bool m_reduceMotion = false;
    bool m_precached = false;
    QVariantAnimation *m_open;
    QVariantAnimation *m_ambient;
    QVariantAnimation *m_exitSweep;
    ExperienceTimer *m_wrongTimer;
    int m_keyHandler = 0;
    MoneyHeistVaultOverlay *m_vault = nullptr;
    MoneyHeistPageChrome *m_chrome = nullptr;
    QWidget *m_exitLayer = nullptr;
    // The themed phase's layers, built while the vault is cracked; no page holds them yet.
    LayerAhead<MoneyHeistPageChrome> m_nextChrome;
    LayerAhead<QWidget> m_nextExitLayer;
    // The look rehearsed ahead, holding the fonts it opened for as long as this experience lives.
    QPointer<QWidget> m_rehearsal;
    MoneyHeistExitOverlay *m_exitOverlay = nullptr;
};

// The theme over `enclosing` while the page is in the vault.
AppTheme moneyHeistTheme(const AppTheme &enclosing);

// The mask in a circle, or the open padlock once the page is in the vault.
class MoneyHeistExperienceButton : public ExperienceToggleButton<MoneyHeistScope> {
    Q_OBJECT
public:
    explicit MoneyHeistExperienceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    Face face(const MoneyHeistScope &scope) const override;

private:
    QImage m_mask;
    QImage m_maskFitted;
};
