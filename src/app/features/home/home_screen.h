#pragma once
// The shell's first page: the service's home sections under a pinned top bar.
#include "core/async.h"
#include "data/resource.h"
#include "features/home/home_hero.h"
#include "features/home/home_sections.h"
#include "features/home/last_playback_section.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class PullToRefresh;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

struct HomeScreenServices {
    std::function<QCoro::Task<QList<Resource>>()> load;   // the live home sections
    // The sections kept from the last answer, when there are any; none by default.
    std::function<QCoro::Task<std::optional<QList<Resource>>>()> loadCached;
    std::function<bool()> reducedMotion;                  // the platform's wish when none is given
    HomeHeroTimings heroTimings;
    // The continue-watching rail's reach; the application's own when left empty.
    std::optional<LastPlaybackServices> lastPlayback;
};

// One section's place on the page: sized at once, its rail made only when it nears the view.
class HomeSectionBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderSpace = 44 + 10;
    static constexpr int kBottomSpace = 28;

    explicit HomeSectionBlock(Resource section, QWidget *parent = nullptr);
    // The block's height in a window `windowWidth` logical pixels wide.
    static int heightFor(const Resource &section, int windowWidth);
    const Resource &section() const { return m_section; }
    HomeSectionKind kind() const { return m_kind; }
    bool isBuilt() const { return m_built; }
    void build();
    // The presentation made by build(), or null.
    QWidget *content() const { return m_content; }

private:
    void resize();

    Resource m_section;
    HomeSectionKind m_kind;
    bool m_built = false;
    QWidget *m_content = nullptr;
};

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 122;
    static constexpr int kBuildAhead = 720;
    static constexpr int kFadeInMs = 220;

    // Reads the start-up preload once; loads from the service when there is none.
    explicit HomeScreen(QWidget *parent = nullptr);
    HomeScreen(HomeScreenServices services, std::optional<QList<Resource>> preload, QWidget *parent = nullptr);

    enum class Showing { Skeleton, Error, Page };
    Showing showing() const { return m_showing; }
    const QList<Resource> &sections() const { return m_sections; }
    QList<HomeSectionBlock *> blocks() const { return m_blocks; }
    PullToRefresh *pullToRefresh() const { return m_pull; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *header() const { return m_header; }
    QWidget *errorPanel() const { return m_errorPanel; }
    QWidget *page() const { return m_page; }
    HomeHero *hero() const { return m_hero; }
    LastPlaybackHomeSection *continueWatching() const { return m_continueWatching; }

    QCoro::Task<> retry();

Q_SIGNALS:
    // After every change of what is shown.
    void presented();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadCachedThenLive();
    QCoro::Task<> refreshLive(bool showLoading, std::optional<SharedFuture<QList<Resource>>> request = std::nullopt);
    QCoro::Task<> performRefresh();
    void present();
    void buildPage();
    void updateBlocks();
    void buildNearView();
    void fadeIn(QWidget *page);

    HomeScreenServices m_services;
    QList<Resource> m_sections;
    bool m_loading = false;
    std::exception_ptr m_error;
    Showing m_showing = Showing::Skeleton;

    QStackedLayout *m_stack;
    QWidget *m_skeleton = nullptr;
    QPointer<QWidget> m_errorPanel;
    QWidget *m_page = nullptr;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    PullToRefresh *m_pull = nullptr;
    QVBoxLayout *m_blockColumn = nullptr;
    QWidget *m_filler = nullptr;
    QList<HomeSectionBlock *> m_blocks;
    HomeHero *m_hero = nullptr;
    LastPlaybackHomeSection *m_continueWatching = nullptr;
};
