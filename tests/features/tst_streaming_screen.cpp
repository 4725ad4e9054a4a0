// The new-and-coming page: what each tab and chip asks the service, what it keeps, the grid's
// columns, and the weekly board's days, counts and sizes.
#include "features/browse/streaming_screen.h"
#include "features/browse/weekly_schedule_board.h"

#include "core/json.h"
#include "data/api_client.h"
#include "shared/controls.h"
#include "shared/post_grid.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace testsupport;

namespace {

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Ids run from 1 to count and the list is wrapped in "data", as the screen expects its answers.
// The entries have no fast_meta, so none of them names an airing day.
Json titles(int count)
{
    Json list = Json::array();
    for (int id = 1; id <= count; ++id)
        list.push_back({{"id", id}, {"title", "Title " + std::to_string(id)}});
    return Json{{"data", list}};
}

// The day is taken as Json rather than a string, and it is nested at fast_meta.streaming_day, the
// place the board reads it from.
Resource airing(int id, const Json &day)
{
    return Resource::fromJson(Json{{"id", id}, {"title", "Series"}, {"fast_meta", {{"streaming_day", day}}}});
}

// The one spelling of Tuesday that normalising must yield, with a zero-width non-joiner (U+200C)
// between its two parts. It looks nearly the same as other spellings on screen, so compare against
// this constant rather than retyping it.
const QString kTuesday = QStringLiteral("سه\u200Cشنبه");

// Searches the whole subtree by object name, not just direct children, so a renamed label gives an
// empty list rather than an error.
QStringList texts(QWidget *root, const QString &name)
{
    QStringList out;
    for (auto *label : root->findChildren<ElidedLabel *>(name))
        out << label->text();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, except init and cleanup, which surround each test and
// each data row, and the _data slots, which supply rows to the test of the same base name. A new
// test must be declared among these slots to run.
class StreamingScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstVisitAsksTrending();
    void chipsSendTheirTypes_data();
    void chipsSendTheirTypes();
    void selectedChipReloadsSelectedTabDoesNot();
    void weeklyTabAsksStreaming();
    void gridColumnsFollowWindow_data();
    void gridColumnsFollowWindow();
    void emptyAnswerUnderHeader();
    void weekdayNormalising_data();
    void weekdayNormalising();
    void dayColumnsCountAndCap();
    void boardColumnWidths_data();
    void boardColumnWidths();
    void ratingAndToday();

private:
    StreamingScreen *open(int width = 1280);
    QStringList targets() const;

    // Declared before the window, so that even without cleanup the window is destroyed first and
    // the server outlives the screen that talks to it.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
};

void StreamingScreenTest::init()
{
    // A new server for each row means the request log starts empty, which the exact counts in the
    // tests rely on. The client must be pointed at it before any screen is opened.
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    // Routes are registered by path alone, and requests still match with their query strings
    // attached. 36 titles fill exactly one page of per_page=36.
    m_server->on("GET", "/api/posts", TestResponse::json(dump(titles(36))));
    m_server->on("GET", "/api/posts/streaming", TestResponse::json(dump(titles(3))));
}

void StreamingScreenTest::cleanup()
{
    // The window goes first, taking the screen with it, while the server is still there.
    m_window.reset();
    m_server.reset();
}

// The layout gives the screen to the window, so the returned pointer is valid only until cleanup
// or another call to open. Zero margins give the screen the full window width, which the column
// tests depend on.
StreamingScreen *StreamingScreenTest::open(int width)
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new StreamingScreen;
    layout->addWidget(screen);
    m_window->resize(width, 800);
    m_window->show();
    QCoreApplication::processEvents();
    return screen;
}

// Targets come in the order of the server's log and include the query string, so last() is the
// newest request.
QStringList StreamingScreenTest::targets() const
{
    QStringList out;
    for (const TestRequest &request : m_server->requests())
        out << QString::fromUtf8(request.target);
    return out;
}

void StreamingScreenTest::firstVisitAsksTrending()
{
    StreamingScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->grid() && screen->grid()->items().size() == 36; }));
    // Comparing the whole list, not just its last entry, also proves that the first visit sends a
    // single request.
    QCOMPARE(targets(), QStringList{"/api/posts?page=1&per_page=36&direction=desc"});
    QCOMPARE(screen->intro()->property("headline").toString(), QStringLiteral("تازه‌ها و ترندها"));
    QCOMPARE(screen->intro()->property("pill").toString(), QStringLiteral("تازه منتشر شده"));
    QCOMPARE(screen->filterBar()->chips().size(), 4);
}

