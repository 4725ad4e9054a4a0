/*
 * Shows one collection as a page whose intro, sort dropdown and title grid scroll together. The
 * collection's record and its titles load separately: the record updates the page's texts, while
 * the titles go as a cached and a live future to a panel that builds the body from them. Choosing
 * a sort or refreshing replaces those futures. The selected sort index is shared by the dropdown
 * and the loaders, which read it again when an answer arrives. The page itself is rebuilt only
 * when a new record changes whether, or under which key, it is wrapped in an experience.
 */
#include "features/collections/collection_detail_screen.h"

#include "core/utils.h"
#include "features/special_experience/open_experience.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/layout.h"
#include "shared/post_grid.h"
#include "shared/pull_to_refresh.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Matched to the sort options by position, so the two lists must keep the same order.
const AppIcon kOptionIcons[] = {AppIcon::NewReleases, AppIcon::History, AppIcon::List};
constexpr int kOptionIconSize = 18;
constexpr int kOptionIconGap = 8;
constexpr int kOptionRowHeight = 48;
constexpr int kOptionRowPadding = 16;

// The application's look, but the list drops from the field as tall as its rows: the style's own
// list puts the chosen row over the field and, near the screen's edge, scrolls itself and leaves a
// strip under the last row.
class DropListStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        return hint == SH_ComboBox_Popup ? 0 : QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A row of the open list: from the start side the option's icon, 8 of space and its label, as tall as
// a menu row.
class SortOptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Everything but the label takes 2 * 16 + 18 + 8 = 58 pixels, so a label 100 wide asks for
        // a row of 158.
        const int label = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
        return {2 * kOptionRowPadding + kOptionIconSize + kOptionIconGap + label, kOptionRowHeight};
    }

    // The base class is not called, so the highlight, icon and label are all drawn here, and the
    // painter's state is restored for the next row.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect row = option.rect;
        // In a row 48 tall the icon starts (48 - 18) / 2 = 15 below the top.
        const int iconTop = row.top() + (row.height() - kOptionIconSize) / 2;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a right-to-left
        // row covering 0 to 199, the icon starts at 199 + 1 - 16 - 18 = 166 and leaves 16 pixels
        // to the edge.
        const QRect icon(rtl ? row.right() + 1 - kOptionRowPadding - kOptionIconSize : row.left() + kOptionRowPadding,
                         iconTop, kOptionIconSize, kOptionIconSize);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, icon);
        const int textStart = kOptionRowPadding + kOptionIconSize + kOptionIconGap;
        // The label starts 16 + 18 + 8 = 42 from the start side and stops 16 short of the other. A
        // row 200 wide leaves it 142 in either direction; longer text is elided to that.
        const QRect text = row.adjusted(rtl ? kOptionRowPadding : textStart, 0, rtl ? -textStart : -kOptionRowPadding, 0);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QString label = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            text.width());
        // AlignAbsolute stops Qt from swapping left and right for right-to-left text. The side has
        // already been chosen here, and a second swap would undo it.
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), label);
        painter->restore();
    }
};

// One style serves every dropdown, because QWidget::setStyle does not take ownership. The
// application object owns it, and the QPointer notices if it has been destroyed, so a later call
// makes a new one.
QStyle *dropListStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        // QProxyStyle takes ownership of the base style passed to it.
        style = new DropListStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        style->setParent(qApp);
    }
    return style;
}

// Runs `onResize` after each resize of the widget it watches.
class ResizeFollower : public QObject {
public:
    // The watched widget is also the parent, so the follower lives exactly as long as there is
    // something to watch.
    ResizeFollower(QWidget *widget, std::function<void()> onResize) : QObject(widget), m_onResize(std::move(onResize))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget already has its new geometry when this event arrives, so the callback can
        // read it, although the widget's own resizeEvent has yet to run.
        if (event->type() == QEvent::Resize && watched == parent())
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

// The instant a title is dated by; the epoch when none of its dates parses.
qint64 postDate(const Resource &post)
{
    // The first key whose text parses decides. A title whose "created_at" is blank or unreadable
    // is dated by "published_at", and failing that by "updated_at".
    for (std::string_view key : {std::string_view("created_at"), std::string_view("published_at"), std::string_view("updated_at")}) {
        const QString text = post.firstString({key}).trimmed();
        if (text.isEmpty())
            continue;
        QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!when.isValid())
            when = QDateTime::fromString(text, Qt::ISODate);
        if (!when.isValid())
            continue;
        // A date without a zone is local time.
        return when.toMSecsSinceEpoch();
    }
    // Puts an undated title behind those dated after 1970 when the newest come first, and ahead of
    // them when the oldest do.
    return 0;
}

