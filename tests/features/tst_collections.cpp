/*
 * Drives the collection pages, the personal collection pages, their form and the add sheet as real
 * widgets in a Navigator, against a local server with prepared replies. init() starts a server,
 * signs the client out and shows a bare home page; a test sets its replies and then uses push() to
 * open a page, which loads on its own. Dialogs and sheets run as tasks: the test starts one, works
 * its widgets, then waits for the task to end. Results are read from the widgets and from the
 * server's request log. Sorting and record parsing are also tested by direct calls.
 */
#include "core/theme.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/collections/add_to_collection_sheet.h"
#include "features/collections/collection_detail_screen.h"
#include "features/collections/open_add_to_collection.h"
#include "features/collections/personal_collection_form.h"
#include "features/collections/personal_collections.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/post_grid.h"
#include "shared/resource_tile.h"
#include "shared/state_widgets.h"
#include "shared/toggle_switch.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>

#include <ctime>

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Takes a Json, so a caller can pass a nested brace list such as {{"data", posts}} directly and it
// becomes an object.
QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Builds a minimal title, with "T1" as the title for id 1, and copies the given keys into it.
// Empty dates add nothing, which gives a title without a date.
Json titleWith(int id, Json dates)
{
    Json record = {{"id", id}, {"title", "T" + std::to_string(id)}};
    for (auto &[key, value] : dates.items())
        record[key] = value;
    return record;
}

// Reduces a list to its ids, so an order can be compared at a glance and a failure prints short
// numbers.
QList<int> ids(const ResourceList &posts)
{
    QList<int> out;
    for (const Resource &post : posts)
        out << int(post.integer("id"));
    return out;
}

// Five titles that cover the cases of the date sort. Title 5 is 2022-12-31T20:30:00.250Z once its
// offset is taken off, so it comes after 1 and 4 when the newest is first. Title 3 has an
// unreadable created_at and takes the date of published_at, the latest of the five.
ResourceList datedTitles()
{
    return resourceList(Json::array({
        titleWith(1, {{"created_at", "2024-03-01T10:00:00Z"}}),
        titleWith(2, Json::object()),                                                       // no date: epoch
        titleWith(3, {{"created_at", "bad"}, {"published_at", "2024-05-01"}}),              // falls back
        titleWith(4, {{"updated_at", "2024-03-01T10:00:00Z"}}),                             // equal to 1
        titleWith(5, {{"created_at", "2023-01-01T00:00:00.250+03:30"}}),
    }));
}

} // namespace

// Each test, and each data row, gets its own server and navigator from init(). Pages made with
// push() belong to the navigator and are gone after cleanup().
class CollectionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void localSort_data();
    void localSort();
    void zonelessDatesAreLocalTime_data();
    void zonelessDatesAreLocalTime();
    void pageScrollsAsOne();
    void lateRecordUpdatesTheWholeIntro();
    void keyFromIdWithoutSlug();
    void sortOptionsSendTheirQuery();
    void liveRecordKeepsOpenedKey();
    void emptyCollection();
    void harryPotterCollection();
    void dropdownPopupColour();
    void dropdownRowsLeadWithTheirIcon_data();
    void dropdownRowsLeadWithTheirIcon();
    void retryReloadsRecord();

    void collectionPostsOfRecord();
    void publicFlag_data();
    void publicFlag();
    void listAndEdit();
    void deleteAsksAndCancels();
    void failedChangeShowsMessage();
    void detailPageRemovesAtOnce();

    void formSubmits();
    void formCancels_data();
    void formCancels();
    void formEditDefaults();
    void formSwitchShowsItsState();
    void formFieldsFollowTheirText_data();
    void formFieldsFollowTheirText();

    void sheetListsAndAdds();
    void sheetFailedAddStaysOpen();
    void sheetCreateWithoutData();
    void sheetCountFromThumbnails();

private:
    QWidget *host();
    template<typename W>
    W *push(std::function<W *(Navigator *)> make);
    bool snackShown(const QString &text);
    QStringList targets(const QString &path) const;
    void signIn();
    // Sets the replies for a collection page: the record and its titles. It must be called before
    // the page is pushed.
    void serveCollection(const QString &key, Json record, Json posts);

    // The navigator is declared second and so destroyed first, the same order as in cleanup().
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
};

// The server comes first, since the client needs its address, and the client must be reset and
// signed out before a page can send a request.
void CollectionsTest::init()
{
    // These timings are shared by the overlays, so they are shortened before anything opens. Fades
    // and slides take 1 ms, but a snack bar keeps 400 ms so that snackShown() has time to find it.
    overlayTimings().snackBarDisplay = 400ms;
    overlayTimings().fade = 1ms;
    overlayTimings().sheetSlide = 1ms;
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    // Awaited, so that a sign-in from an earlier test can't still be in place when the first page
    // loads.
    waitTask(api().clearToken());
    m_navigator = std::make_unique<Navigator>();
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    m_navigator->resize(1280, 720);
    m_navigator->show();
    // Puts a plain page at the bottom of the stack, so host() has a page to open dialogs from even
    // in tests that push nothing. The push is spawned and not awaited; the wait below for the
    // Shown status takes its place.
    spawn(m_navigator->push(fastRoute([](Navigator *n) {
        auto *home = new QWidget(n);
        home->setObjectName(QStringLiteral("home"));
        return home;
    })));
    QVERIFY(waitUntil([&] { return m_navigator->topRoute() && m_navigator->topRoute()->status() == Route::Status::Shown; }));
}

// Pages go first, while the client and the server they use still exist. The token is then cleared,
// so no sign-in passes to the next test.
void CollectionsTest::cleanup()
{
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Stores a reply shaped like that of a login, with a token and a user. The tests of personal
// collections call it before they open their page or sheet.
void CollectionsTest::signIn()
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

// The page now on top, used as the context for dialogs and sheets. It changes with every push(),
// so it is fetched when needed and not kept.
QWidget *CollectionsTest::host()
{
    return m_navigator->topRoute()->page();
}

// Opens the page that make builds and returns it once its route is shown. The navigator owns the
// page. The data of the page may still be loading, so callers wait for that themselves.
template<typename W>
W *CollectionsTest::push(std::function<W *(Navigator *)> make)
{
    W *made = nullptr;
    // The builder writes to made by reference, so it has to run before this function returns. make
    // is captured by copy, so the route's builder keeps its own.
    spawn(m_navigator->push(fastRoute([&made, make](Navigator *n) {
        made = make(n);
        return made;
    })));
    waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; });
    return made;
}

// Polls for a visible label with exactly this text. It searches the whole window, because overlays
// need not be children of the page. Call it soon after the action, as the bar is gone after its
// display time.
bool CollectionsTest::snackShown(const QString &text)
{
    return waitUntil([&] {
        const auto labels = m_navigator->window()->findChildren<QLabel *>("snack-bar-text");
        return std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
    });
}

