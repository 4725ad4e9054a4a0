#pragma once
// The responsive grid of poster cards, with an optional full-width header above the cards and an
// optional footer as their last cell; cards are made only near the viewport.
#include "data/resource.h"
#include "shared/poster_card_pool.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QStringList>

class PosterCard;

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
    // Adds a page after the items shown: only its own card keys are worked out.
    void appendItems(const QList<Resource> &more);
    const QList<Resource> &items() const { return m_items; }
    void setFooter(QWidget *footer);
    QWidget *footer() const { return m_footer; }
    // Taken over; scrolls with the cards, as high as it asks for the viewport's width.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }
    // Shown under the header when there are no items.
    void setEmptyMessage(const QString &message);
    // A column count fixed by the caller (from the window, say); 0 follows the grid's own width.
    void setFixedColumns(int columns);

    // 7 columns from 1440 pixels, 6 from 1024, 4 from 600, else 2.
    static int columnsFor(int width);
    int columns() const { return m_fixedColumns > 0 ? m_fixedColumns : columnsFor(width()); }
    int cellCount() const;
    QRect cellRect(int index) const;   // in viewport coordinates
    int cardCount() const { return m_pool.cardCount(); }
    QList<PosterCard *> visibleCards() const { return m_pool.visibleCards(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF cellSize() const;
    int headerHeight() const;
    void measureHeader();   // once per change of width or header, not per cell
    void updateRange();
    void relayout();

    QList<Resource> m_items;
    QStringList m_keys;
    QPointer<QWidget> m_footer;
    QPointer<QWidget> m_header;
    QString m_emptyMessage = QStringLiteral("نتیجه‌ای پیدا نشد.");
    int m_fixedColumns = 0;
    int m_headerHeight = 0;
    PosterCardPool m_pool;
    QWidget *m_empty = nullptr;
};
