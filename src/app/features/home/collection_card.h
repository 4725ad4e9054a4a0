#pragma once
// A public collection as a tappable card: a two-by-two mosaic of its titles' pictures above its name
// and its number of titles.
#include "data/resource.h"
#include "shared/layout.h"

#include <QStringList>

#include <functional>

class AppNetworkImage;

// At most four distinct, trimmed picture URLs: each thumbnail record's "image" URL and poster until
// four are found, else the collection's own.
QStringList collectionImages(const Resource &collection);

class CollectionCard : public GlassPanel {
    Q_OBJECT
public:
    CollectionCard(const Resource &collection, std::function<void()> onTap, QWidget *parent = nullptr);
    const Resource &collection() const { return m_collection; }
    // The four cells' pictures, in cell order; an empty URL shows the placeholder.
    QList<AppNetworkImage *> cells() const { return m_cells; }
    QString countText() const;

private:
    Resource m_collection;
    QList<AppNetworkImage *> m_cells;
};
