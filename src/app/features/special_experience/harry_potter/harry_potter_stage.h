#pragma once
// What the Harry Potter experience draws over its page while on: the house picture along the
// bottom, the magic layer, the wand in place of the pointer and the toolbar with the house ribbon,
// the object's name and the way out. Only the toolbar takes the pointer.
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/harry_potter/harry_potter_painters.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ExperienceHost;
class QVariantAnimation;
class QWidget;
class WizardHouseToolbar;
class WizardMagicLayer;
class WizardPictureLayer;

class WizardHouseStage : public QObject {
    Q_OBJECT
public:
    static constexpr int kLoopMs = 38000;

    // `seed` starts the generator that picks the objects.
    WizardHouseStage(ExperienceHost *host, std::function<void()> onExit, quint64 seed);
    ~WizardHouseStage() override;

    // The experience's state, after every change of it.
    void sync(bool active, bool motionEnabled, WizardHouse house);

    WizardFloatingItem sceneItem() const { return m_item; }
    const WizardMotionSeed &motionSeed() const { return m_seed; }
    std::optional<QPointF> pointer() const { return m_pointer; }
    // The loop, while on with motion; null otherwise.
    QVariantAnimation *motionController() const { return m_motion; }
    double loopValue() const;
    const QImage &atlas() const { return m_atlas; }
    WizardLayerInput layerInput() const;

    QWidget *pictureLayer() const;
    QWidget *magicLayer() const;
    QWidget *toolbar() const;

    // A pointer at `position` over the stage (host coordinates), or none when it left.
    void movePointer(std::optional<QPointF> position);

private:
    void pickSceneItem();
    void syncMotion();
    void loadAtlas();
    void refresh();
    void updateCursor();

    ExperienceHost *m_host;
    ExperienceKit::SeededRandom m_random;
    bool m_active = false;
    bool m_motionEnabled = true;
    WizardHouse m_house = WizardHouse::Gryffindor;
    WizardFloatingItem m_item = WizardFloatingItem::sortingHat;
    WizardMotionSeed m_seed;
    std::optional<QPointF> m_pointer;
    bool m_hasPickedItem = false;
    QImage m_atlas;
    QVariantAnimation *m_motion = nullptr;
    WizardPictureLayer *m_picture;
    WizardMagicLayer *m_magic;
    WizardHouseToolbar *m_toolbar;
};
