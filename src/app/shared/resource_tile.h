#pragma once
// The frosted list row of a title.
#include "data/resource.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppNetworkImage;
class ElidedLabel;
class GlassPanel;

struct ResourceTileOptions {
    std::optional<QString> subtitle;   // the record's plot when none is given
    std::function<void()> onTap;       // makes the row clickable, with a chevron unless trailing is given
    QWidget *trailing = nullptr;       // taken over
};

// A frosted list row: the record's poster (or `icon` when it has none), its title and a subtitle.
class ResourceTile : public QWidget {
    Q_OBJECT
public:
    // `icon` is taken over; it is used only when the record has no poster.
    ResourceTile(const Resource &resource, QWidget *icon, ResourceTileOptions options = {}, QWidget *parent = nullptr);

    const Resource &resource() const { return m_resource; }
    GlassPanel *panel() const { return m_panel; }
    AppNetworkImage *poster() const { return m_image; }
    bool showsChevron() const { return m_chevron != nullptr; }
    QString titleText() const;
    QString subtitleText() const;

private:
    Resource m_resource;
    GlassPanel *m_panel = nullptr;
    AppNetworkImage *m_image = nullptr;
    QWidget *m_chevron = nullptr;
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_subtitle = nullptr;
};
