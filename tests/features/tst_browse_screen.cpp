// The browse page against a loopback service: what it asks and when, paging, generations, the
// actor filter, failures and what the page shows for each.
#include "features/browse/browse_screen.h"
#include "features/browse/search_results_p.h"

#include "core/json.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "shared/controls.h"
#include "shared/post_grid.h"
#include "shared/pull_to_refresh.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QtTest>

using namespace testsupport;
using namespace std::chrono_literals;

// Registers Json with Qt's meta-type system so that addColumn<Json> and QFETCH(Json, ...) can
// carry it inside a QVariant. It has to stand at global scope, ahead of its first use as a column
// type.
Q_DECLARE_METATYPE(Json)

namespace {

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Titles `first`..`first + count - 1`; `dubbed` decides each one's flag.
Json titles(int first, int count, const std::function<Json(int id)> &dubbed = {})
{
    // Starts as an explicit array, so a count of zero still answers with an empty list under
    // "data" instead of null.
    Json list = Json::array();
    for (int id = first; id < first + count; ++id) {
        // Without a `dubbed` callback the title has no "flags" key at all, which differs from a
        // flag that is present and false.
        Json title = {{"id", id}, {"title", "Title " + std::to_string(id)}};
        if (dubbed)
            title["flags"] = {{"is_dubbed", dubbed(id)}};
        list.push_back(title);
    }
    return Json{{"data", list}};
}

// Same envelope as titles(), with both an id and a slug for every actor, e.g. id 7 gives
// "actor-7".
Json actors(int first, int count)
{
    Json list = Json::array();
    for (int id = first; id < first + count; ++id)
        list.push_back({{"id", id}, {"title", "Actor " + std::to_string(id)}, {"slug", "actor-" + std::to_string(id)}});
    return Json{{"data", list}};
}

// Keeps list order and repeats, so comparing the result with an expected list also catches
// reordering and duplicates.
QList<qint64> ids(const ResourceList &list)
{
    QList<qint64> out;
    for (const Resource &r : list)
        out << r.id();
    return out;
}

// The second argument is a length, not an end: range(500, 4) is 500, 501, 502, 503.
QList<qint64> range(int first, int count)
{
    QList<qint64> out;
    for (int i = first; i < first + count; ++i)
        out << i;
    return out;
}

// A missing or non-numeric page becomes 0, since toInt() reports failure that way, so a handler
// comparing with 1 or 2 does not mistake it for a real page.
int page(const TestRequest &request)
{
    return request.queryValue(QStringLiteral("page")).toInt();
}

// Returns the text of the first empty-message widget that would be visible if `area` were.
// isVisibleTo() ignores whether `area` itself is hidden, for instance behind the other result tab.
// With no such widget the result is an empty string.
QString emptyMessage(QWidget *area)
{
    for (QObject *message : area->findChildren<QObject *>(QStringLiteral("empty-message"))) {
        if (auto *widget = qobject_cast<QWidget *>(message); widget && widget->isVisibleTo(area))
            return message->property("text").toString();
    }
    return {};
}

} // namespace

// Each test function, and each data row of one, gets a fresh server and a signed-out client from
// init(). A test then registers its handlers and signs in if it needs to before calling open(),
// because opening the page already starts the first load.
class BrowseScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void viewedTitlesPageNearTheEnd();
    void signedOutAsksNothing();
    void typingSearchesOncePerPause();
    void blankQueryShowsViewedWithoutActors();
    void topShortcutSearchesWithBadge();
    void dubbedOnlyKeepsDubbedOfEveryPage();
    void dubbedOnlyFetchesOnWhileNothingIsKept();
    void oldSearchPageNeverAppended();
    void actorPagesDropShownIds();
    void actorChoiceFiltersTitles_data();
    void actorChoiceFiltersTitles();
    void pillDeleteReloadsWithoutPerson();
    void laterPageFailureReplacesTitles();
    void clearResetsEveryFilter();
    void badge_data();
    void badge();
    void clearButtonFollowsText();
    void clearLeavesTheFocusInTheField_data();
    void clearLeavesTheFocusInTheField();
    void queryFieldFollowsItsText_data();
    void queryFieldFollowsItsText();
    void enterSearchesAndIsConsumed();
    void promptOverHeldActors();
    void actorCardLines_data();
    void actorCardLines();
    void actorColumns_data();
    void actorColumns();
    void actorAvatar_data();
    void actorAvatar();

private:
    BrowseScreen *open(const BrowseArguments &arguments = {});
    void signIn();
    QStringList targets(const QString &path) const;

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
};

// Order matters: the server must exist before its base URL can be handed to the shared client.
// api() outlives a single test, so the token is cleared to keep a sign-in from leaking into the
// next one.
void BrowseScreenTest::init()
{
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(api().clearToken());
}

