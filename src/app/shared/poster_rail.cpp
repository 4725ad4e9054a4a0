/*
 * Lays out a horizontal row of cards and keeps widgets only for titles near the viewport. New
 * items, showing, resizing, scrolling and window width changes all end in relayout(), which sets
 * the height and scroll range, works out the index range and takes its cards from the pool.
 * m_items and m_keys run in parallel, so setItems() replaces both before laying out.
 */
#include "shared/poster_rail.h"

#include "shared/poster_card.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"
#include "shared/thin_scroll_bar.h"
#include "shared/window_width.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

QStyle *railBarStyle()
{
    static QPointer<QStyle> style;
    return thinBarStyle(style, {6, 0, 3, 40, QColor(255, 255, 255, 70), QColor(255, 255, 255, 70)});
}

} // namespace

PosterRail::PosterRail(QWidget *parent) : PosterRail(QList<Resource>(), parent) {}

PosterRail::PosterRail(QList<Resource> items, QWidget *parent) : QAbstractScrollArea(parent), m_pool(viewport())
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughArea(this);
    horizontalScrollBar()->setSingleStep(48);

    new RailOverlayBar(this, railBarStyle(), kEndPadding);
    new WindowWidthWatcher(this, [this] { relayout(); });
    setItems(std::move(items));
}

int PosterRail::heightFor(bool wideWindow)
{
    return wideWindow ? 334 : 302;
}

void PosterRail::setFixedRailHeight(std::optional<int> height)
{
    m_fixedHeight = height;
    relayout();
}

bool PosterRail::wideWindow() const
{
    return isWideWindow(this);
}

void PosterRail::setItems(QList<Resource> items)
{
    m_items = std::move(items);
    m_keys = posterCardKeys(m_items);
    // m_empty exists exactly while the list is empty; relayout() relies on that to choose its
    // branch.
    if (m_items.isEmpty() && !m_empty) {
        m_empty = new EmptyState(QStringLiteral("موردی برای نمایش وجود ندارد."), {}, {}, viewport());
        m_empty->show();
    } else if (!m_items.isEmpty() && m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
    relayout();
}

void PosterRail::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

void PosterRail::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The base class is not called: cards are placed afresh from the scroll bar's value.
void PosterRail::scrollContentsBy(int, int)
{
    relayout();
}

void PosterRail::relayout()
{
    const int height = m_fixedHeight.value_or(heightFor(wideWindow()));
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    const QSize view = viewport()->size();
    if (m_empty) {
        m_empty->setGeometry(QRect(QPoint(0, 0), view));
        horizontalScrollBar()->setRange(0, 0);
        // A pass without take() hides every card and turns it into a spare.
        m_pool.beginPass();
        m_pool.endPass();
        return;
    }
    const int slotHeight = view.height();
    const qreal cardWidth = PosterCard::widthFor(std::nullopt, slotHeight, wideWindow());
    const int pitch = int(std::ceil(cardWidth)) + kGap;
    const int count = int(m_items.size());
    // Each pitch includes a trailing gap, and the last one is taken off: 10 cards of width 200
    // give 32 + 10 * 212 - 12 = 2140.
    const int contentWidth = 2 * kEndPadding + count * pitch - kGap;
    QScrollBar *bar = horizontalScrollBar();
    // May clamp the value and re-enter relayout() through scrollContentsBy(), so it comes before
    // beginPass() and before the offset is read.
    bar->setRange(0, std::max(0, contentWidth - view.width()));
    bar->setPageStep(view.width());
    const int offset = bar->value();
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    // With pitch 212, offset 1000 and a view of 800, the range is 564 / 212 = 2 to 2204 / 212 =
    // 10, cut to the last index.
    const int from = std::max(0, (offset - kKeptBeyondView - kEndPadding) / pitch);
    const int to = std::min(count - 1, (offset + view.width() + kKeptBeyondView - kEndPadding) / pitch);
    m_pool.beginPass();
    for (int i = from; i <= to; ++i) {
        PosterCard *card = m_pool.take(m_keys[i], m_items[i]);
        const int logicalX = kEndPadding + i * pitch - offset;
        const int x = rtl ? view.width() - logicalX - int(std::ceil(cardWidth)) : logicalX;
        card->setSlot(QRect(x, 0, int(std::ceil(cardWidth)), slotHeight), std::nullopt, slotHeight);
    }
    m_pool.endPass();
}
