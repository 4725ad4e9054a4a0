// Stand-in for the comments tab until the comments section lands.
#include "features/detail/comments_tab.h"

#include "core/utils.h"
#include "shared/state_widgets.h"

QWidget *createCommentsTabBody(const Resource &, SharedFuture<ResourceList> commentsFuture, QWidget *parent)
{
    // The post goes unused; the future alone feeds the panel.
    auto *panel = new FuturePanel<ResourceList>(
        std::move(commentsFuture),
        [](QWidget *p, const ResourceList &comments) -> QWidget * {
            // An empty list gets a sentence saying so; a list of 12 gets faDigits(12) followed by
            // the word for comment, not the comments themselves.
            return new EmptyState(comments.isEmpty() ? QStringLiteral("هنوز دیدگاهی ثبت نشده است.")
                                                     : faDigits(comments.size()) + QStringLiteral(" دیدگاه"),
                                  {}, {}, p);
        },
        {}, parent);
    panel->setObjectName(QStringLiteral("comments-tab-placeholder"));
    return panel;
}
