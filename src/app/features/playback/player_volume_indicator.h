#pragma once
// The volume shown for a moment at the right edge of the picture after each change: icon, a
// vertical bar and the percentage. It lies over the whole page and takes no pointer input.
#include "shared/icons.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class PlayerGlassPanel;
class QGraphicsOpacityEffect;
class QPauseAnimation;
class QVariantAnimation;

struct PlayerVolumeIndicatorTimings {
    std::chrono::milliseconds visibleTime{1200};
    std::chrono::milliseconds transition{160};
};

class PlayerVolumeIndicator : public QWidget {
    Q_OBJECT
public:
    using Timings = PlayerVolumeIndicatorTimings;

    // Hidden at first, whatever the counter.
    PlayerVolumeIndicator(double volume, int changeCounter, QWidget *parent = nullptr, Timings timings = {});
    ~PlayerVolumeIndicator() override;

    // A counter other than the last one shows the indicator and restarts its time.
    void setVolume(double volume, int changeCounter);
    void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }

    // The visible flag: true from a change until its time has run out.
    bool isShowing() const { return m_showing; }
    double volume() const { return m_volume; }
    AppIcon icon() const;
    QColor iconColor() const;
    // "٪" after the percentage in Persian digits.
    QString percentageText() const;
    QString accessibleLabel() const;
    // 88 compact, 112 normally, 132 large, by the window's size.
    int barHeight() const;
    PlayerGlassPanel *panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(bool visible);
    void place();
    void applyProgress(qreal t);

    Timings m_timings;
    bool m_reducedMotion;
    double m_volume = 1;
    int m_counter;
    bool m_showing = false;
    qreal m_progress = 0;   // 0 hidden .. 1 shown
    QWidget *m_fader = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    PlayerGlassPanel *m_panel = nullptr;
    QWidget *m_face = nullptr;
    QPauseAnimation *m_hideTimer = nullptr;
    QVariantAnimation *m_transition = nullptr;
};