// Full targets with their query, in the order of the log.
QStringList CollectionsTest::targets(const QString &path) const
{
    QStringList out;
    for (const TestRequest &request : m_server->requests(path))
        out << QString::fromUtf8(request.target);
    return out;
}

// The key is the part of the address the page asks for, and it is separate from the slug inside
// the record. liveRecordKeepsOpenedKey() uses that to serve a record whose slug has changed.
void CollectionsTest::serveCollection(const QString &key, Json record, Json posts)
{
    m_server->on("GET", QStringLiteral("/api/collections/") + key, TestResponse::json(dump({{"data", record}})));
    m_server->on("GET", QStringLiteral("/api/collections/") + key + QStringLiteral("/posts"),
                 TestResponse::json(dump({{"data", posts}})));
}

// The option is an index into collectionSortOptions(): 0 newest, 1 oldest, 2 default. Titles 1 and
// 4 share a date, so 4 comes first by its larger id, and title 2 without a date counts as the
// epoch. That gives 3, 4, 1, 5, 2, and the oldest first is the exact reverse, ties included.
void CollectionsTest::localSort_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QList<int>>("expected");
    // Newest first, equal dates by larger id, no date last; reversed for the oldest first.
    QTest::newRow("newest") << 0 << QList<int>{3, 4, 1, 5, 2};
    QTest::newRow("oldest") << 1 << QList<int>{2, 5, 1, 4, 3};
    QTest::newRow("default keeps the service's order") << 2 << QList<int>{1, 2, 3, 4, 5};
}

// Sorts in memory, with no page and no request, so a failure here points at the sort itself.
void CollectionsTest::localSort()
{
    QFETCH(int, option);
    QFETCH(QList<int>, expected);
    QCOMPARE(ids(applyCollectionSort(datedTitles(), collectionSortOptions()[option])), expected);
}

// In a POSIX zone string the sign is the reverse of the usual one: XST-3:30 is 3:30 ahead of UTC
// and XST+5 is 5 hours behind. Title 2 is dated between 12:00Z and the true time of title 1, so
// reading 12:00 as UTC would give the opposite order in both rows.
void CollectionsTest::zonelessDatesAreLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("dated");
    QTest::addColumn<QList<int>>("newestFirst");
    // Title 1 is dated 12:00 without a zone; title 2 carries its zone.
    QTest::newRow("east of Greenwich: 12:00 local is 08:30Z") << QByteArray("XST-3:30") << "2024-03-01T10:00:00Z"
                                                               << QList<int>{2, 1};
    QTest::newRow("west of Greenwich: 12:00 local is 17:00Z") << QByteArray("XST+5") << "2024-03-01T15:00:00Z"
                                                               << QList<int>{1, 2};
}

// Changes the zone of the whole process for one sort and puts it back before anything is compared.
void CollectionsTest::zonelessDatesAreLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, dated);
    QFETCH(QList<int>, newestFirst);
    // The value alone is not enough to restore the variable: an unset TZ and an empty one both
    // read as an empty string here, hence the flag.
    const QByteArray before = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // Makes the C library read the changed TZ; setting the variable alone does not promise that.
    tzset();
    const ResourceList posts = resourceList(Json::array({
        titleWith(1, {{"created_at", "2024-03-01T12:00:00"}}),
        titleWith(2, {{"created_at", dated.toStdString()}}),
    }));
    // The result is kept and compared at the end. A failing QCOMPARE returns from the function at
    // once and would otherwise leave the test zone in place for the tests that follow.
    const QList<int> newest = ids(applyCollectionSort(posts, collectionSortOptions()[0]));
    if (hadZone)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    tzset();
    QCOMPARE(newest, newestFirst);
}

// Scrolls the grid by 150 and expects the intro, the sort panel and the first card to move up by
// the same 150. Thirty titles make the page long enough for that.
void CollectionsTest::pageScrollsAsOne()
{
    Json posts = Json::array();
    for (int id = 1; id <= 30; ++id)
        posts.push_back(titleWith(id, Json::object()));
    serveCollection(QStringLiteral("long"), {{"id", 8}, {"slug", "long"}, {"title", "Long"}, {"description", "Many titles"}}, posts);
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 8}, {"slug", "long"}}), n);
    });
    // The grid is made once the titles have loaded, so its appearance marks the end of the load.
    QVERIFY(waitUntil([&] { return screen->findChild<PostGrid *>("collection-grid"); }));
    auto *grid = screen->findChild<PostGrid *>("collection-grid");
    auto *intro = screen->findChild<QWidget *>("page-intro-panel");
    auto *sort = screen->findChild<QWidget *>("collection-sort-panel");
    QVERIFY(intro && sort);
    // The page has one scroll bar, the grid's; the intro and the sort panel ride on it.
    const auto bars = screen->findChildren<QScrollBar *>();
    QCOMPARE(std::count_if(bars.begin(), bars.end(),
                           [](QScrollBar *b) { return b->isVisible() && b->orientation() == Qt::Vertical; }),
             1);
    // There must be more than 200 to scroll, or the bar would limit the 150 set below and the
    // distances would not match.
    QVERIFY(grid->verticalScrollBar()->maximum() > 200);
    const QPoint introAt = intro->mapTo(screen, QPoint());
    const QPoint sortAt = sort->mapTo(screen, QPoint());
    const int firstCardTop = grid->cellRect(0).top();
    // The lower edge of the sort panel is mapped into the viewport, the coordinates cellRect()
    // uses, to show that the first card starts below the panel.
    QVERIFY(firstCardTop > sort->mapTo(grid->viewport(), QPoint(0, sort->height())).y());
    grid->verticalScrollBar()->setValue(150);
    QCOMPARE(intro->mapTo(screen, QPoint()), introAt - QPoint(0, 150));
    QCOMPARE(sort->mapTo(screen, QPoint()), sortAt - QPoint(0, 150));
    QCOMPARE(grid->cellRect(0).top(), firstCardTop - 150);
}

