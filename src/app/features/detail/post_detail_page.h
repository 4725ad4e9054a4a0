#pragma once
// Everything the user sees of a title: a scrolling page of the hero, the airing banner and the
// content columns under a pull-to-refresh, with a 56-pixel header laid over it that fills in and
// shows the title once the hero has scrolled away.
#include "data/resource.h"
#include "shared/scroll_source.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class DetailColumn;
class DetailHeaderProgress;
struct DetailLook;
class ElidedLabel;
class PostAiringStatusBanner;
class PostDetailHero;
class PullToRefresh;
class QBoxLayout;
class QScrollArea;
class QScrollBar;
class QVariantAnimation;
class UpsideDownScrollController;

// The metadata column and the tabs column side by side from 1024 pixels of width, else stacked.
class PostDetailResponsiveContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 1024;
    static constexpr int kMetadataWidth = 340;

    PostDetailResponsiveContent(const Resource &post, QScrollArea *pageScroll, QWidget *parent = nullptr);
    void setPost(const Resource &post);
    bool isTwoColumns() const { return m_twoColumns; }
    QWidget *metadataColumn() const { return m_metadata; }
    QWidget *tabsColumn() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    bool m_twoColumns = false;
    QBoxLayout *m_row;
    QWidget *m_metadata;
    QWidget *m_tabs;
    QPointer<DetailColumn> m_metadataContent;
    QPointer<DetailColumn> m_tabsContent;
};

class PostDetailHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit PostDetailHeader(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    // As drawn once the running fades end.
    QString shownTitle() const;
    QColor fillColor() const { return m_to.fill; }
    QColor borderColor() const { return m_to.border; }
    double titleOpacity() const { return m_to.titleOpacity; }
    QWidget *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle(bool animate);

    QString m_title;
    bool m_collapsed = false;
    bool m_wizard = false;
    QWidget *m_back;
    struct Look {
        QColor fill, border, title;
        double titleOpacity = 0;
    } m_from, m_to;
    QVariantAnimation *m_fade;
};

class PostDetailPage : public QWidget, public ScrollOffsetSource {
    Q_OBJECT
public:
    PostDetailPage(const Resource &post, std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);
    ~PostDetailPage() override;

    // A newer record of the same title: the scroll position, header and upside-down state stay.
    void setPost(const Resource &post);
    Resource post() const { return m_post; }

    // Run on every change of the scroll offset.
    void handleScroll(double offset);
    double headerProgress() const;
    bool headerCollapsed() const;
    DetailHeaderProgress *headerState() const { return m_header; }

    QScrollArea *scrollArea() const { return m_scroll; }
    UpsideDownScrollController *scrollController() const { return m_controller; }
    PullToRefresh *pullToRefresh() const { return m_pull; }
    PostDetailHero *hero() const { return m_hero; }
    PostAiringStatusBanner *banner() const { return m_banner; }
    PostDetailResponsiveContent *content() const { return m_content; }
    PostDetailHeader *header() const { return m_headerBar; }
    QColor pageColor() const { return m_pageColor; }
    QWidget *backdrop() const { return m_backdrop; }
    ScrollOffsetFeed *scrollOffsetFeed() const override { return m_scrollFeed; }

Q_SIGNALS:
    // The page's vertical scroll offset in pixels, on every change.
    void scrollOffsetChanged(double offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    // The page colour and the body's ground, from the theme's roles.
    void recolor(const DetailLook &look);
    void syncUpsideDownScroll(bool opened);
    void placeOverlays();

    Resource m_post;
    UpsideDownScrollController *m_controller;
    DetailHeaderProgress *m_header;
    ScrollOffsetFeed *m_scrollFeed;
    bool m_upsideDown = false;
    int m_upsideDownSync = 0;
    QScrollArea *m_scroll;
    QScrollBar *m_scrollBar;
    PullToRefresh *m_pull;
    QPointer<QWidget> m_backdrop;
    PostDetailHero *m_hero;
    PostAiringStatusBanner *m_banner;
    PostDetailResponsiveContent *m_content;
    PostDetailHeader *m_headerBar;
    QColor m_pageColor;
};
