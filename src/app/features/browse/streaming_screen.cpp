/*
 * Builds a page of titles under a header of tabs and filter chips, shown as a poster grid or as a
 * weekly board. A click on a tab or chip changes that state first. queueLoad then starts a cached
 * and a live request from it and hands both to the panel, and rebuild redraws the view with the
 * posts already held. buildFeed, the builder given to the panel, keeps the posts it receives in
 * m_shownPosts and lets fillFeed make the header and the scroller. load and loadCached must ask
 * for the same thing, since their answers feed one panel.
 */
#include "features/browse/streaming_screen.h"

#include "core/theme.h"
#include "data/api_client.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/post_grid.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/text_bounds.h"
#include "shared/window_width.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Theme;

namespace {

// Reaches the screen only through the grid in fillFeed; the weekly board has its own text for a
// day without titles.
const QString kEmptyFeed = QStringLiteral("موردی برای نمایش وجود ندارد.");

// Paints its whole look from isChecked(). It is checkable but belongs to no exclusive group, so
// the filter bar has to keep the checked state right.
class FilterChip : public QAbstractButton {
public:
    FilterChip(const StreamingChip &chip, bool selected, QWidget *parent) : QAbstractButton(parent), m_icon(chip.icon)
    {
        setText(chip.label);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(TextStyle::LabelLarge, QFont::Bold));
        setLayoutDirection(Qt::RightToLeft);
    }
    // Must agree with the positions in paintEvent: 14 of padding at each end (the 28), a 17 pixel
    // icon and a gap of 6. A label 50 wide gives 50 + 17 + 6 + 28 = 101.
    QSize sizeHint() const override { return {lineAdvance(fontMetrics(), text()) + 17 + 6 + 28, 42}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel centres the 1 pixel pen on whole pixels. The further 2 above and below
        // leave a pill 37 high in a 42 high chip, which stays fully round because its radius is
        // half of its own height.
        const QRectF box = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
        p.setPen(QPen(isChecked() ? withAlpha(color(kPrimary), 0.45) : white(0.10), 1));
        p.setBrush(isChecked() ? withAlpha(color(kPrimary), 0.22) : white(0.05));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QColor ink = isChecked() ? QColor(Qt::white) : color(kOnSurfaceMuted);
        const int textWidth = lineAdvance(fontMetrics(), text());
        // Icon at the reading start (right), then the label.
        const qreal start = width() - 14;
        // Measured from the right edge: in a chip 101 wide with a label of 50, start is 87, the
        // icon covers 70 to 87 and the text 14 to 64, which leaves 14 free on the left.
        paintIcon(p, m_icon, QRectF(start - 17, (height() - 17) / 2.0, 17, 17), ink);
        p.setPen(ink);
        p.drawText(QRectF(start - 17 - 6 - textWidth, 0, textWidth, height()), Qt::AlignCenter, cutText(text(), kLongestLine));
        paintFocusRing(p, this, box, box.height() / 2);
    }

private:
    AppIcon m_icon;
};

struct IntroText {
    QString title;
    QString text;
    QString pill;
};

// Only the trending pill follows the filter; the other two are fixed. The weekly texts stand after
// the switch so that each path returns something, and without a default case the compiler can warn
// when a new tab is not handled.
IntroText introFor(StreamingFeedTab tab, StreamingFeedFilter trendingFilter)
{
    switch (tab) {
    case StreamingFeedTab::trending:
        return {QStringLiteral("تازه‌ها و ترندها"),
                QStringLiteral("فیلم‌ها و سریال‌های تازه Corvane را با فیلترهای فعال مرور کنید."),
                streamingChipLabel(trendingFilter)};
    case StreamingFeedTab::comingSoon:
        return {QStringLiteral("به‌زودی"), QStringLiteral("فیلم‌ها و سریال‌هایی که به‌زودی منتشر می‌شوند."),
                QStringLiteral("به‌زودی")};
    case StreamingFeedTab::weeklyPlan:
        break;
    }
    return {QStringLiteral("جدول پخش هفتگی سریال‌ها"),
            QStringLiteral("برنامه پخش سریال‌ها و مینی‌سریال‌های درحال پخش را بر اساس روزهای هفته دنبال کنید."),
            QStringLiteral("پخش هفتگی")};
}

} // namespace