void BrowseScreenTest::cleanup()
{
    // The window goes first and takes the screen with it, so no page is left to react to the
    // cleared token or to ask a server that is gone.
    m_window.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Stores a token and a user with id 3 straight in the client, so no login route is needed on the
// server. Call it before open(): the first load depends on whether someone is signed in.
void BrowseScreenTest::signIn()
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

// Shows the page in a right-to-left window and returns it. The window owns the screen, so the
// pointer is good until cleanup() or another open(). Default timings are used, which means the
// typing pause is in force.
BrowseScreen *BrowseScreenTest::open(const BrowseArguments &arguments)
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; addWidget() hands it to the window, which deletes it from then on.
    auto *screen = new BrowseScreen(arguments, BrowseTimings{});
    layout->addWidget(screen);
    // The fixed size decides how many cards fit, and with that the scroll ranges and how many
    // pages the screen fetches by itself. Tests that scroll depend on it.
    m_window->resize(1280, 720);
    m_window->show();
    // Lets the show and layout events run, so that geometry and visibility are settled before the
    // caller looks at them.
    QCoreApplication::processEvents();
    return screen;
}

// Gives path and query exactly as received, in the order of the server's log. Comparisons against
// it therefore pin the order of the parameters as well as their values, and the number of requests
// for that path.
QStringList BrowseScreenTest::targets(const QString &path) const
{
    QStringList out;
    for (const TestRequest &request : m_server->requests(path))
        out << QString::fromUtf8(request.target);
    return out;
}

// Walks three pages of viewed titles by scrolling and checks the exact pixel at which the next
// page is asked for, then that a short page ends the paging.
void BrowseScreenTest::viewedTitlesPageNearTheEnd()
{
    signIn();
    m_server->on("GET", "/api/user/posts/viewed", [](const TestRequest &request) {
        // Page 1 gives ids 1 to 30, page 2 gives 31 to 60, and page 3 gives the 15 ids 61 to 75.
        // Being shorter than per_page=30, the third page tells the screen that nothing follows.
        const int number = page(request);
        return TestResponse::json(dump(titles((number - 1) * 30 + 1, number == 3 ? 15 : 30)));
    });
    BrowseScreen *screen = open();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(screen->posts().size(), 30);
    QCOMPARE(screen->scaffold()->postResults()->showing(), ResultsShowing::List);
    QCOMPARE(targets("/api/user/posts/viewed"), QStringList{"/api/user/posts/viewed?page=1&per_page=30"});
    QCOMPARE(screen->scaffold()->actorResults()->showing(), ResultsShowing::Prompt);

    QScrollBar *bar = screen->scaffold()->postResults()->grid()->verticalScrollBar();
    // The next steps need a position that lies further from the end than the prefetch distance. On
    // a shorter range setValue() would clamp to the minimum and the boundary would not be tested.
    QVERIFY(bar->maximum() > BrowseScreen::kTitlesPrefetch + 1);
    // One step outside the prefetch distance, which must not start a load; the position set next
    // is exactly on it and must. The flag is read without waiting because the load starts inside
    // the scroll bar's change signal.
    bar->setValue(bar->maximum() - BrowseScreen::kTitlesPrefetch - 1);
    QVERIFY(!screen->isLoadingMore());
    bar->setValue(bar->maximum() - BrowseScreen::kTitlesPrefetch);
    QVERIFY(screen->isLoadingMore());
    QVERIFY(waitUntil([&] { return screen->page() == 2 && !screen->isLoadingMore(); }));
    QCOMPARE(ids(screen->posts()), range(1, 60));
    // maximum() is read again because the 30 added titles have lengthened the range.
    bar->setValue(bar->maximum());
    QVERIFY(waitUntil([&] { return screen->page() == 3 && !screen->isLoadingMore(); }));
    QCOMPARE(screen->posts().size(), 75);
    QVERIFY(!screen->hasMore());
    // Moves one step back and then to the end, since setting a scroll bar to the value it already
    // has emits no signal and would prove nothing.
    bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    QVERIFY(!screen->isLoadingMore());
    QCOMPARE(targets("/api/user/posts/viewed"),
             (QStringList{"/api/user/posts/viewed?page=1&per_page=30", "/api/user/posts/viewed?page=2&per_page=30",
                          "/api/user/posts/viewed?page=3&per_page=30"}));
}

// With nobody signed in there is no viewed list to ask for, so the page settles on its empty state
// without a request. The actors side shows a prompt instead, because there an empty query means
// nothing was searched yet.
void BrowseScreenTest::signedOutAsksNothing()
{
    BrowseScreen *screen = open();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(screen->scaffold()->postResults()->showing(), ResultsShowing::Empty);
    QCOMPARE(emptyMessage(screen->scaffold()->postResults()), QStringLiteral("نتیجه‌ای پیدا نشد."));
    QTest::mouseClick(screen->scaffold()->tabButton(SearchResultTab::Actors), Qt::LeftButton);
    QCOMPARE(screen->resultTab(), SearchResultTab::Actors);
    QVERIFY(screen->scaffold()->tabButton(SearchResultTab::Actors)->isSelected());
    QVERIFY(!screen->scaffold()->tabButton(SearchResultTab::Posts)->isSelected());
    QCOMPARE(screen->scaffold()->actorResults()->showing(), ResultsShowing::Prompt);
    QCOMPARE(emptyMessage(screen->scaffold()->actorResults()), QStringLiteral("نام بازیگر را جست‌وجو کنید."));
    // Checked a second time because switching the tab must not cause a request either.
    QCOMPARE(m_server->requestCount(), 0);
}

