/*
 * Lists the user's collections, shows the titles in one of them, and carries out changes to both.
 * Each page gives a cached and a live future to a panel, which calls back into the page to build
 * its body. A change runs as a coroutine that sends a request and then refreshes, so the new state
 * is loaded again rather than patched locally. If the request or that reload throws, a snack bar
 * tells the user. A page may be destroyed while its coroutine waits, so a QPointer is tested
 * before the page is used again.
 */
#include "features/collections/personal_collections.h"

#include "core/utils.h"
#include "data/api_exception.h"
#include "features/collections/personal_collection_form.h"
#include "features/detail/open_details.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/pull_to_refresh.h"
#include "shared/resource_tile.h"
#include "shared/scroll_content.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The special-folder tile of a collection: a rounded gradient square with a folder.
class CollectionFolderTile : public QWidget {
public:
    explicit CollectionFolderTile(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(filledButtonGradient(rect()));
        painter.drawRoundedRect(rect(), 15, 15);
        // Starting 12 pixels in, the 24-pixel icon is centred in the fixed 48-pixel square.
        paintIcon(painter, AppIcon::FolderSpecial, QRectF(12, 12, 24, 24), Qt::white);
    }
};

// A scroll view over `content` that a pull refreshes.
PullToRefresh *refreshingScroll(QWidget *content, std::function<QCoro::Task<>()> onRefresh, const QString &name)
{
    QScrollArea *scroll = seeThroughScrollArea(content);
    scroll->setObjectName(name);
    return new PullToRefresh(scroll, std::move(onRefresh));
}

// Spawns the snack bar instead of awaiting it, because it is called from catch blocks, where
// co_await is not allowed.
void showFailure(QWidget *context, std::exception_ptr failure)
{
    SnackBarOptions options;
    options.duration = 4s;
    spawn(showSnackBar(context, failureText(failure), options));
}

} // namespace

// The first of the three keys with a non-null value decides. {"post": null, "resource": {"id": 7}}
// gives the record with id 7, while {"post": 7} gives the item itself, because a value that is not
// an object ends the search. An item with none of the keys is taken to be the title already.
Resource postFromCollectionItem(const Resource &item)
{
    const Json &json = item.json();
    for (const char *key : {"post", "resource", "post_data"}) {
        auto found = json.find(key);
        if (found == json.end() || found->is_null())
            continue;
        if (found->is_object())
            return Resource::fromJson(*found);
        return item;
    }
    return item;
}

// Reads the first of the five keys that is present and not null, and unwraps its entries. An entry
// whose unwrapped record has no positive id is left out, since removing a title sends that id.
ResourceList personalCollectionPosts(const Resource &collection)
{
    const Json &json = collection.json();
    ResourceList posts;
    for (const char *key : {"posts", "items", "post_items", "collection_posts", "data"}) {
        auto found = json.find(key);
        if (found == json.end() || found->is_null())
            continue;
        for (const Resource &entry : resourceList(*found)) {
            Resource post = postFromCollectionItem(entry);
            if (post.integer("id") > 0)
                posts.append(post);
        }
        // The search ends here even when nothing was appended: with {"posts": [], "items": [...]}
        // the items are not looked at.
        break;
    }
    return posts;
}

// Just a JSON true counts as public. A missing flag, a null, a 1 or the text "true" all show the
// collection as private, the same reading the edit form uses for its switch.
bool isPublicCollection(const Resource &collection)
{
    const Json &json = collection.json();
    auto found = json.find("is_public");
    return found != json.end() && found->is_boolean() && found->get<bool>();
}

