/*
 * Fills the detail page's two columns and keeps them in step with the post and, for the metadata
 * column, with the look around it. The metadata column throws its blocks away and makes them anew
 * on each new post, and on a look change only if the look's key or roles differ from those it
 * recorded. The tabs column instead keeps its widgets for life and passes a new post down to them.
 * The two factory functions at the end hand both out as DetailColumn, so a caller needs nothing
 * but setPost() afterwards.
 */
#include "features/detail/detail_columns.h"

#include "features/detail/detail_columns_p.h"
#include "features/detail/detail_looks.h"
#include "features/detail/post_detail_badges.h"
#include "features/detail/post_detail_quick_meta.h"
#include "features/detail/post_detail_tabs.h"
#include "features/detail/post_info_card.h"
#include "features/detail/related_posts_section.h"
#include "features/special_experience/open_detail_look.h"
#include "shared/experience_scopes.h"
#include "shared/themed_look.h"

#include <QScrollArea>
#include <QVBoxLayout>

DetailMetadataColumn::DetailMetadataColumn(const Resource &post, QWidget *parent) : DetailColumn(parent), m_post(post)
{
    setObjectName(QStringLiteral("detail-metadata-content"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two sources can report a look change, the experience scope and the detail roles, and one
    // change may arrive through both; rebuildForLook() makes the repeat cheap.
    new ExperienceScopeWatcher(this, [this] { rebuildForLook(); });
    DetailLooks::followDetailRoles(this, [this] { rebuildForLook(); });
    rebuild();
}

void DetailMetadataColumn::setPost(const Resource &post)
{
    m_post = post;
    rebuild();
}

void DetailMetadataColumn::rebuildForLook()
{
    // A scope's other flags (busy, a phase) and a look notified again leave the blocks as they were:
    // looks of one key under the same roles draw alike, so only their paint follows.
    const DetailLook look = DetailLook::of(this);
    // m_content is a QPointer, so a panel destroyed elsewhere reads as null here and leads to a
    // rebuild instead of a stale access.
    if (m_content && m_contentLook == look.key() && m_contentRoles == static_cast<const DetailPageRoles &>(look)) {
        m_content->update();
        return;
    }
    rebuild();
}

void DetailMetadataColumn::rebuild()
{
    // The old blocks go before the new ones join the layout, so the column holds one set at a
    // time. On the first call the pointer is null and the delete does nothing.
    delete m_content;
    auto *blocks = new QWidget(this);
    auto *column = new QVBoxLayout(blocks);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PostDetailQuickMeta(m_post, blocks));
    column->addWidget(new PostDetailInlineSpecs(m_post, blocks));
    column->addWidget(new PostDetailTop250Badge(m_post, blocks));
    column->addWidget(new PostDetailAwardsBadge(m_post, blocks));

    // The theme's panel around the blocks.
    const ThemedLook &look = themedLook();
    const DetailLook detail = DetailLook::of(this);
    // Recorded together with the content made from it; rebuildForLook() compares against exactly
    // this pair, so a look used here but not stored would cause needless rebuilds or stale blocks.
    m_contentLook = detail.key();
    m_contentRoles = detail;
    QWidget *framed = detail.metadataPanel ? detail.metadataPanel(blocks) : blocks;
    // This frame goes outside the theme's panel when both are present, and m_content then holds
    // the outermost widget.
    if (look.rickMortyArtifactSlot)
        framed = look.rickMortyArtifactSlot(RickMortyArtifact::Metadata, framed);
    m_content = framed;
    // setParent() hides a widget that changes parent, and the show() below undoes that at once.
    framed->setParent(this);
    layout()->addWidget(framed);
    framed->show();
}

DetailTabsColumn::DetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent) : DetailColumn(parent)
{
    setObjectName(QStringLiteral("detail-tabs-content"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new PostDetailTabs(post, pageScroll, this);
    column->addWidget(m_tabs);
    column->addSpacing(18);
    m_related = new RelatedPostsSection(post, this);
    column->addWidget(m_related);
}

void DetailTabsColumn::setPost(const Resource &post)
{
    m_tabs->setPost(post);
    m_related->setPost(post);
}

DetailColumn *createDetailMetadataColumn(const Resource &post, QWidget *parent)
{
    return new DetailMetadataColumn(post, parent);
}

DetailColumn *createDetailTabsColumn(const Resource &post, QScrollArea *pageScroll, QWidget *parent)
{
    return new DetailTabsColumn(post, pageScroll, parent);
}