// Five keystrokes must lead to one search, made of one title request and one actor request after
// the typing pause.
void BrowseScreenTest::typingSearchesOncePerPause()
{
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 3))));
    m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(dump(actors(1, 2))));
    BrowseScreen *screen = open();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    // Taken after the first load has ended, so a later difference can be put down to the typed
    // search alone.
    const int generation = screen->generation();
    QTest::keyClicks(screen->scaffold()->queryField(), QStringLiteral("north"));
    QVERIFY(screen->isSearchPending());
    // The generation moves when a search starts, not when one is scheduled, so the titles on show
    // stay current during the pause.
    QCOMPARE(screen->generation(), generation);
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(waitUntil([&] { return !screen->isLoading() && !screen->isActorLoading(); }));
    // Had every key started its own search, the generation would have risen by five.
    QCOMPARE(screen->generation(), generation + 1);
    QCOMPARE(targets("/api/posts"), QStringList{"/api/posts?page=1&per_page=30&q=north&direction=desc"});
    QCOMPARE(targets("/api/posts/filters/cast"), QStringList{"/api/posts/filters/cast?q=north&page=1&per_page=30"});
    QCOMPARE(m_server->requestCount(), 2);
    QCOMPARE(screen->posts().size(), 3);
    QCOMPARE(screen->actors().size(), 2);
}

// Three spaces count as no query: submitting them loads the viewed titles again and leaves the
// actors alone.
void BrowseScreenTest::blankQueryShowsViewedWithoutActors()
{
    signIn();
    m_server->on("GET", "/api/user/posts/viewed", TestResponse::json(dump(titles(1, 4))));
    BrowseScreen *screen = open();
    // The opening request must be on the log first; otherwise the wait for two requests below
    // could not tell it from the one made by submitSearch().
    QVERIFY(m_server->waitForRequests(1));
    QTest::keyClicks(screen->scaffold()->queryField(), QStringLiteral("   "));
    // Runs the search at once instead of waiting out the typing pause.
    screen->submitSearch();
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(targets("/api/user/posts/viewed").size(), 2);
    QVERIFY(m_server->requests("/api/posts/filters/cast").isEmpty());
    QVERIFY(!screen->isActorLoading());
    QVERIFY(!screen->actorHasMore());
}

// Opening with a type and the top list set is already a search, so even a signed-in user gets
// /api/posts and not the viewed titles.
void BrowseScreenTest::topShortcutSearchesWithBadge()
{
    signIn();
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 2))));
    BrowseArguments arguments;
    arguments.initialType = QStringLiteral("movie");
    arguments.top250Imdb = true;
    BrowseScreen *screen = open(arguments);
    QVERIFY(m_server->waitForRequests(1));
    // The arguments name no sort order; sort=imdb_rate follows from the top_250_imdb choice.
    QCOMPARE(targets("/api/posts"),
             QStringList{"/api/posts?page=1&per_page=30&post_types=movie&top_250_imdb=true&sort=imdb_rate&direction=desc"});
    // The type and the top list count as one filter each. The badge writes the number in Persian
    // digits.
    QCOMPARE(screen->scaffold()->filtersButton()->badgeText(), QStringLiteral("۲"));
    QVERIFY(m_server->requests("/api/user/posts/viewed").isEmpty());
}

// The dubbed filter works on the client: the screen drops titles from the pages it receives and
// goes on fetching while the view is not full.
void BrowseScreenTest::dubbedOnlyKeepsDubbedOfEveryPage()
{
    // Every page as the service sends it holds 30; a fifth of each is dubbed, in loose spellings.
    m_server->on("GET", "/api/posts", [](const TestRequest &request) {
        // Ids run on from page to page, 30 at a time. Those divisible by five carry " Yes ", which
        // must be read as true despite its capital and spaces; the number 0, the text "false" and
        // a plain false must be read as not dubbed.
        const int number = page(request);
        return TestResponse::json(dump(titles((number - 1) * 30 + 1, 30, [](int id) -> Json {
            switch (id % 5) {
            case 0: return " Yes ";
            case 1: return 0;
            case 2: return "false";
            default: return false;
            }
        })));
    });
    BrowseArguments arguments;
    arguments.dubbedOnly = true;
    BrowseScreen *screen = open(arguments);
    QVERIFY(waitUntil([&] { return !screen->isLoading() && !screen->isLoadingMore() && !screen->posts().isEmpty(); }));
    // Six kept titles do not fill the view, so further pages come at once.
    QVERIFY(waitUntil([&] { return !screen->isLoadingMore(); }));
    // How many pages are fetched depends on how many cards fill the view, so the expected ids are
    // worked out from the page reached. With two pages they are 5, 10, ... 60, twelve titles.
    const int pages = screen->page();
    QVERIFY(pages >= 2);
    QList<qint64> expected;
    for (int id = 5; id <= pages * 30; id += 5)
        expected << id;
    QCOMPARE(ids(screen->posts()), expected);
    // Whether more follows is judged by the 30 titles received, not the six kept. Judging by the
    // kept ones would end the paging after page 1.
    QVERIFY(screen->hasMore());
    // The service is not told about the filter, so no request may mention it.
    for (const TestRequest &request : m_server->requests("/api/posts"))
        QVERIFY(!request.target.contains("dub"));
}

