#pragma once
// The Rick and Morty experience around a title's page: the portal gun opens two portals, the user
// picks a world, the world is revealed across the page, and the page stays in it until the user
// leaves through a closing portal. Nothing is saved; every visit starts idle.
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QVariantAnimation>

#include <optional>

class RickMortyAmbientLayer;
class RickMortyArtifactController;
class RickMortyBadgeLayer;
class RickMortyLivePageSurface;
class RickMortyPageChrome;
class RickPortalSelectionOverlay;
class RickMortyScope;
class RickMortyWorldEvent;

enum class RickMortyPhase { idle, firing, choosing, entering, themed, exiting };

class RickAndMortyExperience : public ExperienceHost {
    Q_OBJECT
public:
    static constexpr int kFiringMs = 2700;
    static constexpr int kTransitionMs = 1050;
    static constexpr int kAmbientMs = 10000;

    RickAndMortyExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~RickAndMortyExperience() override;

    RickMortyPhase phase() const { return m_phase; }
    int selectedPortal() const { return m_selectedPortal; }
    std::optional<RickMortyWorld> world() const { return m_world; }
    RickMortyScope *rickMortyScope() const;
    RickMortyArtifactController *artifacts() const { return m_artifacts; }
    QVariantAnimation *firingController() const { return m_firing; }
    QVariantAnimation *transitionController() const { return m_transition; }
    QVariantAnimation *ambientController() const { return m_ambient; }
    // Right over the page in every phase.
    RickMortyLivePageSurface *pageSurface() const { return m_surface; }
    // The stage's layers of the current phase; null when the phase has none.
    RickPortalSelectionOverlay *selectionOverlay() const { return m_selection; }
    QWidget *transitOverlay() const { return m_transit; }
    RickMortyPageChrome *pageChrome() const { return m_chrome; }
    RickMortyAmbientLayer *ambientLayer() const;
    RickMortyBadgeLayer *badgeLayer() const;
    RickMortyWorldEvent *worldEvent() const;
    QWidget *exitOverlay() const { return m_exitOverlay; }

    void toggle();
    void openPortals();
    void chooseWorld(RickMortyWorld world);
    // While choosing, makes the portal at `index` the highlighted one.
    void selectPortal(int index);
    void exit();
    void resetExperience();

    bool isIdle() const override { return m_phase == RickMortyPhase::idle; }

    // The Microverse's pointer over the stage, in stage coordinates: the cable follows it, and a
    // press shocks what lies under it unless it is on the world badge.
    bool microverseActive() const;
    void handlePointerPosition(QPointF local);
    void handlePointerExit();
    void handlePointerDown(QPointF global, QPointF local);
    // Where a press belongs to the world badge and its exit button.
    QRectF badgeRect() const;
    void handlePageScroll(double offset);

Q_SIGNALS:
    void phaseChanged(RickMortyPhase phase);
    void selectedPortalChanged(int index);

protected:
    void runWayOut() override { exit(); }
    AppTheme appliedTheme() const override;
    bool isThemeApplied() const override;
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;
    bool routePointer(QEvent::Type type, QPointF global, QPointF local) override;
    void pointerLeft() override { handlePointerExit(); }

private:
    bool handleKey(const QKeyEvent &press);
    void handleFiringFinished();
    void handleTransitionFinished();
    void prepareWhileEntering(const QVariant &value);
    void rebuild(RickMortyPhase phase);
    void runAmbient();
    void precache();
    void syncLayers();
    void scheduleBurnPositionRefresh();

    RickMortyPhase m_phase = RickMortyPhase::idle;
    int m_selectedPortal = 0;
    std::optional<RickMortyWorld> m_world;
    bool m_reduceMotion = false;
    bool m_precached = false;
    bool m_burnRefreshScheduled = false;
    bool m_pressBlocked = false;
    bool m_exitRingPrepared = false;
    QVariantAnimation *m_firing;
    QVariantAnimation *m_transition;
    QVariantAnimation *m_ambient;
    RickMortyArtifactController *m_artifacts;
    int m_keyHandler = 0;
    RickMortyLivePageSurface *m_surface;
    RickPortalSelectionOverlay *m_selection = nullptr;
    QWidget *m_transit = nullptr;
    RickMortyPageChrome *m_chrome = nullptr;
    QWidget *m_exitOverlay = nullptr;
};

// A circle with the portal gun, or the closing icon while a world is applied; its border blends to
// the world's accent and back over 220 ms.
class RickAndMortyExperienceButton : public ExperienceToggleButton<RickMortyScope> {
    Q_OBJECT
public:
    static constexpr int kBlendMs = 220;

    explicit RickAndMortyExperienceButton(QWidget *parent = nullptr);
    // The border as drawn now.
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *) override;
    Face face(const RickMortyScope &scope) const override;
    void refreshed(const RickMortyScope *scope) override;

private:
    void paintLook(QPainter &painter, const RickMortyScope &scope) const;

    PaintCache m_look;
    QVariantAnimation *m_blend;
    QColor m_borderFrom;
    QColor m_borderTo;
};