void StreamingScreenTest::chipsSendTheirTypes_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("target");
    const int trending = int(StreamingFeedTab::trending);
    const int soon = int(StreamingFeedTab::comingSoon);
    // On the trending tab one series chip covers both types, joined by a comma that is sent
    // encoded as %2C. The coming-soon tab splits them into two chips and adds
    // statuses=coming_soon. The "all" chips send no post_types.
    QTest::newRow("trending series") << trending << int(StreamingFeedFilter::series)
                                     << "/api/posts?page=1&per_page=36&post_types=tv_show%2Cmini_series&direction=desc";
    QTest::newRow("trending movies") << trending << int(StreamingFeedFilter::movies)
                                     << "/api/posts?page=1&per_page=36&post_types=movie&direction=desc";
    QTest::newRow("trending all") << trending << int(StreamingFeedFilter::all) << "/api/posts?page=1&per_page=36&direction=desc";
    QTest::newRow("coming all") << soon << int(StreamingFeedFilter::all)
                                << "/api/posts?page=1&per_page=36&statuses=coming_soon&direction=desc";
    QTest::newRow("coming series") << soon << int(StreamingFeedFilter::series)
                                   << "/api/posts?page=1&per_page=36&post_types=tv_show&statuses=coming_soon&direction=desc";
    QTest::newRow("coming mini-series") << soon << int(StreamingFeedFilter::miniSeries)
                                        << "/api/posts?page=1&per_page=36&post_types=mini_series&statuses=coming_soon&direction=desc";
}

void StreamingScreenTest::chipsSendTheirTypes()
{
    QFETCH(int, tab);
    QFETCH(int, filter);
    QFETCH(QString, target);
    StreamingScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->grid() && !screen->grid()->items().isEmpty(); }));
    screen->setTab(StreamingFeedTab(tab));
    // Moving to another tab sends its own request after the first visit's one. It has to arrive
    // before the log is cleared, or it could be taken for the chip's request.
    if (tab != int(StreamingFeedTab::trending))
        QVERIFY(m_server->waitForRequests(2));
    QVERIFY(screen->filterBar());
    QAbstractButton *chip = screen->filterBar()->chip(StreamingFeedFilter(filter));
    QVERIFY(chip);
    m_server->clearLog();
    QTest::mouseClick(chip, Qt::LeftButton);
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(targets().last(), target);
}

void StreamingScreenTest::selectedChipReloadsSelectedTabDoesNot()
{
    StreamingScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->grid() && !screen->grid()->items().isEmpty(); }));
    QTest::mouseClick(screen->tabButtons().first(), Qt::LeftButton);   // the selected tab
    QCoreApplication::processEvents();
    // Still only the first visit's request. The chip's target below equals that first one, so it
    // is the count reaching two that proves the reload.
    QCOMPARE(m_server->requestCount(), 1);
    QTest::mouseClick(screen->filterBar()->chip(StreamingFeedFilter::newReleases), Qt::LeftButton);
    QVERIFY(m_server->waitForRequests(2));
    QCOMPARE(targets().last(), QStringLiteral("/api/posts?page=1&per_page=36&direction=desc"));

    // Each feed keeps its own filter.
    screen->setFilter(StreamingFeedFilter::movies);
    // setFilter acts on the tab that is open, so the order matters: movies is set on trending,
    // mini-series on coming soon, and going back must find movies untouched, in the stored value
    // and in the rebuilt choice of chip.
    screen->setTab(StreamingFeedTab::comingSoon);
    screen->setFilter(StreamingFeedFilter::miniSeries);
    screen->setTab(StreamingFeedTab::trending);
    QCOMPARE(screen->trendingFilter(), StreamingFeedFilter::movies);
    QCOMPARE(screen->comingSoonFilter(), StreamingFeedFilter::miniSeries);
    QVERIFY(screen->filterBar()->chip(StreamingFeedFilter::movies)->isChecked());
}