// Two whole pages without a dubbed title must not look like an empty result: the screen fetches on
// until page 3 yields one.
void BrowseScreenTest::dubbedOnlyFetchesOnWhileNothingIsKept()
{
    m_server->on("GET", "/api/posts", [](const TestRequest &request) {
        const int number = page(request);
        if (number < 3)
            return TestResponse::json(dump(titles((number - 1) * 30 + 1, 30, [](int) -> Json { return false; })));
        // Ids 61 to 70, of which 64 alone is dubbed. Ten titles are fewer than a full page, so the
        // fetching ends here.
        return TestResponse::json(dump(titles(61, 10, [](int id) -> Json { return id == 64; })));
    });
    BrowseArguments arguments;
    arguments.dubbedOnly = true;
    BrowseScreen *screen = open(arguments);
    QStringList shown;
    // Notes which panel the titles show at every presentation, so that a passing flash of the
    // empty panel is caught and not just the final state. The connection is made after open(), so
    // anything presented earlier is not in the list.
    connect(screen, &BrowseScreen::presented, screen, [&] {
        const ResultsShowing s = screen->scaffold()->postResults()->showing();
        shown << (s == ResultsShowing::Loading ? "loading" : s == ResultsShowing::Empty ? "empty" : "other");
    });
    QVERIFY(waitUntil([&] { return screen->page() == 3 && !screen->isLoadingMore(); }));
    QCOMPARE(ids(screen->posts()), QList<qint64>{64});
    QVERIFY(!screen->hasMore());
    QCOMPARE(shown.last(), QStringLiteral("other"));
    shown.removeLast();
    // While nothing was kept the titles stayed on their loading panel, never the empty one.
    QCOMPARE(shown.count("empty"), 0);
    QCOMPARE(m_server->requests("/api/posts").size(), 3);
}

// A page of an earlier search that arrives after a new search has finished must be thrown away.
// The server holds page 2 of "old" back until the results of "new" are on show.
void BrowseScreenTest::oldSearchPageNeverAppended()
{
    m_server->on("GET", "/api/posts", [](const TestRequest &request) {
        if (request.queryValue("q") == QLatin1String("old") && page(request) == 2)
            return TestResponse::hold();
        if (request.queryValue("q") == QLatin1String("old"))
            return TestResponse::json(dump(titles(1, 30)));
        // Any query other than "old" gets ids 500 to 503, which cannot be confused with the old
        // search's 1 to 60.
        return TestResponse::json(dump(titles(500, 4)));
    });
    m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(dump(actors(1, 1))));
    BrowseScreen *screen = open();
    screen->scaffold()->queryField()->setText(QStringLiteral("old"));
    screen->submitSearch();
    QVERIFY(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 30; }));
    QScrollBar *bar = screen->scaffold()->postResults()->grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(screen->isLoadingMore());
    // The old page's request must have reached the server before the next search begins, or there
    // would be nothing to answer late.
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }));

    screen->scaffold()->queryField()->setText(QStringLiteral("new"));
    screen->submitSearch();
    QVERIFY(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 4; }));
    const int before = m_server->requestCount();
    // Answers with ids 31 to 60. If they were appended, the list would hold 34 titles instead of
    // four.
    QVERIFY(m_server->answerHeld(TestResponse::json(dump(titles(31, 30)))));
    // A request sent after the old page's answer has come back once that answer was read too.
    m_server->on("GET", "/api/posts/filters", TestResponse::json(R"({"data":{}})"));
    waitTask(api().postFilters());
    // Shows that postFilters() really went to the server. An answer from a cache would come back
    // without passing through the network and so would not prove that the old page had been read.
    QVERIFY(m_server->requestCount() > before);
    QCOMPARE(ids(screen->posts()), range(500, 4));
    QCOMPARE(screen->page(), 1);
}