// The card knows nothing of the page or its requests: the menu actions run onEdit and onDelete,
// and the glass panel around the content receives onTap.
PersonalCollectionCard::PersonalCollectionCard(const Resource &collection, std::function<void()> onTap,
                                               std::function<void()> onEdit, std::function<void()> onDelete,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("personal-collection-card"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new CollectionFolderTile, 0, Qt::AlignTop);
    row->addSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *title = new ElidedLabel(collection.title());
    title->setObjectName(QStringLiteral("personal-collection-title"));
    title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Black));
    column->addWidget(title);
    column->addSpacing(5);
    const QString plot = collection.plot();
    auto *description = new ElidedLabel(plot.isEmpty() ? QStringLiteral("بدون توضیح") : plot);
    description->setObjectName(QStringLiteral("personal-collection-description"));
    description->setMaxLines(2);
    description->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
    description->setColor(Theme::color(Theme::kOnSurfaceMuted));
    column->addWidget(description);
    column->addSpacing(8);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new InfoPill(AppIcon::Movie, faDigits(collection.postCount()) + QStringLiteral(" عنوان")));
    const bool isPublic = isPublicCollection(collection);
    auto *visibility = new InfoPill(isPublic ? AppIcon::Public : AppIcon::Lock,
                                    isPublic ? QStringLiteral("عمومی") : QStringLiteral("خصوصی"));
    visibility->setObjectName(QStringLiteral("personal-collection-visibility"));
    pills->addWidget(visibility);
    pills->addStretch();
    column->addLayout(pills);
    row->addLayout(column, 1);
    auto *more = new IconButton(AppIcon::MoreHoriz, QStringLiteral("گزینه‌ها"));
    more->setObjectName(QStringLiteral("personal-collection-options"));
    row->addWidget(more, 0, Qt::AlignTop);
    // One menu is built with the card and shown again at each press; as a child of the card it is
    // destroyed with it.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("personal-collection-menu"));
    QAction *editAction = m_menu->addAction(QStringLiteral("ویرایش"));
    editAction->setData(QStringLiteral("edit"));
    QAction *deleteAction = m_menu->addAction(QStringLiteral("حذف"));
    deleteAction->setData(QStringLiteral("delete"));
    m_menu->setStyleSheet(QStringLiteral("QMenu { background: #131D32; color: white; } QMenu::item { min-height: 48px; padding: 0 24px; }"
                                         "QMenu::item:selected { background: rgba(255,255,255,0.08); }"));
    // The lambdas hold copies of the callbacks, since the constructor's parameters are gone by the
    // time an action is triggered.
    connect(editAction, &QAction::triggered, this, [onEdit] { onEdit(); });
    connect(deleteAction, &QAction::triggered, this, [onDelete] { onDelete(); });
    // popup() expects screen coordinates, so the button's lower left corner is mapped to them and
    // the menu opens just beneath it.
    connect(more, &QAbstractButton::clicked, this, [this, more] { m_menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassPanel(content, GlassPanelOptions{{16, 16, 16, 16}, 20, std::nullopt, 0, std::move(onTap)}));
}

// The two futures are set before the panel is made, because the panel takes them in its
// constructor. refresh() repeats both calls, so a change to their argument belongs in both places.
PersonalCollectionsPage::PersonalCollectionsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("personal-collections-screen"));
    m_cached = SharedFuture<std::optional<ResourceList>>(api().cachedUserPostCollections(60));
    m_future = SharedFuture<ResourceList>(api().userPostCollections(60));
    m_panel = new CachedFuturePanel<ResourceList>(
        m_cached, m_future, [this](QWidget *p, const ResourceList &list) { return buildList(p, list); },
        [this] { spawn(refresh()); });
    AppPageOptions options;
    options.leading = createBackButton();
    options.showSearch = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppPage(QStringLiteral("کالکشن‌های من"), m_panel, options));
}

// Replaces both futures and hands them to the panel, then waits for the live one, so that a pull
// or a reload after a change finishes with the load and not at its start.
QCoro::Task<> PersonalCollectionsPage::refresh()
{
    m_cached = SharedFuture<std::optional<ResourceList>>(api().cachedUserPostCollections(60));
    m_future = SharedFuture<ResourceList>(api().userPostCollections(60));
    m_panel->setFutures(m_cached, m_future);
    // Waits on a local copy, as another refresh may assign m_future during the wait, and the page
    // may be destroyed.
    auto live = m_future;
    co_await live;
}

// The shared last step of create(), edit() and remove(). The request is awaited inside the try
// block together with the refresh, so a failure of either reaches the same snack bar. A failed
// request skips the refresh and leaves the list as it stands.
QCoro::Task<> PersonalCollectionsPage::reloadAfter(QCoro::Task<Json> request)
{
    // The pointer turns null when the page is destroyed, which a plain `this` could not show after
    // the wait.
    QPointer self(this);
    try {
        co_await std::move(request);
        if (!self)
            co_return;
        co_await refresh();
    } catch (...) {
        if (self)
            showFailure(self, std::current_exception());
    }
}

