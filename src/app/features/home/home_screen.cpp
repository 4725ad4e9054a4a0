/*
 * Loads the home sections and shows them as a skeleton, an error panel or the page, held in one
 * stacked layout. The loading coroutines set m_sections, m_loading and m_error and then call
 * present(), which picks the state from these three. The page is made once; later answers go
 * through updateBlocks(), which reuses the blocks of unchanged sections. Blocks get a fixed height
 * from their record and the window's width alone, so buildNearView() can tell which ones are close
 * to the view and fill just those.
 */
#include "features/home/home_screen.h"

#include "core/async.h"
#include "data/api_client.h"
#include "platform/reduced_motion.h"
#include "features/home/home_section_rails.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/poster_rail.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"
#include "shared/top_bar.h"
#include "shared/window_width.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kNothingToShow = QStringLiteral("موردی برای نمایش وجود ندارد.");

// The page's outline while the first sections load; it does not scroll.
class HomeLoadingSkeleton : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.035)), 1));
        painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.055)));
        const auto box = [&](QRectF rect, qreal radius) { painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius); };
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        qreal y = 74;
        // The hero's outline has two heights, switched at a window width of 1024.
        const qreal heroHeight = window()->width() >= 1024 ? 460 : 390;
        box(QRectF(16, y, width() - 32, heroHeight), 28);
        y += heroHeight;
        for (int rail = 0; rail < 3; ++rail) {
            y += 28;
            box(QRectF(rtl ? width() - 16 - 150 : 16, y, 150, 20), 8);
            y += 20;
            for (int i = 0; i < 7; ++i) {
                // Cards start at 16, 140, 264 and so on from the side where reading starts; those
                // beyond the widget's edge are clipped.
                const qreal offset = 16 + i * (112 + 12);
                box(QRectF(rtl ? width() - offset - 112 : offset, y + 12, 112, 166), 18);
            }
            y += 178;
        }
    }
};

// The pinned header: the application's top bar, at the header's fixed height.
QWidget *topBarHeader()
{
    // The page and the error panel call this separately, as a widget can have one parent.
    auto *header = new QWidget;
    header->setFixedHeight(HomeScreen::kHeaderHeight);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppTopBar);
    return header;
}

} // namespace

HomeSectionBlock::HomeSectionBlock(Resource section, QWidget *parent)
    : QWidget(parent), m_section(std::move(section)), m_kind(homeSectionKind(m_section))
{
    // Sized from the start, so the page's length and the blocks near the view are known unbuilt.
    new WindowWidthWatcher(this, [this] { resize(); });
    resize();
}

int HomeSectionBlock::heightFor(const Resource &section, int windowWidth)
{
    const HomeSectionKind kind = homeSectionKind(section);
    int body = 0;
    switch (kind) {
    case HomeSectionKind::Collections:
        body = FeaturedCollectionsRail::heightFor(windowWidth);
        break;
    case HomeSectionKind::SinglePost:
        body = SinglePostSectionHero::heightFor(windowWidth);
        break;
    case HomeSectionKind::UpdatedSeries:
        body = UpdatedSeriesRail::heightFor(windowWidth);
        break;
    case HomeSectionKind::Posters:
        body = PosterRail::heightFor(windowWidth >= kWideWindowWidth);
        break;
    }
    // This sum has to agree with what build() lays out; otherwise the content is stretched or
    // squeezed inside the fixed height.
    return (homeSectionHasHeader(kind) ? kHeaderSpace : 0) + body + kBottomSpace;
}

void HomeSectionBlock::resize()
{
    const int height = heightFor(m_section, windowWidth(this));
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

void HomeSectionBlock::build()
{
    // buildNearView() calls this again for blocks that are already filled, so a second call must
    // do nothing.
    if (m_built)
        return;
    m_built = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kBottomSpace);
    column->setSpacing(0);
    if (homeSectionHasHeader(m_kind)) {
        auto *header = new SectionHeader(m_section.title());
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 10);
        row->addWidget(header);
        column->addLayout(row);
    }
    switch (m_kind) {
    case HomeSectionKind::Collections:
        m_content = new FeaturedCollectionsRail(m_section.collections());
        break;
    case HomeSectionKind::SinglePost:
        // constFirst() needs a non-empty list, so a section of this kind must hold at least one
        // post.
        m_content = new SinglePostSectionHero(m_section.posts().constFirst(), m_section.title());
        break;
    case HomeSectionKind::UpdatedSeries:
        m_content = new UpdatedSeriesRail(m_section.posts());
        break;
    case HomeSectionKind::Posters:
        m_content = new PosterRail(m_section.posts());
        break;
    }
    column->addWidget(m_content, 1);
    // The block may already be on screen when it is filled; the explicit call shows the content
    // without waiting for the event loop.
    m_content->show();
}

