// The filters button of the browse page: the bounds it fetches first, what it hands the advanced
// search sheet, the option lists it keeps, and what an applied sheet does to the filters and the
// next search.
#include "features/browse/advanced_search_controls.h"
#include "features/browse/advanced_search_picker_p.h"
#include "features/browse/browse_screen.h"

#include "core/json.h"
#include "data/api_client.h"
#include "shared/draggable_sheet.h"
#include "shared/overlays.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QtTest>

using namespace testsupport;

// Lets a Json value travel through QVariant, which the "bounds" column and its QFETCH need.
Q_DECLARE_METATYPE(Json)

namespace {

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Builds an option list with ids from 1 to count. options("genre", 5) holds, for example, the
// title "genre 2" with the slug "genre-2": tests pick a row by its title and then expect the slug
// in the filters and the request.
Json options(const char *prefix, int count)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back({{"id", i}, {"title", std::string(prefix) + " " + std::to_string(i)},
                        {"slug", std::string(prefix) + "-" + std::to_string(i)}});
    return Json{{"data", list}};
}

} // namespace

// Each test gets its own server and window. The api() client is shared by the whole process, so
// init() points it at the new server before a screen is opened.
class BrowseAdvancedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void optionListsLoadOncePerScreen();
    void sheetStartsFromTheFilters();
    void applyDropsStatusKeepsTopAndReloads();
    void differentActorHidesPill();
    void dismissedSheetChangesNothing();
    void boundsFollowTheService_data();
    void boundsFollowTheService();

private:
    BrowseScreen *open(const BrowseArguments &arguments = {});
    // Looked up anew on each call instead of being stored: a null result is how the tests see that
    // the sheet is gone after closing.
    DraggableSheet *sheet() const { return m_window->findChild<DraggableSheet *>(); }
    DraggableSheet *openSheet(BrowseScreen *screen);
    void apply();
    // Counts the requests for this path since init(), because the server is new for each test.
    int count(const QString &path) const { return int(m_server->requests(path).size()); }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
    // The lower bound is text and the upper one a number, so both forms have to be read. A test
    // may replace the value before it opens the sheet.
    Json m_bounds = Json{{"data", {{"ranges", {{"imdb_rate", {{"min", "1.2"}, {"max", 9.4}}}}}}}};
};

void BrowseAdvancedTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // A slide of one millisecond keeps the waits for opening and closing sheets short.
    overlayTimings().sheetSlide = std::chrono::milliseconds(1);
}

void BrowseAdvancedTest::init()
{
    // The server has to exist first, since the client takes its address from it. The token is
    // cleared afterwards, so each test begins signed out.
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(api().clearToken());
    m_server->on("GET", QStringLiteral("/api/posts"), TestResponse::json(dump(Json{{"data", Json::array()}})));
    // A handler instead of a fixed answer: it reads m_bounds when the request arrives, so a value
    // set after init() still counts. The other routes answer with what is built here.
    m_server->on("GET", QStringLiteral("/api/posts/filters"), [this](const TestRequest &) {
        return TestResponse::json(dump(m_bounds));
    });
    m_server->on("GET", QStringLiteral("/api/posts/filters/genres"),
                 TestResponse::json(dump(options("genre", 5))));
    m_server->on("GET", QStringLiteral("/api/posts/filters/countries"),
                 TestResponse::json(dump(options("country", 4))));
    m_server->on("GET", QStringLiteral("/api/posts/filters/cast"), TestResponse::json(dump(options("actor", 6))));
}

void BrowseAdvancedTest::cleanup()
{
    // The window goes first, so the screen is destroyed while the server it talks to still exists.
    m_window.reset();
    m_server.reset();
}

// Returns a screen owned by m_window through the layout. The pointer is valid until cleanup() or
// the next open(). The first search may still be running on return, so tests that look at its
// request wait for isLoading() to turn false.
BrowseScreen *BrowseAdvancedTest::open(const BrowseArguments &arguments)
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new BrowseScreen(arguments, BrowseTimings{});
    layout->addWidget(screen);
    m_window->resize(1280, 720);
    m_window->show();
    QCoreApplication::processEvents();
    return screen;
}

// Clicks the filters button and waits for the sheet, which opens only after the bounds have been
// fetched. Returns null when the button is not found or no sheet has appeared by the end of the
// wait.
DraggableSheet *BrowseAdvancedTest::openSheet(BrowseScreen *screen)
{
    auto *button = screen->findChild<QAbstractButton *>(QStringLiteral("search-filters-button"));
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntil([this] { return sheet() && sheet()->isOpen(); });
    return sheet();
}

