#pragma once
// The two portals over the dimmed page while the portal gun fires and the user chooses a world: the
// gun, its beams, the glass pulled into the portals, the heading and the cancel button.
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QPainter;
class QPainterPath;
class QVariantAnimation;

// Where the portals stand in an overlay of `size` at firing value `f`.
struct RickPortalLayout {
    qreal width = 0;    // of a portal's oval
    qreal height = 0;
    qreal top = 0;
    QPointF centers[2];
    double openings[2] = {0, 0};
};
RickPortalLayout rickPortalLayout(QSizeF size, double f, qreal topInset = 0);

// A portal's ring of sparks in `box`; `spin` is a fraction of a full turn.
void paintRickPortalRing(QPainter &painter, const QRectF &box, double spin, const QColor &color, bool highlighted);
// Its two halves: the glow and outline, which stand still, and the sparks, which turn.
void paintRickPortalRingBase(QPainter &painter, const QRectF &box, const QColor &color, bool highlighted);
void paintRickPortalRingSparks(QPainter &painter, const QRectF &box, double spin, const QColor &color);

// One portal with its world's preview, name and tagline; hovering selects, a press chooses. The
// widget reaches kMargin beyond its column on every side, so the ring's glow and the opening's
// overshoot are drawn whole; only the column takes the pointer.
class RickPortalChoice : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMargin = 48;

    RickPortalChoice(RickMortyWorld world, QWidget *parent);

    RickMortyWorld world() const { return m_world; }
    bool isHovered() const { return m_hovered; }
    bool isHighlighted() const { return m_hovered || m_selected; }
    // Oval size, opening, ambient value, selection and whether the pointer counts.
    void setFrame(QSizeF oval, double opening, double ambient, bool selected, bool interactive);
    // What lies behind the portal for its lens: a still of the page, how its pixels map onto the
    // overlay (the portal's parent), and the scrim over it.
    void setBackdrop(const QImage &page, const QTransform &pageToOverlay, const QColor &scrim);
    // Paints, in the overlay's coordinates, what the overlay itself draws behind the portals (the
    // beams, rays and fragments) within `visible` of them, for the lens to show.
    void setPaintBehind(std::function<void(QPainter &, const QRectF &visible)> paint) { m_paintBehind = std::move(paint); }
    // The column of the oval and its two lines of text, in the widget's coordinates.
    QRectF column() const;
    // How the lens magnifies what lies behind it, about the oval's centre, at `ambient`.
    static QSizeF lensScale(double ambient);

Q_SIGNALS:
    void hoverChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovered(bool hovered);
    void paintLens(QPainter &painter, const QTransform &place, const QRectF &box, const QColor &accent);
    void paintFace(QPainter &painter, const QRectF &box, bool lit) const;

    RickMortyWorld m_world;
    QSizeF m_oval;
    double m_opening = 0;
    double m_ambient = 0;
    bool m_selected = false;
    bool m_hovered = false;
    QImage m_preview;
    QImage m_backdrop;
    QTransform m_backdropToOverlay;
    QColor m_scrim;
    std::function<void(QPainter &, const QRectF &)> m_paintBehind;
    PaintCache m_face;
    QImage m_lens;       // what the lens shows this frame, in the widget's pixels
    QImage m_lensMask;   // the lens's oval, kept while the portal's scale holds
    QRectF m_lensOval;
};

class RickPortalSelectionOverlay : public QWidget {
    Q_OBJECT
public:
    RickPortalSelectionOverlay(QVariantAnimation *firing, QVariantAnimation *ambient, QWidget *parent = nullptr);

    void setChoosing(bool choosing);
    void setSelectedIndex(int index);
    // The page under the overlay as the portals' lenses show it, leaning as the page beneath does.
    // The overlay then covers the page whole: it draws the leaning still on `ground` under its scrim
    // itself, so neither the page nor its leaning surface beneath is painted while it stands.
    void setBackdrop(const QImage &page, const QColor &ground);
    bool isChoosing() const { return m_choosing; }
    RickPortalChoice *portal(int index) const { return m_portals[index]; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    double firingValue() const;
    double ambientValue() const;

    std::function<void(int)> onSelect;
    std::function<void(RickMortyWorld)> onChoose;
    std::function<void()> onCancel;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void relayout();
    QTransform pageToOverlay() const;
    void paintGround(QPainter &painter);
    // `visible` (in the overlay's coordinates) leaves out what lies wholly outside it.
    void paintField(QPainter &painter, const RickPortalLayout &layout, const QRectF &visible) const;
    void paintFragments(QPainter &painter, const RickPortalLayout &layout, const QRectF &visible) const;
    void paintBeamGlow(QPainter &painter, int index, const QPainterPath &beam, double strength) const;

    struct BeamGlow {
        double strength = -1;
        qreal ratio = 0;
        QSize overlay;
        QPoint origin;
        QImage image;
    };

    QVariantAnimation *m_firing;
    QVariantAnimation *m_ambient;
    bool m_choosing = false;
    int m_selected = 0;
    bool m_glowsPrepared = false;
    QImage m_backdrop;
    QColor m_ground;
    // The leaning still under the scrim as last drawn, and the lean and scrim it was drawn with.
    QImage m_groundPicture;
    QTransform m_groundLean;
    QRgb m_groundScrim = 0;
    RickPortalChoice *m_portals[2];
    QWidget *m_top;   // the gun and the heading, above the portals
    QAbstractButton *m_cancel;
    mutable BeamGlow m_beamGlows[2];
};