// Actor pages may overlap, and an id already on show must not be added twice.
void BrowseScreenTest::actorPagesDropShownIds()
{
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 1))));
    m_server->on("GET", "/api/posts/filters/cast", [](const TestRequest &request) {
        // Page 1 holds ids 1 to 30 and later pages 25 to 54. The six ids 25 to 30 repeat, so page
        // 2 adds 24 and the list ends at 54.
        return TestResponse::json(dump(page(request) == 1 ? actors(1, 30) : actors(25, 30)));
    });
    BrowseScreen *screen = open();
    screen->scaffold()->queryField()->setText(QStringLiteral("actor"));
    screen->submitSearch();
    // Brings the actor grid to the front, so that it is laid out and has a scroll range to work
    // with.
    screen->setResultTab(SearchResultTab::Actors);
    QVERIFY(waitUntil([&] { return !screen->isActorLoading() && screen->actors().size() == 30; }));
    QCOMPARE(screen->scaffold()->actorResults()->showing(), ResultsShowing::List);
    QScrollBar *bar = screen->scaffold()->actorResults()->grid()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QVERIFY(screen->isActorLoadingMore());
    QVERIFY(waitUntil([&] { return !screen->isActorLoadingMore(); }));
    QCOMPARE(ids(screen->actors()), range(1, 54));
    QCOMPARE(screen->actorPage(), 2);
    // The page held 30 before its repeats went, so more may follow.
    QVERIFY(screen->actorHasMore());
    QCOMPARE(targets("/api/posts/filters/cast").last(), QStringLiteral("/api/posts/filters/cast?q=actor&page=2&per_page=30"));
    // Cards only near the view: at the end, the first rows are gone.
    ActorGrid *grid = screen->scaffold()->actorResults()->grid();
    // Reaching the end may ask for a further page, which the handler answers with the same ids 25
    // to 54. They are all on show already, so the count must stay at 54.
    bar->setValue(bar->maximum());
    QVERIFY(waitUntil([&] { return !screen->isActorLoadingMore(); }));
    QCOMPARE(screen->actors().size(), 54);
    QVERIFY(grid->cards().size() < 54);
    for (ActorSearchCard *card : grid->cards()) {
        // Cards may exist a set distance beyond the view. Above it, one more row, a cell's height
        // plus its spacing, is tolerated.
        QVERIFY(card->geometry().bottom() >= -ActorGrid::kBuiltBeyondView - ActorGrid::kCellHeight - ActorGrid::kSpacing);
        QVERIFY(card->geometry().top() <= grid->viewport()->height() + ActorGrid::kBuiltBeyondView);
    }
}

// Covers what identifies an actor to the service: the slug when there is one, otherwise the id as
// text. With neither, the choice still shows and counts as a filter but no casts parameter is
// sent.
void BrowseScreenTest::actorChoiceFiltersTitles_data()
{
    QTest::addColumn<Json>("actor");
    QTest::addColumn<QString>("casts");
    QTest::addColumn<int>("badge");
    QTest::newRow("by slug") << Json{{"id", 7}, {"slug", "nora-north"}, {"title", "Nora North"}} << "nora-north" << 1;
    QTest::newRow("by id without a slug") << Json{{"id", 7}, {"title", "Nora North"}} << "7" << 1;
    QTest::newRow("neither: shown and counted, not sent") << Json{{"id", 0}, {"title", "Nora North"}} << "" << 1;
}

// Choosing an actor card turns the page from a text search into that actor's titles: the titles
// tab comes back, the query empties, the pill names the actor and the request filters by cast.
void BrowseScreenTest::actorChoiceFiltersTitles()
{
    QFETCH(Json, actor);
    QFETCH(QString, casts);
    QFETCH(int, badge);
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 2))));
    m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(dump(Json{{"data", Json::array({actor})}})));
    BrowseScreen *screen = open();
    // Each row its own query, so no row sees another's cached answer.
    screen->scaffold()->queryField()->setText(QStringLiteral("nora ") + QLatin1String(QTest::currentDataTag()));
    screen->submitSearch();
    screen->setResultTab(SearchResultTab::Actors);
    QVERIFY(waitUntil([&] { return !screen->isActorLoading() && screen->actors().size() == 1; }));
    QList<ActorSearchCard *> cards = screen->scaffold()->actorResults()->grid()->cards();
    QCOMPARE(cards.size(), 1);
    // Empties the log so that the first /api/posts entry read below comes after the choice and not
    // from the text search.
    m_server->clearLog();
    // Emits the card's own signal with its own actor, which tests the screen's reaction without
    // depending on where the card lies.
    Q_EMIT cards.first()->chosen(cards.first()->actor());

    QCOMPARE(screen->resultTab(), SearchResultTab::Posts);
    QVERIFY(screen->scaffold()->queryField()->text().isEmpty());
    QVERIFY(screen->scaffold()->actorPill()->isVisible());
    QCOMPARE(screen->scaffold()->actorPill()->text(), QStringLiteral("آثار Nora North"));
    QCOMPARE(screen->scaffold()->filtersButton()->count(), badge);
    QVERIFY(m_server->waitForRequests(1));
    // value(0) gives an empty string if nothing was logged, so a missing request fails the
    // comparison instead of reading out of bounds.
    const QString target = targets("/api/posts").value(0);
    if (casts.isEmpty())
        QCOMPARE(target, QStringLiteral("/api/posts?page=1&per_page=30&direction=desc"));
    else
        QCOMPARE(target, QStringLiteral("/api/posts?page=1&per_page=30&casts=%1&direction=desc").arg(casts));
    QVERIFY(m_server->requests("/api/user/posts/viewed").isEmpty());
}

