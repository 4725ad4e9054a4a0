#pragma once
// Small pieces the themed skins share: a backdrop and a full-size layer painted once per size, a
// cover that rounds a child's corners off in the frame's fill, the shadows of a control on a layer
// of their own, and a watcher of reduced motion.
#include "features/special_experience/experience_kit.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class ExperienceScope;

class ExperienceHost;
class QPainter;

// What a widget paints of itself, kept as a pixmap for one size and device ratio: blurred shadows
// and gradients are drawn once, not on every repaint of the page around the widget.
class SizedPaintCache {
public:
    void draw(QPainter &painter, const QWidget *widget, const std::function<void(QPainter &)> &paint);
    void invalidate() { m_pixmap = QPixmap(); }
    int renders() const { return m_renders; }

private:
    QPixmap m_pixmap;
    int m_renders = 0;
};

// `image` scaled once to fit `box` (logical pixels) at `dpr`, so a repaint draws it unscaled.
QImage fittedImage(const QImage &image, QSizeF box, qreal dpr);

// Holds `child` over a drawing that is made once per size, so scrolling never redraws it.
class CachedBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit CachedBackdrop(QWidget *child, QWidget *parent = nullptr);
    // How many times the drawing was made.
    int renders() const { return m_renders; }

protected:
    virtual void paintBackdrop(QPainter &painter, const QRectF &box) = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_cache;
    int m_renders = 0;
};

// A full-size layer that never takes the pointer, drawn once per size.
class CachedLayer : public QWidget {
    Q_OBJECT
public:
    explicit CachedLayer(QWidget *parent = nullptr);

protected:
    virtual void paintLayer(QPainter &painter, const QRectF &box) = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_cache;
};

// Paints `fill` outside a rounded rectangle of `radius` over the whole of `target`, as a sibling
// that follows it: it rounds the target's corners as a clip would, with smooth edges. It belongs to
// the frame holding the target, so the target leaves the frame without it.
class RoundedCornerCover : public QWidget {
    Q_OBJECT
public:
    RoundedCornerCover(qreal radius, QColor fill, QWidget *target);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    qreal m_radius;
    QColor m_fill;
    QPointer<QWidget> m_target;
};

// The shadows `target` casts, a rounded box of `radius`, painted on a full-size layer of their own
// that follows the target wherever it stands: a control on a layer masked to its own box, so that
// the pointer passes everywhere else, cannot paint beyond that box. Added beneath the target's
// layer; it never takes the pointer and shows only while the target does.
class TargetShadowLayer : public QWidget {
    Q_OBJECT
public:
    TargetShadowLayer(QWidget *target, qreal radius, QList<ExperienceKit::BoxShadow> shadows, QWidget *parent = nullptr);
    // The whole layer's opacity, for a target that fades in with its chrome.
    void setOpacity(double opacity);
    // Where the target stands, in this layer's coordinates.
    QRect targetRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int reach() const;
    void follow();

    QPointer<QWidget> m_target;
    qreal m_radius;
    QList<ExperienceKit::BoxShadow> m_shadows;
    double m_opacity = 1;
    QImage m_picture;   // the shadows of the target's size, `reach` beyond it on every side
    QSize m_pictureFor;
    QRect m_shown;
};

// Reports the reduced-motion wish that the experience around `widget` follows (the platform's, when
// none is around it): once it is known, and on every change, also after the widget moves.
class MotionWatcher : public QObject {
    Q_OBJECT
public:
    MotionWatcher(QWidget *widget, std::function<void(bool reduce)> onChange);
    bool reduceMotion() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retarget();
    void report();

    QWidget *m_widget;
    QPointer<ExperienceHost> m_host;
    QMetaObject::Connection m_connection;
    std::function<void(bool)> m_onChange;
};

// Work a coming moment needs (fonts opened, text shaped, a layer built) done ahead: one step at a
// time, a few frames apart, while `owner` lives, so that no single frame carries it all.
void runAhead(QObject *owner, QList<std::function<void()>> steps);

// Steps that build each text-bearing piece of the detail look that `themed` answers (a scope of the
// theme, set themed, that no page shows) and paint it once where no one sees it, so the fonts, shapes
// and glyphs the themed page lands with are open by then; the pieces stay under `themed`, keeping
// their fonts open, until the caller deletes it. With `page`, the look's backdrop is painted at that
// size too, for a theme whose backdrop keeps its picture by size. With `shown` (the page the theme
// lands on), the look's hero title is made for that page's title at the width it is shown at, so the
// title keeps its picture (see keptHeroTitlePicture) and the landing frame does not blur it.
QList<std::function<void()>> lookRehearsal(ExperienceScope *themed, QSize page = {}, const QWidget *shown = nullptr);

// A layer of a coming phase, made ahead while the phase before runs and held, in no page, until the
// phase takes it; made then when it was not made ahead.
template<typename Layer>
class LayerAhead {
public:
    LayerAhead() = default;
    LayerAhead(const LayerAhead &) = delete;
    LayerAhead &operator=(const LayerAhead &) = delete;
    ~LayerAhead() { delete m_next; }

    // A step for runAhead: makes the layer unless the phase's own (`shown`) or one made ahead is there.
    std::function<void()> step(Layer *const &shown, std::function<Layer *()> make)
    {
        return [this, &shown, make = std::move(make)] {
            if (!shown && !m_next)
                m_next = make();
        };
    }
    Layer *take(const std::function<Layer *()> &make) { return m_next ? std::exchange(m_next, nullptr).data() : make(); }

private:
    QPointer<Layer> m_next;
};

// A new scope of a theme with phases, set active and themed, for lookRehearsal; `held` keeps it
// (deleting the one it kept before).
template<typename Scope>
Scope *themedRehearsalScope(QPointer<QWidget> &held)
{
    delete held;
    auto *scope = new Scope;
    scope->setActive(true);
    scope->setThemed(true);
    held = scope;
    return scope;
}
