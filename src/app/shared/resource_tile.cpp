/*
 * Builds the whole row in the constructor: a picture or icon, the two texts, then a trailing
 * widget or a chevron, laid out on an inner widget that becomes the content of a glass panel.
 * Tapping belongs to the panel, which is given the callback last. The texts and the chevron take
 * their colours through theme followers, so a theme change needs no rebuild.
 */
#include "shared/resource_tile.h"

#include "core/theme.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/poster_card.h"

#include <QBoxLayout>

ResourceTile::ResourceTile(const Resource &resource, QWidget *icon, ResourceTileOptions options, QWidget *parent)
    : QWidget(parent), m_resource(resource)
{
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 8, 16, 8);
    rowLayout->setSpacing(16);

    const QString poster = resource.poster();
    if (!poster.isEmpty()) {
        m_image = new AppNetworkImage;
        m_image->setLayoutSize(44, 58);
        m_image->setCornerRadius(10);
        m_image->setPlaceholderColor(QColor::fromRgb(PosterCard::kPlaceholder));
        m_image->setUrl(poster);
        rowLayout->addWidget(m_image);
        // The icon has no place in the layout here, so nothing else would free it; deleting null
        // does nothing.
        delete icon;
    } else if (icon) {
        rowLayout->addWidget(icon);
    }

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new ElidedLabel(resource.title());
    m_title->setObjectName(QStringLiteral("resource-tile-title"));
    m_title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium));
    // A tile also stands in a sheet opened from a themed page: its texts take the theme's colours.
    followThemeText(m_title, &AppTheme::bodyText);
    texts->addWidget(m_title);
    // Only an unset subtitle falls back to the plot. An empty one given on purpose stays empty,
    // and the label is then hidden so that it takes no room under the title.
    m_subtitle = new ElidedLabel(options.subtitle.value_or(resource.plot()));
    m_subtitle->setObjectName(QStringLiteral("resource-tile-subtitle"));
    m_subtitle->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
    ElidedLabel *subtitle = m_subtitle;
    followTheme(subtitle, [subtitle](const AppTheme &theme) { subtitle->setColor(theme.onSurfaceMuted); });
    m_subtitle->setMaxLines(2);
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    texts->addWidget(m_subtitle);
    rowLayout->addLayout(texts, 1);

    // A trailing widget replaces the chevron but not the tap: with both given the row still reacts
    // to a click.
    if (options.trailing) {
        rowLayout->addWidget(options.trailing);
    } else if (options.onTap) {
        auto *chevron = new IconView(AppIcon::ChevronEnd, 22, AppTheme::plain().onSurfaceMuted);
        followTheme(chevron, [chevron](const AppTheme &theme) { chevron->setColor(theme.onSurfaceMuted); });
        m_chevron = chevron;
        m_chevron->setObjectName(QStringLiteral("resource-tile-chevron"));
        rowLayout->addWidget(m_chevron);
    }

    GlassPanelOptions panel;
    panel.padding = QMargins();
    panel.radius = 18;
    panel.blurSigma = 0;
    // Moved only now, because the chevron's test above still needs the callback.
    panel.onTap = std::move(options.onTap);
    m_panel = new GlassPanel(row, std::move(panel));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 5);
    outer->addWidget(m_panel);
}

QString ResourceTile::titleText() const
{
    return m_title->text();
}

QString ResourceTile::subtitleText() const
{
    return m_subtitle->text();
}
