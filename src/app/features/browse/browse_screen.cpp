/*
 * Runs the browse page: it keeps the filters and the titles and actors loaded so far, and present
 * hands them to the view as one state. A new search goes through reload, which raises
 * m_generation, shows cached answers first and then puts the live ones in their place. Scrolling
 * and underfilled views add pages through loadMore and loadMoreActors. After waiting, the loading
 * coroutines check that the screen still exists and that m_generation is unchanged before they
 * touch it, so late answers of an older search are dropped.
 */
#include "features/browse/browse_screen.h"

#include "core/async.h"
#include "data/api_client.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/post_grid.h"

#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A full page may have another behind it, a shorter one is the last: 30 means go on, 29 means
// stop. When the results end exactly on a full page, one more request comes back empty and ends
// the paging.
bool fullPage(int count)
{
    return count >= kBrowsePageSize;
}

// The height the titles take in a grid of `area`, as PostGrid lays them out.
double titlesHeight(int count, QSize area)
{
    const int columns = PostGrid::columnsFor(area.width());
    // The lower limit of 0 keeps the cell width from going negative when the area is narrower than
    // its paddings and gaps.
    const double cellWidth =
        std::max(0, area.width() - 2 * PostGrid::kPaddingSide - (columns - 1) * PostGrid::kColumnSpacing) / double(columns);
    // Rounds up, so a partly filled row counts in full: 7 titles in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    return PostGrid::kPaddingTop + rows * (cellWidth / PostGrid::kCellAspect) + std::max(0, rows - 1) * PostGrid::kRowSpacing;
}

} // namespace

BrowseScreen::BrowseScreen(const BrowseArguments &arguments, BrowseTimings timings, QWidget *parent)
    : QWidget(parent), m_timings(timings), m_debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("browse-screen"));
    // Empty text becomes std::nullopt because the filter tests ask whether the type is set, not
    // whether its text is empty.
    m_filters.type = arguments.initialType.isEmpty() ? std::nullopt : std::optional(arguments.initialType);
    if (!arguments.genre.isEmpty())
        m_filters.genres = QStringList{arguments.genre};
    m_filters.status = arguments.status.isEmpty() ? std::nullopt : std::optional(arguments.status);
    // The sort counts as a filter of its own, so a Top-250 page starts with at least 2 on the
    // filters badge.
    if (arguments.top250Imdb)
        m_filters.sort = QStringLiteral("imdb_rate");
    m_filters.castSlug = arguments.cast;
    m_filters.castLabel = arguments.castLabel;
    m_filters.dubbedOnly = arguments.dubbedOnly;
    m_filters.top250Imdb = arguments.top250Imdb;

    m_debounce->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause is a promise.
    m_debounce->setTimerType(Qt::PreciseTimer);
    m_debounce->setInterval(int(m_timings.debounce.count()));
    connect(m_debounce, &QTimer::timeout, this, [this] { spawn(reload()); });

    m_view = new SearchOverlayScaffold([this]() { return refreshResults(); });
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new CinematicBackground(m_view));

    connect(m_view, &SearchOverlayScaffold::textEdited, this, [this] { scheduleSearch(); });
    connect(m_view, &SearchOverlayScaffold::submitted, this, [this] { submitSearch(); });
    connect(m_view, &SearchOverlayScaffold::clearRequested, this, [this] { clearSearch(); });
    connect(m_view, &SearchOverlayScaffold::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop())
            navigator->pop();
    });
    connect(m_view, &SearchOverlayScaffold::filtersRequested, this, [this] { showAdvancedSearch(); });
    connect(m_view, &SearchOverlayScaffold::tabRequested, this, [this](SearchResultTab tab) { setResultTab(tab); });
    connect(m_view, &SearchOverlayScaffold::actorChosen, this, [this](const Resource &actor) { selectActorResult(actor); });
    connect(m_view, &SearchOverlayScaffold::actorFilterCleared, this, [this] { clearActorFilter(); });
    connect(m_view->postResults()->grid()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
    connect(m_view->actorResults()->grid()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { maybeLoadMoreActors(); });

    present();
    spawn(reload());
}

