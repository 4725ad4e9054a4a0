/*
 * Lists the user's collections in a draggable sheet and adds one post to the collection tapped, or
 * to one created on the spot. The content widget starts a cached and a live request for the list
 * and hands both to a panel, which calls back for the rows. A tapped row and the create button
 * each start a coroutine; both end by closing the sheet and confirming on the widget it was opened
 * from. A request can outlast the sheet, so each coroutine looks at a QPointer to it before
 * reporting an outcome.
 */
#include "features/collections/add_to_collection_sheet.h"

#include "core/utils.h"
#include "data/api_exception.h"
#include "features/collections/open_add_to_collection.h"
#include "features/collections/personal_collection_form.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/draggable_sheet.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/resource_tile.h"
#include "shared/scroll_content.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The cached and the live request both ask for this many collections, and neither asks for a
// further page.
constexpr int kPerPage = 80;
const DraggableSheetExtents kExtents{0.62, 0.36, 0.88};

// A null context drops the message. Callers pass a QPointer, which turns null once its widget is
// destroyed.
void snack(QWidget *context, const QString &text)
{
    if (!context)
        return;
    SnackBarOptions options;
    options.duration = 4s;
    spawn(showSnackBar(context, text, options));
}

// Gives no value for a missing key, a null, a boolean or text that is not a whole number, so a
// caller can try its next key. 12, 12.9 and " 12 " all give 12, while "12.5" gives none.
std::optional<qint64> integerOf(const Json &json, const char *key)
{
    auto found = json.find(key);
    if (found == json.end())
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<qint64>();
    // The cast drops the fraction instead of rounding.
    if (found->is_number_float())
        return qint64(found->get<double>());
    if (found->is_string()) {
        bool ok = false;
        // A failed conversion returns 0, so only the flag tells the text "0" from text that is no
        // number.
        const qint64 value = QString::fromStdString(found->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

// Any object under "data" is accepted, even one without an id, so the caller has to check the id
// before using it.
std::optional<Resource> collectionFromMutationResult(const Json &answer)
{
    if (!answer.is_object())
        return std::nullopt;
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return std::nullopt;
    return Resource::fromJson(*data);
}

qint64 collectionTitleCount(const Resource &collection)
{
    // The first key that reads as an integer wins, even when it is 0, because the optional is
    // tested and not the number. With "post_count" null and "posts_count" "7", the answer is 7.
    for (const char *key : {"post_count", "posts_count"}) {
        if (std::optional<qint64> value = integerOf(collection.json(), key))
            return *value;
    }
    return collection.postThumbnails().size();
}

AddToCollectionContent::AddToCollectionContent(const Resource &post, QWidget *context, QWidget *parent)
    : QWidget(parent), m_post(post), m_context(context)
{
    setObjectName(QStringLiteral("add-to-collection-sheet"));
    m_cached = SharedFuture<std::optional<ResourceList>>(api().cachedUserPostCollections(kPerPage));
    m_future = SharedFuture<ResourceList>(api().userPostCollections(kPerPage));
    m_panel = new CachedFuturePanel<ResourceList>(
        m_cached, m_future, [this](QWidget *p, const ResourceList &list) { return buildList(p, list); }, {},
        [](QWidget *p) -> QWidget * { return new InlineLoadingState(p); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 24);
    layout->addWidget(m_panel);
    // The stretch takes the spare height, which keeps a short list at the top of the sheet.
    layout->addStretch();
}

// Starts both requests anew and passes them to the panel already on show, so a collection just
// created can turn up among the rows.
void AddToCollectionContent::queueLoad()
{
    m_cached = SharedFuture<std::optional<ResourceList>>(api().cachedUserPostCollections(kPerPage));
    m_future = SharedFuture<ResourceList>(api().userPostCollections(kPerPage));
    m_panel->setFutures(m_cached, m_future);
}

void AddToCollectionContent::finish(const QString &title)
{
    // Copied to a local first: closing the overlay may destroy this widget and its members, and
    // the message is shown after that.
    QPointer<QWidget> context = m_context;
    closeOverlay(this);
    snack(context, QStringLiteral("به «") + title + QStringLiteral("» اضافه شد"));
}

// The collection is taken by value because the coroutine can outlive the row whose tap started it.
// A failure leaves the sheet open, so another row can be tapped.
QCoro::Task<> AddToCollectionContent::addTo(Resource collection)
{
    QPointer self(this);
    try {
        co_await api().addPostToCollection(collection.integer("id"), m_post.integer("id"));
    } catch (...) {
        if (self)
            snack(self, failureText(std::current_exception()));
        co_return;
    }
    if (self)
        finish(collection.title());
}

QCoro::Task<> AddToCollectionContent::createCollection()
{
    QPointer self(this);
    // A form that returns no data ends the work here, before any request is sent.
    std::optional<PersonalCollectionFormData> data = co_await showPersonalCollectionForm(this);
    if (!self || !data)
        co_return;
    try {
        const Json answer = co_await api().createUserPostCollection(data->title, data->description, data->isPublic);
        std::optional<Resource> created = collectionFromMutationResult(answer);
        // Without a positive id there is nothing to add the post to. The list is loaded again and
        // the user is asked to pick the new collection by hand.
        if (!created || created->integer("id") <= 0) {
            if (!self)
                co_return;
            queueLoad();
            snack(self, QStringLiteral("کالکشن ساخته شد. برای افزودن عنوان، آن را انتخاب کنید."));
            co_return;
        }
        const Resource collection = *created;
        co_await api().addPostToCollection(collection.integer("id"), m_post.integer("id"));
        if (self)
            finish(collection.title());
    } catch (...) {
        if (self)
            snack(self, failureText(std::current_exception()));
    }
}

// The panel calls this for a list it shows. The heading and the create button belong to the
// result, so they are there for an empty list too, when creating a collection is the only way on.
QWidget *AddToCollectionContent::buildList(QWidget *parent, const ResourceList &collections)
{
    auto *list = new QWidget(parent);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *title = new ElidedLabel(QStringLiteral("افزودن به کالکشن"));
    title->setTextFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold));
    followThemeText(title, &AppTheme::bodyText);
    header->addWidget(title, 1);
    auto *add = new AccentButton(QString(), AppIcon::Add, AccentButton::Kind::Filled);
    add->setObjectName(QStringLiteral("add-to-collection-create"));
    setAppTooltip(add, QStringLiteral("کالکشن جدید"));
    add->setAccessibleName(QStringLiteral("کالکشن جدید"));
    connect(add, &QAbstractButton::clicked, this, [this] { spawn(createCollection()); });
    header->addWidget(add);
    column->addLayout(header);
    auto *postTitle = new ElidedLabel(m_post.title());
    postTitle->setObjectName(QStringLiteral("add-to-collection-post"));
    postTitle->setTextDirection(Qt::LeftToRight);
    followTheme(postTitle, [postTitle](const AppTheme &theme) { postTitle->setColor(theme.onSurfaceMuted); });
    column->addWidget(postTitle);
    if (collections.isEmpty())
        column->addWidget(new EmptyState(QStringLiteral("ابتدا یک کالکشن بسازید.")));
    for (const Resource &collection : collections) {
        ResourceTileOptions options;
        options.subtitle = faDigits(collectionTitleCount(collection)) + QStringLiteral(" عنوان");
        // The collection is captured by copy, since the list is only a reference that the tap
        // handler may outlive.
        options.onTap = [this, collection] { spawn(addTo(collection)); };
        // A collection's own pictures are not its title: the folder shows for every row.
        Resource shown = Resource::fromJson(Json{{"id", collection.integer("id")}, {"title", collection.title().toStdString()}});
        auto *tile = new ResourceTile(shown, new IconView(AppIcon::FolderSpecial, 24, Qt::white), options);
        tile->setObjectName(QStringLiteral("add-to-collection-row"));
        column->addWidget(tile);
    }
    return list;
}

// The post is held by value across the wait for the route. The context is kept as a QPointer,
// because the content may want it for a message after it has been destroyed.
QCoro::Task<> showAddToCollectionSheet(QWidget *context, Resource post)
{
    QPointer<QWidget> origin(context);
    auto builder = [post, origin](DraggableSheet *sheet) -> QWidget * {
        setSeeThroughContent(sheet->scrollArea(), new AddToCollectionContent(post, origin, nullptr));
        GlassPanelOptions options;
        options.padding = QMargins(0, 0, 0, 0);
        auto *body = new GlassPanel(sheet->scrollArea(), options);
        body->setObjectName(QStringLiteral("add-to-collection-body"));
        return body;
    };
    auto completion = detail::openDraggableSheet(context, kExtents, builder);
    co_await detail::awaitRoute<std::monostate>(std::move(completion));
}
