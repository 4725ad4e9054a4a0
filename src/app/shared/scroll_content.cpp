#include "shared/scroll_content.h"

#include "shared/controls.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Room kept around a control the keyboard brings into view: the page header's height.
constexpr int kFocusMargin = 56;

// How far a span from `start` of `length` must move to stand inside `view` with `margin` to spare.
int shiftIntoView(int start, int length, int view, int margin)
{
    const int room = std::max(0, std::min(margin, (view - length) / 2));
    if (start < room)
        return room - start;
    if (start + length > view - room)
        return std::max(room - start, view - room - (start + length));
    return 0;
}

} // namespace

void setSeeThroughArea(QAbstractScrollArea *area)
{
    // A click on the page still takes the focus off a control; Tab goes on to the controls inside.
    area->setFocusPolicy(Qt::ClickFocus);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // Qt scrolls to a control only when Tab moves within the area, not when the focus comes from a
    // header above it or wraps round the page; a click shows what it clicked and moves nothing.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        if (now && area->viewport()->isAncestorOf(now) && showsKeyboardFocus(now))
            scrollToShow(area, now, kFocusMargin);
    });
}

void setSeeThroughContent(QScrollArea *area, QWidget *content)
{
    setSeeThroughArea(area);
    area->setWidget(content);
    if (content)
        content->setAutoFillBackground(false);
}

QScrollArea *seeThroughScrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughContent(area, content);
    return area;
}

void scrollToShow(QAbstractScrollArea *area, const QWidget *child, int margin)
{
    const QWidget *view = area->viewport();
    const QPoint at = child->mapTo(view, QPoint());
    // Positive: the content must move right, or down.
    const int across = shiftIntoView(at.x(), child->width(), view->width(), margin);
    const int down = shiftIntoView(at.y(), child->height(), view->height(), margin);
    // Left to right a smaller value moves the content right; right to left a larger one does.
    if (across != 0) {
        QScrollBar *bar = area->horizontalScrollBar();
        bar->setValue(bar->value() + (area->isRightToLeft() ? across : -across));
    }
    if (down != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - down);
}