// Only the waiting search is stopped here. Coroutines still under way find their QPointer null
// when they resume, and return.
BrowseScreen::~BrowseScreen()
{
    m_debounce->stop();
}

// Stores and shows the filters without starting a search; new titles need a reload.
void BrowseScreen::setFilters(const BrowseFilterSet &filters)
{
    m_filters = filters;
    present();
}

bool BrowseScreen::isSearchPending() const
{
    return m_debounce->isActive();
}

QString BrowseScreen::queryText() const
{
    return m_view->queryField()->text();
}

// Replace m_posts through here only, so that the revision rises with the list and a new list can
// be told by its number.
void BrowseScreen::setPosts(ResourceList posts)
{
    m_posts = std::move(posts);
    ++m_postsRevision;
}

void BrowseScreen::setActors(ResourceList actors)
{
    m_actors = std::move(actors);
    ++m_actorsRevision;
}

void BrowseScreen::present()
{
    SearchOverlayState state;
    state.activeFilterCount = m_filters.activeAdvancedFilters();
    // While a page is being fetched to fill an empty list, the titles stay on their loading panel.
    state.loading = m_loading || (m_posts.isEmpty() && m_loadingMore && !m_error);
    // A running loadMore shows as loading while there are no titles and as loadingMore once there
    // are some, never as both.
    state.loadingMore = m_loadingMore && !m_posts.isEmpty();
    state.error = m_error;
    state.posts = m_posts;
    state.postsRevision = m_postsRevision;
    state.actors = m_actors;
    state.actorsRevision = m_actorsRevision;
    state.actorLoading = m_actorLoading;
    state.actorLoadingMore = m_actorLoadingMore;
    state.actorError = m_actorError;
    state.tab = m_resultTab;
    state.actorLabel = m_filters.castLabel;
    m_view->setState(state);
    Q_EMIT presented();
}

QCoro::Task<> BrowseScreen::reload()
{
    QPointer<BrowseScreen> self(this);
    // Makes the waiting coroutines of the previous search stale: a loadMore that started with
    // generation 4 now finds 5 and returns.
    const int generation = ++m_generation;
    const QString q = queryText().trimmed();

    m_page = 1;
    m_loading = true;
    // A stale loadMore returns without clearing this flag. Unless it is cleared here, the guard in
    // loadMore would block further pages of the new search. The same goes for m_actorLoadingMore
    // below.
    m_loadingMore = false;
    m_hasMore = true;
    m_error = nullptr;
    m_filledInARow = 0;
    m_actorLoading = !q.isEmpty();
    m_actorHasMore = !q.isEmpty();
    m_actorLoadingMore = false;
    m_actorPage = 1;
    m_actorError = nullptr;
    if (q.isEmpty())
        setActors({});
    present();

    // The live requests are started before the cached answers are awaited, so reading the cache
    // does not hold them back.
    SharedFuture<BrowsePage> titles(loadBrowsePage(m_filters, 1, q));
    SharedFuture<ResourceList> actors = q.isEmpty() ? SharedFuture<ResourceList>::ready({})
                                                    : SharedFuture<ResourceList>(api().filterCast(q, 1, kBrowsePageSize));

    SharedFuture<std::optional<BrowsePage>> cachedTitles(loadCachedBrowsePage(m_filters, q));
    SharedFuture<std::optional<ResourceList>> cachedActors =
        q.isEmpty() ? SharedFuture<std::optional<ResourceList>>::ready(std::nullopt)
                    : SharedFuture<std::optional<ResourceList>>(api().cachedFilterCast(q));
    std::optional<BrowsePage> cachedPage;
    std::optional<ResourceList> cachedCast;
    // A failing cache counts as a miss and is not reported; the live answer decides what happens
    // next.
    try {
        cachedPage = co_await cachedTitles;
    } catch (...) {
        cachedPage.reset();
    }
    try {
        cachedCast = co_await cachedActors;
    } catch (...) {
        cachedCast.reset();
    }
    if (!self || m_generation != generation)
        co_return;
    if (cachedPage)
        applyTitles(std::move(*cachedPage));
    if (!q.isEmpty() && cachedCast) {
        m_actorHasMore = fullPage(int(cachedCast->size()));
        setActors(std::move(*cachedCast));
        m_actorLoading = false;
    }
    if (cachedPage || cachedCast)
        present();

    // Both finishers run side by side, and each presents its own answer as soon as it arrives.
    // Waiting for them in turn only keeps reload open until both are done.
    SharedFuture<void> titlesDone(finishTitles(titles, generation));
    SharedFuture<void> actorsDone(finishActors(actors, generation));
    co_await titlesDone;
    co_await actorsDone;
}

