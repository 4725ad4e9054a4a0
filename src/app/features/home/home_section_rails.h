#pragma once
// The home page's section presentations besides the plain poster rail: the single-title banner,
// the rail of updated series and the rail of collections.
#include "data/resource.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class AppNetworkImage;
class HomeCardRail;
class HeroText;

// Every piece here is compact below this window width.
inline constexpr int kHomeCompactBelow = 600;

// The label of a genre chip: its first non-blank title key, else "بدون عنوان".
QString homeGenreLabel(const Resource &genre);

// A full-width banner of the one post of a section, with the section's title as a badge.
class SinglePostSectionHero : public QWidget {
    Q_OBJECT
public:
    SinglePostSectionHero(const Resource &post, const QString &title, QWidget *parent = nullptr);

    // 9/16 of the window's width (+ 210 when compact) within 500 .. 620, compact 390 .. 460.
    static int heightFor(int windowWidth);
    const Resource &post() const { return m_post; }
    QString badgeText() const { return m_badge; }
    QStringList chipLabels() const;
    QString shownTitle() const;
    bool showsRating() const;
    AppNetworkImage *image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();
    bool compact() const;

    Resource m_post;
    QString m_badge;
    AppNetworkImage *m_image;
    QWidget *m_shade;
    QWidget *m_badgeView;
    QWidget *m_copy;
    HeroText *m_title;
    QWidget *m_rating;
    QWidget *m_chips;
    HeroText *m_plot;
    QList<QWidget *> m_chipViews;
    bool m_pressed = false;
};

// A wide series card: the cover with feature icons and an orange update label, the title below.
class UpdatedSeriesCard : public QWidget {
    Q_OBJECT
public:
    explicit UpdatedSeriesCard(const Resource &post, QWidget *parent = nullptr);

    const Resource &post() const { return m_post; }
    QString updateText() const { return m_update; }
    bool showsSubtitledIcon() const { return m_subtitled; }
    bool showsDubbedIcon() const { return m_dubbed; }
    // The feature icons' circles in card coordinates, left to right.
    QList<QRect> featureIconRects() const;
    AppNetworkImage *image() const { return m_image; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int boxHeight() const;

    Resource m_post;
    QString m_update;
    bool m_subtitled;
    bool m_dubbed;
    AppNetworkImage *m_image;
    QWidget *m_overlay;
    QPixmap m_shadow;
    bool m_pressed = false;
};

// Updated or hot series in a rail; an empty list shows the empty message.
class UpdatedSeriesRail : public QWidget {
    Q_OBJECT
public:
    explicit UpdatedSeriesRail(const QList<Resource> &posts, QWidget *parent = nullptr);
    HomeCardRail *rail() const { return m_rail; }
    static int heightFor(int windowWidth);

private:
    QList<Resource> m_posts;
    HomeCardRail *m_rail = nullptr;
};

// Collection cards in a rail; a tap opens the collection's page.
class FeaturedCollectionsRail : public QWidget {
    Q_OBJECT
public:
    explicit FeaturedCollectionsRail(const QList<Resource> &collections, QWidget *parent = nullptr);
    HomeCardRail *rail() const { return m_rail; }
    static int heightFor(int windowWidth);

private:
    QList<Resource> m_collections;
    HomeCardRail *m_rail = nullptr;
};
