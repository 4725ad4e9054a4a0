// The columns until the metadata and tabs land: a panel with the title's names and year, and one
// with its story, both following the page's record in place.
#include "features/detail/detail_columns.h"
#include "features/detail/detail_columns_placeholder_p.h"

#include "core/theme.h"
#include "shared/controls.h"
#include "shared/layout.h"

#include <QVBoxLayout>

// One class serves both columns: with `story` it shows plot and cast, without it title and year.
// The flag is fixed for the widget's life, because the cast layout is made here or not at all.
PlaceholderColumn::PlaceholderColumn(bool story, const Resource &post, QWidget *parent) : QWidget(parent), m_story(story)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_heading = new ElidedLabel;
    m_heading->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    m_heading->setColor(Qt::white);
    m_body = new ElidedLabel;
    m_body->setTextFont(Theme::font(Theme::TextStyle::BodyMedium));
    m_body->setColor(Theme::color(Theme::kOnSurface));
    m_body->setMaxLines(story ? 8 : 2);
    column->addWidget(m_heading);
    column->addWidget(m_body);
    if (story) {
        m_cast = new QVBoxLayout;
        m_cast->setSpacing(6);
        column->addLayout(m_cast);
    }
    layout->addWidget(new GlassPanel(content));
    // Comes last, since setPost() writes to the labels and, for the story column, to the cast
    // layout made above.
    setPost(post);
}

void PlaceholderColumn::setPost(const Resource &post)
{
    if (m_story) {
        m_heading->setText(QStringLiteral("داستان"));
        m_body->setText(post.plot());
        // takeAt() detaches an item but frees neither it nor its widget, so both are deleted by
        // hand. It returns null once the layout is empty, which ends the loop; without this
        // clearing, a second post's cast would be added below the first's.
        while (QLayoutItem *item = m_cast->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Resource &member : post.cast()) {
            auto *name = new ElidedLabel(member.title());
            name->setTextFont(Theme::font(Theme::TextStyle::BodyMedium));
            name->setColor(Theme::color(Theme::kOnSurfaceMuted));
            m_cast->addWidget(name);
        }
    } else {
        m_heading->setText(post.title());
        const qint64 year = post.year();
        // A year of zero or less counts as unknown and the original title takes its place: 1999
        // shows "1999", 0 shows the original title.
        m_body->setText(year > 0 ? QString::number(year) : post.originalTitle());
    }
}

QWidget *createDetailMetadataColumn(const Resource &post, QWidget *parent)
{
    return new PlaceholderColumn(false, post, parent);
}

// The page's scroll view is accepted to fit the shared signature and is not used.
QWidget *createDetailTabsColumn(const Resource &post, QScrollArea *, QWidget *parent)
{
    return new PlaceholderColumn(true, post, parent);
}
