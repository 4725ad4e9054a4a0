#pragma once
// What the worlds' events have done to the parts of the page, shared through the Rick and Morty scope
// by the experience, its overlays and the page's artifact slots. Owned by the experience.
#include "shared/themed_look.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

enum class RickMortyTheftState { present, stealing, stolen };

// One burned control of the page.
struct MicroverseControlBurn {
    QRectF rect;               // the control in stage coordinates, grown by 3 px on every side
    QPointer<QWidget> box;     // the control itself
    QList<QPointF> marks;      // normalised to `rect`
    int count = 0;             // 1..3
};

class RickMortyArtifactController : public QObject {
    Q_OBJECT
public:
    static constexpr int kDeadAt = 3;
    static constexpr qreal kScrolledDownAt = 220;

    explicit RickMortyArtifactController(QObject *parent = nullptr);

    static const char *memberName(RickMortyArtifact artifact);
    static const char *stateName(RickMortyTheftState state);

    RickMortyTheftState stateOf(RickMortyArtifact artifact) const;
    void beginTheft(RickMortyArtifact artifact);
    void finishTheft(RickMortyArtifact artifact);

    // The page part that stands for `artifact`; a second one registered for it replaces the first.
    void registerPart(RickMortyArtifact artifact, QWidget *part);
    void unregisterPart(RickMortyArtifact artifact, QWidget *part);
    QWidget *partFor(RickMortyArtifact artifact) const;

    int burnCountOf(RickMortyArtifact artifact) const;
    QList<QPointF> burnMarksOf(RickMortyArtifact artifact) const;
    QList<MicroverseControlBurn> controlBurns() const { return m_controlBurns; }
    // Whether a dead control covers `local` (stage coordinates): the pointer stops there.
    bool blocksPointerAt(QPointF local) const;

    // Where the Microverse cable's tip follows the pointer, or none while the pointer is away.
    std::optional<QPointF> cableTip() const { return m_cableTip; }
    // Moves under half a pixel are dropped.
    void updateCableTip(std::optional<QPointF> tip);

    // A click of the Microverse at `global` (`local` on the stage of `stageSize`, in the window
    // `view`): burns the page part under it, else the smallest control under it. Answers whether
    // something burned.
    bool shockAt(QPointF global, QPointF local, const QWidget *view, QSizeF stageSize);
    std::optional<QPointF> stageOrigin() const { return m_stageOrigin; }
    std::optional<QPointF> lastShockPosition() const { return m_lastShockPosition; }
    int shockRevision() const { return m_shockRevision; }

    bool scrolledDown() const { return m_scrolledDown; }
    void markScrolledDown();
    // Measures the burned controls again after the page moved; drops the ones that are gone.
    void refreshControlBurnPositions();

    // Every part of the page back as it was; a new world starts from here. Notifies only when
    // something had been recorded.
    void reset();
    // After this the controller ignores every call; the experience is going away.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void cableTipChanged();
    void changed();

private:
    struct Target {
        QRectF rect;
        QWidget *box = nullptr;
    };
    std::optional<Target> findInteractiveTarget(QPointF global, QPointF local, const QWidget *view, QSizeF stageSize) const;
    std::optional<QRectF> stageRectOf(const QWidget *box) const;
    void registerShock(QPointF local);

    std::array<RickMortyTheftState, 3> m_theft{};
    std::array<QPointer<QWidget>, 3> m_parts;
    std::array<QList<QPointF>, 3> m_burnMarks;
    QList<MicroverseControlBurn> m_controlBurns;
    std::optional<QPointF> m_cableTip;
    std::optional<QPointF> m_stageOrigin;
    std::optional<QPointF> m_lastShockPosition;
    int m_shockRevision = 0;
    bool m_scrolledDown = false;
    bool m_disposed = false;
};
