#include "shared/scroll_content.h"

#include <QScrollArea>

void setSeeThroughContent(QScrollArea *area, QWidget *content)
{
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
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