// Deleting the pill removes the person filter. With no query and no other filter left, the page
// goes back to the viewed titles, so ids 100 and 101 replace 1 and 2.
void BrowseScreenTest::pillDeleteReloadsWithoutPerson()
{
    signIn();
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 2))));
    m_server->on("GET", "/api/user/posts/viewed", TestResponse::json(dump(titles(100, 2))));
    BrowseFilters filters;
    filters.cast = Resource::fromJson(Json{{"id", 9}, {"slug", "ali"}, {"title", "Ali"}});
    BrowseScreen *screen = open(BrowseArguments::from(filters));
    QVERIFY(m_server->waitForRequests(1));
    // The actor has both id 9 and slug "ali"; the slug is what gets sent.
    QCOMPARE(targets("/api/posts"), QStringList{"/api/posts?page=1&per_page=30&casts=ali&direction=desc"});
    QCOMPARE(screen->scaffold()->actorPill()->text(), QStringLiteral("آثار Ali"));
    QTest::mouseClick(screen->scaffold()->actorPill()->deleteButton(), Qt::LeftButton);
    // Checked before any waiting: the pill goes at once, not when the new titles arrive.
    QVERIFY(!screen->scaffold()->actorPill()->isVisible());
    QVERIFY(m_server->waitForRequests(2));
    QCOMPARE(targets("/api/user/posts/viewed"), QStringList{"/api/user/posts/viewed?page=1&per_page=30"});
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(ids(screen->posts()), (QList<qint64>{100, 101}));
}

// When a later page fails, the error panel takes the place of the whole list although the 30
// loaded titles are still held. Pulling to refresh is the way back and starts again from page 1.
void BrowseScreenTest::laterPageFailureReplacesTitles()
{
    bool fail = true;
    // Captures `fail` by reference, so clearing it further down makes the same handler succeed.
    m_server->on("GET", "/api/posts", [&fail](const TestRequest &request) {
        if (page(request) == 2 && fail)
            return TestResponse::json(R"({"message":"خطای سرور"})", 500);
        return TestResponse::json(dump(titles(1, 30)));
    });
    m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(dump(actors(1, 1))));
    BrowseScreen *screen = open();
    screen->scaffold()->queryField()->setText(QStringLiteral("x"));
    screen->submitSearch();
    QVERIFY(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 30; }));
    QScrollBar *bar = screen->scaffold()->postResults()->grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(waitUntil([&] { return bool(screen->error()); }));
    SearchPostResults *results = screen->scaffold()->postResults();
    QCOMPARE(results->showing(), ResultsShowing::Failure);
    QVERIFY(results->errorPanel());
    // The panel offers no retry button here, which is why the test recovers by way of the pull.
    QVERIFY(!results->errorPanel()->findChild<QWidget *>(QStringLiteral("error-retry")));
    QCOMPARE(screen->posts().size(), 30);

    fail = false;
    m_server->clearLog();
    PullToRefresh *pull = results->pullToRefresh();
    QVERIFY(pull);
    waitTask(pull->refresh());
    QCOMPARE(results->showing(), ResultsShowing::List);
    QVERIFY(!screen->error());
    // One request for page 1 with the query kept; the failed page 2 is not asked for again.
    QCOMPARE(targets("/api/posts"), QStringList{"/api/posts?page=1&per_page=30&q=x&direction=desc"});
}

// The clear button does more than empty the text: it drops every filter, the badge and the pill,
// and cancels the search that typing had scheduled.
void BrowseScreenTest::clearResetsEveryFilter()
{
    signIn();
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 2))));
    m_server->on("GET", "/api/user/posts/viewed", TestResponse::json(dump(titles(100, 1))));
    m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(dump(actors(1, 1))));
    // Four filters of different kinds, so that a reset which forgets one of them shows up in
    // isAtDefaults() or in the checks after it.
    BrowseFilters filters;
    filters.cast = Resource::fromJson(Json{{"slug", "ali"}, {"title", "Ali"}});
    filters.genre = Resource::fromJson(Json{{"slug", "drama"}});
    filters.top250Imdb = true;
    filters.status = QStringLiteral("coming_soon");
    BrowseScreen *screen = open(BrowseArguments::from(filters));
    QVERIFY(m_server->waitForRequests(1));
    QTest::keyClicks(screen->scaffold()->queryField(), QStringLiteral("ab"));
    QVERIFY(screen->scaffold()->clearButton()->isVisible());
    QTest::mouseClick(screen->scaffold()->clearButton(), Qt::LeftButton);
    // Typing "ab" had started the pause. Were it left running, a second search would follow the
    // reset.
    QVERIFY(!screen->isSearchPending());
    QVERIFY(screen->filters().isAtDefaults());
    QVERIFY(!screen->filters().top250Imdb);
    QVERIFY(!screen->filters().castLabel);
    QCOMPARE(screen->scaffold()->filtersButton()->badgeText(), QString());
    QVERIFY(!screen->scaffold()->actorPill()->isVisible());
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    // Id 100 is served by the viewed handler alone, which proves that the page reloaded without
    // query or filters.
    QCOMPARE(ids(screen->posts()), QList<qint64>{100});
}

