#pragma once
// The Money Heist layers over the themed page: the faint route with the telemetry panel, the
// close-vault button, and the red scan line that closes the vault.
#include "features/special_experience/stage_layers.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// Decorative: the route breathing with the ambient loop and, on wide windows, the telemetry.
class MoneyHeistPageChrome : public StageChromeLayer {
    Q_OBJECT
public:
    static constexpr int kTelemetryFromWidth = 1080;

    MoneyHeistPageChrome(QVariantAnimation *ambient, QWidget *parent = nullptr);
    void setReduceMotion(bool reduce);
    bool showsTelemetry() const;
    QRect telemetryBox() const;
    double routePhase() const;
    QList<QRect> chromeRects() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void ambientTick();

    QVariantAnimation *m_ambient;
    bool m_reduceMotion = false;
    int m_routeAlpha = -1;
    QPixmap m_telemetry;
};

// Holds the close-vault button under the page's header; only the button takes the pointer.
class MoneyHeistExitButtonLayer : public StageControlLayer {
    Q_OBJECT
public:
    MoneyHeistExitButtonLayer(std::function<void()> onExit, QWidget *parent = nullptr);
    QAbstractButton *button() const { return m_button; }

private:
    QAbstractButton *m_button;
};

// The exit sweep over a still of the themed page, so the page beneath never repaints during it.
class MoneyHeistExitOverlay : public QWidget {
    Q_OBJECT
public:
    MoneyHeistExitOverlay(QVariantAnimation *sweep, QPixmap still, QWidget *parent = nullptr);
    double darkening() const;
    // The scan line's top at the overlay's height.
    double scanLineTop() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_sweep;
    QPixmap m_still;
    QPixmap m_glow;
};