// Needs an open sheet. It returns once the sheet has left the window, but the search started by
// applying may still be running, so callers wait for that themselves.
void BrowseAdvancedTest::apply()
{
    auto *apply = sheet()->findChild<QAbstractButton *>(QStringLiteral("advanced-search-apply"));
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(waitUntil([this] { return !sheet(); }));
}

void BrowseAdvancedTest::optionListsLoadOncePerScreen()
{
    BrowseScreen *screen = open();
    // Opening twice on the same screen separates what is fetched per opening from what is kept by
    // the screen.
    for (int opening = 0; opening < 2; ++opening) {
        DraggableSheet *shown = openSheet(screen);
        QVERIFY(shown);
        // Waits until the three sections have their pickers before closing, so the lists of the
        // first opening have arrived when the second one begins.
        QVERIFY(waitUntil([&] {
            const auto sections = shown->findChildren<MultiFutureOptionSection *>();
            return sections.size() == 3 && std::all_of(sections.begin(), sections.end(), [](auto *s) { return s->picker(); });
        }));
        closeOverlay(shown);
        QVERIFY(waitUntil([this] { return !sheet(); }));
    }
    // Two openings ask for the bounds twice, while each option list below is asked for once.
    QCOMPARE(count(QStringLiteral("/api/posts/filters")), 2);
    const QList<TestRequest> genres = m_server->requests(QStringLiteral("/api/posts/filters/genres"));
    QCOMPARE(genres.size(), 1);
    QCOMPARE(genres.front().queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
    const QList<TestRequest> countries = m_server->requests(QStringLiteral("/api/posts/filters/countries"));
    QCOMPARE(countries.size(), 1);
    QCOMPARE(countries.front().queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
    const QList<TestRequest> cast = m_server->requests(QStringLiteral("/api/posts/filters/cast"));
    QCOMPARE(cast.size(), 1);
    // The cast list asks for 30 entries where genres and countries ask for 100, and it carries no
    // search text.
    QCOMPARE(cast.front().queryValue(QStringLiteral("per_page")), QStringLiteral("30"));
    QVERIFY(!cast.front().hasQuery(QStringLiteral("q")));
}

void BrowseAdvancedTest::sheetStartsFromTheFilters()
{
    BrowseArguments arguments;
    arguments.genre = QStringLiteral("genre-2");
    arguments.top250Imdb = true;
    BrowseScreen *screen = open(arguments);
    DraggableSheet *shown = openSheet(screen);
    QVERIFY(shown);
    // The arguments name no sort. The Top-250 argument alone makes the sheet show the IMDb score
    // as the chosen, highlighted sort.
    auto *sort = shown->findChild<AdvancedStaticDropdownSection *>(QStringLiteral("advanced-sort-section"));
    QCOMPARE(sort->shell()->label(), QStringLiteral("امتیاز IMDb"));
    QVERIFY(sort->shell()->isHighlighted());
    auto *imdb = shown->findChild<AdvancedRangeFilterCard *>(QStringLiteral("advanced-imdb-card"));
    // The card shows halves in Persian digits, and whole numbers without a decimal: 1.2 appears as
    // 1 and 9.4 as 9.5.
    QCOMPARE(imdb->startText(), QStringLiteral("۱"));
    QCOMPARE(imdb->endText(), QStringLiteral("۹.۵"));
    // The rounding is for display only. The filters keep the exact 1.2 and 9.4.
    QCOMPARE(screen->filters().imdbBounds, (SearchScoreRange{1.2, 9.4}));
    QCOMPARE(screen->filters().imdbRange, (ScoreRange{1.2, 9.4}));   // untouched: follows the bounds
    auto *genres = shown->findChild<MultiFutureOptionSection *>(QStringLiteral("advanced-genres-section"));
    // The genre was given as the slug "genre-2". Its title is known only from the option list, so
    // the label is read after the picker exists.
    QVERIFY(waitUntil([&] { return genres->picker(); }));
    QCOMPARE(genres->picker()->headLabel(), QStringLiteral("genre 2"));
    // Reset: the card shows 0 within the service's bounds.
    QTest::mouseClick(shown->findChild<QAbstractButton *>(QStringLiteral("advanced-search-reset")), Qt::LeftButton);
    QCOMPARE(imdb->startText(), QStringLiteral("۰"));
    QCOMPARE(imdb->endText(), QStringLiteral("۹.۵"));
    closeOverlay(shown);
}

void BrowseAdvancedTest::applyDropsStatusKeepsTopAndReloads()
{
    BrowseArguments arguments;
    arguments.status = QStringLiteral("coming_soon");
    arguments.top250Imdb = true;
    BrowseScreen *screen = open(arguments);
    // The first search has to finish before its request is read as the last one. It proves that
    // the status was really sent before the sheet drops it.
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QVERIFY(m_server->requests(QStringLiteral("/api/posts")).last().target.contains("statuses=coming_soon"));
    DraggableSheet *shown = openSheet(screen);
    QVERIFY(shown);
    QTest::mouseClick(shown->findChild<AdvancedCheckTile *>(QStringLiteral("advanced-4k-tile")), Qt::LeftButton, {},
                      QPoint(100, 30));
    auto *countries = shown->findChild<MultiFutureOptionSection *>(QStringLiteral("advanced-countries-section"));
    QVERIFY(waitUntil([&] { return countries->picker(); }));
    // The picker is expanded before its rows are looked up and clicked.
    countries->picker()->toggleExpanded();
    for (auto *row : countries->picker()->findChildren<QAbstractButton *>(QStringLiteral("picker-row"))) {
        if (row->text() == QStringLiteral("country 3"))
            QTest::mouseClick(row, Qt::LeftButton);
    }
    // Taken before applying. Just after the click isLoading() could still be false from the first
    // search, so the wait below also demands a higher request count.
    const int before = count(QStringLiteral("/api/posts"));
    apply();
    QVERIFY(waitUntil([&] { return count(QStringLiteral("/api/posts")) > before && !screen->isLoading(); }));
    // The status came from the arguments and was not touched in the sheet, yet applying removes
    // it. The Top-250 flag from the same arguments survives.
    QCOMPARE(screen->filters().status, std::nullopt);
    QVERIFY(screen->filters().top250Imdb);
    QVERIFY(screen->filters().has4kOnly);
    QCOMPARE(screen->filters().countries, QStringList{QStringLiteral("country-3")});
    // The filters alone do not show what was asked, so the request itself is checked too: "country
    // 3" goes out as its slug, and Top-250 brings the IMDb sort along.
    const QString target = QString::fromUtf8(m_server->requests(QStringLiteral("/api/posts")).last().target);
    QVERIFY2(!target.contains(QStringLiteral("statuses")), qPrintable(target));
    QVERIFY2(target.contains(QStringLiteral("countries=country-3")), qPrintable(target));
    QVERIFY2(target.contains(QStringLiteral("top_250_imdb=true")), qPrintable(target));
    QVERIFY2(target.contains(QStringLiteral("has_4k=true")), qPrintable(target));
    QVERIFY2(target.contains(QStringLiteral("sort=imdb_rate")), qPrintable(target));
    QVERIFY2(!target.contains(QStringLiteral("imdb_rate_min")), qPrintable(target));   // the range follows the bounds
}

// The label describes the person given in the arguments, so it may stay only while that same
// person is selected. The first half applies the sheet unchanged, the second swaps actor 1 for
// actor 4.
void BrowseAdvancedTest::differentActorHidesPill()
{
    BrowseArguments arguments;
    arguments.cast = QStringLiteral("actor-1");
    arguments.castLabel = QStringLiteral("Actor One");
    BrowseScreen *screen = open(arguments);
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));

    // Applied unchanged: the same person, so the pill stays.
    openSheet(screen);
    apply();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(screen->filters().castLabel, std::optional(QStringLiteral("Actor One")));

    DraggableSheet *shown = openSheet(screen);
    auto *cast = shown->findChild<MultiFutureOptionSection *>(QStringLiteral("advanced-cast-section"));
    QVERIFY(waitUntil([&] { return cast->picker(); }));
    cast->picker()->toggleExpanded();
    QAbstractButton *all = cast->picker()->findChild<QAbstractButton *>(QStringLiteral("picker-all-row"));
    QTest::mouseClick(all, Qt::LeftButton);   // clears the one actor
    // Chosen after the clearing above, so actor 4 ends up as the single selected person and fills
    // castSlug.
    for (auto *row : cast->picker()->findChildren<QAbstractButton *>(QStringLiteral("picker-row"))) {
        if (row->text() == QStringLiteral("actor 4"))
            QTest::mouseClick(row, Qt::LeftButton);
    }
    apply();
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(screen->filters().castSlug, std::optional(QStringLiteral("actor-4")));
    // "Actor One" belonged to actor-1 and would name the wrong person beside actor-4.
    QCOMPARE(screen->filters().castLabel, std::nullopt);
    auto *pill = screen->findChild<QWidget *>(QStringLiteral("search-actor-pill"));
    // The pill may be gone or merely hidden; both pass. isVisibleTo() asks about its state
    // relative to the screen, whether or not the window itself is on display.
    QVERIFY(!pill || !pill->isVisibleTo(screen));
    QVERIFY(QString::fromUtf8(m_server->requests(QStringLiteral("/api/posts")).last().target).contains(QStringLiteral("casts=actor-4")));
}

