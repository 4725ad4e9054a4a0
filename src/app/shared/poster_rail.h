#pragma once
// A horizontal rail of poster cards, one card per title, made only near the viewport.
#include "data/resource.h"
#include "shared/poster_card_pool.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QStringList>

#include <optional>

class PosterCard;

class PosterRail : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kEndPadding = 16;
    static constexpr int kKeptBeyondView = 420;

    explicit PosterRail(QWidget *parent = nullptr);
    explicit PosterRail(QList<Resource> items, QWidget *parent = nullptr);

    void setItems(QList<Resource> items);
    const QList<Resource> &items() const { return m_items; }

    // 334 from a 1024-pixel-wide window up, else 302.
    static int heightFor(bool wideWindow);
    // A height kept at every window width instead of heightFor's.
    void setFixedRailHeight(std::optional<int> height);
    int cardCount() const { return m_pool.cardCount(); }
    QList<PosterCard *> visibleCards() const { return m_pool.visibleCards(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool wideWindow() const;
    void relayout();

    std::optional<int> m_fixedHeight;
    QList<Resource> m_items;
    QStringList m_keys;
    PosterCardPool m_pool;
    QWidget *m_empty = nullptr;
};
