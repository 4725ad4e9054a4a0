#pragma once
// What the Silo experience draws around the page: the tint, the scrim and the fogged observation
// window while observing, the steel page chrome once revealed, and the iris hatch of the exit.
#include "features/special_experience/color_matrix.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>

class ExperienceHost;
class QBrush;
class QPainter;
class QWidget;
enum class SiloSurfaceVariant;

extern const ColorMatrix kSiloColorMatrix;

void paintSiloFog(QPainter &painter, const QSizeF &size, const QList<QPointF> &points);
// The fog of a window, kept between frames: the base once per size, then only the discs of the
// points added since.
class SiloFogCache {
public:
    const QImage &image(const QSizeF &size, qreal dpr, const QList<QPointF> &points);

private:
    QImage m_base;
    QImage m_fog;
    QList<QPointF> m_cleared;
};
void paintSiloGlassAtmosphere(QPainter &painter, const QSizeF &size, double value);
void paintSiloWindowFrame(QPainter &painter, const QSizeF &size);
void paintSiloPageChrome(QPainter &painter, const QSizeF &size, double value);
void paintSiloHatch(QPainter &painter, const QSizeF &size, double value);
// With the plate filled by `plateBrush` (siloHatchPlate's gradient, or a picture of it; none when the
// plate is already laid); without the blades for a painter clipped to the opening, where they never
// reach.
void paintSiloHatch(QPainter &painter, const QSizeF &size, double value, const QBrush &plateBrush, bool blades = true);
QBrush siloHatchPlate(const QSizeF &size);

struct SiloStageState {
    bool active = false;
    bool revealed = false;
    bool exiting = false;
    bool reduceMotion = false;
    double ambient = 0;
    double reveal = 0;
    double hatch = 0;
    SiloSurfaceVariant variant;
    QList<QPointF> points;
};

class SiloStage : public QObject {
    Q_OBJECT
public:
    SiloStage(ExperienceHost *host, std::function<void(QPointF, QSizeF)> onWipe, std::function<void()> onExit);
    void sync(const SiloStageState &state);

    QWidget *scrim() const { return m_scrim; }
    QWidget *scene() const { return m_scene; }
    QWidget *chrome() const { return m_chrome; }
    QWidget *hatch() const { return m_hatch; }
    // The scene takes the pointer until the eased reveal reaches 0.999.
    static bool sceneTakesPointer(double reveal);

private:
    void warmPage(const SiloStageState &state);

    ExperienceHost *m_host;
    QPointer<ColorMatrixEffect> m_tint;
    QWidget *m_scrim;
    QWidget *m_scene;
    QWidget *m_chrome;
    QWidget *m_chromeButton;
    QWidget *m_plateShadow;
    QWidget *m_hatch;
    int m_warmedTo = 0;
    int m_tintedTo = 0;
    double m_warmedAt = -1;
};
