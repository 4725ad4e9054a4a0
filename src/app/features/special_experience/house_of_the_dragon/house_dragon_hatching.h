#pragma once
// The House of the Dragon hatch: a dark chamber warms, the egg grows, trembles, ignites, breaks into
// six shell fragments that drift apart and fade, embers rise and "FIRE & BLOOD" shows. Everything is
// a function of the hatch's progress; nothing carries over from one frame to the next.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QWidget>

class QVariantAnimation;

namespace DragonColors {
inline const QColor brass = QColor::fromRgba(0xFFAA7137);
inline const QColor gold = QColor::fromRgba(0xFFE0B66A);
inline const QColor crimson = QColor::fromRgba(0xFFA93439);
inline const QColor blood = QColor::fromRgba(0xFF71191F);
inline const QColor ink = QColor::fromRgba(0xFF090707);
inline const QColor parchment = QColor::fromRgba(0xFFF0DFC6);
QColor withAlpha(QColor color, double alpha);
} // namespace DragonColors

// (t - a) / (b - a) clamped to 0..1, so one linear controller drives staggered effects.
double dragonInterval(double t, double a, double b);

// One shell fragment: its polygon in unit coordinates of the egg box, the point it turns and
// shrinks about (alignment units), how far it drifts (box units) and turns at full progress.
struct EggFragmentSpec {
    QList<QPointF> points;
    QPointF pivot;
    QPointF drift;
    double turn;
};
const QList<EggFragmentSpec> &eggFragmentSpecs();
QPainterPath eggFragmentPath(const QList<QPointF> &points, QSizeF size);
// Where a fragment is drawn at `progress` of the break.
QTransform eggFragmentTransform(const EggFragmentSpec &spec, QSizeF size, double progress);
// Whole (one picture) or in fragments.
inline bool eggIsBroken(double progress) { return progress > 0.001; }
void paintBreakingDragonEgg(QPainter &painter, const QRectF &box, double progress, const QImage &egg);

// The rising embers: the same seed every paint, so only `progress` moves them.
struct DragonEmberPainter {
    static constexpr int kEmbers = 28;
    static constexpr quint64 kSeed = 7331;
    double progress = 0;

    struct Ember {
        QPointF center;
        double radius;
        QColor color;
    };
    QList<Ember> embers(QSizeF size) const;
    void paint(QPainter &painter, QSizeF size) const;
};

// The values of the hatch scene at hatch progress t.
struct DragonHatchValues {
    double grow, shake, breakProgress, ignite, flash, eggFade, embers, title;
    double chamberWarmth;
    double dx, dy;   // the egg's shift
    static DragonHatchValues at(double t);
};

class DragonHatchingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DragonHatchingOverlay(QVariantAnimation *hatch, QWidget *parent = nullptr);
    DragonHatchValues values() const;
    // The egg's box, unscaled and unshifted.
    QRectF eggBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QVariantAnimation *m_hatch;
    QImage m_egg;
};