// The titles arrive while the record is still held back. Until it comes, the intro shows the title
// the page was opened with and a general sentence in place of the description.
void CollectionsTest::lateRecordUpdatesTheWholeIntro()
{
    m_server->on("GET", QStringLiteral("/api/collections/late"), TestResponse::hold());
    m_server->on("GET", QStringLiteral("/api/collections/late/posts"),
                 TestResponse::json(dump({{"data", Json::array({titleWith(1, {}), titleWith(2, {})})}})));
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 6}, {"slug", "late"}, {"title", "Opened"}}), n);
    });
    // The panel gets its value from the titles alone; it doesn't wait for the record.
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    auto *intro = screen->findChild<QWidget *>("page-intro-panel");
    QCOMPARE(intro->findChild<ElidedLabel *>("intro-title")->text(), QStringLiteral("Opened"));
    QCOMPARE(intro->findChild<QLabel *>("intro-text")->text(), QStringLiteral("عنوان‌های این مجموعه را مرور کنید."));
    // Makes sure the request for the record is waiting at the server before it is answered.
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));
    m_server->answerHeld(TestResponse::json(
        dump({{"data", {{"id", 6}, {"slug", "late"}, {"title", "Live title"}, {"description", "The live description"}}}})));
    // The title of the collection shows that the live record has been taken over, so the intro can
    // be read after this.
    QVERIFY(waitUntil([&] { return screen->collection().title() == QStringLiteral("Live title"); }));
    // The same intro, with the live record's headline and text; the count stays the loaded list's.
    QCOMPARE(screen->findChild<QWidget *>("page-intro-panel"), intro);
    QCOMPARE(intro->findChild<ElidedLabel *>("intro-title")->text(), QStringLiteral("Live title"));
    QCOMPARE(intro->findChild<QLabel *>("intro-text")->text(), QStringLiteral("The live description"));
    // The record carries no count; the 2 comes from the two titles loaded earlier, written in
    // Persian digits.
    QCOMPARE(intro->findChild<InfoPill *>()->text(), QStringLiteral("۲ عنوان"));
}

// Without a slug the id becomes the key, so record 42 is asked for at "/api/collections/42".
void CollectionsTest::keyFromIdWithoutSlug()
{
    serveCollection(QStringLiteral("42"), {{"id", 42}, {"title", "Loose"}}, Json::array({titleWith(1, {})}));
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 42}, {"title", "Loose"}}), n);
    });
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    QCOMPARE(screen->collectionKey(), QStringLiteral("42"));
    QCOMPARE(targets(QStringLiteral("/api/collections/42")), QStringList{QStringLiteral("/api/collections/42")});
    // The default order adds no sort or direction to the query, unlike the choice made in
    // sortOptionsSendTheirQuery().
    QCOMPARE(targets(QStringLiteral("/api/collections/42/posts")),
             QStringList{QStringLiteral("/api/collections/42/posts?page=1&per_page=30")});
    // The record goes out before the titles.
    const auto log = m_server->requests();
    // The first entry of the log is the record, although both requests start with the page.
    QVERIFY(log.first().path == QStringLiteral("/api/collections/42"));
}

// Choosing an order does two things: it sends the order to the server and sorts the reply in the
// client. The server here gives the same list whatever the query, so the new order on screen must
// come from the client's own sort.
void CollectionsTest::sortOptionsSendTheirQuery()
{
    Json posts = Json::array();
    for (const Resource &post : datedTitles())
        posts.push_back(post.json());
    serveCollection(QStringLiteral("mix"), {{"id", 1}, {"slug", "mix"}, {"title", "Mix"}}, posts);
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 1}, {"slug", "mix"}}), n);
    });
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    QCOMPARE(screen->selectedSort(), 2);
    // Option 2 leaves the titles as the service sent them, although their dates are mixed.
    QCOMPARE(ids(screen->findChild<PostGrid *>("collection-grid")->items()), (QList<int>{1, 2, 3, 4, 5}));
    // Forgets the requests of the first load, so the comparison below sees those caused by the
    // choice alone.
    m_server->clearLog();
    auto *dropdown = screen->findChild<CollectionSortDropdown *>();
    QVERIFY(dropdown);
    QCOMPARE(dropdown->currentText(), QStringLiteral("پیش‌فرض"));
    screen->selectSort(1);
    // The grid is looked up again on each try, since a reload may put a new one in its place.
    QVERIFY(waitUntil([&] {
        auto *grid = screen->findChild<PostGrid *>("collection-grid");
        return grid && ids(grid->items()) == QList<int>{2, 5, 1, 4, 3};
    }));
    QCOMPARE(targets(QStringLiteral("/api/collections/mix/posts")),
             QStringList{QStringLiteral("/api/collections/mix/posts?page=1&per_page=30&sort=latest&direction=asc")});
    m_server->clearLog();
    // Choosing the order already in use must not load again. The two steps after it let a request
    // that was merely queued go out, so the empty log means something.
    screen->selectSort(1);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(m_server->requests().isEmpty());
}

// The record comes back with another slug. Its title is shown, but the page goes on asking under
// the key it was opened with, also after a refresh.
void CollectionsTest::liveRecordKeepsOpenedKey()
{
    serveCollection(QStringLiteral("old-slug"), {{"id", 9}, {"slug", "new-slug"}, {"title", "Renamed"}}, Json::array());
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 9}, {"slug", "old-slug"}, {"title", "Old"}}), n);
    });
    QVERIFY(waitUntil([&] { return screen->collection().title() == QStringLiteral("Renamed"); }));
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    QCOMPARE(screen->page()->findChild<ElidedLabel *>("app-page-title")->text(), QStringLiteral("Renamed"));
    // The refresh runs after the new record is in place, which is when a key taken from that
    // record would show up in the log.
    waitTask(screen->refresh());
    for (const TestRequest &request : m_server->requests())
        QVERIFY2(request.path.startsWith(QStringLiteral("/api/collections/old-slug")), request.target.constData());
}

// An empty collection is a normal result, not a failure: the sort menu stays, the count reads 0 in
// Persian digits and a message stands where the titles would be.
void CollectionsTest::emptyCollection()
{
    serveCollection(QStringLiteral("none"), {{"id", 3}, {"slug", "none"}, {"title", "None"}}, Json::array());
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 3}, {"slug", "none"}}), n);
    });
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    QVERIFY(screen->findChild<CollectionSortDropdown *>());
    const auto pills = screen->findChildren<InfoPill *>();
    QVERIFY(std::any_of(pills.begin(), pills.end(), [](InfoPill *p) { return p->text() == QStringLiteral("۰ عنوان"); }));
    QVERIFY(screen->findChild<QLabel *>() != nullptr);
    // The message is looked for in both label types, so the test doesn't depend on which one shows
    // it.
    bool found = false;
    for (QLabel *label : screen->findChildren<QLabel *>())
        found = found || label->text() == QStringLiteral("عنوانی برای نمایش وجود ندارد.");
    for (ElidedLabel *label : screen->findChildren<ElidedLabel *>())
        found = found || label->text() == QStringLiteral("عنوانی برای نمایش وجود ندارد.");
    QVERIFY(found);
    QVERIFY(!screen->page()->findChild<QWidget *>("app-page-search"));
    // A collection with an ordinary slug gets no experience; harryPotterCollection() covers the
    // one that does.
    QVERIFY(!screen->experience());
}

