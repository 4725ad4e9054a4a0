#pragma once
// What a chosen world does to the title's page while it is applied: in Froopyland a hand carries off
// the poster and, once the page was scrolled, the metadata column; in the Microverse the pointer is a
// power cable and every click burns the part or control under it. The event layer sits on the stage
// between the motes and the world badge; the slots sit around the page's parts.
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"
#include "features/special_experience/rick_and_morty/rick_morty_microverse_painters.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <QTransform>

#include <chrono>
#include <functional>
#include <memory>

class ExperienceTimer;
class MicroverseCableLayer;
class QVariantAnimation;
class QVBoxLayout;

// The world's event over the whole stage; it never takes the pointer.
class RickMortyWorldEvent : public QWidget {
    Q_OBJECT
public:
    RickMortyWorldEvent(RickMortyWorld world, RickMortyArtifactController *artifacts, QWidget *parent = nullptr);
    RickMortyWorld world() const { return m_world; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RickMortyWorld m_world;
    QWidget *m_event;
};

// Froopyland's schedule: the poster goes 1.6 s after the world is applied; 4.4 s after that the
// metadata column is marked, and it goes once the page has been scrolled down far enough. Going away
// cancels what is still due and gives every part back.
class FroopyTheftEvent : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPosterDelay{1600}, kReducedPosterDelay{220};
    static constexpr std::chrono::milliseconds kGrab{1200}, kReducedGrab{10};
    static constexpr std::chrono::milliseconds kMetadataArming{4400}, kReducedMetadataArming{760};

    explicit FroopyTheftEvent(RickMortyArtifactController *artifacts, QWidget *parent = nullptr);
    ~FroopyTheftEvent() override;

    std::chrono::milliseconds grabDuration() const { return m_grab; }
    bool metadataArmed() const { return m_metadataArmed; }

private:
    void scheduleTheft(RickMortyArtifact artifact, std::chrono::milliseconds grab, std::chrono::milliseconds delay);
    void maybeScheduleMetadataTheft();
    void after(std::chrono::milliseconds delay, std::function<void()> action);
    void syncMarkers();

    QPointer<RickMortyArtifactController> m_artifacts;
    QList<ExperienceTimer *> m_timers;
    bool m_metadataArmed = false;
    bool m_metadataScheduled = false;
    std::chrono::milliseconds m_grab = kGrab;
    QWidget *m_markers[3];
};

// The Microverse's burns on controls and the flash of the last shock, over the whole stage. Dead
// controls stop the pointer through the experience, which asks the controller.
class MicroverseControlBurnOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeatMs = 720;
    static constexpr int kShockMs = 460;

    explicit MicroverseControlBurnOverlay(RickMortyArtifactController *artifacts, QWidget *parent = nullptr);

    double heatOf(int index) const;
    double shockIntensity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct BurnView {
        int count = 0;
        QRectF rect;
        QVariantAnimation *heat = nullptr;
        QImage still;   // the burn once it has cooled
        int stillCount = -1;
        QPointer<QWidget> dead;   // on the rect, bearing the dead control's key, once it is dead
        MicroversePictureAhead<MicroverseBurnPainter> arcs{microverseArcsPicture};
    };
    void sync();
    // What the flash touches now.
    QRect flashRect() const;
    // The painters of view `index` and of the flash, as they are now.
    MicroverseBurnPainter burnPainter(qsizetype index) const;
    MicroverseShockPainter shockPainter() const;

    QPointer<RickMortyArtifactController> m_artifacts;
    QList<BurnView> m_views;
    QVariantAnimation *m_shock;
    MicroversePictureAhead<MicroverseShockPainter> m_flash{microverseShockPicture};
    QRect m_flashShown;
    int m_shownRevision = 0;
};

// The cable under the control burns, over the whole stage.
class MicroversePowerEvent : public QWidget {
    Q_OBJECT
public:
    explicit MicroversePowerEvent(RickMortyArtifactController *artifacts, QWidget *parent = nullptr);
    MicroverseCableLayer *cable() const { return m_cable; }
    MicroverseControlBurnOverlay *burns() const { return m_burns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MicroverseCableLayer *m_cable;
    MicroverseControlBurnOverlay *m_burns;
};

// The hand carrying a part off: drawn over the page's scrolled view, so it may reach past the part.
class FroopyGrabMotion : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1200;

    FroopyGrabMotion(RickMortyArtifact artifact, QWidget *part, QWidget *host);

    double value() const;
    RickMortyArtifact artifact() const { return m_artifact; }
    // Where the part is drawn now, and the hand's box, in this widget's coordinates.
    QTransform partTransform() const;
    QRectF handRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF partRect() const;

    RickMortyArtifact m_artifact;
    QPointer<QWidget> m_part;
    QPixmap m_still;
    QImage m_hand;
    QVariantAnimation *m_controller;
};

// The Microverse around a page part, while it stands for that part: the scorch marks of each burn,
// hot for 720 ms and then a still picture, and at three burns the part greyed behind a blocker that
// takes its clicks. Going away leaves the part as it was.
class MicroverseBurnableSlot : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeatMs = 720;

    // `slot` holds `part`, which it shows; the scorch and the blocker lie over the whole slot.
    MicroverseBurnableSlot(RickMortyArtifact artifact, RickMortyArtifactController *artifacts, QWidget *slot, QWidget *part);
    ~MicroverseBurnableSlot() override;

    bool isDead() const { return m_blocker != nullptr; }
    double heat() const;
    // Shows the controller's burns of the part.
    void refresh();
    // After the slot changed its size.
    void place();

private:
    class Scorch;
    void clear();

    RickMortyArtifact m_artifact;
    QPointer<RickMortyArtifactController> m_artifacts;
    QWidget *m_slot;
    QWidget *m_part;
    Scorch *m_scorch = nullptr;
    QWidget *m_blocker = nullptr;
};

// Around a page part: unchanged until a world is applied; then the Froopyland theft or the
// Microverse burns act on it. The part keeps its space whatever happens to it.
class RickMortyArtifactSlot : public QWidget {
    Q_OBJECT
public:
    enum class Mode { plain, froopyland, microverse };

    RickMortyArtifactSlot(RickMortyArtifact artifact, QWidget *child, QWidget *parent = nullptr);
    ~RickMortyArtifactSlot() override;

    RickMortyArtifact artifact() const { return m_artifact; }
    Mode mode() const { return m_mode; }
    QWidget *body() const { return m_body; }
    bool isPartShown() const;
    // Three burns: the part is grey and takes no pointer.
    bool isDead() const { return m_burnable && m_burnable->isDead(); }
    FroopyGrabMotion *grabMotion() const { return m_grab; }
    double heat() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rescope();
    void refresh();
    void showFroopy(RickMortyTheftState state);

    RickMortyArtifact m_artifact;
    QWidget *m_body;
    Mode m_mode = Mode::plain;
    QPointer<RickMortyArtifactController> m_artifacts;
    QMetaObject::Connection m_watch;
    QPointer<FroopyGrabMotion> m_grab;
    std::unique_ptr<MicroverseBurnableSlot> m_burnable;
};