HomeScreen::HomeScreen(QWidget *parent)
    : HomeScreen(HomeScreenServices{[]() -> QCoro::Task<QList<Resource>> { co_return co_await api().mainPageLists(); },
                                    []() -> QCoro::Task<std::optional<QList<Resource>>> {
                                        co_return co_await api().cachedMainPageLists();
                                    },
                                    platformPrefersReducedMotion, {}, std::nullopt},
                 preloadedHomeSections(), parent)
{
}

HomeScreen::HomeScreen(HomeScreenServices services, std::optional<QList<Resource>> preload, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("home-screen"));
    // fadeIn() calls this function without a check, so an empty one is replaced here.
    if (!m_services.reducedMotion)
        m_services.reducedMotion = platformPrefersReducedMotion;
    if (m_services.reducedMotion())
        m_services.heroTimings.animate = false;
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (preload) {
        // A preload is shown as it came, also when empty; nothing is asked until a pull.
        m_sections = *preload;
        present();
    } else {
        // Set before present(), which would otherwise take the empty list for an answer and show
        // the empty page instead of the skeleton.
        m_loading = true;
        present();
        spawn(loadCachedThenLive());
    }
}

QCoro::Task<> HomeScreen::loadCachedThenLive()
{
    // The screen can be deleted while the coroutine is suspended, so members are touched after an
    // await once this pointer has been checked.
    QPointer<HomeScreen> self(this);
    // The live request goes out first; the cached twin only fills the wait.
    SharedFuture<QList<Resource>> live(m_services.load());
    std::optional<QList<Resource>> cached;
    if (m_services.loadCached) {
        try {
            cached = co_await m_services.loadCached();
        } catch (...) {
            // A failed cache read counts as no cache; the live answer decides then.
            cached.reset();
        }
        if (!self)
            co_return;
    }
    // An empty cached list also ends the skeleton and shows the page with its empty message.
    if (cached) {
        m_sections = std::move(*cached);
        m_loading = false;
        present();
    }
    // The running request is handed over, so no second one is sent. Moving the list out left
    // `cached` engaged, so !cached is still false after a hit and the shown sections are not
    // marked as loading.
    co_await refreshLive(!cached, live);
}

QCoro::Task<> HomeScreen::refreshLive(bool showLoading, std::optional<SharedFuture<QList<Resource>>> request)
{
    QPointer<HomeScreen> self(this);
    if (showLoading) {
        m_loading = true;
        // The previous failure is forgotten as a new attempt starts.
        m_error = nullptr;
        present();
    }
    try {
        // Two awaits in one conditional expression confuse g++ 12: one each.
        QList<Resource> answer;
        if (request)
            answer = co_await *request;
        else
            answer = co_await m_services.load();
        // The answer waits in a local until this check, because the screen may be gone after the
        // await.
        if (!self)
            co_return;
        m_sections = std::move(answer);
        m_error = nullptr;
    } catch (...) {
        // A failure can arrive after the screen's end as well, so the check is needed on this path
        // too.
        if (!self)
            co_return;
        // Sections on show stay; the failure only shows when there is nothing else.
        m_error = std::current_exception();
    }
    m_loading = false;
    present();
}

QCoro::Task<> HomeScreen::performRefresh()
{
    QPointer<HomeScreen> self(this);
    // Both catch their own failures, so the indicator always closes.
    SharedFuture<void> sections(refreshLive(m_sections.isEmpty()));
    // Both reloads are started before either is awaited, so they run side by side. Before the page
    // exists there is no rail, and a finished future takes its place.
    SharedFuture<void> rail = m_continueWatching ? SharedFuture<void>(m_continueWatching->reloadFromApi())
                                                 : SharedFuture<void>::ready();
    co_await sections;
    co_await rail;
}

QCoro::Task<> HomeScreen::retry()
{
    co_await refreshLive(m_sections.isEmpty());
}

void HomeScreen::present()
{
    // The first two branches need an empty list, so sections on show win over a running load and
    // over a failure. The skeleton comes before the error, which hides an old failure during a
    // retry.
    if (m_loading && m_sections.isEmpty()) {
        if (!m_skeleton) {
            m_skeleton = new CinematicBackground(new HomeLoadingSkeleton);
            m_stack->addWidget(m_skeleton);
        }
        m_showing = Showing::Skeleton;
        m_stack->setCurrentWidget(m_skeleton);
    } else if (m_error && m_sections.isEmpty()) {
        // The panel is made anew for each failure, since ErrorState receives the error when it is
        // constructed. Deleting the old one also takes it out of the stack.
        delete m_errorPanel;
        // The top bar stays over the failure, so search, the bell and the account are still there.
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(topBarHeader());
        layout->addWidget(new ErrorState(m_error, [this] { spawn(retry()); }), 1);
        m_errorPanel = new CinematicBackground(column);
        m_stack->addWidget(m_errorPanel);
        m_showing = Showing::Error;
        m_stack->setCurrentWidget(m_errorPanel);
    } else {
        // Read before buildPage() sets m_page, so the fade runs the first time the page is made
        // and not at later refreshes.
        const bool firstBuild = !m_page;
        buildPage();
        if (firstBuild)
            fadeIn(m_page);
        updateBlocks();
        m_showing = Showing::Page;
        m_stack->setCurrentWidget(m_page);
        // Comes after updateBlocks(), which sets the list of blocks it walks through. While the
        // screen is hidden it does nothing, and showEvent() catches up.
        buildNearView();
    }
    Q_EMIT presented();
}