// The direction and sort key sent for an option: only options the service sorts send them.
std::pair<std::optional<QString>, std::optional<QString>> serverOrder(const CollectionSortOption &option)
{
    // The default option has both fields filled in but sends neither, so its titles come in the
    // order the service gives without them.
    if (!option.serverSort)
        return {};
    return {option.direction, option.sortKey};
}

} // namespace

// The position of an option is also its dropdown row, its icon and the screen's selected index.
// The screen starts on the last one, so an option appended here would become the initial choice.
const QList<CollectionSortOption> &collectionSortOptions()
{
    static const QList<CollectionSortOption> options = {
        {QStringLiteral("جدیدترین"), QStringLiteral("latest"), QStringLiteral("desc"), true},
        {QStringLiteral("قدیمی‌ترین"), QStringLiteral("latest"), QStringLiteral("asc"), true},
        {QStringLiteral("پیش‌فرض"), QStringLiteral("default"), QStringLiteral("desc"), false},
    };
    return options;
}

// Any key but "default" sorts by date, and the direction only decides whether the result is turned
// round. Titles dated 5, 5 and 9 with ids 1, 2 and 3 come out as 3, 2, 1 for "desc" and 1, 2, 3
// for "asc".
ResourceList applyCollectionSort(const ResourceList &posts, const CollectionSortOption &option)
{
    if (option.sortKey == QLatin1String("default"))
        return posts;
    struct Keyed {
        qint64 date;
        qint64 id;
        int index;
    };
    // Dates are parsed once per title here, not in every comparison. The index leads back to the
    // title, so only these small records move during the sort.
    std::vector<Keyed> keys;
    keys.reserve(posts.size());
    for (int i = 0; i < posts.size(); ++i)
        keys.push_back({postDate(posts[i]), posts[i].integer("id"), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.date != b.date)
            return a.date > b.date;
        // Equal dates fall back to the id, higher first, which gives undated titles a fixed order
        // as well.
        return a.id > b.id;
    });
    // Reversing the whole result makes the two directions exact mirrors, ties included.
    if (option.direction == QLatin1String("asc"))
        std::reverse(keys.begin(), keys.end());
    ResourceList sorted;
    sorted.reserve(posts.size());
    for (const Keyed &key : keys)
        sorted.append(posts[key.index]);
    return sorted;
}

CollectionSortDropdown::CollectionSortDropdown(int selected, QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("collection-sort-dropdown"));
    for (const CollectionSortOption &option : collectionSortOptions())
        addItem(option.label);
    setIconSize(QSize(kOptionIconSize, kOptionIconSize));
    setCurrentIndex(selected);
    setStyle(dropListStyle());
    setItemDelegate(new SortOptionDelegate(this));
    setMinimumHeight(44);
    setFont(Theme::font(Theme::TextStyle::BodyMedium, QFont::Bold));
    // The rows are added before this because retheme puts icons only on rows that exist.
    followTheme(this, [this](const AppTheme &theme) { retheme(theme); });
}