QCoro::Task<> PersonalCollectionsPage::create()
{
    QPointer self(this);
    std::optional<PersonalCollectionFormData> data = co_await showPersonalCollectionForm(this);
    // The page is tested as well as the data, because it may have gone while the form was open. A
    // cancelled form sends no request.
    if (!self || !data)
        co_return;
    co_await reloadAfter(api().createUserPostCollection(data->title, data->description, data->isPublic));
}

// The record is taken by value: the card whose handler supplied it can be replaced by a refresh
// while the dialog is open, and the id is still needed afterwards.
QCoro::Task<> PersonalCollectionsPage::edit(Resource collection)
{
    QPointer self(this);
    std::optional<PersonalCollectionFormData> data = co_await showPersonalCollectionForm(this, collection);
    if (!self || !data)
        co_return;
    // All three are always sent, changed or not.
    Json body = {{"title", data->title.toStdString()}, {"description", data->description.toStdString()},
                 {"is_public", data->isPublic}};
    co_await reloadAfter(api().updateUserPostCollection(collection.integer("id"), body));
}

// Like edit(), this keeps its own copy of the record across the dialog. The title goes into the
// question, and the id is read once the user has confirmed.
QCoro::Task<> PersonalCollectionsPage::remove(Resource collection)
{
    QPointer self(this);
    const bool confirmed = co_await showConfirmDialog(
        this, QStringLiteral("حذف کالکشن"), QStringLiteral("کالکشن «") + collection.title() + QStringLiteral("» حذف شود؟"),
        QStringLiteral("حذف"), QStringLiteral("انصراف"));
    if (!self || !confirmed)
        co_return;
    co_await reloadAfter(api().deleteUserPostCollection(collection.integer("id")));
}

// Called by the panel with the list to show. It builds the whole body anew, so nothing the user
// changes may be kept in these widgets alone.
QWidget *PersonalCollectionsPage::buildList(QWidget *parent, const ResourceList &collections)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 110);
    column->setSpacing(10);
    auto *headerContent = new QWidget;
    auto *headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto *heading = new ElidedLabel(QStringLiteral("مدیریت کالکشن‌ها"));
    heading->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Black));
    texts->addWidget(heading);
    auto *hint = new ElidedLabel(QStringLiteral("لیست‌های شخصی بسازید و عنوان‌های دلخواه را نگه دارید."));
    hint->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
    hint->setColor(Theme::color(Theme::kOnSurfaceMuted));
    texts->addWidget(hint);
    headerRow->addLayout(texts, 1);
    auto *add = new AccentButton(QString(), AppIcon::Add, AccentButton::Kind::Filled);
    add->setObjectName(QStringLiteral("personal-collections-create"));
    // The button has an icon and no text, so the tooltip and the accessible name carry its
    // meaning.
    setAppTooltip(add, QStringLiteral("کالکشن جدید"));
    add->setAccessibleName(QStringLiteral("کالکشن جدید"));
    headerRow->addWidget(add);
    connect(add, &QAbstractButton::clicked, this, [this] { spawn(create()); });
    column->addWidget(new GlassPanel(headerContent, GlassPanelOptions{{16, 16, 16, 16}, 24, std::nullopt, 0, {}}));
    if (collections.isEmpty()) {
        // The stretch factor lets the message take the height left under the header.
        column->addWidget(new EmptyState(QStringLiteral("هنوز کالکشنی نساخته‌اید.")), 1);
    } else {
        for (const Resource &collection : collections) {
            // Each handler copies the record, because the list is only borrowed for this call and
            // a tap comes later. The navigator is likewise looked up at the tap, and without one
            // the tap does nothing.
            auto *card = new PersonalCollectionCard(
                collection,
                [this, collection] {
                    if (Navigator *navigator = Navigator::of(this))
                        spawn(navigator->push(fastRoute([collection](Navigator *parent) {
                            return new PersonalCollectionDetailPage(collection, parent);
                        })));
                },
                [this, collection] { spawn(edit(collection)); }, [this, collection] { spawn(remove(collection)); });
            column->addWidget(card);
        }
        // The stretch takes up spare height, so a few cards stay at the top instead of spreading
        // out.
        column->addStretch();
    }
    auto *view = refreshingScroll(content, [this] { return refresh(); }, QStringLiteral("personal-collections-list"));
    view->setParent(parent);
    return view;
}