void HomeScreen::buildPage()
{
    if (m_page)
        return;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Made once: the top bar never depends on the page's state.
    m_header = topBarHeader();
    layout->addWidget(m_header);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_hero = new HomeHero(homeHeroPosts(keptHomeSections(m_sections)), m_services.heroTimings);
    bodyLayout->addWidget(m_hero);
    m_continueWatching = m_services.lastPlayback ? new LastPlaybackHomeSection(*m_services.lastPlayback)
                                                 : new LastPlaybackHomeSection;
    bodyLayout->addWidget(m_continueWatching);
    m_blockColumn = new QVBoxLayout;
    m_blockColumn->setContentsMargins(0, 16, 0, 20);
    m_blockColumn->setSpacing(0);
    bodyLayout->addLayout(m_blockColumn);
    m_filler = new EmptyState(kNothingToShow);
    bodyLayout->addWidget(m_filler, 1);
    // With the filler hidden, spare height goes into this stretch instead of between the sections.
    bodyLayout->addStretch();

    m_scroll = seeThroughScrollArea(body);
    m_scroll->verticalScrollBar()->setSingleStep(40);
    // A taller viewport brings more blocks near the view without moving the scroll bar, so its
    // resize is watched as well.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildNearView(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { buildNearView(); });

    m_pull = new PullToRefresh(m_scroll, [this] { return performRefresh(); });
    layout->addWidget(m_pull, 1);
    m_page = new CinematicBackground(column);
    m_stack->addWidget(m_page);
}

void HomeScreen::updateBlocks()
{
    const QList<Resource> kept = keptHomeSections(m_sections);
    m_hero->setPosts(homeHeroPosts(kept));
    m_continueWatching->rebuild();
    // Candidates are taken out as they are matched, so two equal sections get a block each.
    QList<HomeSectionBlock *> unused = m_blocks;
    QList<HomeSectionBlock *> blocks;
    for (const Resource &section : kept) {
        // A section whose record did not change keeps its block and what it built.
        HomeSectionBlock *block = nullptr;
        for (HomeSectionBlock *candidate : unused) {
            if (candidate->section() == section) {
                block = candidate;
                unused.removeOne(candidate);
                // The loop must end right after the removal, which invalidates its iterators.
                break;
            }
        }
        if (!block)
            block = new HomeSectionBlock(section);
        blocks.append(block);
    }
    // What is left belongs to sections that are gone or changed. Deleting a block also removes it
    // from the column.
    qDeleteAll(unused);
    // Inserting a block that is already in the column moves it. With A, B, C before and C, A now,
    // B is deleted, C goes to 0 and A to 1.
    for (int i = 0; i < blocks.size(); ++i)
        m_blockColumn->insertWidget(i, blocks[i]);
    m_blocks = blocks;
    m_filler->setVisible(blocks.isEmpty());
    // Without blocks the margins go too, leaving the room to the empty message. buildNearView()
    // reads the top margin from here.
    m_blockColumn->setContentsMargins(0, blocks.isEmpty() ? 0 : 16, 0, blocks.isEmpty() ? 0 : 20);
}

void HomeScreen::buildNearView()
{
    if (!m_scroll || !isVisible())
        return;
    // Positions come from the blocks' fixed heights, so they hold before the layout has run.
    const int limit = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kBuildAhead;
    // The first block starts below the hero, the continue-watching section if it shows, and the
    // margin. With a 590 px hero, no such section and a margin of 16 that is 606.
    int top = m_hero->height() + (m_continueWatching->isShowing() ? m_continueWatching->sizeHint().height() : 0)
        + m_blockColumn->contentsMargins().top();
    for (HomeSectionBlock *block : std::as_const(m_blocks)) {
        // Tops grow down the list, so the first one past the limit ends the search. At a limit of
        // 1200, blocks 300 high at 606 and 906 are filled and the one at 1206 waits. Blocks above
        // the view are filled too, as the walk starts at the top.
        if (top >= limit)
            break;
        block->build();
        top += block->height();
    }
}

void HomeScreen::fadeIn(QWidget *page)
{
    if (m_services.reducedMotion())
        return;
    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    // No start value is set, so it runs from the opacity of 0 given above. The effect owns the
    // animation, and removing the effect deletes both.
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(kFadeInMs);
    animation->setEndValue(1.0);
    // The effect renders the whole page off-screen; it goes once the page is fully shown.
    connect(animation, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    animation->start();
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Makes up for calls that returned early while the screen was hidden.
    buildNearView();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildNearView();
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
