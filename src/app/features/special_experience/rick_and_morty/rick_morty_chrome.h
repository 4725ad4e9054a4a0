#pragma once
// The stage layers of a chosen world: the reveal from its portal, the wash over the page, the motes
// and the world badge with its exit, and the closing portal.
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/stage_layers.h"
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"
#include "features/special_experience/rick_and_morty/rick_morty_frosted.h"
#include "shared/paint_cache.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <optional>

class ExperienceHost;
class QAbstractButton;
class QVariantAnimation;

// The oval the world shows through at `progress`, grown from `origin` (alignment units of the box).
QRectF rickPortalRevealClip(QSizeF box, double progress, QPointF origin);
// How the page leans while the portals are up; the identity whenever it is not tilting.
QTransform rickMortySurfaceTransform(QSizeF size, bool tilting, double firing, double ambient);

// What lies right over the page in every phase: while the portals are up, a still of the page leaning
// with the firing and the ambient cycle, so the ticks never repaint the live page; once a world is
// applied, that world's picture laid faintly over the page. Between the two it shows nothing. It
// never takes the pointer.
class RickMortyLivePageSurface : public QWidget {
    Q_OBJECT
public:
    RickMortyLivePageSurface(QWidget *page, QVariantAnimation *firing, QVariantAnimation *ambient, QWidget *parent = nullptr);

    // Taking the still when tilting starts.
    void setTilting(bool tilting);
    // The world whose wash is shown, or none.
    void setThemed(std::optional<RickMortyWorld> world);
    // Builds the wash of `world` ahead of showing it.
    void prepareWash(RickMortyWorld world);
    bool isTilting() const { return m_tilting; }
    std::optional<RickMortyWorld> themedWorld() const { return m_world; }

    QTransform transform() const;
    // The page as it stood when the portals opened, in its own pixels.
    const QImage &still() const { return m_still; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintWash(QPainter &painter, RickMortyWorld world) const;
    const QImage &washPicture(RickMortyWorld world);
    void syncShown();

    QPointer<QWidget> m_page;
    QVariantAnimation *m_firing;
    QVariantAnimation *m_ambient;
    bool m_tilting = false;
    std::optional<RickMortyWorld> m_world;
    QImage m_still;
    QImage m_wash;   // the world's picture, small and tinted
    std::optional<RickMortyWorld> m_washWorld;
    QImage m_washPicture;   // the whole wash at the surface's size
    QMetaObject::Connection m_firingTicks;
    QMetaObject::Connection m_ambientTicks;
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
    void paintArc(QPainter &painter, double ambient);
    void moved();

    RickMortyWorld m_world;
    QVariantAnimation *m_ambient;
    QList<QImage> m_sprites;
    qreal m_spriteRatio = 0;
    // The arc's circle in equal pieces, each stroked once where it stands on the device's pixels.
    QList<QImage> m_arcPieces;
    QList<QPoint> m_arcPiecesAt;   // device pixels
    QRectF m_arcPiecesFor;
    QRegion m_shown;
};

// The world's name and tagline at the top of the page, with the way back out, over a blur of what
// lies behind it.
class RickMortyWorldBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 20;
    static constexpr qreal kRadius = 24;

    RickMortyWorldBadge(RickMortyWorld world, std::function<void()> onExit, QWidget *parent = nullptr);
    QAbstractButton *exitButton() const { return m_exit; }
    // The page moved or changed beneath it: the blur is read again.
    void backdropMoved() { m_blur.invalidate(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintBadge(QPainter &painter) const;

    RickMortyWorld m_world;
    QAbstractButton *m_exit;
    RickMortyFrostedBackdrop m_blur;
    PaintCache m_cache;
};

// Holds the badge at the top right of the stage; only the badge takes the pointer.
class RickMortyBadgeLayer : public StageControlLayer {
    Q_OBJECT
public:
    RickMortyBadgeLayer(RickMortyWorld world, std::function<void()> onExit, QWidget *parent = nullptr);
    RickMortyWorldBadge *badge() const { return m_badge; }
    // Where the badge stands on a stage of `size`.
    static QRect badgeGeometry(QSize size);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RickMortyWorldBadge *m_badge;
};

// The chrome of a themed page, as layers of the stage, bottom first: the drifting motes, the
// world's event and the world badge with its exit (its shadows a layer of their own). Going away
// takes the event at once, so nothing it still had due happens after the world is gone; the other
// layers go once the press that may have ended them has returned.
class RickMortyPageChrome : public QObject {
    Q_OBJECT
public:
    RickMortyPageChrome(RickMortyWorld world, QVariantAnimation *ambient, RickMortyArtifactController *artifacts,
                        std::function<void()> onExit, ExperienceHost *host);
    ~RickMortyPageChrome() override;

    RickMortyAmbientLayer *motes() const { return m_motes; }
    RickMortyWorldEvent *event() const { return m_event; }
    RickMortyBadgeLayer *badgeLayer() const { return m_badge; }

private:
    QPointer<RickMortyAmbientLayer> m_motes;
    QPointer<RickMortyWorldEvent> m_event;
    QPointer<QWidget> m_badgeShadow;
    QPointer<RickMortyBadgeLayer> m_badge;
};

// Draws the exit's standing ring ahead, so the first closing frame only copies it.
void prepareRickMortyExitRing(RickMortyWorld world, qreal ratio);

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
