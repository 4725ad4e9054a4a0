#pragma once
// The orbit puzzle over the whole page: the black hole, the two orbits, the guide robot on wide
// windows, the title with its close button and, at the bottom, the orbit controls or the transit
// notice. It keeps no state of its own beyond the orbit's displayed angle.
#include "features/special_experience/interstellar/interstellar_painters.h"

#include <QWidget>

#include <functional>

class ElidedLabel;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace Interstellar {
class MissionButton;
class MissionLabel;
}

// The robot's line for the puzzle's state.
QString interstellarRobotMessage(int offset, bool aligned, bool transiting);
// The corrections left: the shorter way round from `offset` to 0.
int interstellarRemainingCorrections(int offset);

class InterstellarBlackHolePlate : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarBlackHolePlate(QWidget *parent = nullptr);
    void setValues(double transit, double ambient);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_image;
    QPixmap m_covering;   // the picture scaled to cover the plate, made once per size
    QPixmap m_scrims;
    double m_transit = 0;
    double m_ambient = 0;
};

class InterstellarAlignmentScene : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarAlignmentScene(QWidget *parent = nullptr);
    // Repaints only when a value changed.
    void setFrame(const Interstellar::AlignmentFrame &frame);
    Interstellar::AlignmentFrame frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Interstellar::AlignmentFrame m_frame;
};

class MissionRobotAssistant : public QWidget {
    Q_OBJECT
public:
    explicit MissionRobotAssistant(QWidget *parent = nullptr);
    void setState(int offset, bool aligned, bool transiting, double transit);
    QString message() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_robot;
    QWidget *m_panel;
    ElidedLabel *m_message;
    QGraphicsOpacityEffect *m_fade;
    int m_offset = 0;
    bool m_aligned = false;
    bool m_transiting = false;
    double m_transit = 0;
};

class OrbitControlPanel : public QWidget {
    Q_OBJECT
public:
    explicit OrbitControlPanel(QWidget *parent = nullptr);
    void setAligned(bool aligned);
    bool isStacked() const { return m_stacked; }
    QAbstractButton *rotateRight() const;
    QAbstractButton *rotateLeft() const;
    QAbstractButton *passButton() const;
    ElidedLabel *status() const { return m_status; }

    std::function<void(int)> onRotate;
    std::function<void()> onPass;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Large text stacks the status over a wrapping row of the buttons.
    void arrange();

    bool m_aligned = false;
    bool m_stacked = false;
    bool m_arranged = false;
    Interstellar::MissionButton *m_right;
    Interstellar::MissionButton *m_left;
    Interstellar::MissionButton *m_pass;
    QWidget *m_statusColumn;
    ElidedLabel *m_status;
};

class OrbitalAlignmentOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAngleMs = 360;
    static constexpr int kSwitchMs = 240;
    static constexpr int kRobotMinWidth = 960;

    OrbitalAlignmentOverlay(QVariantAnimation *ambient, QVariantAnimation *transit, QWidget *parent = nullptr);

    void setState(int offset, bool transiting, bool reduceMotion);
    double displayedAngle() const { return m_angle; }
    InterstellarAlignmentScene *scene() const { return m_scene; }
    InterstellarBlackHolePlate *plate() const { return m_plate; }
    // Null on windows too narrow for it.
    MissionRobotAssistant *robot() const;
    OrbitControlPanel *controls() const { return m_controls; }
    QWidget *transitStatus() const { return m_status; }
    QAbstractButton *closeButton() const { return m_close; }
    // The bottom piece on show once the cross-fade is done.
    QWidget *bottomPiece() const;

    std::function<void(int)> onRotate;
    std::function<void()> onPass;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void relayout();
    void switchBottom(bool transiting);

    QVariantAnimation *m_ambient;
    QVariantAnimation *m_transit;
    QVariantAnimation *m_angleAnimation;
    QVariantAnimation *m_switch;
    double m_angle = 0;
    double m_targetAngle = 0;
    bool m_started = false;
    int m_offset = 0;
    bool m_transiting = false;
    bool m_reduceMotion = false;
    InterstellarBlackHolePlate *m_plate;
    InterstellarAlignmentScene *m_scene;
    MissionRobotAssistant *m_robot;
    Interstellar::MissionLabel *m_title;
    QAbstractButton *m_close;
    OrbitControlPanel *m_controls;
    QWidget *m_status;
    QGraphicsOpacityEffect *m_controlsFade;
    QGraphicsOpacityEffect *m_statusFade;
};
