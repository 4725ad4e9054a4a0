#pragma once
// The titles the service relates to a post, as a rail of poster cards under a heading; the post
// itself is left out, and nothing shows when nothing is left.
#include "core/async.h"
#include "data/api_client.h"
#include "shared/state_widgets.h"

#include <QWidget>

class PosterRail;

class RelatedPostsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRailHeight = 302;

    RelatedPostsSection(const Resource &post, QWidget *parent);

    // A newer copy of the same post: the requests stay. A record without an id asks for nothing
    // until a copy with its id comes.
    Q_SLOT void setPost(const Resource &post);
    Q_SLOT void retry();

    CachedFuturePanel<ResourceList> *panel() const { return m_panel; }
    // The rail on show, or null while loading, failed or with nothing to show.
    PosterRail *rail() const;

private:
    QWidget *buildContent(QWidget *parent, const ResourceList &posts);
    // Both requests for the post's id; nothing, with nothing to show, while it has none.
    void ask();

    Resource m_post;
    SharedFuture<std::optional<ResourceList>> m_cachedFuture;
    SharedFuture<ResourceList> m_future;
    CachedFuturePanel<ResourceList> *m_panel;
};