// An empty postTypes puts no limit on the type. The same filter can ask for different things by
// tab: series under trending takes in mini series, while under coming soon it means "tv_show"
// alone, because mini series have a chip of their own there.
QList<StreamingChip> streamingChips(StreamingFeedTab tab)
{
    const QStringList series{QStringLiteral("tv_show"), QStringLiteral("mini_series")};
    switch (tab) {
    case StreamingFeedTab::trending:
        return {
            {StreamingFeedFilter::newReleases, streamingChipLabel(StreamingFeedFilter::newReleases), AppIcon::NewReleases, std::nullopt},
            {StreamingFeedFilter::movies, streamingChipLabel(StreamingFeedFilter::movies), AppIcon::Movie,
             QStringList{QStringLiteral("movie")}},
            {StreamingFeedFilter::series, streamingChipLabel(StreamingFeedFilter::series), AppIcon::Tv, series},
            {StreamingFeedFilter::all, streamingChipLabel(StreamingFeedFilter::all), AppIcon::AutoAwesome, std::nullopt},
        };
    case StreamingFeedTab::comingSoon:
        return {
            {StreamingFeedFilter::all, streamingChipLabel(StreamingFeedFilter::all), AppIcon::AutoAwesome, std::nullopt},
            {StreamingFeedFilter::series, streamingChipLabel(StreamingFeedFilter::series), AppIcon::Tv,
             QStringList{QStringLiteral("tv_show")}},
            {StreamingFeedFilter::miniSeries, streamingChipLabel(StreamingFeedFilter::miniSeries), AppIcon::VideoLibrary,
             QStringList{QStringLiteral("mini_series")}},
        };
    case StreamingFeedTab::weeklyPlan:
        break;
    }
    return {};
}

// Labels must differ from one another, because StreamingFilterBar::chip finds a button by
// comparing its text with the label returned here.
QString streamingChipLabel(StreamingFeedFilter filter)
{
    switch (filter) {
    case StreamingFeedFilter::newReleases: return QStringLiteral("تازه منتشر شده");
    case StreamingFeedFilter::movies: return QStringLiteral("فیلم‌ها");
    case StreamingFeedFilter::series: return QStringLiteral("سریال‌ها");
    case StreamingFeedFilter::all: return QStringLiteral("همه");
    case StreamingFeedFilter::miniSeries: return QStringLiteral("مینی‌سریال");
    }
    return {};
}

StreamingFilterBar::StreamingFilterBar(StreamingFeedTab tab, StreamingFeedFilter selected,
                                       std::function<void(StreamingFeedFilter)> onSelected, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("streaming-filters"));
    setLayoutDirection(Qt::LeftToRight);
    setFixedHeight(42);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const StreamingChip &chip : streamingChips(tab)) {
        auto *button = new FilterChip(chip, chip.filter == selected, this);
        button->setObjectName(QStringLiteral("streaming-chip"));
        // A copy of its own, since the click comes long after the loop and its temporary list of
        // chips are gone.
        const StreamingFeedFilter filter = chip.filter;
        connect(button, &QAbstractButton::clicked, this, [button, onSelected, filter] {
            // Qt toggles a checkable button before it emits clicked, so a click on the chip
            // already selected would leave it unchecked. The previously selected chip is not
            // touched here; it goes away when setFilter rebuilds the whole bar.
            button->setChecked(true);
            if (onSelected)
                onSelected(filter);
        });
        row->addWidget(button);
        m_chips << button;
    }
    // Takes up the spare width, so the chips keep their own size and stay together at the left
    // end.
    row->addStretch(1);
}

// Null when the bar's tab does not offer the filter, such as movies under coming soon.
QAbstractButton *StreamingFilterBar::chip(StreamingFeedFilter filter) const
{
    for (QAbstractButton *button : m_chips) {
        if (button->text() == streamingChipLabel(filter))
            return button;
    }
    return nullptr;
}

