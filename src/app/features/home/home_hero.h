#pragma once
// The rotating banner at the top of the home page: one post of the hero section at a time, stepped
// by a timer, by next and previous buttons and, on wide windows, by the posters of the coming slides.
#include "data/resource.h"

#include <QList>
#include <QWidget>

#include <chrono>

class AppNetworkImage;
class HeroBackdrop;
class HeroAnimatedItem;
class HeroInlineRating;
class HeroSecondaryMeta;
class HeroText;
class HeroViewButton;
class QTimer;
class QVariantAnimation;

struct HomeHeroTimings {
    std::chrono::milliseconds period{8000};       // between automatic steps
    std::chrono::milliseconds crossFade{260};     // old and new slide image
    bool animate = true;                          // off: slides and copy switch at once
};

class HomeHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 860;

    explicit HomeHero(QList<Resource> posts, HomeHeroTimings timings = {}, QWidget *parent = nullptr);

    // Keeps the slide (clamped into the new list) and the running timer unless the count changes.
    void setPosts(QList<Resource> posts);
    const QList<Resource> &posts() const { return m_posts; }
    int slideIndex() const { return m_slide; }
    // The post on show; an empty record when there are no posts.
    Resource item() const;

    void nextSlide();
    void previousSlide();
    void selectSlide(int index);

    // The hero's height in a window of `window` logical pixels: 0.72 × height within 590 .. 760 on
    // wide windows, else 1.06 × width within 420 .. 500.
    static int heightFor(QSize window);
    // The slide picture's decode size: the window's width and the hero's height in device pixels,
    // within 720 .. 1600 by 520 .. 1100 (only the width is used).
    static QSize decodeSizeFor(QSize window, int heroHeight, qreal devicePixelRatio);

    bool isAutoPlaying() const;
    bool isWide() const { return m_wide; }
    // The slide indices of the poster tiles, left to right; empty when the row is not shown.
    QList<int> posterRowSlides() const;
    bool hasSlideControls() const;
    bool showsEmptyMessage() const;
    QString shownTitle() const;
    bool showsRating() const;
    bool showsStory() const;
    QString shownStory() const;
    HeroSecondaryMeta *secondaryMeta() const { return m_meta; }
    AppNetworkImage *slideImage() const { return m_image; }
    QWidget *copyBlock() const { return m_copy; }
    HeroViewButton *viewButton() const { return m_view; }
    // The blurred picture the view and slide buttons stand on, made once per slide picture and size.
    HeroBackdrop *frostBackdrop() const { return m_backdrop; }

Q_SIGNALS:
    // The automatic steps were (re)started with a full period ahead.
    void autoPlayRestarted();
    void slideChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void configureAutoPlay();
    void showSlide(bool animate);
    void relayout();
    void rebuildPosterRow();
    void setSlide(int index);
    void scheduleBackdrop();

    QList<Resource> m_posts;
    HomeHeroTimings m_timings;
    int m_slide = 0;
    bool m_wide = true;
    QTimer *m_timer;

    AppNetworkImage *m_image;
    class HeroCrossFade *m_fade;
    QWidget *m_shade;
    HeroBackdrop *m_backdrop;
    QSize m_backdropSize;
    bool m_backdropQueued = false;
    QWidget *m_copy;
    HeroAnimatedItem *m_title;
    HeroAnimatedItem *m_rating;
    HeroAnimatedItem *m_metaItem;
    HeroAnimatedItem *m_story;
    HeroAnimatedItem *m_action;
    HeroText *m_titleText;
    HeroInlineRating *m_ratingPill;
    HeroSecondaryMeta *m_meta;
    HeroText *m_storyText;
    HeroViewButton *m_view;
    QWidget *m_empty;
    QWidget *m_controls;
    QWidget *m_posterRow;
    QList<class HeroPosterTile *> m_tiles;
};