void BrowseScreen::applyTitles(BrowsePage page)
{
    // Goes by the number received, because the dubbed filter can leave a full page with few titles
    // or none.
    m_hasMore = fullPage(page.received);
    setPosts(std::move(page.titles));
    m_loading = false;
}

QCoro::Task<> BrowseScreen::finishTitles(SharedFuture<BrowsePage> live, int generation)
{
    QPointer<BrowseScreen> self(this);
    std::optional<BrowsePage> page;
    // The failure is set aside until the generation check has passed, so an error of an abandoned
    // search never reaches the screen.
    std::exception_ptr failure;
    try {
        page = co_await live;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != generation)
        co_return;
    if (failure) {
        m_error = failure;
        m_loading = false;
    } else {
        // Has to come before fillView, which returns at once while m_loading is set.
        applyTitles(std::move(*page));
        fillView();
    }
    present();
}

QCoro::Task<> BrowseScreen::finishActors(SharedFuture<ResourceList> live, int generation)
{
    QPointer<BrowseScreen> self(this);
    std::optional<ResourceList> answer;
    std::exception_ptr failure;
    try {
        answer = co_await live;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != generation)
        co_return;
    if (failure) {
        m_actorError = failure;
        m_actorLoading = false;
    } else {
        m_actorPage = 1;
        m_actorHasMore = fullPage(int(answer->size()));
        setActors(std::move(*answer));
        m_actorLoading = false;
    }
    present();
}

void BrowseScreen::maybeLoadMore()
{
    const QScrollBar *bar = m_view->postResults()->grid()->verticalScrollBar();
    if (bar->value() >= bar->maximum() - kTitlesPrefetch) {
        // Scrolling near the end allows a fresh run of automatic fill pages.
        m_filledInARow = 0;
        spawn(loadMore());
    }
}

void BrowseScreen::maybeLoadMoreActors()
{
    const QScrollBar *bar = m_view->actorResults()->grid()->verticalScrollBar();
    if (bar->value() >= bar->maximum() - kActorsPrefetch)
        spawn(loadMoreActors());
}

// Fetches another page while the titles do not fill the area, since without scrolling nothing else
// would ask for it. loadMore calls this again after each page, and m_filledInARow ends the chain
// after kFillPagesInARow pages. That limit matters when the dubbed filter drops nearly all of each
// page.
void BrowseScreen::fillView()
{
    if (!m_hasMore || m_loading || m_loadingMore || m_error || m_filledInARow >= kFillPagesInARow)
        return;
    const QWidget *area = m_view->postResults();
    if (!m_posts.isEmpty() && titlesHeight(int(m_posts.size()), area->size()) > area->height())
        return;
    ++m_filledInARow;
    spawn(loadMore());
}

QCoro::Task<> BrowseScreen::loadMore()
{
    if (m_loading || m_loadingMore || !m_hasMore)
        co_return;
    QPointer<BrowseScreen> self(this);
    const int generation = m_generation;
    const int next = m_page + 1;
    // Set before the first wait, so further scroll signals stop at the guard above and the same
    // page is not requested twice.
    m_loadingMore = true;
    present();
    std::optional<BrowsePage> page;
    std::exception_ptr failure;
    try {
        page = co_await loadBrowsePage(m_filters, next, queryText());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != generation)
        co_return;
    m_loadingMore = false;
    // m_page is left as it was, so a later attempt asks for the same page again. The stored error
    // also keeps fillView from retrying by itself.
    if (failure) {
        m_error = failure;
        present();
        co_return;
    }
    m_page = next;
    m_hasMore = fullPage(page->received);
    ResourceList posts = m_posts;
    posts.append(page->titles);
    setPosts(std::move(posts));
    // Before presenting, so an empty list that is still being filled never shows as empty.
    fillView();
    present();
}