// m_look runs from 0 (plain) to 1 (selected), and paintEvent mixes every animated colour from it.
// It starts at the old look, so a freshly built button can still appear to change over from the
// one it replaces.
StreamingTabButton::StreamingTabButton(const QString &label, bool selected, bool wasSelected, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_look(wasSelected ? 1 : 0)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(m_look);
    // Written as 1.0 and 0.0 to match the floating point start value: QVariantAnimation
    // interpolates only between two values of the same type.
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_look = value.toReal();
        update();
    });
    // With no change of state there is nothing to animate, so rebuilding the header for a new
    // filter leaves the tabs still.
    if (wasSelected != selected)
        m_animation->start();
    else
        m_look = selected ? 1 : 0;
}

void StreamingTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Border and fill fade together with m_look: halfway through, their opacities are 0.15 and
    // 0.09. At 0 nothing is drawn, and the hover fill below is left to the tabs that are not
    // selected.
    if (m_look > 0) {
        p.setPen(QPen(withAlpha(color(kPrimary), 0.3 * m_look), 1));
        p.setBrush(withAlpha(color(kSecondary), 0.18 * m_look));
        p.drawRoundedRect(box, 14, 14);
    }
    if (underMouse() && !m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.04));
        p.drawRoundedRect(box, 14, 14);
    }
    QFont f = Theme::font(TextStyle::LabelLarge, m_selected ? QFont::Black : QFont::Bold);
    p.setFont(f);
    QColor ink = color(kOnSurfaceMuted);
    // Hides the white() function for the rest of this method, so the hover fill that calls it has
    // to stay above this line.
    const QColor white(Qt::white);
    // Each channel moves from the muted colour towards white by the share m_look: 0 keeps the
    // muted ink, 0.5 is the midpoint, 1 is pure white.
    ink.setRgbF(ink.redF() + (white.redF() - ink.redF()) * m_look, ink.greenF() + (white.greenF() - ink.greenF()) * m_look,
                ink.blueF() + (white.blueF() - ink.blueF()) * m_look);
    p.setPen(ink);
    // The text is elided to the same width it is drawn in: 6 pixels off each side, 12 in all.
    p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter,
               elidedLine(QFontMetrics(f), text(), width() - 12));
    paintFocusRing(p, this, box, 14);
}

StreamingScreen::StreamingScreen(QWidget *parent) : StreamingScreen(StreamingScreenServices{}, parent) {}

StreamingScreen::StreamingScreen(StreamingScreenServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("streaming-screen"));
    // Both requests start before the panel exists because its constructor takes the futures. They
    // read the members' starting values, so the first feed is trending with the new releases
    // filter.
    m_cachedFuture = SharedFuture<std::optional<QList<Resource>>>(loadCached());
    m_future = SharedFuture<QList<Resource>>(load());
    m_panel = new CachedFuturePanel<QList<Resource>>(
        m_cachedFuture, m_future, [this](QWidget *parent, const QList<Resource> &posts) { return buildFeed(parent, posts); },
        [this] { spawn(refresh()); });
    m_panel->setObjectName(QStringLiteral("streaming-panel"));
    AppPageOptions options;
    options.showSearch = true;
    auto *page = new AppPage(QStringLiteral("تازه‌ها و به‌زودی"), m_panel, options, this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(page);
}

int StreamingScreen::gridCount(int windowWidth)
{
    return PostGrid::columnsFor(windowWidth);
}

// Each of the two filtered tabs remembers its own choice. On the weekly tab this returns the
// coming soon filter, but the loaders return before asking for it there and buildHeader makes no
// filter bar.
StreamingFeedFilter StreamingScreen::currentFilter() const
{
    return m_tab == StreamingFeedTab::trending ? m_trendingFilter : m_comingSoonFilter;
}

// The tab and filter are read before the first co_await, so a later change of tab does not alter a
// request under way. Coming soon with the mini series chip, for example, asks for up to
// kGridPageSize posts of type "mini_series" with status "coming_soon".
QCoro::Task<QList<Resource>> StreamingScreen::load() const
{
    if (m_tab == StreamingFeedTab::weeklyPlan)
        co_return co_await api().streaming();
    // Stays empty, and so sets no limit on the type, when the matching chip has no types or when
    // no chip matches the filter.
    std::optional<QStringList> types;
    for (const StreamingChip &chip : streamingChips(m_tab)) {
        if (chip.filter == currentFilter())
            types = chip.postTypes;
    }
    PostFilters filters;
    if (m_tab == StreamingFeedTab::comingSoon)
        filters.statuses = QStringList{QStringLiteral("coming_soon")};
    // Awaited here: the request takes its arguments by reference.
    const QString direction = QStringLiteral("desc");
    co_return co_await api().posts(direction, kGridPageSize, types, filters);
}

