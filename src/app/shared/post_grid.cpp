/*
 * Lays poster cards out as a scrolling grid in which just the rows near the viewport have a card
 * widget. A change of items, header, footer, columns or size goes through updateRange, which
 * measures the header and sets the scroll range, and then relayout, which places everything;
 * scrolling runs relayout alone. That order matters because relayout reads the header height and
 * scroll value that updateRange leaves behind. m_items and m_keys run parallel, and the pool is
 * asked for a card by the key and item at one index.
 */
#include "shared/post_grid.h"

#include "shared/poster_card.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

PostGrid::PostGrid(QWidget *parent) : PostGrid(QList<Resource>(), nullptr, parent) {}

PostGrid::PostGrid(QList<Resource> items, QWidget *footer, QWidget *parent)
    : QAbstractScrollArea(parent), m_pool(viewport())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSeeThroughArea(this);
    verticalScrollBar()->setSingleStep(40);
    setFooter(footer);
    setItems(std::move(items));
}

int PostGrid::columnsFor(int width)
{
    if (width >= 1440)
        return 7;
    if (width >= 1024)
        return 6;
    if (width >= 600)
        return 4;
    return 2;
}

void PostGrid::setItems(QList<Resource> items)
{
    m_items = std::move(items);
    m_keys = posterCardKeys(m_items);
    if (m_items.isEmpty() && !m_empty) {
        m_empty = new EmptyState(m_emptyMessage, {}, {}, viewport());
        m_empty->show();
    } else if (!m_items.isEmpty() && m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
    updateRange();
    // A smaller range may move the scroll bar and so lay out by itself, but an unchanged value
    // would not, hence the explicit call.
    relayout();
}

void PostGrid::appendItems(const QList<Resource> &more)
{
    if (m_items.isEmpty()) {
        setItems(more);
        return;
    }
    if (more.isEmpty())
        return;
    // The keys in use go along, so a new page is keyed against the cards already listed without
    // working those out again.
    QSet<QString> used(m_keys.cbegin(), m_keys.cend());
    m_keys += posterCardKeys(more, used);
    m_items += more;
    updateRange();
    relayout();
}

void PostGrid::setFooter(QWidget *footer)
{
    if (m_footer == footer)
        return;
    // The grid owns the footer; deleting it clears the QPointer, and the new one is parented to
    // the viewport so it is placed in the same coordinates as the cards.
    delete m_footer;
    m_footer = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->show();
    }
    updateRange();
    relayout();
}

void PostGrid::setHeader(QWidget *header)
{
    if (m_header == header)
        return;
    delete m_header;
    m_header = header;
    if (header) {
        header->setParent(viewport());
        header->installEventFilter(this);
        header->show();
    }
    updateRange();
    relayout();
}

void PostGrid::setEmptyMessage(const QString &message)
{
    m_emptyMessage = message;
    if (m_empty) {
        // setItems creates an empty state only when none exists, so the old one goes first to make
        // the new text appear.
        delete m_empty;
        m_empty = nullptr;
        setItems(m_items);
    }
}

void PostGrid::setFixedColumns(int columns)
{
    if (m_fixedColumns == columns)
        return;
    m_fixedColumns = columns;
    updateRange();
    relayout();
}

int PostGrid::headerHeight() const
{
    return m_header ? m_headerHeight : 0;
}

void PostGrid::measureHeader()
{
    if (!m_header)
        return;
    const int width = viewport()->width();
    m_headerHeight = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
}

bool PostGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::LayoutRequest) {
        updateRange();
        relayout();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

int PostGrid::cellCount() const
{
    if (m_items.isEmpty())
        return 0;
    return int(m_items.size()) + (m_footer ? 1 : 0);
}

QSizeF PostGrid::cellSize() const
{
    // Example: 600 pixels and 4 columns leave 600 - 32 - 36 = 532, so a cell is 133 wide and 266
    // high.
    const int cols = columns();
    const qreal width = std::max<qreal>(0, (viewport()->width() - 2 * kPaddingSide - (cols - 1) * kColumnSpacing)) / cols;
    return {width, width / kCellAspect};
}

QRect PostGrid::cellRect(int index) const
{
    const int cols = columns();
    const QSizeF cell = cellSize();
    const int row = index / cols;
    const int column = index % cols;
    const qreal y = headerHeight() + kPaddingTop + row * (cell.height() + kRowSpacing) - verticalScrollBar()->value();
    qreal x = kPaddingSide + column * (cell.width() + kColumnSpacing);
    // Right to left mirrors the column: with 600 pixels and 133-wide cells, column 0 moves from x
    // 16 to 451.
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - cell.width();
    return QRectF(QPointF(x, y), cell).toRect();
}

void PostGrid::updateRange()
{
    measureHeader();
    const int cells = cellCount();
    const int cols = columns();
    const QSizeF cell = cellSize();
    // Rounds up, so 9 cells in 4 columns take 3 rows.
    const int rows = (cells + cols - 1) / cols;
    qreal content = headerHeight() + kPaddingTop + rows * cell.height() + std::max(0, rows - 1) * kRowSpacing + kPaddingBottom;
    if (m_empty && m_header)
        content = 0;   // the empty state fills what the header leaves
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

void PostGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    relayout();
}

void PostGrid::scrollContentsBy(int, int)
{
    relayout();
}

void PostGrid::relayout()
{
    const QSize view = viewport()->size();
    const int header = headerHeight();
    if (m_header)
        m_header->setGeometry(0, -verticalScrollBar()->value(), view.width(), header);
    if (m_empty) {
        m_empty->setGeometry(QRect(0, header, view.width(), std::max(0, view.height() - header)));
        if (m_footer)
            m_footer->hide();
        m_pool.beginPass();
        m_pool.endPass();
        return;
    }
    const int cols = columns();
    const QSizeF cell = cellSize();
    const qreal pitch = cell.height() + kRowSpacing;
    const int offset = verticalScrollBar()->value();
    const int cells = cellCount();
    // With a pitch of 284, no header, offset 2000 and a view 800 high, rows 4 to 12 are kept:
    // (2000 - 720 - 12) / 284 and (2000 + 800 + 720 - 12) / 284. Near the top the first value
    // turns negative and is held at 0.
    const int firstRow = std::max(0, int((offset - kKeptBeyondView - kPaddingTop - header) / pitch));
    const int lastRow = int((offset + view.height() + kKeptBeyondView - kPaddingTop - header) / pitch);
    const int from = firstRow * cols;
    const int to = std::min(cells - 1, (lastRow + 1) * cols - 1);

    m_pool.beginPass();
    // The range may include the footer's cell, which has no item or key, hence the second bound.
    for (int i = from; i <= to && i < m_items.size(); ++i) {
        PosterCard *card = m_pool.take(m_keys[i], m_items[i]);
        card->setSlot(cellRect(i), cell.width(), cell.height());
    }
    m_pool.endPass();
    if (m_footer) {
        m_footer->setGeometry(cellRect(int(m_items.size())));
        m_footer->show();
        m_footer->raise();
    }
}