// The listed record supplies the header title and the id; the body is built from the record that
// the futures deliver. Later requests use m_id, so they do not depend on the loaded record having
// an id.
PersonalCollectionDetailPage::PersonalCollectionDetailPage(const Resource &collection, QWidget *parent)
    : QWidget(parent), m_collection(collection), m_id(collection.integer("id"))
{
    setObjectName(QStringLiteral("personal-collection-detail"));
    m_cached = SharedFuture<std::optional<Resource>>(api().cachedUserPostCollection(m_id));
    m_future = SharedFuture<Resource>(api().userPostCollection(m_id));
    m_panel = new CachedFuturePanel<Resource>(
        m_cached, m_future, [this](QWidget *p, const Resource &record) { return buildRecord(p, record); },
        [this] { spawn(refresh()); });
    AppPageOptions options;
    options.leading = createBackButton();
    options.showSearch = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The header keeps the listed title; the intro shows the loaded one.
    layout->addWidget(new AppPage(collection.title(), m_panel, options));
}

// Works as the list page's refresh does, for the one record under m_id. It also waits on a local
// copy, for the same reason.
QCoro::Task<> PersonalCollectionDetailPage::refresh()
{
    m_cached = SharedFuture<std::optional<Resource>>(api().cachedUserPostCollection(m_id));
    m_future = SharedFuture<Resource>(api().userPostCollection(m_id));
    m_panel->setFutures(m_cached, m_future);
    auto live = m_future;
    co_await live;
}

// Removes at once, without a question, then reloads the record. The id sent is that of the
// unwrapped title: for an entry {"id": 900, "post": {"id": 7}} it is 7, not 900.
QCoro::Task<> PersonalCollectionDetailPage::removePost(Resource post)
{
    QPointer self(this);
    try {
        co_await api().removePostFromCollection(m_id, post.integer("id"));
        if (!self)
            co_return;
        co_await refresh();
    } catch (...) {
        // A failure with the page gone is dropped, as there is no widget left to show it over.
        if (self)
            showFailure(self, std::current_exception());
    }
}

// Works from the filtered titles and not from the record's own count. If one of five entries has
// no usable id, the intro says four, to match the tiles below it, while the card in the list shows
// postCount().
QWidget *PersonalCollectionDetailPage::buildRecord(QWidget *parent, const Resource &record)
{
    const ResourceList posts = personalCollectionPosts(record);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 110);
    column->setSpacing(0);
    const QString plot = record.plot();
    column->addWidget(new PageIntroPanel(record.title(),
                                         plot.isEmpty() ? QStringLiteral("عنوان‌های ذخیره‌شده در این کالکشن") : plot,
                                         faDigits(posts.size()) + QStringLiteral(" عنوان")));
    column->addSpacing(14);
    if (posts.isEmpty()) {
        auto *empty = new EmptyState(QStringLiteral("هنوز عنوانی اضافه نشده است."));
        // The body scrolls and ends in a stretch, so the message gets a set height instead of
        // shrinking to its own size. The loop below then runs zero times.
        empty->setFixedHeight(360);
        column->addWidget(empty);
    }
    for (const Resource &post : posts) {
        auto *remove = new TonalIconButton(AppIcon::Close, QStringLiteral("حذف از کالکشن"));
        remove->setObjectName(QStringLiteral("personal-collection-remove"));
        // The handler holds its own copy of the title, since the local list is gone when the
        // button is pressed.
        connect(remove, &QAbstractButton::clicked, this, [this, post] { spawn(removePost(post)); });
        ResourceTileOptions options;
        options.subtitle = post.firstString({"persian_plot", "description", "summary", "plot"});
        options.onTap = [this, post] { openDetails(this, post); };
        // The remove button is handed to the tile as its trailing widget, apart from the tap that
        // opens the details.
        options.trailing = remove;
        column->addWidget(new ResourceTile(post, new IconView(AppIcon::Movie, 24, Qt::white), options));
        column->addSpacing(10);
    }
    column->addStretch();
    auto *view = refreshingScroll(content, [this] { return refresh(); }, QStringLiteral("personal-collection-posts"));
    view->setParent(parent);
    return view;
}