// Opening the slug "harry-potter" adds an experience and its button to the page. Switching it on
// brings a floating toolbar, and the intro must move out from under it.
void CollectionsTest::harryPotterCollection()
{
    serveCollection(QStringLiteral("harry-potter"), {{"id", 7}, {"slug", "harry-potter"}, {"title", "HP"}},
                    Json::array({titleWith(1, {})}));
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 7}, {"slug", "harry-potter"}}), n);
    });
    // Checked right after the push, without a wait for the loaded values: the slug the page was
    // opened with is enough to create the experience.
    QVERIFY(screen->experience());
    QCOMPARE(screen->experience()->property("experienceKey").toString(), QStringLiteral("harry-potter-harry-potter-7"));
    QVERIFY(screen->page()->findChild<QWidget *>("harry-potter-experience-button"));
    QVERIFY(!screen->page()->findChild<QWidget *>("app-page-search"));

    // Switched on, its toolbar stands over the top of the page: the intro moves below it.
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    // The button is found as a plain QWidget by its name and then cast, so the widget with this
    // name has to be a QAbstractButton.
    static_cast<QAbstractButton *>(screen->page()->findChild<QWidget *>("harry-potter-experience-button"))->click();
    QCoreApplication::processEvents();
    auto *scope = qobject_cast<ExperienceScope *>(screen->experience()->findChild<HarryPotterScope *>());
    QVERIFY(scope);
    const QWidget *pill = scope->findChild<QWidget *>("harry-potter-floating-item-name");
    QVERIFY(pill && pill->isVisible());
    // Two areas of chrome are expected. The count is checked first because the loop below would
    // pass without testing anything if the list were empty.
    QCOMPARE(scope->chromeRects().size(), 2);
    const QWidget *intro = screen->findChild<QWidget *>("page-intro-panel");
    // The intro is mapped into the coordinates of the scope's content, so that it can be compared
    // with the chrome rectangles.
    const QRect introBox(intro->mapTo(scope->content(), QPoint()), intro->size());
    for (const QRect &chrome : scope->chromeRects())
        QVERIFY(!chrome.intersects(introBox));
}

// The popup's colour follows the theme around the dropdown. The same dropdown is checked again
// after the scope is switched off, so a colour fixed at construction would fail.
void CollectionsTest::dropdownPopupColour()
{
    QWidget plain;
    auto *outside = new CollectionSortDropdown(2, &plain);
    QCOMPARE(outside->popupColor(), QColor::fromRgba(0xFF131D32));
    // The scope and the theme the experience applies while it is on.
    HarryPotterScope scope;
    auto *theme = new AnimatedTheme(&scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
    scope.setActive(true);
    // The colours are compared right after the change, without a wait for the 420 ms animation.
    theme->setTarget(HarryPotterExperience::wizardTheme(WizardHouse::Gryffindor), true);
    auto *inside = new CollectionSortDropdown(2, &scope);
    QCOMPARE(inside->popupColor(), QColor::fromRgba(0xFF21131F));
    scope.setActive(false);
    theme->setTarget(AppTheme::plain(), true);
    QCOMPARE(inside->popupColor(), QColor::fromRgba(0xFF131D32));
}

// Both directions run through the same measurements, counted from the side where the row starts.
void CollectionsTest::dropdownRowsLeadWithTheirIcon_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("right to left") << Qt::RightToLeft;
    QTest::newRow("left to right") << Qt::LeftToRight;
}

// Checks the order within a popup row by its pixels: clear edge, icon, space, label. It paints the
// list into an image and looks for columns that differ from the background.
void CollectionsTest::dropdownRowsLeadWithTheirIcon()
{
    QFETCH(Qt::LayoutDirection, direction);
    QWidget holder;
    holder.setLayoutDirection(direction);
    holder.resize(420, 80);
    auto *dropdown = new CollectionSortDropdown(2, &holder);
    dropdown->setGeometry(20, 20, 360, 44);
    holder.show();
    dropdown->showPopup();
    QAbstractItemView *list = dropdown->view();
    QVERIFY(waitUntil([&] { return list->isVisible(); }));
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QCOMPARE(row.height(), 48);
    // Columns of the first row with anything drawn on the list's ground, counted from the row's start.
    const QImage image = list->viewport()->grab().toImage();
    // The background colour is taken 2 pixels inside the far end of the row, where neither icon
    // nor label is expected. In a right-to-left row that end is the left one.
    const QRgb ground = image.pixel(direction == Qt::RightToLeft ? row.left() + 2 : row.right() - 2, row.top() + 2);
    // Tells whether a column has a pixel that differs from the background. The distance runs from
    // the row's start, so 0 is the right edge under right-to-left and the left edge otherwise.
    const auto inked = [&](int fromStart) {
        const int x = direction == Qt::RightToLeft ? row.right() - fromStart : row.left() + fromStart;
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (image.pixel(x, y) != ground)
                return true;
        return false;
    };
    // The range leaves out its end, so (16, 34) and (34, 42) meet without sharing a column.
    const auto anyInked = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (inked(i))
                return true;
        return false;
    };
    // The first 16 columns are the margin. The icon has the 18 columns from 16 to 33, then come 8
    // clear ones from 34 to 41, and the label begins at 42.
    QVERIFY2(!anyInked(0, 16), "the row's edge is clear");
    QVERIFY2(anyInked(16, 34), "the icon after it");
    QVERIFY2(!anyInked(34, 42), "8 of space");
    QVERIFY2(anyInked(42, 80), "then the label");
    // Closes the popup while its dropdown still exists; both go when holder leaves the scope.
    dropdown->hidePopup();
}

// The titles fail with a 500 while the record loads. The button in the error state must load the
// page again as a whole, so the record is asked for once more too.
void CollectionsTest::retryReloadsRecord()
{
    m_server->on("GET", QStringLiteral("/api/collections/flaky"), TestResponse::json(dump({{"data", {{"id", 5}, {"slug", "flaky"}}}})));
    m_server->on("GET", QStringLiteral("/api/collections/flaky/posts"), TestResponse::json(dump({{"message", "خطای سرور"}}), 500));
    auto *screen = push<CollectionDetailScreen>([](Navigator *n) {
        return new CollectionDetailScreen(Resource::fromJson(Json{{"id", 5}, {"slug", "flaky"}}), n);
    });
    QVERIFY(waitUntil([&] { return screen->panel()->hasFailure(); }));
    auto *error = screen->findChild<ErrorState *>();
    QVERIFY(error);
    // Clearing the log leaves just the requests of the retry. The new reply is set before the
    // click, so the second load succeeds.
    m_server->clearLog();
    m_server->on("GET", QStringLiteral("/api/collections/flaky/posts"), TestResponse::json(dump({{"data", Json::array()}})));
    auto buttons = error->findChildren<QAbstractButton *>();
    QVERIFY(!buttons.isEmpty());
    buttons.first()->click();
    QVERIFY(waitUntil([&] { return screen->panel()->value().has_value(); }));
    QCOMPARE(targets(QStringLiteral("/api/collections/flaky")).size(), 1);
}

