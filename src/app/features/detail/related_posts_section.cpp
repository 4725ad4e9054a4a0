/*
 * Loads the posts related to one post and shows them as a poster rail. ask() sets up a cached and
 * a live future, the CachedFuturePanel takes both, and buildContent() turns a list that arrives
 * into widgets. setPost() and retry() work by replacing the futures and handing them to the panel
 * again.
 */
#include "features/detail/related_posts_section.h"

#include "shared/layout.h"
#include "shared/poster_rail.h"

#include <QVBoxLayout>

RelatedPostsSection::RelatedPostsSection(const Resource &post, QWidget *parent) : QWidget(parent), m_post(post)
{
    setObjectName(QStringLiteral("detail-related-section"));
    // Must run before the panel is made, because the panel is constructed from the two futures.
    ask();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new CachedFuturePanel<ResourceList>(
        m_cachedFuture, m_future, [this](QWidget *p, const ResourceList &posts) { return buildContent(p, posts); },
        [this] { retry(); },
        [](QWidget *p) -> QWidget * {
            auto *holder = new QWidget(p);
            auto *box = new QVBoxLayout(holder);
            box->setContentsMargins(0, 20, 0, 20);
            box->addWidget(new InlineLoadingState(holder));
            return holder;
        },
        this);
    column->addWidget(m_panel);
}

void RelatedPostsSection::ask()
{
    const qint64 id = m_post.integer("id");
    if (id < 1) {
        // Two finished futures, an absent cached value and an empty list, give the panel something
        // to settle on without a request.
        m_cachedFuture = SharedFuture<std::optional<ResourceList>>::ready(std::nullopt);
        m_future = SharedFuture<ResourceList>::ready({});
        return;
    }
    // The cached read first, so it starts before the live request.
    m_cachedFuture = SharedFuture<std::optional<ResourceList>>(api().cachedRelatedPosts(id));
    m_future = SharedFuture<ResourceList>(api().relatedPosts(id));
}

void RelatedPostsSection::setPost(const Resource &post)
{
    // Read before m_post is overwritten. Going from id 0 to 5 sends the requests; going from 5 to
    // another copy with 5 just stores the record.
    const bool hadId = m_post.integer("id") >= 1;
    m_post = post;
    if (!hadId && post.integer("id") >= 1) {
        ask();
        m_panel->setFutures(m_cachedFuture, m_future);
    }
}

void RelatedPostsSection::retry()
{
    if (m_post.integer("id") < 1)
        return;
    // Only the live request is repeated; the cached future is handed over again as it was.
    m_future = SharedFuture<ResourceList>(api().relatedPosts(m_post.integer("id")));
    m_panel->setFutures(m_cachedFuture, m_future);
}

PosterRail *RelatedPostsSection::rail() const
{
    // The view built for an empty list holds no PosterRail, so findChild() gives null there as
    // well.
    return m_panel->currentView() ? m_panel->currentView()->findChild<PosterRail *>() : nullptr;
}

QWidget *RelatedPostsSection::buildContent(QWidget *parent, const ResourceList &posts)
{
    // With an own id of 7, a list of 3, 7, 9 becomes 3, 9. A list holding nothing but the post
    // itself ends up empty and takes the zero-height branch.
    const qint64 own = m_post.integer("id");
    ResourceList others;
    for (const Resource &record : posts) {
        if (record.integer("id") != own)
            others.append(record);
    }
    auto *content = new QWidget(parent);
    if (others.isEmpty()) {
        content->setFixedHeight(0);
        return content;
    }
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionHeader(QStringLiteral("عناوین مرتبط"), content));
    column->addSpacing(10);
    auto *rail = new PosterRail(content);
    rail->setObjectName(QStringLiteral("detail-related-rail"));
    rail->setFixedRailHeight(kRailHeight);
    rail->setItems(others);
    column->addWidget(rail);
    return content;
}
