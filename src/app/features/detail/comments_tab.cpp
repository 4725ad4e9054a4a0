/*
 * Builds the comments section for one post, names the widget "comments" and leaves its ownership
 * to the parent widget.
 */
#include "features/detail/comments_tab.h"

#include "features/detail/comments_section.h"

QWidget *createCommentsTabBody(const Resource &post, SharedFuture<ResourceList> commentsFuture, QWidget *parent)
{
    auto *section = new CommentsSection(post, std::move(commentsFuture), parent);
    section->setObjectName(QStringLiteral("comments"));
    return section;
}