// Zero gives an empty text rather than a zero, and numbers of two digits are converted digit by
// digit.
void BrowseScreenTest::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("three in Persian digits") << 3 << "۳";
    QTest::newRow("twelve") << 12 << "۱۲";
}

void BrowseScreenTest::badge()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    SearchFiltersButton button;
    button.setCount(count);
    QCOMPARE(button.badgeText(), text);
}

// The clear button shows and hides with each edit of the text, independent of whether a search has
// run.
void BrowseScreenTest::clearButtonFollowsText()
{
    BrowseScreen *screen = open();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    SearchQueryEdit *field = screen->scaffold()->queryField();
    // The field takes the keyboard focus when the page opens.
    m_window->activateWindow();
    // QApplication::focusWidget() reports a widget of the active window, so activation has to be
    // waited for before the focus can be checked.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    QVERIFY(!screen->scaffold()->clearButton()->isVisible());
    const int generation = screen->generation();
    QTest::keyClick(field, Qt::Key_A);
    QVERIFY(screen->scaffold()->clearButton()->isVisible());
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!screen->scaffold()->clearButton()->isVisible());
    // The results have not changed: no search ran yet.
    QCOMPARE(screen->generation(), generation);
}

void BrowseScreenTest::clearLeavesTheFocusInTheField_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("a click on the clear button") << false;
    QTest::newRow("Space on the clear button") << true;
}

// The clear button hides itself once the text is gone; the focus its press took goes back to the
// field, so what the user types next is the new search.
void BrowseScreenTest::clearLeavesTheFocusInTheField()
{
    QFETCH(bool, byKeyboard);
    BrowseScreen *screen = open();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    SearchQueryEdit *field = screen->scaffold()->queryField();
    QAbstractButton *clear = screen->scaffold()->clearButton();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClicks(field, QStringLiteral("north"));
    QVERIFY(clear->isVisible());
    if (byKeyboard) {
        // Focus is given the way tabbing would give it, so the Space key presses the button while
        // the field is without focus.
        clear->setFocus(Qt::TabFocusReason);
        QTest::keyClick(clear, Qt::Key_Space);
    } else {
        // The click is sent to the native window at the button's mapped centre, so Qt finds the
        // target and moves the focus as it would for a real press.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, clear->mapTo(m_window.get(), clear->rect().center()));
    }
    QVERIFY(field->text().isEmpty());
    QVERIFY(!clear->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    // Types into whatever has the focus, not into the field by name. If the focus had gone
    // elsewhere, the text would not arrive in the field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("south"));
    QCOMPARE(field->text(), QStringLiteral("south"));
}

// The side follows the first letters that have a direction. Digits do not decide it, so "۲۰ شمال"
// still goes to the right, and an empty field goes by its Persian hint.
void BrowseScreenTest::queryFieldFollowsItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edge");
    QTest::newRow("empty, by its Persian hint") << QString() << int(Qt::AlignRight);
    QTest::newRow("Persian") << QStringLiteral("شمال") << int(Qt::AlignRight);
    QTest::newRow("Latin") << QStringLiteral("north") << int(Qt::AlignLeft);
    QTest::newRow("Persian after digits") << QStringLiteral("۲۰ شمال") << int(Qt::AlignRight);
}

void BrowseScreenTest::queryFieldFollowsItsText()
{
    QFETCH(QString, text);
    QFETCH(int, edge);
    SearchQueryEdit field;
    // Begins with Latin text so that every row is a real change. Setting an empty field to empty
    // would leave the return from left to right untested.
    field.setText(QStringLiteral("x"));
    field.setText(text);
    // An alignment in Qt is mirrored by a right-to-left layout. visualAlignment() resolves that to
    // the side actually seen, and the mask drops the vertical part.
    QCOMPARE(int(QStyle::visualAlignment(field.layoutDirection(), field.alignment()) & (Qt::AlignLeft | Qt::AlignRight)), edge);
}

// Return and the keypad's Enter both submit the query, and neither may travel on to the parent,
// where it could trigger something else.
void BrowseScreenTest::enterSearchesAndIsConsumed()
{
    // A key event that a child does not accept is passed to its parent widget, so this counter
    // shows whether the field let one through.
    struct Parent : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent *) override { ++keys; }
    } parent;
    auto *field = new SearchQueryEdit(&parent);
    int submitted = 0;
    connect(field, &SearchQueryEdit::submitted, field, [&] { ++submitted; });
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(submitted, 2);
    QCOMPARE(parent.keys, 0);
    // An ordinary key must still reach the text, which guards against a handler that swallows
    // everything.
    QTest::keyClick(field, Qt::Key_B);
    QCOMPARE(field->text(), QStringLiteral("b"));
}