void BrowseAdvancedTest::dismissedSheetChangesNothing()
{
    BrowseArguments arguments;
    arguments.status = QStringLiteral("coming_soon");
    BrowseScreen *screen = open(arguments);
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    // Kept to show that closing starts nothing: a repeated search with the same filters would not
    // be visible in the filters themselves.
    const int generation = screen->generation();
    DraggableSheet *shown = openSheet(screen);
    QTest::mouseClick(shown->findChild<AdvancedCheckTile *>(QStringLiteral("advanced-hdr-tile")), Qt::LeftButton, {},
                      QPoint(100, 30));
    QTest::mouseClick(shown->findChild<QAbstractButton *>(QStringLiteral("advanced-search-close")), Qt::LeftButton);
    QVERIFY(waitUntil([this] { return !sheet(); }));
    // Gives work queued by the closing sheet a chance to run, so a late change would be caught by
    // the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(screen->generation(), generation);
    QCOMPARE(screen->filters().status, std::optional(QStringLiteral("coming_soon")));
    // The HDR tile was clicked, but the choice stays in the sheet until it is applied.
    QVERIFY(!screen->filters().hasHdrOnly);
}

void BrowseAdvancedTest::boundsFollowTheService_data()
{
    const Json textMin = Json{{"data", {{"ranges", {{"imdb_rate", {{"min", "1.2"}, {"max", 9.4}}}}}}}};
    QTest::addColumn<Json>("bounds");
    // A negative value means the range is left alone. Otherwise it becomes the start of a range
    // that ends at 10.
    QTest::addColumn<double>("narrowStart");
    QTest::addColumn<double>("expectedStart");
    QTest::addColumn<double>("expectedEnd");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("endText");
    QTest::newRow("untouched follows the bounds") << textMin << -1.0 << 1.2 << 9.4 << "۱" << "۹.۵";
    // The range 0.5 to 10 sticks out on both sides of 1.2 to 9.4, so both ends are pulled in.
    QTest::newRow("narrowed is clamped into them") << textMin << 0.5 << 1.2 << 9.4 << "۱" << "۹.۵";
    // Only the end moves here: 4 to 10 becomes 4 to 9.4.
    QTest::newRow("narrowed inside stays") << textMin << 4.0 << 4.0 << 9.4 << "۴" << "۹.۵";
    // Bounds of 5 and 5 leave no range to choose from, so the default of 0 to 10 is used instead.
    QTest::newRow("equal ends give 0 to 10") << Json{{"data", {{"ranges", {{"imdb_rate", {{"min", 5}, {"max", 5}}}}}}}} << -1.0
                                             << 0.0 << 10.0 << "۰" << "۱۰";
    QTest::newRow("no ranges give 0 to 10") << Json{{"data", Json::object()}} << -1.0 << 0.0 << 10.0 << "۰" << "۱۰";
}