// Reads the titles out of a record that offers several possible lists and several shapes of entry.
void CollectionsTest::collectionPostsOfRecord()
{
    // "posts" is null and is passed over, so "collection_posts" decides and the 99 under "data" is
    // never reached. Entry 900 gives its nested title 11, entry 901 is dropped for its nested id
    // 0, and 12 is a title itself. Entry 902 has a null and a text where an object could be, so it
    // counts as the title and keeps its own id.
    const Resource record = Resource::fromJson(Json{
        {"posts", nullptr},
        {"collection_posts",
         Json::array({{{"id", 900}, {"post_data", {{"id", 11}, {"title", "A"}}}},
                      {{"id", 901}, {"post_data", {{"id", 0}, {"title", "No id"}}}},
                      {{"id", 12}, {"title", "Itself"}},
                      {{"id", 902}, {"post", nullptr}, {"resource", "text"}}})},
        {"data", Json::array({{{"id", 99}}})}});
    // The first present list decides; nested titles without a positive id are dropped; an entry
    // without a nested object is the title itself.
    QCOMPARE(ids(personalCollectionPosts(record)), (QList<int>{11, 12, 902}));
}

// The values are JSON text and are parsed in the test, which keeps their types apart: true, the
// number 1 and the text "true" are three different values, and just the first makes a collection
// public.
void CollectionsTest::publicFlag_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("isPublic");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("one") << QByteArray("1") << false;
    QTest::newRow("text") << QByteArray("\"true\"") << false;
    QTest::newRow("false") << QByteArray("false") << false;
}

// The card must apply the same rule as the function, so its pill is checked against the same
// expectation. The record has no description, which brings up the substitute text.
void CollectionsTest::publicFlag()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, isPublic);
    const Resource collection = Resource::fromJson(Json{{"id", 1}, {"title", "C"}, {"is_public", Json::parse(value.toStdString())}});
    QCOMPARE(isPublicCollection(collection), isPublic);
    PersonalCollectionCard card(collection, [] {}, [] {}, [] {});
    QCOMPARE(card.findChild<InfoPill *>("personal-collection-visibility")->text(),
             isPublic ? QStringLiteral("عمومی") : QStringLiteral("خصوصی"));
    QCOMPARE(card.findChild<ElidedLabel *>("personal-collection-description")->text(), QStringLiteral("بدون توضیح"));
}

// Opens the edit form for a listed collection and submits it untouched. The form is filled from
// the record, so the PATCH still carries title, description and the public flag.
void CollectionsTest::listAndEdit()
{
    signIn();
    const Json collection = {{"id", 4}, {"title", "Weekend"}, {"description", "Films"}, {"is_public", true}};
    m_server->on("GET", QStringLiteral("/api/user/post-collections"), TestResponse::json(dump({{"data", Json::array({collection})}})));
    m_server->on("PATCH", QStringLiteral("/api/user/post-collections/4"), TestResponse::json(dump({{"message", "ok"}})));
    auto *page = push<PersonalCollectionsPage>([](Navigator *n) { return new PersonalCollectionsPage(n); });
    QVERIFY(waitUntil([&] { return page->panel()->value().has_value(); }));
    QCOMPARE(targets(QStringLiteral("/api/user/post-collections")),
             QStringList{QStringLiteral("/api/user/post-collections?page=1&per_page=60")});
    QCOMPARE(page->findChildren<PersonalCollectionCard *>().size(), 1);
    // The task is kept and not awaited yet: it can't end before the form is submitted, so waiting
    // here would block the test.
    auto edit = page->edit(Resource::fromJson(collection));
    QWidget *form = nullptr;
    // The search result is assigned inside the condition. It stays null, and so false, until the
    // form exists, and form then points at it.
    QVERIFY(waitUntil([&] { return (form = m_navigator->window()->findChild<QWidget *>("personal-collection-form")); }));
    QCOMPARE(form->findChild<QLabel *>("collection-form-heading")->text(), QStringLiteral("ویرایش کالکشن"));
    form->findChild<QAbstractButton *>("collection-form-submit")->click();
    // Ends after the change has been sent and the list asked for again, so the counts below need
    // no further wait.
    waitTask(std::move(edit));
    const auto patches = m_server->requests(QStringLiteral("/api/user/post-collections/4"));
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches.first().method, QByteArray("PATCH"));
    QCOMPARE(Json::parse(patches.first().body.toStdString()),
             (Json{{"title", "Weekend"}, {"description", "Films"}, {"is_public", true}}));
    // The list reloads after the change.
    QCOMPARE(targets(QStringLiteral("/api/user/post-collections")).size(), 2);
}

// Asks three times in one page: cancel and Escape must send nothing, and the last round must send
// one DELETE. Since confirm comes last, the running count of requests is 0, 0 and then 1.
void CollectionsTest::deleteAsksAndCancels()
{
    signIn();
    const Json collection = {{"id", 4}, {"title", "Weekend"}};
    m_server->on("GET", QStringLiteral("/api/user/post-collections"), TestResponse::json(dump({{"data", Json::array({collection})}})));
    m_server->on("DELETE", QStringLiteral("/api/user/post-collections/4"), TestResponse::json(dump({{"message", "ok"}})));
    auto *page = push<PersonalCollectionsPage>([](Navigator *n) { return new PersonalCollectionsPage(n); });
    QVERIFY(waitUntil([&] { return page->panel()->value().has_value(); }));
    for (const char *how : {"cancel", "escape", "confirm"}) {
        auto removal = page->remove(Resource::fromJson(collection));
        QLabel *question = nullptr;
        // The question is recognised by its full text with the collection's title in it, and it
        // must be visible.
        QVERIFY(waitUntil([&] {
            for (QLabel *label : m_navigator->window()->findChildren<QLabel *>())
                if (label->isVisible() && label->text() == QStringLiteral("کالکشن «Weekend» حذف شود؟"))
                    question = label;
            return question != nullptr;
        }));
        QWidget *dialog = question->window() == question ? question : question->parentWidget();
        if (qstrcmp(how, "escape") == 0) {
            QTest::keyClick(question, Qt::Key_Escape);
        } else {
            // The buttons are found by their visible label, "انصراف" to cancel and "حذف" to
            // delete.
            const QString wanted = qstrcmp(how, "cancel") == 0 ? QStringLiteral("انصراف") : QStringLiteral("حذف");
            QAbstractButton *button = nullptr;
            for (QAbstractButton *b : m_navigator->window()->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->text() == wanted)
                    button = b;
            QVERIFY(button);
            button->click();
        }
        Q_UNUSED(dialog);
        waitTask(std::move(removal));
        // Counts the requests to the address of collection 4. The list has another address, so its
        // loads are not included.
        const int deletes = int(m_server->requests(QStringLiteral("/api/user/post-collections/4")).size());
        QCOMPARE(deletes, qstrcmp(how, "confirm") == 0 ? 1 : 0);
        // Waits until the dialog has closed, or the next round could find the old question and its
        // buttons.
        QVERIFY(waitUntil([&] { return !isModalOverlayOpen(page); }));
    }
}

