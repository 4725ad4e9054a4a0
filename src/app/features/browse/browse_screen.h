#pragma once
// The one search and browse page: a query, a filter set seeded by whoever opened it, titles and
// actors loaded page by page under a search generation, and the advanced search's hook.
#include "core/async.h"
#include "features/browse/browse_filters.h"
#include "features/browse/open_browse.h"
#include "features/browse/search_overlay.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <exception>

class QTimer;

struct BrowseTimings {
    std::chrono::milliseconds debounce{300};   // typing pause before a search runs
};

class BrowseScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitlesPrefetch = 520;   // logical pixels before the end
    static constexpr int kActorsPrefetch = 360;
    // Pages fetched in a row, without a scroll, while the kept titles do not fill the view.
    static constexpr int kFillPagesInARow = 5;

    explicit BrowseScreen(const BrowseArguments &arguments, BrowseTimings timings = {}, QWidget *parent = nullptr);
    ~BrowseScreen() override;

    // The filter set; whoever changes it runs reload() after.
    const BrowseFilterSet &filters() const { return m_filters; }
    void setFilters(const BrowseFilterSet &filters);
    // One new search generation: the cached answers first, then each live one on its own. Completes
    // when both live loads have been applied or dropped.
    QCoro::Task<> reload();

    void scheduleSearch();
    void submitSearch();
    void clearSearch();
    void setResultTab(SearchResultTab tab);
    void selectActorResult(const Resource &actor);
    void clearActorFilter();
    QCoro::Task<> refreshResults();
    // The filters button.
    void showAdvancedSearch();
    int activeAdvancedFilters() const { return m_filters.activeAdvancedFilters(); }

    SearchOverlayScaffold *scaffold() const { return m_view; }
    SearchResultTab resultTab() const { return m_resultTab; }
    int generation() const { return m_generation; }
    const ResourceList &posts() const { return m_posts; }
    const ResourceList &actors() const { return m_actors; }
    int page() const { return m_page; }
    int actorPage() const { return m_actorPage; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    std::exception_ptr error() const { return m_error; }
    bool isActorLoading() const { return m_actorLoading; }
    bool isActorLoadingMore() const { return m_actorLoadingMore; }
    bool actorHasMore() const { return m_actorHasMore; }
    std::exception_ptr actorError() const { return m_actorError; }
    bool isSearchPending() const;

Q_SIGNALS:
    // After every change of what the page shows.
    void presented();

private:
    QString queryText() const;
    void present();
    void applyTitles(BrowsePage page);
    QCoro::Task<> finishTitles(SharedFuture<BrowsePage> live, int generation);
    QCoro::Task<> finishActors(SharedFuture<ResourceList> live, int generation);
    void maybeLoadMore();
    void maybeLoadMoreActors();
    QCoro::Task<> loadMore();
    QCoro::Task<> loadMoreActors();
    // After titles were applied: the next page at once while the kept ones leave the view unfilled.
    void fillView();
    void setPosts(ResourceList posts);
    void setActors(ResourceList actors);

    BrowseTimings m_timings;
    BrowseFilterSet m_filters;
    SearchOverlayScaffold *m_view;
    QTimer *m_debounce;
    int m_generation = 0;
    SearchResultTab m_resultTab = SearchResultTab::Posts;

    ResourceList m_posts;
    quint64 m_postsRevision = 0;
    int m_page = 1;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    std::exception_ptr m_error;
    int m_filledInARow = 0;

    ResourceList m_actors;
    quint64 m_actorsRevision = 0;
    int m_actorPage = 1;
    bool m_actorLoading = false;
    bool m_actorLoadingMore = false;
    bool m_actorHasMore = true;
    std::exception_ptr m_actorError;
};
