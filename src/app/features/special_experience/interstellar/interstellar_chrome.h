#pragma once
// The layers of the themed Interstellar page: the chrome above it (star dust, orbit arcs, mission
// status, the robot and telemetry on wide windows), the exit button, and the dimming pulse on the way
// out.
#include "features/special_experience/stage_layers.h"
#include "shared/paint_cache.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QVariantAnimation;

namespace Interstellar {
class MissionLabel;
}

class InterstellarPageRobot : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarPageRobot(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_robot;
    PaintCache m_cache;
};

class InterstellarTelemetryRail : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarTelemetryRail(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaintCache m_cache;
};

// Never takes the pointer; only its stars repaint with the ambient cycle.
class InterstellarPageChrome : public StageChromeLayer {
    Q_OBJECT
public:
    static constexpr int kRobotMinWidth = 960;
    static constexpr int kTelemetryMinWidth = 1080;

    explicit InterstellarPageChrome(QVariantAnimation *ambient, QWidget *parent = nullptr);
    void setReduceMotion(bool reduce);
    double ambientValue() const;
    Interstellar::MissionLabel *missionLabel() const { return m_label; }
    // Null while the window is too narrow for them, or the robot's place is not clear.
    InterstellarPageRobot *robot() const;
    InterstellarTelemetryRail *telemetry() const;
    QList<QRect> chromeRects() const override;
    // The robot stands in its place only while none of the boxes `keepClear` answers (in the chrome's
    // coordinates) lies under it, so it never hides the page's controls. The boxes are asked again
    // whenever `watched` or a widget above it moves, resizes, shows or hides: as the page scrolls
    // and as its layout settles.
    void keepRobotClearOf(QWidget *watched, std::function<QList<QRect>()> keepClear);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void placeRobot();
    void twinkle();

    QVariantAnimation *m_ambient;
    bool m_reduceMotion = false;
    // The ambient value the stars show; a twinkle repaints the stars whose alpha it moves.
    double m_shown = 0;
    QList<QRect> m_stars;
    QImage m_arcs;
    QRect m_arcsBox;
    Interstellar::MissionLabel *m_label;
    InterstellarPageRobot *m_robot;
    InterstellarTelemetryRail *m_telemetry;
    std::function<QList<QRect>()> m_keepClear;
    QList<QPointer<QWidget>> m_watched;
};

// Holds the exit button at the top left of the stage; only the button takes the pointer.
class InterstellarExitButtonLayer : public StageControlLayer {
    Q_OBJECT
public:
    explicit InterstellarExitButtonLayer(std::function<void()> onExit, QWidget *parent = nullptr);
    QAbstractButton *button() const { return m_button; }

private:
    QAbstractButton *m_button;
};

class InterstellarExitOverlay : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarExitOverlay(QVariantAnimation *exit, QWidget *parent = nullptr);
    // How dark the pulse makes the page now, 0..0.72.
    double shade() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_exit;
};
