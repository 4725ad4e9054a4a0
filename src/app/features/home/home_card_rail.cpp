/*
 * Lays out a horizontal row of cards that are created only when scrolling brings them near the
 * view. The horizontal scroll bar's value is the single source of position: showing, resizing and
 * scrolling all end in one layout pass, which builds missing cards through the factory and moves
 * the built ones. Cards stay built once made.
 */
#include "features/home/home_card_rail.h"

#include "shared/scroll_content.h"
#include "shared/thin_scroll_bar.h"

#include <QScrollBar>

#include <algorithm>

namespace {

QStyle *railBarStyle()
{
    static QPointer<QStyle> style;
    return thinBarStyle(style, {6, 0, 3, 40, QColor(255, 255, 255, 70), QColor(255, 255, 255, 110)});
}

} // namespace

HomeCardRail::HomeCardRail(int count, Geometry geometry, Factory factory, QWidget *parent)
    : QAbstractScrollArea(parent), m_count(std::max(0, count)), m_geometry(geometry), m_factory(std::move(factory))
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughArea(this);
    horizontalScrollBar()->setSingleStep(48);
    m_cards.resize(m_count, nullptr);

    new RailOverlayBar(this, railBarStyle(), m_geometry.endPadding);
    setFixedHeight(m_geometry.height);
}

void HomeCardRail::setGeometrySpec(const Geometry &geometry)
{
    m_geometry = geometry;
    setFixedHeight(m_geometry.height);
    relayout();
}

int HomeCardRail::cardCount() const
{
    // Counts the cards built so far, not the number the rail was given.
    return int(std::count_if(m_cards.begin(), m_cards.end(), [](QWidget *card) { return card != nullptr; }));
}

QRect HomeCardRail::cardRect(int index) const
{
    const int pitch = m_geometry.cardWidth + m_geometry.gap;
    // Measured from the reading start, then mirrored for right-to-left: in a 400 px view, a 150 px
    // card at 20 lands at 400 - 20 - 150 = 230.
    const int logicalX = m_geometry.endPadding + index * pitch - horizontalScrollBar()->value();
    const int viewWidth = viewport()->width();
    const int x = layoutDirection() == Qt::RightToLeft ? viewWidth - logicalX - m_geometry.cardWidth : logicalX;
    return {x, 0, m_geometry.cardWidth, viewport()->height()};
}

void HomeCardRail::relayout()
{
    const int viewWidth = viewport()->width();
    const int pitch = m_geometry.cardWidth + m_geometry.gap;
    const int content = m_count > 0 ? 2 * m_geometry.endPadding + m_count * pitch - m_geometry.gap : 0;
    QScrollBar *bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, content - viewWidth));
    bar->setPageStep(viewWidth);
    // A hidden rail builds nothing; showEvent comes back here to catch up.
    if (!isVisible() || m_count == 0)
        return;
    // Read after setRange(), which may have clamped the value.
    const int offset = bar->value();
    // With 150 px cards, gap 10, padding 20, 100 px ahead, a 400 px view and offset 800, this
    // gives 680 / 160 = 4 to 1280 / 160 = 8. Card width plus gap must not be zero.
    const int from = std::max(0, (offset - m_geometry.buildAhead - m_geometry.endPadding) / pitch);
    const int to = std::min(m_count - 1, (offset + viewWidth + m_geometry.buildAhead - m_geometry.endPadding) / pitch);
    for (int i = 0; i < m_count; ++i) {
        QWidget *card = m_cards[i];
        if (!card && i >= from && i <= to) {
            card = m_factory(i, viewport());
            m_cards[i] = card;
            card->show();
        }
        if (card)
            card->setGeometry(cardRect(i));
    }
}

void HomeCardRail::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void HomeCardRail::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

void HomeCardRail::scrollContentsBy(int, int)
{
    // The deltas are not needed, as positions come from the bar's value.
    relayout();
}
