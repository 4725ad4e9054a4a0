#pragma once
// The two column widgets behind detail_columns.h; their setPost slots are found by name.
#include "data/resource.h"

#include <QPointer>
#include <QWidget>

class PostDetailTabs;
class QScrollArea;
class RelatedPostsSection;

// Stateless blocks over the post: rebuilt whole on a new post or when the look above changes.
class DetailMetadataColumn : public QWidget {
    Q_OBJECT
public:
    DetailMetadataColumn(const Resource &post, QWidget *parent);
    Q_SLOT void setPost(const Resource &post);

private:
    void rebuild();

    Resource m_post;
    QPointer<QWidget> m_content;
};

class DetailTabsColumn : public QWidget {
    Q_OBJECT
public:
    DetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent);
    Q_SLOT void setPost(const Resource &post);
    PostDetailTabs *tabs() const { return m_tabs; }
    RelatedPostsSection *related() const { return m_related; }

private:
    PostDetailTabs *m_tabs;
    RelatedPostsSection *m_related;
};