// The server refuses a new collection with 422, and its own message must reach the user in a snack
// bar. The empty list and the request body are checked on the way.
void CollectionsTest::failedChangeShowsMessage()
{
    signIn();
    m_server->on("GET", QStringLiteral("/api/user/post-collections"), TestResponse::json(dump({{"data", Json::array()}})));
    m_server->on("POST", QStringLiteral("/api/user/post-collections"),
                 TestResponse::json(dump({{"message", "عنوان تکراری است."}}), 422));
    auto *page = push<PersonalCollectionsPage>([](Navigator *n) { return new PersonalCollectionsPage(n); });
    QVERIFY(waitUntil([&] { return page->panel()->value().has_value(); }));
    bool empty = false;
    for (QLabel *label : page->findChildren<QLabel *>())
        empty = empty || label->text() == QStringLiteral("هنوز کالکشنی نساخته‌اید.");
    QVERIFY(empty);
    auto creation = page->create();
    QWidget *form = nullptr;
    QVERIFY(waitUntil([&] { return (form = m_navigator->window()->findChild<QWidget *>("personal-collection-form")); }));
    // The spaces around the title test the trimming: the body sent below holds "Mine".
    form->findChild<QLineEdit *>("collection-form-title")->setText(QStringLiteral("  Mine  "));
    form->findChild<QAbstractButton *>("collection-form-submit")->click();
    waitTask(std::move(creation));
    QVERIFY(snackShown(QStringLiteral("عنوان تکراری است.")));
    const auto posts = m_server->requests(QStringLiteral("/api/user/post-collections"));
    // The list is loaded from the same address with GET, so the request that creates is picked out
    // by its method.
    const auto created = std::find_if(posts.begin(), posts.end(), [](const TestRequest &r) { return r.method == "POST"; });
    QVERIFY(created != posts.end());
    QCOMPARE(Json::parse(created->body.toStdString()), (Json{{"title", "Mine"}, {"description", ""}, {"is_public", false}}));
}

// The cross on a title removes it without a question. The page then loads the collection again,
// which is the second GET expected at the end.
void CollectionsTest::detailPageRemovesAtOnce()
{
    signIn();
    // The title sits inside an entry under "post_data". Its own id, 11, has to appear in the
    // address of the DELETE.
    const Json record = {{"id", 4}, {"title", "Loaded"}, {"collection_posts", Json::array({{{"post_data", {{"id", 11}, {"title", "A"}}}}})}};
    m_server->on("GET", QStringLiteral("/api/user/post-collections/4"), TestResponse::json(dump({{"data", record}})));
    m_server->on("DELETE", QStringLiteral("/api/user/post-collections/4/posts/11"), TestResponse::json(dump({{"message", "ok"}})));
    auto *page = push<PersonalCollectionDetailPage>([](Navigator *n) {
        return new PersonalCollectionDetailPage(Resource::fromJson(Json{{"id", 4}, {"title", "Listed"}}), n);
    });
    QVERIFY(waitUntil([&] { return page->panel()->value().has_value(); }));
    // The header keeps the listed title, the intro shows the loaded one.
    QCOMPARE(page->findChild<ElidedLabel *>("app-page-title")->text(), QStringLiteral("Listed"));
    QCOMPARE(page->findChild<ElidedLabel *>("intro-title")->text(), QStringLiteral("Loaded"));
    QCOMPARE(page->findChild<QLabel *>("intro-text")->text(), QStringLiteral("عنوان‌های ذخیره‌شده در این کالکشن"));
    QCOMPARE(page->findChildren<ResourceTile *>().size(), 1);
    // A tonal button: its round ground shows around the cross.
    auto *remove = page->findChild<QAbstractButton *>("personal-collection-remove");
    QVERIFY(qobject_cast<TonalIconButton *>(remove));
    const QImage button = remove->grab().toImage();
    // The corner pixel lies outside the round ground, while the pixel 6 in from the left at half
    // height lies on it. A button without a ground would show the same colour at both.
    QVERIFY(button.pixel(6, button.height() / 2) != button.pixel(0, 0));
    remove->click();
    // The second request for the collection follows the removal, so the DELETE is already in the
    // log when it is read below.
    QVERIFY(waitUntil([&] { return m_server->requests(QStringLiteral("/api/user/post-collections/4")).size() == 2; }));
    QCOMPARE(m_server->requests(QStringLiteral("/api/user/post-collections/4/posts/11")).first().method, QByteArray("DELETE"));
}

// Fills in the form for a new collection and reads the values its task returns. A title of spaces
// alone is refused and the form stays open, so the same form is then filled in properly.
void CollectionsTest::formSubmits()
{
    auto form = showPersonalCollectionForm(host());
    QWidget *dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = m_navigator->window()->findChild<QWidget *>("personal-collection-form")); }));
    QCOMPARE(dialog->findChild<QLabel *>("collection-form-heading")->text(), QStringLiteral("کالکشن جدید"));
    auto *submit = dialog->findChild<QAbstractButton *>("collection-form-submit");
    QCOMPARE(submit->text(), QStringLiteral("ساخت"));
    dialog->findChild<QLineEdit *>("collection-form-title")->setText(QStringLiteral("   "));
    submit->click();
    QCoreApplication::processEvents();
    // The form is still open, so the blank title was not accepted. The task is still running and
    // is awaited after the second submit.
    QVERIFY(isModalOverlayOpen(host()));
    dialog->findChild<QLineEdit *>("collection-form-title")->setText(QStringLiteral("  Night  "));
    dialog->findChild<QPlainTextEdit *>("collection-form-description")->setPlainText(QStringLiteral("  dark  "));
    dialog->findChild<QAbstractButton *>("collection-form-public")->click();
    submit->click();
    // The values come back trimmed, and the one click on the switch makes the collection public,
    // as it starts off.
    const auto data = waitTask(std::move(form));
    QVERIFY(data);
    QCOMPARE(data->title, QStringLiteral("Night"));
    QCOMPARE(data->description, QStringLiteral("dark"));
    QVERIFY(data->isPublic);
}

void CollectionsTest::formCancels_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape") << true;
}

// Changes the title first and then leaves the form. The task must give no value at all, so the
// caller can tell a cancelled form from a submitted one.
void CollectionsTest::formCancels()
{
    QFETCH(bool, escape);
    auto form = showPersonalCollectionForm(host());
    QWidget *dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = m_navigator->window()->findChild<QWidget *>("personal-collection-form")); }));
    auto *title = dialog->findChild<QLineEdit *>("collection-form-title");
    title->setText(QStringLiteral("Changed"));
    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        dialog->findChild<QAbstractButton *>("collection-form-cancel")->click();
    QVERIFY(!waitTask(std::move(form)).has_value());
}

