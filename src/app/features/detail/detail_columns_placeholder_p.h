#pragma once
// The stand-in columns of the detail page; not part of its interface.
#include "data/resource.h"

#include <QWidget>

class ElidedLabel;
class QVBoxLayout;

class PlaceholderColumn : public QWidget {
    Q_OBJECT
public:
    PlaceholderColumn(bool story, const Resource &post, QWidget *parent);

public Q_SLOTS:
    void setPost(const Resource &post);

private:
    bool m_story;
    ElidedLabel *m_heading;
    ElidedLabel *m_body;
    QVBoxLayout *m_cast = nullptr;   // the cast's names, one a line
};
