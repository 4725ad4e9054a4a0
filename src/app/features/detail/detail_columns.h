#pragma once
// The two columns of the detail page's content: the metadata column and the column of the tabs and
// the related titles. The page puts each into its keyed container ("detail-metadata-column",
// "detail-tabs-column"). When the page shows a newer record of the same title, it calls the
// widget's `void setPost(const Resource &)` slot, where the widget has one, instead of building
// the column again.
#include "data/resource.h"

class QScrollArea;
class QWidget;

QWidget *createDetailMetadataColumn(const Resource &post, QWidget *parent);
// `pageScroll` is the page's own scroll view, for columns that follow or move the page's scrolling.
QWidget *createDetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent);
