#pragma once
// The card reuse of rails and grids: cards by key for the titles near the viewport, spare ones
// rebound to other titles, so that a long list keeps only a few card widgets.
#include "data/resource.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

class PosterCard;
class QWidget;

// The card reuse both lists share: cards by key for the titles in range, spare ones to rebind.
class PosterCardPool {
public:
    explicit PosterCardPool(QWidget *host) : m_host(host) {}
    // Marks every card as unused until it is taken again in this pass.
    void beginPass();
    PosterCard *take(const QString &key, const Resource &resource);
    // Hides the cards that were not taken and keeps them to rebind.
    void endPass();
    int cardCount() const { return int(m_cards.size() + m_spare.size()); }
    QList<PosterCard *> visibleCards() const;
    void clear();

private:
    QWidget *m_host;
    QHash<QString, PosterCard *> m_cards;
    QHash<QString, PosterCard *> m_previous;
    QList<PosterCard *> m_spare;
};

// "post-", the title's id, "-" and its poster URL: a card keeps its state while its key stays.
QString posterCardKey(const Resource &resource);
// The card key of each item; a key that comes again gets "#2", "#3", ... in list order.
QStringList posterCardKeys(const QList<Resource> &items);
// The same for items that follow those whose keys are `used` (which takes the new keys too).
QStringList posterCardKeys(const QList<Resource> &items, QSet<QString> &used);
