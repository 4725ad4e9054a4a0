#pragma once
// The stage layers of a chosen world: the reveal from its portal, the wash over the page, the motes
// and the world badge with its exit, and the closing portal.
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "shared/paint_cache.h"

#include <QImage>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QVariantAnimation;

// The oval the world shows through at `progress`, grown from `origin` (alignment units of the box).
QRectF rickPortalRevealClip(QSizeF box, double progress, QPointF origin);
// How the page leans while the portals are up; the identity whenever it is not tilting.
QTransform rickMortySurfaceTransform(QSizeF size, bool tilting, double firing, double ambient);

// The page while the portals are up: a still of it, leaning with the firing and the ambient cycle,
// so the ticks never repaint the live page.
class RickMortyTiltedPage : public QWidget {
    Q_OBJECT
public:
    RickMortyTiltedPage(QWidget *page, QVariantAnimation *firing, QVariantAnimation *ambient, QWidget *parent = nullptr);
    QTransform transform() const;
    // The page as it stood when the portals opened, in its own pixels.
    const QImage &still() const { return m_still; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_still;
    QVariantAnimation *m_firing;
    QVariantAnimation *m_ambient;
};

class RickMortyTransitOverlay : public QWidget {
    Q_OBJECT
public:
    RickMortyTransitOverlay(RickMortyWorld world, QVariantAnimation *transition, QWidget *parent = nullptr);
    QRectF clip() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    RickMortyWorld m_world;
    QVariantAnimation *m_transition;
    QImage m_image;
};

// The world's picture laid faintly over the themed page; it never takes the pointer.
class RickMortyThemedWash : public QWidget {
    Q_OBJECT
public:
    explicit RickMortyThemedWash(RickMortyWorld world, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintWash(QPainter &painter) const;

    RickMortyWorld m_world;
    QImage m_image;
    PaintCache m_cache;
};

// The drifting motes and the turning arc of a themed page.
class RickMortyAmbientLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMotes = 22;

    RickMortyAmbientLayer(RickMortyWorld world, QVariantAnimation *ambient, QWidget *parent = nullptr);

    static QPointF moteCenter(int n, double ambient, QSizeF size);
    // What a frame at `ambient` paints: the motes' boxes and the arc's.
    QRegion paintedRegion(double ambient) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static qreal moteReach(int n);
    QRectF arcBox() const;
    const QImage &sprite(int n);
    void moved();

    RickMortyWorld m_world;
    QVariantAnimation *m_ambient;
    QList<QImage> m_sprites;
    qreal m_spriteRatio = 0;
    QRegion m_shown;
};

// The world's name and tagline at the top of the page, with the way back out.
class RickMortyWorldBadge : public QWidget {
    Q_OBJECT
public:
    RickMortyWorldBadge(RickMortyWorld world, std::function<void()> onExit, QWidget *parent = nullptr);
    QAbstractButton *exitButton() const { return m_exit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintBadge(QPainter &painter) const;

    RickMortyWorld m_world;
    QAbstractButton *m_exit;
    PaintCache m_cache;
};

// Holds the badge at the top right of the stage; only the badge takes the pointer.
class RickMortyBadgeLayer : public QWidget {
    Q_OBJECT
public:
    RickMortyBadgeLayer(RickMortyWorld world, std::function<void()> onExit, QWidget *parent = nullptr);
    RickMortyWorldBadge *badge() const { return m_badge; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RickMortyWorldBadge *m_badge;
};

class RickMortyExitOverlay : public QWidget {
    Q_OBJECT
public:
    RickMortyExitOverlay(RickMortyWorld world, QVariantAnimation *transition, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    RickMortyWorld m_world;
    QVariantAnimation *m_transition;
};
