#pragma once
// The poster card of rails and grids: the poster with its shade, badges and hover growth, and the
// title with its score and year under it. Rails and grids place it through setSlot().
#include "data/resource.h"

#include <QPixmap>
#include <QRect>
#include <QRgb>
#include <QWidget>

#include <optional>

class AppNetworkImage;
class QPainter;
class QVariantAnimation;

class PosterCard : public QWidget {
    Q_OBJECT
public:
    // Room around the slot a container gives the card, for its shadow and its hover growth.
    static constexpr int kBleed = 6;
    static constexpr qreal kPosterAspect = 0.68;
    static constexpr int kPosterDecodeWidth = 330;
    static constexpr int kPosterDecodeHeight = 500;
    // What a poster shows until its picture arrives; list rows with a poster use it too.
    static constexpr QRgb kPlaceholder = 0xFF1B263B;

    explicit PosterCard(QWidget *parent = nullptr);
    explicit PosterCard(const Resource &resource, QWidget *parent = nullptr);

    // Rebinding a reused card to another title resets its hover state.
    void setResource(const Resource &resource);
    const Resource &resource() const { return m_resource; }

    // The card's place in its container: the card lays its column out inside `slot` and extends
    // kBleed beyond it. A side of `offered` that is unset is unbounded (a rail's width).
    void setSlot(const QRect &slot, std::optional<qreal> offeredWidth, std::optional<qreal> offeredHeight);
    QRect slot() const { return m_slot; }

    // The width of the card's column from the space offered (unset: unbounded) and the window.
    static qreal widthFor(std::optional<qreal> maxWidth, std::optional<qreal> maxHeight, bool wideWindow);
    qreal cardWidth() const { return m_cardWidth; }

    bool isHovered() const { return m_hovered; }
    // What the line under the title shows; empty parts are not shown.
    QString scoreText() const;
    QString yearText() const;
    bool showsSeparator() const { return !scoreText().isEmpty() && !yearText().isEmpty(); }
    AppNetworkImage *poster() const { return m_image; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on the card, after the detail page has been asked for.
    void activated(const Resource &resource);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF contentRect() const;         // the column, unscaled, in widget coordinates
    QRectF posterRect() const;          // the poster, scaled by the hover growth
    void setHovered(bool hovered);
    void layoutChildren();
    void updateBadges();
    void paintTextBlock(QPainter &painter) const;
    const QPixmap &textBlock();
    void paintShadow(QPainter &painter, const QRectF &poster);

    static constexpr int kTextBlockPixels = 42;

    Resource m_resource;
    QPixmap m_shadow;
    QRect m_slot;
    qreal m_cardWidth = 156;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_scale = 1.0;
    qreal m_hoverOpacity = 0.0;
    AppNetworkImage *m_image = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_badges = nullptr;
    QWidget *m_subtitleBadge = nullptr;
    QWidget *m_dubbingBadge = nullptr;
    QVariantAnimation *m_scaleAnimation = nullptr;
    QVariantAnimation *m_hoverAnimation = nullptr;
    QPixmap m_textBlock;
};