void StreamingScreenTest::weeklyTabAsksStreaming()
{
    StreamingScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->grid() != nullptr; }));
    QTest::mouseClick(screen->tabButtons().last(), Qt::LeftButton);
    QCOMPARE(screen->tab(), StreamingFeedTab::weeklyPlan);
    QVERIFY(screen->board());   // the new layout at once, over the list on hand
    // The weekly tab has no filter bar and the pointer is null there, so code using filterBar()
    // must check the tab or the pointer.
    QVERIFY(!screen->filterBar());
    QVERIFY(m_server->waitForRequests(2));
    QCOMPARE(targets().last(), QStringLiteral("/api/posts/streaming?page=1&per_page=70"));
    // The board stands under the tabs, as tall as its day columns.
    QVERIFY(waitUntil([&] { return screen->board() && screen->board()->isVisible() && screen->board()->height() >= 500; }));
}

void StreamingScreenTest::gridColumnsFollowWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // 1439 and 1440 stand on either side of a breakpoint, where one pixel adds a seventh column.
    QTest::newRow("1439") << 1439 << 6;
    QTest::newRow("1440") << 1440 << 7;
    QTest::newRow("599") << 599 << 2;
}

void StreamingScreenTest::gridColumnsFollowWindow()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    // The static rule is checked first, then the live grid in a window of that width, so the two
    // cannot drift apart.
    QCOMPARE(StreamingScreen::gridCount(width), columns);
    StreamingScreen *screen = open(width);
    QVERIFY(waitUntil([&] { return screen->grid() && !screen->grid()->items().isEmpty(); }));
    QCOMPARE(screen->grid()->columns(), columns);
}

void StreamingScreenTest::emptyAnswerUnderHeader()
{
    // Takes the place of the route set in init, and must come before open, which sends the
    // request.
    m_server->on("GET", "/api/posts", TestResponse::json(dump(Json{{"data", Json::array()}})));
    StreamingScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->grid() != nullptr; }));
    PostGrid *grid = screen->grid();
    QVERIFY(grid->header()->isVisible());
    bool found = false;
    for (QObject *message : grid->findChildren<QObject *>(QStringLiteral("empty-message"))) {
        if (message->property("text").toString() == QStringLiteral("موردی برای نمایش وجود ندارد.")) {
            found = true;
            // mapTo needs the viewport to be an ancestor of the message. The message's top must be
            // no higher than the header's height: under a header of 200 pixels, y must be 200 or
            // more.
            QVERIFY(static_cast<QWidget *>(message)->mapTo(grid->viewport(), QPoint()).y() >= grid->header()->height());
        }
    }
    // Without this flag the loop would pass when no message matched at all.
    QVERIFY(found);
}

void StreamingScreenTest::weekdayNormalising_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("day");
    // Tuesday keeps its joiner in the normal form, while Sunday and Thursday are closed up into
    // one word. Text that is no Persian weekday gives an empty string.
    QTest::newRow("tuesday with a space") << QStringLiteral("سه شنبه") << kTuesday;
    QTest::newRow("tuesday with a joiner") << kTuesday << kTuesday;
    QTest::newRow("tuesday as one word") << QStringLiteral("سهشنبه") << kTuesday;
    QTest::newRow("trailing line break") << QStringLiteral("سه شنبه\n") << kTuesday;
    QTest::newRow("sunday as two words") << QStringLiteral("یک شنبه") << QStringLiteral("یکشنبه");
    QTest::newRow("thursday as two words") << QStringLiteral("پنج شنبه") << QStringLiteral("پنجشنبه");
    QTest::newRow("another language") << QStringLiteral("Tuesday") << QString();
}

void StreamingScreenTest::weekdayNormalising()
{
    QFETCH(QString, text);
    QFETCH(QString, day);
    QCOMPARE(normalizePersianWeekday(text), day);
}