// The palette and the icons are each left alone when their colours already match, so a repeated
// call with the same theme changes nothing.
void CollectionSortDropdown::retheme(const AppTheme &theme)
{
    // The field is the theme's input field where its table names one, else a field of its surface.
    const QColor field = theme.inputs ? theme.inputs->fill : theme.surface;
    QPalette palette = this->palette();
    if (palette.color(QPalette::Button) != field || palette.color(QPalette::ButtonText) != theme.bodyText) {
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base})
            palette.setColor(role, field);
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
            palette.setColor(role, theme.bodyText);
        palette.setColor(QPalette::Highlight, Theme::withAlpha(theme.primary, 0.24));
        setPalette(palette);
    }
    if (theme.onSurfaceMuted == m_iconColor)
        return;
    m_iconColor = theme.onSurfaceMuted;
    // Stops at the shorter of the rows and the icons, so an option without an icon of its own
    // stays bare.
    for (int i = 0; i < count() && i < int(std::size(kOptionIcons)); ++i) {
        QIcon icon = makeIcon(kOptionIcons[i], m_iconColor, kOptionIconSize);
        // The highlighted row keeps its grey icon; the style would tint it into the highlight.
        for (qreal ratio : {1.0, 2.0})
            icon.addPixmap(icon.pixmap(QSize(kOptionIconSize, kOptionIconSize), ratio), QIcon::Selected);
        setItemIcon(i, icon);
    }
}

// Reads back the colour retheme stored in the palette, whereas the popup colour is looked up in
// the theme at each call.
QColor CollectionSortDropdown::fieldColor() const
{
    return palette().color(QPalette::Button);
}

QColor CollectionSortDropdown::popupColor() const
{
    return AppTheme::of(this).menu;
}

// The open list gets a palette of its own, apart from the field's. The row delegate draws its
// highlight and text from it, so it has to be set before the base class shows the list.
void CollectionSortDropdown::showPopup()
{
    // The scope is asked when the list opens, so a theme switched on meanwhile shows.
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Base, popupColor());
    palette.setColor(QPalette::Window, popupColor());
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, Theme::withAlpha(AppTheme::of(this).primary, 0.24));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);
    // Rows measured before the list's first polish are too tall for the list sized after it, which
    // then scrolled and left a strip under its last row.
    view()->ensurePolished();
    view()->doItemsLayout();
    QComboBox::showPopup();
}

