/*
 * Places items side by side and wraps to a new run when the width is used up. Measuring and
 * placing share arrange, so the height reported for a width matches what setGeometry then lays
 * out. Changes to spacing, alignment or items only invalidate the layout; positions are worked out
 * at the next pass. The layout owns its items until takeAt hands them over.
 */
#include "shared/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int spacing, int runSpacing)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // QLayout leaves the items to its subclass. Only the layout items are deleted here; the
    // widgets belong to their parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setItemSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setRunSpacing(int spacing)
{
    m_runSpacing = spacing;
    invalidate();
}

void FlowLayout::setRunAlignment(RunAlignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Null past the end is required by QLayout and is what stops the destructor's loop. A returned
    // item belongs to the caller.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    invalidate();
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        // The widest single item sets the minimum width, since each item can wrap onto a run of
        // its own.
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One run of everything: the width it would like; the height comes from heightForWidth.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between shown items: widths 50 and 60 with spacing 8 make 118.
        width += hint.width() + (shown++ ? m_spacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    // The base class stores the rectangle that geometry() reports.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Without a parent widget, right to left is assumed.
    const bool rightToLeft = (parentWidget() ? parentWidget()->layoutDirection() : Qt::RightToLeft) == Qt::RightToLeft;

    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    QList<Placed> run;
    int runWidth = 0;
    int runHeight = 0;
    int y = area.y();

    // Ends the current run. y advances even when only measuring, as the total height is read from
    // it.
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        if (apply) {
            // Offset from the leading edge, so End means the left side in a right-to-left layout.
            int offset = 0;
            if (m_alignment == RunAlignment::Center)
                offset = std::max(0, (area.width() - runWidth) / 2);
            else if (m_alignment == RunAlignment::End)
                offset = std::max(0, area.width() - runWidth);
            int along = offset;
            for (const Placed &placed : run) {
                // QRect::right() is the last pixel inside, hence the + 1: in an area from 0, 300
                // wide, a first item of width 80 starts at 220.
                const int x = rightToLeft ? area.right() + 1 - along - placed.size.width() : area.x() + along;
                placed.item->setGeometry(QRect(QPoint(x, y), placed.size));
                along += placed.size.width() + m_spacing;
            }
        }
        y += runHeight + m_runSpacing;
        run.clear();
        runWidth = 0;
        runHeight = 0;
    };

    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // An item wider than the area is cut to it, even below its minimum width. This must come
        // before heightForWidth, which needs the final width.
        size.setWidth(std::min(size.width(), std::max(area.width(), 0)));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        const int needed = run.isEmpty() ? size.width() : runWidth + m_spacing + size.width();
        // The first item of a run is always accepted. In a width of 100 with spacing 8, items of
        // 60 and 40 need 108, so the second wraps.
        if (!run.isEmpty() && needed > area.width())
            flush();
        // Worked out anew because flush may just have emptied the run.
        runWidth = run.isEmpty() ? size.width() : runWidth + m_spacing + size.width();
        runHeight = std::max(runHeight, size.height());
        run.append({item, size});
    }
    // Must be read before the last flush, which empties the run.
    const bool any = !run.isEmpty() || y > area.y();
    flush();
    // Each flush adds a run spacing, so the last one is taken off again: two runs of 30 with
    // spacing 10 reach 80 and count as 70.
    const int used = any ? y - m_runSpacing - area.y() : 0;
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