void StreamingScreenTest::dayColumnsCountAndCap()
{
    QList<Resource> posts;
    for (int i = 0; i < 5; ++i)
        posts << airing(i + 1, "شنبه");
    for (int i = 0; i < 4; ++i)
        posts << airing(10 + i, "جمعه");
    // Neither this post nor the next has a readable day, so they belong to no column. Saturday's
    // count staying at five shows that a bare string in fast_meta is not taken as the day.
    posts << Resource::fromJson(Json{{"id", 30}, {"fast_meta", "شنبه"}});   // not an object
    posts << Resource::fromJson(Json{{"id", 31}});
    WeeklyScheduleBoard board(posts);
    const QList<WeeklyDayColumn *> days = board.dayColumns();
    QCOMPARE(days.size(), 7);
    // Index 0 is Saturday and 6 is Friday. A column shows at most four items: Saturday's five give
    // four items and "+1 more", while the count text still says five. Friday's four fit exactly,
    // so it has no such line.
    QCOMPARE(days[0]->itemCount(), 4);
    QCOMPARE(days[0]->moreText(), QStringLiteral("+۱ عنوان دیگر"));
    QCOMPARE(days[0]->countText(), QStringLiteral("۵ پخش"));
    QCOMPARE(days[6]->itemCount(), 4);
    QVERIFY(days[6]->moreText().isEmpty());
    QCOMPARE(days[1]->countText(), QStringLiteral("بدون پخش"));
    QCOMPARE(texts(days[1], QStringLiteral("weekly-empty-text")), QStringList{QStringLiteral("فعلا پخشی ثبت نشده")});
}

void StreamingScreenTest::boardColumnWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("thumb");
    // From 1180 up the columns share the width: (1180 - 72) / 7 = 158, rounded down. One pixel
    // less switches to fixed columns of 210, and seven of those need 1470, so the row scrolls and
    // the thumb stays visible. At 699 they are 188.
    QTest::newRow("1180 fills") << 1180 << (1180 - 72) / 7 << false;
    QTest::newRow("1179") << 1179 << 210 << true;
    QTest::newRow("699") << 699 << 188 << true;
}

void StreamingScreenTest::boardColumnWidths()
{
    QFETCH(int, width);
    QFETCH(int, column);
    QFETCH(bool, thumb);
    QCOMPARE(WeeklyScheduleBoard::columnWidthFor(width), column);
    WeeklyScheduleBoard board({});
    board.resize(width + 40, 800);   // the panel's 20 at each side
    board.show();
    QCoreApplication::processEvents();
    QCOMPARE(board.dayColumns().first()->width(), column);
    QCOMPARE(board.isThumbAlwaysShown(), thumb);
    // Saturday at the right end of the row.
    QVERIFY(board.dayColumns().first()->x() > board.dayColumns().last()->x());
    // Only a row that fills the board can be held to its edge. QRect::right() is x + width - 1,
    // hence the added one.
    if (!thumb)
        QCOMPARE(board.dayColumns().first()->geometry().right() + 1, width);
}

void StreamingScreenTest::ratingAndToday()
{
    QCOMPARE(WeeklyRatingBadge(8).text(), QStringLiteral("IMDb 8.0"));
    // A rating or release year of 0 means unknown, so neither the badge nor the year label may be
    // created. The day is spelled with a space, so it also has to pass through normalising.
    QList<Resource> posts{Resource::fromJson(Json{{"id", 1}, {"title", "A"}, {"rating", 0}, {"release_year", 0},
                                                  {"fast_meta", {{"streaming_day", "سه شنبه"}}}})};
    // 22 December 2026 is a Tuesday. The board gets this time through a function, so the result
    // does not depend on the day the test is run.
    const QDateTime tuesday(QDate(2026, 12, 22), QTime(10, 0));
    QCOMPARE(todayPersianWeekday(tuesday), kTuesday);
    WeeklyScheduleBoard board(posts, [tuesday] { return tuesday; });
    for (WeeklyDayColumn *day : board.dayColumns()) {
        QCOMPARE(day->isToday(), day->day() == kTuesday);
        QCOMPARE(day->findChild<QWidget *>(QStringLiteral("weekly-today")) != nullptr, day->day() == kTuesday);
    }
    // Counting from Saturday as 0, Tuesday is 3.
    QWidget *tuesdayColumn = board.dayColumns()[3];
    QVERIFY(!tuesdayColumn->findChild<QWidget *>(QStringLiteral("weekly-rating")));
    QVERIFY(!tuesdayColumn->findChild<QWidget *>(QStringLiteral("weekly-item-year")));
}

// The class has Q_OBJECT inside a .cpp file, so its moc file must be included here, after the
// class, or the link fails.
APP_TEST_MAIN(StreamingScreenTest)
#include "tst_streaming_screen.moc"
