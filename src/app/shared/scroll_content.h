#pragma once
// Page content in a scroll area shows what lies behind it (the page's gradient, a panel's glass):
// the area, its viewport and the content paint no fill of their own. QScrollArea::setWidget
// switches the content's fill back on, so page content goes into a scroll area through here.
class QScrollArea;
class QWidget;

// Puts `content` into `area` and keeps the area, its viewport and the content see-through.
void setSeeThroughContent(QScrollArea *area, QWidget *content);

// A vertical scroll over `content`, as wide as the view: no frame, no horizontal bar.
QScrollArea *seeThroughScrollArea(QWidget *content, QWidget *parent = nullptr);