void BrowseAdvancedTest::boundsFollowTheService()
{
    QFETCH(Json, bounds);
    QFETCH(double, narrowStart);
    QFETCH(double, expectedStart);
    QFETCH(double, expectedEnd);
    QFETCH(QString, startText);
    QFETCH(QString, endText);
    // Has to be set before the sheet opens, because that is when the bounds are requested.
    m_bounds = bounds;
    BrowseScreen *screen = open();
    if (narrowStart >= 0) {
        // The range is narrowed before the service's bounds are known, so their arrival has to
        // adjust a choice already made.
        BrowseFilterSet filters = screen->filters();
        filters.imdbRange = {narrowStart, 10};
        screen->setFilters(filters);
    }
    DraggableSheet *shown = openSheet(screen);
    QVERIFY(shown);
    // No further wait is needed: the bounds are already in the filters when the sheet is open.
    QCOMPARE(screen->filters().imdbRange, (ScoreRange{expectedStart, expectedEnd}));
    auto *imdb = shown->findChild<AdvancedRangeFilterCard *>(QStringLiteral("advanced-imdb-card"));
    QCOMPARE(imdb->startText(), startText);
    QCOMPARE(imdb->endText(), endText);
    closeOverlay(shown);
}

APP_TEST_MAIN(BrowseAdvancedTest)
#include "tst_browse_advanced.moc"
