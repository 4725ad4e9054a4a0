#pragma once
// The House of the Dragon experience around a series' page: the egg button hatches a dragon egg over
// the page, which then stays forged (brass-framed panels, rivets, sigils, embers) until the user cools
// the fire. Nothing is saved, played or opened.
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"
#include "features/special_experience/themed_skin_support.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPointer>

class DragonCoolButtonLayer;
class DragonCoolingOverlay;
class DragonHatchingOverlay;
class DragonPageChrome;
class HouseDragonScope;
class QVariantAnimation;

enum class DragonExperiencePhase { dormant, hatching, forged, cooling };

class HouseOfDragonExperience : public ExperienceHost {
    Q_OBJECT
public:
    static constexpr int kHatchMs = 2600;
    static constexpr int kAmbientMs = 16000;
    static constexpr int kCoolingMs = 1300;

    HouseOfDragonExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~HouseOfDragonExperience() override;

    DragonExperiencePhase phase() const { return m_phase; }
    HouseDragonScope *houseDragonScope() const;
    QVariantAnimation *hatchController() const { return m_hatch; }
    QVariantAnimation *ambientController() const { return m_ambient; }
    QVariantAnimation *coolingController() const { return m_cooling; }
    DragonHatchingOverlay *hatchingOverlay() const { return m_hatching; }
    DragonPageChrome *pageChrome() const { return m_chrome; }
    DragonCoolButtonLayer *coolButtonLayer() const { return m_coolLayer; }
    DragonCoolingOverlay *coolingOverlay() const { return m_coolingOverlay; }

    void toggle();
    void hatch();
    void cancelHatching();
    void coolFire();

    bool isIdle() const override { return m_phase == DragonExperiencePhase::dormant; }

Q_SIGNALS:
    void phaseChanged(DragonExperiencePhase phase);

protected:
    void runWayOut() override;
    AppTheme appliedTheme() const override;
    bool isThemeApplied() const override;
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;

private:
    void setPhase(DragonExperiencePhase phase);
    void syncLayers();
    void prepareForgedPage();
    void finishHatch();
    void finishCooling();

    DragonExperiencePhase m_phase = DragonExperiencePhase::dormant;
    bool m_reduceMotion = false;
    bool m_eggPrecached = false;
    QVariantAnimation *m_hatch;
    QVariantAnimation *m_ambient;
    QVariantAnimation *m_cooling;
    DragonHatchingOverlay *m_hatching = nullptr;
    DragonPageChrome *m_chrome = nullptr;
    DragonCoolButtonLayer *m_coolLayer = nullptr;
    // The forged phase's layers, built while the egg hatches; no page holds them yet.
    LayerAhead<DragonPageChrome> m_nextChrome;
    LayerAhead<DragonCoolButtonLayer> m_nextCoolLayer;
    // The look rehearsed ahead, holding the fonts it opened for as long as this experience lives.
    QPointer<QWidget> m_rehearsal;
    DragonCoolingOverlay *m_coolingOverlay = nullptr;
};

// The theme over `base` while the page is forged.
AppTheme houseDragonTheme(const AppTheme &base);

// The egg in a circle, or the flame once the page is forged; its frame and glow blend over 240 ms.
class HouseOfDragonExperienceButton : public ExperienceToggleButton<HouseDragonScope> {
    Q_OBJECT
public:
    explicit HouseOfDragonExperienceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    Face face(const HouseDragonScope &scope) const override;
    void refreshed(const HouseDragonScope *scope) override;

private:
    QImage m_egg;
    QImage m_eggFitted;
    QSizeF m_eggFor;
    QVariantAnimation *m_blend;
    QPixmap m_glow;
    double m_glowLook = -1;
    double m_look = 0;
    double m_from = 0;
    double m_to = 0;
};
