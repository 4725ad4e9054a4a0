#pragma once
// The two columns of the detail page's responsive content: the metadata column, and the tabs with
// the related titles. Each returned widget has a setPost(const Resource &) slot for in-place updates.
#include "data/resource.h"

class QScrollArea;
class QWidget;

QWidget *createDetailMetadataColumn(const Resource &post, QWidget *parent);
QWidget *createDetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent);