// The collection passed in is kept unchanged as the source of the request key, while a second copy
// is replaced as records arrive. The selection starts at 3 - 1 = 2, the default order.
CollectionDetailScreen::CollectionDetailScreen(const Resource &collection, QWidget *parent)
    : QWidget(parent), m_argument(collection), m_collection(collection), m_selected(int(collectionSortOptions().size()) - 1)
{
    setObjectName(QStringLiteral("collection-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The record request goes out before the title request.
    spawn(loadCollection(true));
    // Has to come before build, which hands these futures to the panel it creates. There is no
    // panel yet, so queueLoad only stores them.
    queueLoad();
    build();
}

// Taken from the constructor's argument and not from the loaded record, so every request of this
// screen uses the same key. The id stands in for an empty slug.
QString CollectionDetailScreen::collectionKey() const
{
    const QString slug = m_argument.string("slug");
    if (!slug.isEmpty())
        return slug;
    return QString::number(m_argument.integer("id"));
}

// Empty means the page has no experience. Otherwise the slug and id make the key, so slug "films"
// with id 7 gives "harry-potter-films-7". It reads the current record, so its value can change
// once one loads.
QString CollectionDetailScreen::experienceKey() const
{
    if (!hasHarryPotterCollectionExperience(m_collection.string("slug"), m_collection.title()))
        return {};
    return QStringLiteral("harry-potter-") + m_collection.string("slug") + QLatin1Char('-') +
           QString::number(m_collection.integer("id"));
}

QCoro::Task<> CollectionDetailScreen::loadCollection(bool useCache)
{
    QPointer self(this);
    // A later call makes earlier ones stale. If a refresh raises this to 2 while load 1 is
    // waiting, load 1 finds 1 != 2 and leaves without overwriting the newer record.
    const int generation = ++m_loadGeneration;
    const QString key = collectionKey();
    // Started before the cache is awaited, so reading the cache does not hold up the live request.
    auto live = SharedFuture<Resource>(api().collection(key));
    if (useCache) {
        std::optional<Resource> cached = co_await api().cachedCollection(key);
        if (!self || generation != m_loadGeneration)
            co_return;
        if (cached)
            setCollection(*cached);
    }
    Resource record;
    try {
        record = co_await live;
    } catch (...) {
        // The page keeps the record it shows.
        co_return;
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    setCollection(record);
}

// Texts are changed in place where possible, which keeps the grid as it is. Only a changed
// experience key needs a new page, because the page then has to be wrapped differently.
void CollectionDetailScreen::setCollection(const Resource &record)
{
    m_collection = record;
    // A record that arrives before the first build is only stored; build reads it from there.
    if (!m_page)
        return;
    if (experienceKey() != m_builtKey) {
        build();
        return;
    }
    if (m_page) {
        if (auto *title = m_page->findChild<ElidedLabel *>(QStringLiteral("app-page-title")))
            title->setText(m_collection.title());
    }
    // There is no intro until the panel has built its first body, which then takes its texts from
    // the stored record.
    if (m_intro)
        m_intro->setTitleAndText(m_collection.title(), introText());
}

// Both loaders read the selected sort as they start, so a new selection must be stored before this
// is called. Earlier requests are not cancelled here; the panel is simply given the new futures.
void CollectionDetailScreen::queueLoad()
{
    m_cachedPosts = SharedFuture<std::optional<ResourceList>>(loadCachedPosts());
    m_posts = SharedFuture<ResourceList>(loadPosts());
    if (m_panel)
        m_panel->setFutures(m_cachedPosts, m_posts);
}

QCoro::Task<ResourceList> CollectionDetailScreen::loadPosts()
{
    QPointer self(this);
    // Kept for the sort after the wait, in case the screen, and its selection with it, is gone by
    // then.
    const CollectionSortOption option = collectionSortOptions()[m_selected];
    const auto [direction, sort] = serverOrder(option);
    ResourceList posts = co_await api().collectionPosts(collectionKey(), direction, sort);
    // Sorted by the option selected when the answer comes.
    co_return applyCollectionSort(posts, self ? collectionSortOptions()[m_selected] : option);
}

QCoro::Task<std::optional<ResourceList>> CollectionDetailScreen::loadCachedPosts()
{
    QPointer self(this);
    const CollectionSortOption option = collectionSortOptions()[m_selected];
    const auto [direction, sort] = serverOrder(option);
    std::optional<ResourceList> posts = co_await api().cachedCollectionPosts(collectionKey(), direction, sort);
    // No cached answer is passed on as such, which keeps it distinct from a cached collection that
    // has no titles.
    if (!posts)
        co_return std::nullopt;
    co_return applyCollectionSort(*posts, self ? collectionSortOptions()[m_selected] : option);
}

// An index outside the options is ignored, and so is the current one, so picking the same row
// again sends no request.
void CollectionDetailScreen::selectSort(int index)
{
    if (index < 0 || index >= collectionSortOptions().size() || index == m_selected)
        return;
    m_selected = index;
    queueLoad();
}

// Asks for the record without its cached copy and for the titles, and finishes when both are done.
// Only a failure of the titles reaches the caller, since loadCollection swallows its own.
QCoro::Task<> CollectionDetailScreen::refresh()
{
    auto record = SharedFuture<void>(loadCollection(false));
    queueLoad();
    // A local copy, because choosing another sort during the wait replaces the member.
    auto posts = m_posts;
    std::exception_ptr failure;
    try {
        co_await posts;
    } catch (...) {
        // Held back so that the record is still waited for before the caller hears of the failure.
        // A co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    co_await record;
    if (failure)
        std::rethrow_exception(failure);
}

// Makes the page and swaps it for the one on show. The new panel gets the futures already stored,
// so a rebuild sends no new requests.
void CollectionDetailScreen::build()
{
    // Stored so that setCollection can tell whether a later record calls for another page.
    m_builtKey = experienceKey();
    // With an experience, the wrapper is what sits in the layout and the page is inside it, so the
    // wrapper is the one to remove.
    QWidget *old = m_experience ? m_experience.data() : static_cast<QWidget *>(m_page.data());
    auto *panel = new CachedFuturePanel<ResourceList>(
        m_cachedPosts, m_posts, [this](QWidget *parent, const ResourceList &posts) { return buildBody(parent, posts); },
        [this] { spawn(refresh()); });
    panel->setObjectName(QStringLiteral("collection-posts-panel"));
    AppPageOptions options;
    options.leading = createBackButton();
    options.showSearch = false;
    if (!m_builtKey.isEmpty())
        options.experienceButton = createExperienceButton(ExperienceKind::HarryPotter);
    auto *page = new AppPage(m_collection.title(), panel, options);
    m_page = page;
    m_panel = panel;
    QWidget *shown = page;
    // Cleared first, so that after an unwrapped build the next one finds the page itself as the
    // widget to replace.
    m_experience = nullptr;
    if (!m_builtKey.isEmpty()) {
        shown = createExperience(ExperienceKind::HarryPotter, m_builtKey, page);
        m_experience = shown;
    }
    layout()->addWidget(shown);
    if (old) {
        layout()->removeWidget(old);
        // Deletion waits for the event loop, so a call still running inside the old page can
        // return first.
        old->deleteLater();
    }
}

QString CollectionDetailScreen::introText() const
{
    const QString plot = m_collection.plot();
    return plot.isEmpty() ? QStringLiteral("عنوان‌های این مجموعه را مرور کنید.") : plot;
}

// Runs for a list the panel shows and makes the header anew each time. The new dropdown starts at
// the selected index, so the user's choice survives the rebuild.
QWidget *CollectionDetailScreen::buildBody(QWidget *parent, const ResourceList &posts)
{
    // The intro and the sort panel scroll with the cards, as one page.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("collection-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(PostGrid::kPaddingSide, PostGrid::kPaddingTop, PostGrid::kPaddingSide, 0);
    column->setSpacing(12);
    m_intro = new PageIntroPanel(m_collection.title(), introText(), faDigits(posts.size()) + QStringLiteral(" عنوان"));
    column->addWidget(m_intro);
    // The intro, title and all, stands below an experience's chrome where that stands over it.
    const auto keepIntroClear = [header, column, intro = m_intro] {
        // Measured at the normal top margin and not at the intro's present position. Repeated
        // calls therefore do not push it further down, and it can move back up when the chrome no
        // longer covers it.
        const QRect place(intro->x(), PostGrid::kPaddingTop, intro->width(), intro->height());
        const int top = clearOfExperienceChrome(header, place).top();
        // New margins cause another layout pass, which may resize the intro and call this again;
        // writing only a changed value lets that settle.
        if (top != column->contentsMargins().top())
            column->setContentsMargins(PostGrid::kPaddingSide, top, PostGrid::kPaddingSide, 0);
    };
    new ExperienceScopeWatcher(header, keepIntroClear, &ExperienceScope::chromeChanged);
    // The intro's size is known only after layout and changes with the width, so the chrome signal
    // alone would not be enough.
    new ResizeFollower(m_intro, keepIntroClear);
    auto *dropdown = new CollectionSortDropdown(m_selected);
    dropdown->setMaximumWidth(360);
    auto *sortHolder = new QWidget;
    auto *sortRow = new QHBoxLayout(sortHolder);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->addWidget(dropdown, 1);
    sortRow->addStretch();
    auto *sortPanel = new GlassPanel(sortHolder, GlassPanelOptions{{12, 12, 12, 12}, 24, QColor(0, 0, 0, 90), 0, {}});
    sortPanel->setObjectName(QStringLiteral("collection-sort-panel"));
    column->addWidget(sortPanel);
    // The activated signal comes only from a choice by the user, so setting the initial index in
    // code starts no load. It also comes when the same row is chosen again, which selectSort
    // ignores.
    connect(dropdown, &QComboBox::activated, this, [this](int index) { selectSort(index); });

    auto *grid = new PostGrid;
    grid->setObjectName(QStringLiteral("collection-grid"));
    grid->setEmptyMessage(QStringLiteral("عنوانی برای نمایش وجود ندارد."));
    grid->setHeader(header);
    grid->setItems(posts);
    // The refresh task is returned to the wrapper instead of being spawned, so its end and its
    // failure can be seen there.
    return new PullToRefresh(grid, [this]() { return refresh(); }, parent);
}
