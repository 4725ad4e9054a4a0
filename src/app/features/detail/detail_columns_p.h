#pragma once
// The two column widgets behind detail_columns.h.
#include "features/detail/detail_columns.h"
#include "features/special_experience/open_detail_look.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PostDetailTabs;
class QScrollArea;
class RelatedPostsSection;

// Stateless blocks over the post: rebuilt whole on a new post or when the look above changes.
class DetailMetadataColumn : public DetailColumn {
    Q_OBJECT
public:
    DetailMetadataColumn(const Resource &post, QWidget *parent);
    void setPost(const Resource &post) override;

private:
    void rebuild();
    void rebuildForLook();

    Resource m_post;
    QPointer<QWidget> m_content;
    std::optional<DetailLook::Key> m_contentLook;
    DetailPageRoles m_contentRoles;   // the theme's roles the blocks were made with
};

class DetailTabsColumn : public DetailColumn {
    Q_OBJECT
public:
    DetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent);
    void setPost(const Resource &post) override;
    PostDetailTabs *tabs() const { return m_tabs; }
    RelatedPostsSection *related() const { return m_related; }

private:
    PostDetailTabs *m_tabs;
    RelatedPostsSection *m_related;
};