// Must choose its types, statuses, direction and page size exactly as load does; otherwise the
// cached list would answer a different question from the live one. The outer optional lets it
// answer that nothing is held.
QCoro::Task<std::optional<QList<Resource>>> StreamingScreen::loadCached() const
{
    if (m_tab == StreamingFeedTab::weeklyPlan)
        co_return co_await api().cachedStreaming();
    std::optional<QStringList> types;
    for (const StreamingChip &chip : streamingChips(m_tab)) {
        if (chip.filter == currentFilter())
            types = chip.postTypes;
    }
    PostFilters filters;
    if (m_tab == StreamingFeedTab::comingSoon)
        filters.statuses = QStringList{QStringLiteral("coming_soon")};
    const QString direction = QStringLiteral("desc");
    co_return co_await api().cachedPosts(direction, kGridPageSize, types, filters);
}

// Reads the current tab and filter, so callers set those first. Both futures are replaced
// together, which keeps the panel from pairing the cached answer of one tab with the live answer
// of another.
void StreamingScreen::queueLoad()
{
    m_cachedFuture = SharedFuture<std::optional<QList<Resource>>>(loadCached());
    m_future = SharedFuture<QList<Resource>>(load());
    m_panel->setFutures(m_cachedFuture, m_future);
}

void StreamingScreen::setTab(StreamingFeedTab tab)
{
    if (tab == m_tab)
        return;
    // Changed before queueLoad, which reads it. m_shownTab still holds the previous tab at this
    // point, and buildHeader needs that to animate the change during rebuild.
    m_tab = tab;
    queueLoad();
    rebuild();
}

// Any tab other than trending writes the coming soon filter, so a call made on the weekly tab
// changes what coming soon shows later.
void StreamingScreen::setFilter(StreamingFeedFilter filter)
{
    if (m_tab == StreamingFeedTab::trending)
        m_trendingFilter = filter;
    else
        m_comingSoonFilter = filter;
    queueLoad();
    rebuild();
}

// Serves both the panel's callback and the pull gesture. It does not call rebuild: tab and filter
// are unchanged, so only new posts call for a new view.
QCoro::Task<> StreamingScreen::refresh()
{
    queueLoad();
    // A copy, because another load may replace m_future during the wait; this call then still
    // finishes with the request it started.
    SharedFuture<QList<Resource>> live = m_future;
    co_await live;
}

void StreamingScreen::rebuild()
{
    // The new layout shows at once over the list on hand, until the new answer replaces it.
    if (!m_feedView)
        return;
    QWidget *view = m_feedView;
    QLayout *box = view->layout();
    while (QLayoutItem *item = box->takeAt(0)) {
        // Later: the chip or tab that asked for this is still in its click handler.
        if (QWidget *old = item->widget()) {
            // Deletion waits for the event loop, so the old feed is hidden now to keep it from
            // showing beside the new one.
            old->hide();
            old->deleteLater();
        }
        // takeAt gives the layout item to the caller. Deleting the item does not delete the widget
        // it held, which is why that is dealt with separately above.
        delete item;
    }
    // After a switch to the weekly tab these may still be grid posts; those without a known airing
    // day drop out in weeklyScheduleGroups.
    fillFeed(view, m_shownPosts);
}

