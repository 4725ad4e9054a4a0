#pragma once
// The first block of the detail page: the cover under a scrim, the title that fades as the header
// collapses, the story, the poster, the play button and the action panel.
#include "data/resource.h"
#include "features/detail/post_hero_play_button.h"
#include "features/special_experience/open_detail_look.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <tuple>
#include <utility>

class AppNetworkImage;
class HeroBackdrop;
class PostActionPanel;
class QVariantAnimation;

// How far the page header has collapsed (0 to 1) and whether it has; each signal only on a change.
class DetailHeaderProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double progress() const { return m_progress; }
    bool collapsed() const { return m_collapsed; }
    void setProgress(double progress);
    void setCollapsed(bool collapsed);

Q_SIGNALS:
    void progressChanged(double progress);
    void collapsedChanged(bool collapsed);

private:
    double m_progress = 0;
    bool m_collapsed = false;
};

// The title in large type, left to right in at most two lines; under a theme the theme's title.
class DetailHeroTitle : public QWidget {
    Q_OBJECT
    // Read by a theme that makes its own title's picture ahead, at the size this one is shown.
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool compact READ compact CONSTANT)
public:
    DetailHeroTitle(const Resource &post, bool compact, QWidget *parent = nullptr);
    void setPost(const Resource &post);
    void setCompact(bool compact);
    // Drawn at 1 - progress, so it is gone once the header shows the title.
    void setFade(double progress);
    double opacity() const { return m_opacity; }
    QString text() const { return m_text; }
    bool compact() const { return m_compact; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    // The plain title's picture, text and shadows, wider than the title by the shadows' reach.
    const QPixmap &picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restyle();
    void renderPicture();
    void placeShadowed();

    QString m_text;
    bool m_compact;
    double m_opacity = 1;
    QPointer<QWidget> m_themed;
    QPixmap m_picture;   // text and shadows, made when the text or size changes
    std::tuple<QString, bool, QSize, qreal> m_pictureFor;   // the text, compactness, size and pixel ratio it shows
    QPoint m_pictureOffset;
    // Draws the plain picture beside the title, in its parent: the shadows reach past the title's
    // box, which would cut them square.
    QPointer<QWidget> m_shadowed;
};

// The story under the title in the wide layout; empty when compact or without a story.
class DetailHeroCopy : public QWidget {
    Q_OBJECT
public:
    DetailHeroCopy(const Resource &post, bool compact, QWidget *parent = nullptr);
    void setPost(const Resource &post);
    void setCompact(bool compact);
    bool showsStory() const;
    // The story's lines as drawn.
    QStringList storyLines() const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

private:
    void update_();

    QString m_plot;
    bool m_compact;
    QWidget *m_story;
};

// The poster in its 2:3 frame; the frame's shadow reaches beyond the box by shadowMargins().
class PostPoster : public QWidget {
    Q_OBJECT
public:
    PostPoster(const Resource &post, qreal width, QWidget *parent = nullptr);
    void setPost(const Resource &post);
    void setPosterWidth(qreal width);
    qreal posterWidth() const { return m_width; }
    static QMargins shadowMargins();
    AppNetworkImage *image() const { return m_image; }
    qreal borderWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void placeImage();

    qreal m_width;
    DetailLook::Poster m_style;
    AppNetworkImage *m_image;
    QPointer<QWidget> m_framed;
    std::optional<DetailLook::Key> m_framedLook;   // the look m_framed was made for
    QPixmap m_frame;   // shadow, border and ground, made when the size or look changes
    QSize m_shadowSize;
};

class PostDetailHero : public QWidget {
    Q_OBJECT
public:
    PostDetailHero(const Resource &post, DetailHeaderProgress *header, QWidget *parent = nullptr);
    ~PostDetailHero() override;

    // The hero's height for a window of that logical size and top inset.
    static qreal heroHeight(const QSizeF &window, qreal topInset = 0);
    static bool isWideLayout(qreal windowWidth) { return windowWidth >= 600; }

    void setPost(const Resource &post);
    bool isWide() const { return m_wide; }
    DetailHeroTitle *title() const { return m_title; }
    DetailHeroCopy *copy() const { return m_copy; }
    PostPoster *poster() const { return m_poster; }
    PostHeroPlayButton *playButton() const { return m_play; }
    PostActionPanel *actionPanel() const { return m_panel; }
    AppNetworkImage *cover() const { return m_cover; }
    QWidget *frame() const { return m_frame; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void restyle();
    void scheduleBackdrop();
    void frostAhead();

    Resource m_post;
    bool m_wide = true;
    AppNetworkImage *m_cover;
    QWidget *m_scrim;
    QPointer<QWidget> m_frame;
    std::optional<DetailLook::Key> m_frameLook;   // the look m_frame and the backdrop were made for
    PostActionPanel *m_panel;
    DetailHeroTitle *m_title;
    PostPoster *m_poster;
    QWidget *m_posterSlot;
    DetailHeroCopy *m_copy;
    QWidget *m_copySlot;
    PostHeroPlayButton *m_play;
    HeroBackdrop *m_backdrop;
    bool m_backdropQueued = false;
    std::pair<int, QSize> m_backdropMade{-1, {}};   // the scrim's picture and the size the frost was made of
    QHash<QRgb, QImage> m_frosts;                   // by scrim base, for the cover and size below
    std::pair<int, QSize> m_frostsFor{-1, {}};
};
