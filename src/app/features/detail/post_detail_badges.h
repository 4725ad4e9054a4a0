#pragma once
// The two one-line badges that close the metadata column: Top-250 with its rank, and the awards.
#include "data/resource.h"
#include "shared/paint_cache.h"

#include <QWidget>

class ElidedLabel;

// The pill of either badge; hidden when its label is empty.
class DetailPillBadge : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Top250, Awards };
    DetailPillBadge(Kind kind, const QString &label, QWidget *parent);
    Kind kind() const { return m_kind; }
    QString label() const;
    // The pill's box inside the badge's margins.
    QRect pill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    ElidedLabel *m_label;
    QWidget *m_pill;
    PaintCache m_paintCache;
};

class PostDetailTop250Badge : public DetailPillBadge {
    Q_OBJECT
public:
    PostDetailTop250Badge(const Resource &post, QWidget *parent);
};

class PostDetailAwardsBadge : public DetailPillBadge {
    Q_OBJECT
public:
    PostDetailAwardsBadge(const Resource &post, QWidget *parent);
};
