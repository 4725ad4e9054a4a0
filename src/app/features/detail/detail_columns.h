#pragma once
// The two columns of the detail page's content: the metadata column and the column of the tabs and
// the related titles. The page puts each into its keyed container ("detail-metadata-column",
// "detail-tabs-column"); when it shows a newer record of the same title it hands the columns the
// record instead of building them again.
#include "data/resource.h"

#include <QWidget>

class QScrollArea;

class DetailColumn : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setPost(const Resource &post) = 0;
};

DetailColumn *createDetailMetadataColumn(const Resource &post, QWidget *parent);
// `pageScroll` is the page's own scroll view, for columns that follow or move the page's scrolling.
DetailColumn *createDetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent);