// Opens the form for a record without a title and with is_public as the number 1. The substitute
// title is real text in the field and is returned on submit. The switch stays off, because 1 is
// not true, the rule publicFlag() also checks.
void CollectionsTest::formEditDefaults()
{
    auto form = showPersonalCollectionForm(host(), Resource::fromJson(Json{{"id", 3}, {"is_public", 1}}));
    QWidget *dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = m_navigator->window()->findChild<QWidget *>("personal-collection-form")); }));
    QCOMPARE(dialog->findChild<QLineEdit *>("collection-form-title")->text(), QStringLiteral("بدون عنوان"));
    QVERIFY(!dialog->findChild<QAbstractButton *>("collection-form-public")->isChecked());
    QCOMPARE(dialog->findChild<QAbstractButton *>("collection-form-submit")->text(), QStringLiteral("ذخیره"));
    dialog->findChild<QAbstractButton *>("collection-form-submit")->click();
    const auto data = waitTask(std::move(form));
    QVERIFY(data);
    QCOMPARE(data->title, QStringLiteral("بدون عنوان"));
    QVERIFY(!data->isPublic);
}

namespace {

// Opens the form for tests that look at its widgets and don't need its result. The pointer is null
// if the form doesn't appear in time, so callers check it.
QWidget *openForm(QWidget *host, Navigator *navigator)
{
    // The host is a parameter and not a capture. A coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object, which is gone at the end of this statement.
    spawn([](QWidget *context) -> QCoro::Task<> { co_await showPersonalCollectionForm(context); }(host));
    QWidget *dialog = nullptr;
    waitUntil([&] { return (dialog = navigator->window()->findChild<QWidget *>("personal-collection-form")); });
    return dialog;
}

// How light a point of the switch is, 0 to 255.
int lightness(const QImage &picture, QPointF at)
{
    return picture.pixelColor(at.toPoint()).lightness();
}

} // namespace

// Checks by its pixels that the switch can be told apart in both states, then that the keyboard,
// the row and the switch itself all change it. The focus ring belongs to the keyboard and must not
// stay after a click.
void CollectionsTest::formSwitchShowsItsState()
{
    // The window must be active, or the switch would not truly get the focus that the Tab check
    // below depends on.
    m_navigator->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    QWidget *dialog = openForm(host(), m_navigator.get());
    QVERIFY(dialog);
    auto *toggle = dialog->findChild<ToggleSwitch *>("collection-form-public");
    QVERIFY(toggle);
    QVERIFY(!toggle->isChecked());
    const QRectF track = toggle->trackRect();
    // Under right-to-left the knob rests at the right while off, at the left while on.
    const QPointF offKnob(track.right() - track.height() / 2, track.center().y());
    // A knob at rest has its centre half the track's height from the end, so these two points are
    // the knob's places in the two states.
    const QPointF onKnob(track.left() + track.height() / 2, track.center().y());
    const QPointF outline(track.left() + track.width() / 2, track.top() + 1);

    // Over the dialog's dark surface, as the program shows it.
    const auto picture = [toggle] {
        QImage image(toggle->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Theme::color(Theme::kSurface));
        // DrawChildren alone leaves out the widget's own background, so the surface colour filled
        // in above stays visible behind the switch.
        toggle->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QImage off = picture();
    // Off is a control too: an outline around the track and a knob, both lighter than the track.
    QVERIFY(lightness(off, outline) > lightness(off, track.center()) + 40);
    // In the off picture the on position shows the bare track. The margin of 40 out of 255 asks
    // for a clear difference and not a trace of smoothing.
    QVERIFY(lightness(off, offKnob) > lightness(off, onKnob) + 40);

    // The reason matters: focus given by Tab shows the ring, while the click at the end of this
    // test must not.
    toggle->setFocus(Qt::TabFocusReason);
    QVERIFY(toggle->showsFocusRing());
    QTest::keyClick(toggle, Qt::Key_Space);
    QVERIFY(toggle->isChecked());
    // The knob slides to its new place, so the picture is taken once its position has reached 1.
    QVERIFY(waitUntil([&] { return toggle->knobPosition() == 1; }));
    QImage on = picture();
    const QColor accent = AppTheme::of(toggle).primary;
    // Where the knob rested while off, the track is now the accent.
    const QColor filled = on.pixelColor(offKnob.toPoint());
    // The three colour channels may differ by less than 30 in total, which leaves room for
    // rounding and blending.
    QVERIFY(std::abs(filled.red() - accent.red()) + std::abs(filled.green() - accent.green()) +
                std::abs(filled.blue() - accent.blue()) < 30);
    QCOMPARE(on.pixelColor(onKnob.toPoint()), QColor(Qt::white));
    QVERIFY(lightness(on, onKnob) > lightness(on, offKnob) + 40);

    // A click on the row's title flips it back; a click gives no focus ring.
    auto *row = dialog->findChild<QWidget *>("collection-form-public-row");
    // Under right-to-left the title begins at the right, so 20 pixels in from that edge hits the
    // title and not the switch.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 20, row->height() / 2));
    QVERIFY(!toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isChecked());
    QVERIFY(!toggle->showsFocusRing());
}

// The first letter with a direction of its own decides. Digits have none, so "2024 فیلم" runs
// right to left, while "Marvel فیلم" begins with a Latin letter and runs left to right. An empty
// field follows its Persian placeholder.
void CollectionsTest::formFieldsFollowTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Persian") << QStringLiteral("فیلم‌های آخر هفته") << true;
    QTest::newRow("Latin") << QStringLiteral("Weekend films") << false;
    QTest::newRow("digits before Persian") << QStringLiteral("2024 فیلم") << true;
    QTest::newRow("Latin before Persian") << QStringLiteral("Marvel فیلم") << false;
    QTest::newRow("empty, with its Persian placeholder") << QString() << true;
}

// Finds a field's direction from where the cursor stands before the first character: in the right
// half of the field for right to left, otherwise in the left half. Both the one-line and the
// multi-line field are checked.
void CollectionsTest::formFieldsFollowTheirText()
{
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);
    QWidget *dialog = openForm(host(), m_navigator.get());
    QVERIFY(dialog);
    auto *title = dialog->findChild<QLineEdit *>("collection-form-title");
    auto *description = dialog->findChild<QPlainTextEdit *>("collection-form-description");
    // From the other direction first, so the field has to turn.
    title->setText(rightToLeft ? QStringLiteral("abc") : QStringLiteral("الف"));
    // Takes the same opposite text as the title, so both fields have to turn when the row's text
    // is set.
    description->setPlainText(title->text());
    title->setText(text);
    description->setPlainText(text);
    // The text starts at the right edge for Persian and at the left for the rest.
    title->setCursorPosition(0);
    title->grab();   // the field places its text as it paints
    QCOMPARE(title->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() > title->width() / 2, rightToLeft);
    QTextCursor start(description->document());
    // cursorRect() uses the coordinates of the viewport, so the middle is taken from the viewport
    // and not from the whole field.
    QCOMPARE(description->cursorRect(start).center().x() > description->viewport()->width() / 2, rightToLeft);
}

