/*
 * Keys poster cards and carries them from one layout pass to the next. A pass is beginPass(), one
 * take() for each key in range, then endPass(): cards move from m_cards to m_previous, return to
 * m_cards when taken, and otherwise end in m_spare, where a later take() rebinds them.
 */
#include "shared/poster_card_pool.h"

#include "shared/poster_card.h"

#include <QSet>

#include <algorithm>

QString posterCardKey(const Resource &resource)
{
    return QStringLiteral("post-%1-%2").arg(resource.id()).arg(resource.poster());
}

QStringList posterCardKeys(const QList<Resource> &items)
{
    QSet<QString> used;
    return posterCardKeys(items, used);
}

QStringList posterCardKeys(const QList<Resource> &items, QSet<QString> &used)
{
    QStringList keys;
    keys.reserve(items.size());
    for (const Resource &item : items) {
        const QString base = posterCardKey(item);
        QString key = base;
        // With "k" and "k#2" already used, another "k" tries "k#2" and settles on "k#3".
        for (int n = 2; used.contains(key); ++n)
            key = base + QStringLiteral("#%1").arg(n);
        used.insert(key);
        keys << key;
    }
    return keys;
}

void PosterCardPool::beginPass()
{
    // Needs m_previous empty, as endPass() leaves it; cards still in it would drop out of the
    // pool's reach.
    m_previous = std::move(m_cards);
    m_cards.clear();
}

// Keys must be unique within a pass, since m_cards holds one card per key.
PosterCard *PosterCardPool::take(const QString &key, const Resource &resource)
{
    if (PosterCard *card = m_previous.take(key)) {
        m_cards.insert(key, card);
        // The same record object is the common case of every pass; comparing it whole is not cheap.
        if (&card->resource().json() != &resource.json() && !(card->resource() == resource))
            card->setResource(resource);
        return card;
    }
    PosterCard *card = nullptr;
    if (!m_spare.isEmpty()) {
        card = m_spare.takeLast();
        card->setResource(resource);
    } else {
        card = new PosterCard(resource, m_host);
    }
    card->setObjectName(key);
    m_cards.insert(key, card);
    card->show();
    return card;
}

// 30 cards taken allow 15 spares, while 10 fall under the floor of 8. Surplus cards go from the
// front; take() reuses from the back.
void PosterCardPool::endPass()
{
    for (PosterCard *card : std::as_const(m_previous)) {
        card->hide();
        card->setObjectName(QString());
        m_spare.append(card);
    }
    m_previous.clear();
    // Spare cards beyond what the range needs again would only hold memory.
    while (m_spare.size() > std::max<qsizetype>(8, m_cards.size() / 2))
        delete m_spare.takeFirst();
}

QList<PosterCard *> PosterCardPool::visibleCards() const
{
    return m_cards.values();
}

void PosterCardPool::clear()
{
    qDeleteAll(m_cards);
    qDeleteAll(m_previous);
    qDeleteAll(m_spare);
    m_cards.clear();
    m_previous.clear();
    m_spare.clear();
}