// Makes a new header for each fillFeed call and points m_intro, m_tabButtons and m_filterBar at
// its parts. The widget has no parent yet; the caller places it.
QWidget *StreamingScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("streaming-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(PostGrid::kPaddingSide, 12, PostGrid::kPaddingSide, 0);
    column->setSpacing(12);
    const IntroText intro = introFor(m_tab, m_trendingFilter);
    auto *panel = new PageIntroPanel(intro.title, intro.text, intro.pill);
    panel->setObjectName(QStringLiteral("streaming-intro"));
    panel->setProperty("headline", intro.title);
    panel->setProperty("pill", intro.pill);
    m_intro = panel;
    column->addWidget(panel);

    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(6);
    // These are plain pointers to buttons that rebuild has already marked for deletion, so they
    // must be dropped before the new ones are added.
    m_tabButtons.clear();
    const std::pair<StreamingFeedTab, QString> order[] = {
        {StreamingFeedTab::trending, QStringLiteral("تازه‌ها")},
        {StreamingFeedTab::comingSoon, QStringLiteral("به‌زودی")},
        {StreamingFeedTab::weeklyPlan, QStringLiteral("جدول هفتگی")},
    };
    for (const auto &[tab, label] : order) {
        // Going from trending to weekly, the trending button fades out, the weekly one fades in
        // and the coming soon one stays still.
        auto *button = new StreamingTabButton(label, tab == m_tab, tab == m_shownTab);
        button->setObjectName(QStringLiteral("streaming-tab"));
        const StreamingFeedTab chosen = tab;
        connect(button, &QAbstractButton::clicked, this, [this, chosen] { setTab(chosen); });
        tabRow->addWidget(button, 1);
        m_tabButtons << button;
    }
    // Only after all the buttons are made, since each compares itself with the tab shown before.
    // Moved above the loop, it would end the animation.
    m_shownTab = m_tab;
    GlassPanelOptions tabOptions;
    tabOptions.padding = QMargins(6, 6, 6, 6);
    tabOptions.radius = 20;
    column->addWidget(new GlassPanel(tabs, tabOptions));

    if (m_tab != StreamingFeedTab::weeklyPlan) {
        m_filterBar = new StreamingFilterBar(m_tab, currentFilter(), [this](StreamingFeedFilter filter) { setFilter(filter); });
        column->addWidget(m_filterBar);
    } else {
        // Cleared by hand because the old bar lives on until its deferred deletion, and the
        // QPointer would go on returning it until then.
        m_filterBar = nullptr;
    }
    return header;
}

// The layout has to be in place before fillFeed, which adds to view->layout(). The posts are kept
// so that rebuild can lay them out again without waiting for a request.
QWidget *StreamingScreen::buildFeed(QWidget *parent, const QList<Resource> &posts)
{
    m_shownPosts = posts;
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("streaming-feed"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    m_feedView = view;
    fillFeed(view, posts);
    return view;
}

void StreamingScreen::fillFeed(QWidget *view, const QList<Resource> &posts)
{
    // Both are cleared first, so that only the one built below is set and neither accessor returns
    // a widget of the outgoing feed.
    m_grid = nullptr;
    m_board = nullptr;
    QWidget *header = buildHeader();
    QAbstractScrollArea *scroller = nullptr;
    if (m_tab == StreamingFeedTab::weeklyPlan) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 110);
        column->setSpacing(12);
        // The header goes inside the scrolled content, so it moves away with the board just as the
        // grid's header does with the posters.
        column->addWidget(header);
        auto *boardBox = new QHBoxLayout;
        boardBox->setContentsMargins(PostGrid::kPaddingSide, 0, PostGrid::kPaddingSide, 0);
        m_board = new WeeklyScheduleBoard(posts, m_services.clock);
        boardBox->addWidget(m_board);
        column->addLayout(boardBox);
        // Keeps the board at the top when the visible area is taller than the content.
        column->addStretch(1);
        QScrollArea *scroll = seeThroughScrollArea(content);
        scroll->setObjectName(QStringLiteral("streaming-weekly-scroll"));
        scroller = scroll;
    } else {
        auto *grid = new PostGrid;
        grid->setObjectName(QStringLiteral("streaming-grid"));
        grid->setEmptyMessage(kEmptyFeed);
        grid->setHeader(header);
        // Measured from the screen, because the new grid has no parent yet and so does not belong
        // to this window.
        grid->setFixedColumns(gridCount(windowWidth(this)));
        new WindowWidthWatcher(grid, [grid] { grid->setFixedColumns(gridCount(windowWidth(grid))); });
        grid->setItems(posts);
        m_grid = grid;
        scroller = grid;
    }
    auto *pull = new PullToRefresh(scroller, [this]() -> QCoro::Task<> { return refresh(); });
    view->layout()->addWidget(pull);
    // Sent last, when the grid or board, the filter bar and the tab buttons all belong to the new
    // feed.
    Q_EMIT presented();
}