// Lists the user's collections in the sheet and adds title 101 to one of them. A successful add
// closes the sheet by itself and confirms with a snack bar.
void CollectionsTest::sheetListsAndAdds()
{
    signIn();
    m_server->on("GET", QStringLiteral("/api/user/post-collections"),
                 TestResponse::json(dump({{"data", Json::array({{{"id", 4}, {"title", "Weekend"}, {"post_count", 2}}})}})));
    m_server->on("POST", QStringLiteral("/api/user/post-collections/4/posts/101"), TestResponse::json(dump({{"message", "ok"}})));
    auto sheet = showAddToCollectionSheet(host(), Resource::fromJson(Json{{"id", 101}, {"title", "Silent Harbor"}}));
    AddToCollectionContent *content = nullptr;
    // Waits for the sheet and then for its list. The content pointer is checked first, since the
    // panel can't be asked before the sheet exists.
    QVERIFY(waitUntil([&] { return (content = m_navigator->window()->findChild<AddToCollectionContent *>()) && content->panel()->value(); }));
    QCOMPARE(targets(QStringLiteral("/api/user/post-collections")),
             QStringList{QStringLiteral("/api/user/post-collections?page=1&per_page=80")});
    auto rows = content->findChildren<ResourceTile *>("add-to-collection-row");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->subtitleText(), QStringLiteral("۲ عنوان"));
    waitTask(content->addTo(Resource::fromJson(Json{{"id", 4}, {"title", "Weekend"}})));
    // Nothing here closes the sheet, so this wait ends just because the successful add did.
    waitTask(std::move(sheet));
    QVERIFY(snackShown(QStringLiteral("به «Weekend» اضافه شد")));
}

// The server refuses the add. Its message is shown, the sheet stays open for another choice, and
// the list is not loaded a second time.
void CollectionsTest::sheetFailedAddStaysOpen()
{
    signIn();
    m_server->on("GET", QStringLiteral("/api/user/post-collections"),
                 TestResponse::json(dump({{"data", Json::array({{{"id", 4}, {"title", "Weekend"}}})}})));
    m_server->on("POST", QStringLiteral("/api/user/post-collections/4/posts/101"),
                 TestResponse::json(dump({{"message", "این عنوان در کالکشن هست."}}), 422));
    auto sheet = showAddToCollectionSheet(host(), Resource::fromJson(Json{{"id", 101}, {"title", "Silent Harbor"}}));
    AddToCollectionContent *content = nullptr;
    QVERIFY(waitUntil([&] { return (content = m_navigator->window()->findChild<AddToCollectionContent *>()) && content->panel()->value(); }));
    waitTask(content->addTo(Resource::fromJson(Json{{"id", 4}, {"title", "Weekend"}})));
    QVERIFY(snackShown(QStringLiteral("این عنوان در کالکشن هست.")));
    QVERIFY(isModalOverlayOpen(host()));
    QCOMPARE(targets(QStringLiteral("/api/user/post-collections")).size(), 1);
    // The sheet is still open, so the test closes it; without this the wait for its task could not
    // end.
    closeOverlay(content);
    waitTask(std::move(sheet));
}

// The server accepts a new collection but returns id 0, which can't be used to add the title. The
// sheet therefore asks the user to choose the collection from the reloaded list, and no add
// request may go out.
void CollectionsTest::sheetCreateWithoutData()
{
    signIn();
    m_server->on("GET", QStringLiteral("/api/user/post-collections"), TestResponse::json(dump({{"data", Json::array()}})));
    m_server->on("POST", QStringLiteral("/api/user/post-collections"), TestResponse::json(dump({{"message", "ok"}, {"data", {{"id", 0}}}})));
    auto sheet = showAddToCollectionSheet(host(), Resource::fromJson(Json{{"id", 101}}));
    AddToCollectionContent *content = nullptr;
    QVERIFY(waitUntil([&] { return (content = m_navigator->window()->findChild<AddToCollectionContent *>()) && content->panel()->value(); }));
    bool empty = false;
    for (QLabel *label : content->findChildren<QLabel *>())
        empty = empty || label->text() == QStringLiteral("ابتدا یک کالکشن بسازید.");
    QVERIFY(empty);
    auto creation = content->createCollection();
    QWidget *form = nullptr;
    QVERIFY(waitUntil([&] { return (form = m_navigator->window()->findChild<QWidget *>("personal-collection-form")); }));
    form->findChild<QLineEdit *>("collection-form-title")->setText(QStringLiteral("New"));
    form->findChild<QAbstractButton *>("collection-form-submit")->click();
    waitTask(std::move(creation));
    QVERIFY(snackShown(QStringLiteral("کالکشن ساخته شد. برای افزودن عنوان، آن را انتخاب کنید.")));
    // Counts the exact target of the sheet's list. The POST that creates goes to the same path but
    // has no such query, so it is not counted; 2 means the first load and the reload.
    QVERIFY(waitUntil([&] { return targets(QStringLiteral("/api/user/post-collections")).count(QStringLiteral("/api/user/post-collections?page=1&per_page=80")) == 2; }));
    // An add goes to an address with "/posts/" in it, so none in the log means that nothing was
    // added under the unusable id.
    for (const TestRequest &request : m_server->requests())
        QVERIFY(!request.path.contains(QStringLiteral("/posts/")));
    QVERIFY(isModalOverlayOpen(host()));
    closeOverlay(content);
    waitTask(std::move(sheet));
}

// A count that isn't a number, "x", gives way to the number of thumbnails, here 3, while the text
// "7" is read as a number. A reply to a change yields a collection just when "data" is an object:
// a missing "data" and an array give none.
void CollectionsTest::sheetCountFromThumbnails()
{
    const Resource collection = Resource::fromJson(
        Json{{"id", 1}, {"post_count", "x"}, {"post_thumbnails", Json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}})}});
    QCOMPARE(collectionTitleCount(collection), 3);
    QCOMPARE(collectionTitleCount(Resource::fromJson(Json{{"posts_count", "7"}})), 7);
    QVERIFY(!collectionFromMutationResult(Json{{"message", "ok"}}));
    QVERIFY(!collectionFromMutationResult(Json{{"data", Json::array()}}));
    QCOMPARE(collectionFromMutationResult(Json{{"data", {{"id", 8}}}})->integer("id"), 8);
}

// As in the other test source, the moc output has to follow because the Q_OBJECT class is defined
// here and not in a header.
APP_TEST_MAIN(CollectionsTest)
#include "tst_collections.moc"