QCoro::Task<> BrowseScreen::loadMoreActors()
{
    const QString text = queryText().trimmed();
    if (text.isEmpty() || m_actorLoading || m_actorLoadingMore || !m_actorHasMore)
        co_return;
    QPointer<BrowseScreen> self(this);
    const int generation = m_generation;
    const int next = m_actorPage + 1;
    m_actorLoadingMore = true;
    present();
    std::optional<ResourceList> answer;
    std::exception_ptr failure;
    try {
        answer = co_await api().filterCast(text, next, kBrowsePageSize);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != generation)
        co_return;
    m_actorLoadingMore = false;
    if (failure) {
        m_actorError = failure;
        present();
        co_return;
    }
    m_actorPage = next;
    // Judged by the answer as sent, before repeated actors are dropped, so overlapping pages do
    // not end the paging early.
    m_actorHasMore = fullPage(int(answer->size()));
    // Skips actors already shown and repeats within the answer: with ids 1, 2, 3 on screen, an
    // answer of 3, 4, 4 adds only one actor, 4.
    QSet<qint64> shown;
    for (const Resource &actor : std::as_const(m_actors))
        shown.insert(actor.id());
    ResourceList actors = m_actors;
    for (const Resource &actor : std::as_const(*answer)) {
        if (!shown.contains(actor.id())) {
            shown.insert(actor.id());
            actors.append(actor);
        }
    }
    setActors(std::move(actors));
    present();
}

void BrowseScreen::scheduleSearch()
{
    // Starting a running timer restarts it, so a burst of typing leads to one search, after the
    // last change.
    m_debounce->start();
}

void BrowseScreen::submitSearch()
{
    // Without this, a pause still running from typing would end later and repeat the search.
    m_debounce->stop();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    spawn(reload());
}

void BrowseScreen::clearSearch()
{
    m_debounce->stop();
    m_view->queryField()->clear();
    // The bounds are not a choice of the user, so they outlive the clearing. The range is then set
    // to their full width, because the default 0 to 10 would not match bounds such as 1 to 9.5 and
    // would count as an active filter.
    const SearchScoreRange bounds = m_filters.imdbBounds;
    m_filters = BrowseFilterSet{};
    m_filters.imdbBounds = bounds;
    m_filters.imdbRange = {bounds.min, bounds.max};
    spawn(reload());
}

// Changes only which list is shown. reload fetches titles and actors together, so switching needs
// no request.
void BrowseScreen::setResultTab(SearchResultTab tab)
{
    if (tab == m_resultTab)
        return;
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    m_resultTab = tab;
    present();
}

void BrowseScreen::selectActorResult(const Resource &actor)
{
    m_debounce->stop();
    // The text that found the actor is removed, so that the reload lists the actor's titles
    // instead of matching that text as well. With a blank query reload also empties the actor
    // list, which is why the tab moves to the titles.
    m_view->queryField()->clear();
    // Named like every other person filter: slug, else a positive id; an actor with neither is shown
    // on the pill but filters nothing.
    QString key = actor.slug();
    if (key.isEmpty() && actor.id() > 0)
        key = QString::number(actor.id());
    m_filters.castSlug = key;
    m_filters.castLabel = actor.title();
    m_resultTab = SearchResultTab::Posts;
    spawn(reload());
}

void BrowseScreen::clearActorFilter()
{
    // The two are reset together: the slug does the filtering and the label is what the pill
    // shows, so one without the other would mislead.
    m_filters.castSlug.reset();
    m_filters.castLabel.reset();
    spawn(reload());
}

// The task ends only when the live titles and actors have arrived or failed, or a newer search has
// taken over, so the view can wait on it for the whole refresh.
QCoro::Task<> BrowseScreen::refreshResults()
{
    co_await reload();
}