// An emptied query puts the prompt over the actors even though the last search's three are still
// held, because the list no longer answers what the field says.
void BrowseScreenTest::promptOverHeldActors()
{
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(1, 2))));
    m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(dump(actors(1, 3))));
    BrowseScreen *screen = open();
    screen->scaffold()->queryField()->setText(QStringLiteral("north"));
    screen->submitSearch();
    QVERIFY(waitUntil([&] { return !screen->isActorLoading() && screen->actors().size() == 3; }));
    // Empties the field by editing, not with the clear button, which would reset the search. The
    // new search is still waiting for its pause when the tab is clicked, so the actors have not
    // been dropped yet.
    QTest::keyClick(screen->scaffold()->queryField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(screen->scaffold()->queryField(), Qt::Key_Backspace);
    QVERIFY(screen->scaffold()->queryField()->text().isEmpty());
    QTest::mouseClick(screen->scaffold()->tabButton(SearchResultTab::Actors), Qt::LeftButton);
    QCOMPARE(screen->actors().size(), 3);
    QCOMPARE(screen->scaffold()->actorResults()->showing(), ResultsShowing::Prompt);
}

// A second name line appears when the Persian name is neither blank nor the same as the title. The
// count line appears for a count above zero and is left out when the count is zero or missing.
void BrowseScreenTest::actorCardLines_data()
{
    QTest::addColumn<Json>("actor");
    QTest::addColumn<QString>("nameLine");
    QTest::addColumn<QString>("countLine");
    QTest::newRow("Persian name as the title: one name line")
        << Json{{"title", "Nora"}, {"name_fa", "Nora"}, {"posts_count", 12}} << "" << "۱۲ عنوان";
    QTest::newRow("another Persian name, no titles counted")
        << Json{{"title", "Nora"}, {"name_fa", "نورا"}, {"posts_count", 0}} << "نورا" << "";
    QTest::newRow("a blank Persian name") << Json{{"title", "Nora"}, {"name_fa", "  "}} << "" << "";
}

void BrowseScreenTest::actorCardLines()
{
    QFETCH(Json, actor);
    QFETCH(QString, nameLine);
    QFETCH(QString, countLine);
    ActorSearchCard card(Resource::fromJson(actor));
    QCOMPARE(card.titleText(), QStringLiteral("Nora"));
    // A line that is not needed has no label at all, so a null pointer is compared as an empty
    // text.
    QCOMPARE(card.nameLine() ? card.nameLine()->text() : QString(), nameLine);
    QCOMPARE(card.countLine() ? card.countLine()->text() : QString(), countLine);
}

// Each pair of rows sits on both sides of a limit: 1024, 650 and 430 are the smallest widths for
// four, three and two columns, and one pixel less loses a column.
void BrowseScreenTest::actorColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1024") << 1024 << 4;
    QTest::newRow("1023") << 1023 << 3;
    QTest::newRow("650") << 650 << 3;
    QTest::newRow("649") << 649 << 2;
    QTest::newRow("430") << 430 << 2;
    QTest::newRow("429") << 429 << 1;
}

void BrowseScreenTest::actorColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(ActorGrid::columnsFor(width), columns);
}

// The avatar may be an object or plain text. Blank and null values are passed over, first within
// the object and then in favour of the actor's own image fields.
void BrowseScreenTest::actorAvatar_data()
{
    QTest::addColumn<Json>("actor");
    QTest::addColumn<QString>("url");
    QTest::newRow("an object's url") << Json{{"avatar", {{"url", "a.png"}, {"path", "p.png"}}}} << "a.png";
    // Skips the blank url and the null image_url and takes path. The leading space survives:
    // blankness is tested on the trimmed text, but the value is returned as it came.
    QTest::newRow("an object's later key after a blank one")
        << Json{{"avatar", {{"url", " "}, {"image_url", nullptr}, {"path", " p.png"}}}} << " p.png";
    QTest::newRow("an object with only blanks falls back")
        << Json{{"avatar", {{"url", ""}}}, {"image_url", "i.png"}} << "i.png";
    QTest::newRow("text") << Json{{"avatar", "t.png"}} << "t.png";
    QTest::newRow("blank text falls back") << Json{{"avatar", "  "}, {"image", "img.png"}} << "img.png";
    // No image anywhere gives an empty string, not an error.
    QTest::newRow("nothing") << Json{{"title", "x"}} << "";
}

void BrowseScreenTest::actorAvatar()
{
    QFETCH(Json, actor);
    QFETCH(QString, url);
    QCOMPARE(browseinternal::actorSearchAvatar(Resource::fromJson(actor)), url);
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the class, for its slots to be found and run.
APP_TEST_MAIN(BrowseScreenTest)
#include "tst_browse_screen.moc"
