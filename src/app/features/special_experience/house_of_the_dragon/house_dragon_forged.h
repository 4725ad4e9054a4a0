#pragma once
// The forged House of the Dragon page: the embers over it with the button that cools the fire, the
// fading glow of the cooling, and the painters of the forged skins (backdrop scales, hero frame,
// forged panels with rivets, the sigil).
#include "features/special_experience/stage_layers.h"
#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QPainter;
class QVariantAnimation;

// Decorative: the embers rising with the 16 s cycle.
class DragonPageChrome : public QWidget {
    Q_OBJECT
public:
    explicit DragonPageChrome(QVariantAnimation *ambient, QWidget *parent = nullptr);
    double progress() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QVariantAnimation *m_ambient;
    QRegion m_painted;
};

// Holds the cool button under the page's header; only the button takes the pointer.
class DragonCoolButtonLayer : public StageControlLayer {
    Q_OBJECT
public:
    DragonCoolButtonLayer(std::function<void()> onCool, QWidget *parent = nullptr);
    QAbstractButton *button() const { return m_button; }

private:
    QAbstractButton *m_button;
};

// The cooling over a still of the forged page: a warm glow that widens and fades, and the embers.
class DragonCoolingOverlay : public QWidget {
    Q_OBJECT
public:
    DragonCoolingOverlay(QVariantAnimation *cooling, QPixmap still, QWidget *parent = nullptr);
    // easeInOutCubic of the cooling.
    double cooled() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_cooling;
    QPixmap m_still;
};

namespace DragonPaint {
void backdrop(QPainter &painter, QSizeF size);
void heroFrame(QPainter &painter, QSizeF size);
void forgedPanel(QPainter &painter, QSizeF size, bool glowing);
// No rivets on an area under 22 in either direction.
QList<QPointF> rivetPositions(QSizeF size);
void rivets(QPainter &painter, QSizeF size);
void sigil(QPainter &painter, QSizeF size);
} // namespace DragonPaint
