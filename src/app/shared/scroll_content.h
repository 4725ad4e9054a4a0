#pragma once
// Page content in a scroll area shows what lies behind it (the page's gradient, a panel's glass):
// the area, its viewport and the content paint no fill of their own. QScrollArea::setWidget
// switches the content's fill back on, so page content goes into a scroll area through here.
class QAbstractScrollArea;
class QScrollArea;
class QWidget;

// Keeps `area` and its viewport see-through. The area takes the focus from a click but is no stop
// of Tab, which would land on it and show nothing: the controls inside it are, and one that takes
// the focus from the keyboard is scrolled into view, from wherever the focus came. Every scroll area
// of page content (the lists and rails that lay out their own cards included) is made through here.
void setSeeThroughArea(QAbstractScrollArea *area);

// Puts `content` into `area` and keeps the area, its viewport and the content see-through; the area
// is no stop of Tab (setSeeThroughArea).
void setSeeThroughContent(QScrollArea *area, QWidget *content);

// A vertical scroll over `content`, as wide as the view: no frame, no horizontal bar.
QScrollArea *seeThroughScrollArea(QWidget *content, QWidget *parent = nullptr);

// Scrolls `area` so that `child`, inside its viewport, stands in view with `margin` to spare where
// there is room. Unlike QScrollArea::ensureWidgetVisible it reads the horizontal bar the right way
// round in a right-to-left area, where the bar's value runs from the content's right end.
void scrollToShow(QAbstractScrollArea *area, const QWidget *child, int margin);
