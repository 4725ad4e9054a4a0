#pragma once
// The views that show titles in lists: the poster card, the horizontal rail, the responsive grid
// and the frosted list row. Rails and grids create cards only near the viewport and reuse them.
#include "data/resource.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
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

signals:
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

// The card reuse both lists share: cards by key for the titles in range, spare ones to rebind.
class PosterCardPool {
public:
    explicit PosterCardPool(QWidget *host) : m_host(host) {}
    // Marks every card as unused until it is taken again in this pass.
    void beginPass();
    PosterCard *take(const QString &key, const Resource &resource);
    // Hides the cards that were not taken and keeps them to rebind.
    void endPass();
    int cardCount() const { return int(m_cards.size() + m_spare.size()); }
    QList<PosterCard *> visibleCards() const;
    void clear();

private:
    QWidget *m_host;
    QHash<QString, PosterCard *> m_cards;
    QHash<QString, PosterCard *> m_previous;
    QList<PosterCard *> m_spare;
};

// "post-", the title's id, "-" and its poster URL: a card keeps its state while its key stays.
QString posterCardKey(const Resource &resource);
// The card key of each item; a key that comes again gets "#2", "#3", ... in list order.
QStringList posterCardKeys(const QList<Resource> &items);

class PosterRail : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kEndPadding = 16;
    static constexpr int kKeptBeyondView = 420;

    explicit PosterRail(QWidget *parent = nullptr);
    explicit PosterRail(QList<Resource> items, QWidget *parent = nullptr);

    void setItems(QList<Resource> items);
    const QList<Resource> &items() const { return m_items; }

    // 334 from a 1024-pixel-wide window up, else 302.
    static int heightFor(bool wideWindow);
    int cardCount() const { return m_pool.cardCount(); }
    QList<PosterCard *> visibleCards() const { return m_pool.visibleCards(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool wideWindow() const;
    void relayout();

    QList<Resource> m_items;
    QStringList m_keys;
    PosterCardPool m_pool;
    QWidget *m_empty = nullptr;
    // A thin bar over the bottom padding, shown while the pointer is over the rail, so that the
    // cards get the rail's whole height.
    class QScrollBar *m_overlayBar = nullptr;
};

class PostGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kPaddingSide = 16;
    static constexpr int kPaddingTop = 12;
    static constexpr int kPaddingBottom = 110;
    static constexpr int kRowSpacing = 18;
    static constexpr int kColumnSpacing = 12;
    static constexpr qreal kCellAspect = 0.5;
    static constexpr int kKeptBeyondView = 720;

    // Callers that load more follow verticalScrollBar(). The footer (taken over) is the last cell.
    explicit PostGrid(QWidget *parent = nullptr);
    explicit PostGrid(QList<Resource> items, QWidget *footer = nullptr, QWidget *parent = nullptr);

    void setItems(QList<Resource> items);
    const QList<Resource> &items() const { return m_items; }
    void setFooter(QWidget *footer);
    QWidget *footer() const { return m_footer; }

    // 7 columns from 1440 pixels, 6 from 1024, 4 from 600, else 2.
    static int columnsFor(int width);
    int columns() const { return columnsFor(width()); }
    int cellCount() const;
    QRect cellRect(int index) const;   // in viewport coordinates
    int cardCount() const { return m_pool.cardCount(); }
    QList<PosterCard *> visibleCards() const { return m_pool.visibleCards(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF cellSize() const;
    void updateRange();
    void relayout();

    QList<Resource> m_items;
    QStringList m_keys;
    QPointer<QWidget> m_footer;
    PosterCardPool m_pool;
    QWidget *m_empty = nullptr;
};

struct ResourceTileOptions {
    std::optional<QString> subtitle;   // the record's plot when none is given
    std::function<void()> onTap;       // makes the row clickable, with a chevron unless trailing is given
    QWidget *trailing = nullptr;       // taken over
};

// A frosted list row: the record's poster (or `icon` when it has none), its title and a subtitle.
class ResourceTile : public QWidget {
    Q_OBJECT
public:
    // `icon` is taken over; it is used only when the record has no poster.
    ResourceTile(const Resource &resource, QWidget *icon, ResourceTileOptions options = {}, QWidget *parent = nullptr);

    const Resource &resource() const { return m_resource; }
    class GlassPanel *panel() const { return m_panel; }
    AppNetworkImage *poster() const { return m_image; }
    bool showsChevron() const { return m_chevron != nullptr; }
    QString titleText() const;
    QString subtitleText() const;

private:
    Resource m_resource;
    class GlassPanel *m_panel = nullptr;
    AppNetworkImage *m_image = nullptr;
    QWidget *m_chevron = nullptr;
    class ElidedLabel *m_title = nullptr;
    class ElidedLabel *m_subtitle = nullptr;
};
