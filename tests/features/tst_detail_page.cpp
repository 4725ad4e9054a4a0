/*
 * Runs the title detail screen and its parts in a real window against a local test server that the
 * API client is pointed at. A test usually sets the server's answers first, because widgets start
 * loading by themselves, then hands its widget to window() and acts on it by clicks, scroll values
 * or direct calls. Since answers arrive through the event loop, results are waited for before
 * widget state and the server's request log are compared. Server, window and sign-in are set up
 * afresh around each test, so the tests do not depend on one another.
 */
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_action_panel.h"
#include "features/detail/post_airing_banner.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/detail/post_detail_tabs.h"
#include "features/detail/related_posts_section.h"
#include "core/theme.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/silo/silo_experience.h"
#include "shared/app_theme.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/pull_to_refresh.h"
#include "shared/state_widgets.h"
#include "test_main.h"
#include "test_server.h"
#include "themed_scope.h"
#include "wait.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

Resource record(const Json &json)
{
    return Resource::fromJson(json);
}

// Wraps the record in the {"data": ...} envelope in which the service answers, so {"id": 5} is
// sent as {"data": {"id": 5}}.
QByteArray answer(const Json &data)
{
    return QByteArray::fromStdString(Json{{"data", data}}.dump());
}

// Labels that exist but are hidden are passed over, so a null string means that no snack bar is on
// screen, which is how tests check that nothing was announced.
QString visibleSnackText(QWidget *window)
{
    for (auto *label : window->findChildren<QLabel *>(QStringLiteral("snack-bar-text"))) {
        if (label->isVisible())
            return label->text();
    }
    return {};
}

// Counts the layout work a widget tree does.
class LayoutCounter : public QObject {
public:
    // Watches the root and the descendants that exist at this moment; widgets added later go
    // uncounted. Create it after the tree is complete and its layouts have settled, or leftover
    // work is counted too.
    explicit LayoutCounter(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *w : root->findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            ++count;
            if (qEnvironmentVariableIsSet("DEBUG_LAYOUT"))
                qDebug() << event->type() << watched->objectName() << watched->metaObject()->className();
        }
        // False lets the event go on to its widget, so counting does not change the layout being
        // measured. Setting DEBUG_LAYOUT in the environment prints which widget each counted event
        // went to.
        return false;
    }
};

// Stands in as the refresh callback for pages built without a DetailScreen around them. It
// finishes at once and asks the server for nothing.
QCoro::Task<> noRefresh()
{
    co_return;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and for a table test around
// each of its rows, so rows do not share a window or a server either.
class DetailPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void handedRecordThenLive();
    void withoutSlugNothingIsAsked();
    void failedLiveLoadKeepsThePage();
    void slugLessAnswerThenFailureShowsTheErrorPanel();
    void experienceTable_data();
    void experienceTable();
    void newKeyBuildsNewPage();

    void headerProgress_data();
    void headerProgress();
    void tinyScrollNotifiesNothing();
    void scrollingLaysOutNothing();
    void plainLookStandsOnTheFixedBackdrop();
    void themedLooks_data();
    void themedLooks();
    void responsiveColumns_data();
    void responsiveColumns();
    void upsideDownFollowsTheScope();

    void heroHeight_data();
    void heroHeight();
    void heroLayout_data();
    void heroLayout();
    void heroTitleShadowReachesPastItsBox_data();
    void heroTitleShadowReachesPastItsBox();
    void metadataKeepsClearOfItsPanel_data();
    void metadataKeepsClearOfItsPanel();
    void storyInTheWideLayoutOnly_data();
    void storyInTheWideLayoutOnly();
    void secondPlayTapSendsNothing();

    void signedOutActionsAskForSignIn();
    void statusFlags();
    void droppedFollowKeepsTheLabel();
    void postWithoutIdAsksNothingUntilItsIdComes();
    void failedLoadOfARecordWithoutIdAsksNothingForIt();
    void openSheetHoldsTheButtons();
    void siloLookOfTheButtons();

    void banner_data();
    void banner();
    void liveDotPausesWhileHidden();

private:
    // A window of that size holding `content`, shown.
    QWidget *window(int width, int height, QWidget *content);
    void signIn();

    // Declared before the window, so that even without cleanup() the window would be destroyed
    // first: members go in reverse order of declaration.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;
};

void DetailPageTest::init()
{
    // The server has to exist before the client is reset, because the client's base address is
    // taken from it. Clearing the token then makes each test start signed out; those that need an
    // account call signIn() themselves.
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(api().clearToken());
    // Five seconds keep a snack bar up long enough for the tests that poll for its text.
    overlayTimings().snackBarDisplay = 5s;
}

void DetailPageTest::cleanup()
{
    // The window goes before the server, so widgets with a request still under way are gone before
    // the side that would answer it.
    m_window.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Takes ownership of `content` through the layout, so tests create their widget with plain new and
// do not delete it. A second call within one test destroys the earlier window and what it held.
// The window runs right to left, so the start side in the geometry checks is the right one.
QWidget *DetailPageTest::window(int width, int height, QWidget *content)
{
    m_window = std::make_unique<QWidget>();
    m_window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    m_window->resize(width, height);
    m_window->show();
    // One pass of the event loop lets the show and the first layout happen, so geometry can be
    // read as soon as this returns.
    QCoreApplication::processEvents();
    return m_window.get();
}

// Stores a token and user directly through the client's internals, in the envelope of a sign-in
// answer. No request reaches the server, so tests may count requests from zero after calling it.
void DetailPageTest::signIn()
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

void DetailPageTest::handedRecordThenLive()
{
    // The answer is held back until answerHeld(), which gives the test time to see the page built
    // from the handed record alone before the live record replaces it.
    m_server->on("GET", "/api/posts/dune", TestResponse::hold());
    auto *screen = new DetailScreen(record({{"slug", "dune"}, {"title", "Dune list item"}}));
    window(1280, 720, screen);
    QVERIFY(screen->page());
    QCOMPARE(screen->page()->post().title(), QStringLiteral("Dune list item"));
    QVERIFY(m_server->waitForRequests(1));
    PostDetailPage *page = screen->page();
    m_server->answerHeld(TestResponse::json(answer({{"id", 5}, {"slug", "dune"}, {"title", "Dune"}, {"plot", "Sand."}})));
    QVERIFY(waitUntil([&] { return screen->item().title() == QLatin1String("Dune"); }));
    // The same title keeps its page and updates it in place.
    QCOMPARE(screen->page(), page);
    QCOMPARE(page->post().title(), QStringLiteral("Dune"));
    QCOMPARE(page->hero()->title()->text(), QStringLiteral("Dune"));
    QCOMPARE(m_server->requests(QStringLiteral("/api/posts/dune")).size(), 1);
}

void DetailPageTest::withoutSlugNothingIsAsked()
{
    auto *screen = new DetailScreen(record({{"id", 5}, {"title", "No slug"}}));
    window(800, 600, screen);
    // Without a slug there is no address to ask, so the task is finished the moment it is
    // returned, with no wait in between. The pull counts as neither an error nor a request.
    auto pulled = screen->page()->pullToRefresh()->refresh();
    QVERIFY(pulled.isReady());
    QCOMPARE(screen->item().title(), QStringLiteral("No slug"));
    QVERIFY(!screen->hasError());
    QCOMPARE(m_server->requestCount(), 0);
}

void DetailPageTest::failedLiveLoadKeepsThePage()
{
    m_server->on("GET", "/api/posts/dune", TestResponse::json(R"({"message":"Server Error"})", 500));
    auto *screen = new DetailScreen(record({{"slug", "dune"}, {"title", "Dune list item"}}));
    QWidget *win = window(800, 600, screen);
    // hasError() records the failure, but the page that is already up stays, without an error
    // panel or a snack bar. Compare the next test, where the same failure does replace the page.
    QVERIFY(waitUntil([&] { return screen->hasError(); }));
    QVERIFY(screen->page());
    QVERIFY(!screen->errorPanel());
    QCOMPARE(screen->page()->post().title(), QStringLiteral("Dune list item"));
    QCOMPARE(visibleSnackText(win), QString());
}

void DetailPageTest::slugLessAnswerThenFailureShowsTheErrorPanel()
{
    // The live record replaces the item as a whole, so its slug is lost with it. When the next
    // load then fails, the screen gives up its page for the error panel, unlike the failure
    // before, where the item still had its slug.
    m_server->on("GET", "/api/posts/dune", TestResponse::json(answer({{"id", 5}, {"title", "No slug any more"}})));
    auto *screen = new DetailScreen(record({{"slug", "dune"}, {"title", "Dune"}}));
    window(800, 600, screen);
    QVERIFY(waitUntil([&] { return screen->item().title() == QLatin1String("No slug any more"); }));
    QVERIFY(screen->page());
    m_server->on("GET", "/api/posts/dune", TestResponse::json(R"({"message":"Server Error"})", 500));
    waitTask(screen->refresh());
    QVERIFY(screen->errorPanel());
    QVERIFY(!screen->page());
    QVERIFY(screen->errorPanel()->findChild<ErrorState *>());

    // The log is emptied so that its first entry is the retry's own request. That entry shows that
    // the retry asks for "dune", although the item shown last had no slug.
    m_server->clearLog();
    m_server->on("GET", "/api/posts/dune", TestResponse::json(answer({{"id", 5}, {"slug", "dune"}, {"title", "Dune"}})));
    auto *retry = screen->errorPanel()->findChild<QAbstractButton *>(QStringLiteral("error-retry"));
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    retry->click();
    QVERIFY(waitUntil([&] { return screen->page() != nullptr; }));
    // The new page may already ask for its related titles after it.
    QVERIFY(!m_server->requests().isEmpty());
    QCOMPARE(m_server->requests().first().path, QStringLiteral("/api/posts/dune"));
    QVERIFY(!screen->errorPanel());
}

void DetailPageTest::experienceTable_data()
{
    QTest::addColumn<Json>("post");
    QTest::addColumn<QString>("key");   // empty: no experience
    // The order of the checks matters: this record fits two experiences and the first one wins.
    // Its key is the fixed "bb", while the others are built from a prefix, the slug and the id, as
    // in "harry-potter-post-" + "x" + "-7".
    QTest::newRow("breaking bad wins over harry potter")
        << Json{{"slug", "bb"}, {"title", "Breaking Bad"}, {"post_type", "tv_show"},
                {"collections", Json::array({{{"slug", "harry-potter"}}})}}
        << "bb";
    QTest::newRow("harry potter by its collection")
        << Json{{"slug", "x"}, {"id", 7}, {"title", "X"}, {"collections", Json::array({{{"slug", "harry-potter"}}})}}
        << "harry-potter-post-x-7";
    // A missing id is written as 0 in the key, so the key changes once a live record brings the
    // real id; newKeyBuildsNewPage() relies on this.
    QTest::newRow("silo without id") << Json{{"slug", "silo"}, {"post_type", "tv_show"}} << "silo-silo-0";
    QTest::newRow("silo before money heist")
        << Json{{"slug", "silo"}, {"id", 3}, {"title", "money heist"}, {"post_type", "tv_show"}} << "silo-silo-3";
    QTest::newRow("interstellar film") << Json{{"slug", "interstellar"}, {"id", 9}} << "interstellar-interstellar-9";
    QTest::newRow("interstellar series") << Json{{"slug", "interstellar"}, {"post_type", "tv_show"}} << "";
    // An empty "post_type" is still present and blocks the fallback to "type". In the next row the
    // key is absent altogether and "type" is used.
    QTest::newRow("empty type is neither kind") << Json{{"slug", "silo"}, {"post_type", ""}, {"type", "tv_show"}} << "";
    QTest::newRow("type falls back to type") << Json{{"slug", "rick-and-morty"}, {"id", 1}, {"type", "tv_show"}}
                                             << "rick-morty-rick-and-morty-1";
    QTest::newRow("plain title") << Json{{"slug", "dune"}, {"title", "Dune"}} << "";
}

void DetailPageTest::experienceTable()
{
    QFETCH(Json, post);
    QFETCH(QString, key);
    const std::optional<DetailExperience> experience = DetailScreen::experienceFor(record(post));
    QCOMPARE(experience ? experience->key : QString(), key);
}

void DetailPageTest::newKeyBuildsNewPage()
{
    m_server->on("GET", "/api/posts/silo", TestResponse::hold());
    auto *screen = new DetailScreen(record({{"slug", "silo"}, {"post_type", "tv_show"}, {"title", "Silo"}}));
    window(1280, 720, screen);
    QVERIFY(screen->experience());
    QCOMPARE(screen->experience()->objectName(), QStringLiteral("silo-experience"));
    QCOMPARE(screen->experience()->property("experienceKey").toString(), QStringLiteral("silo-silo-0"));
    PostDetailPage *first = screen->page();
    // Scrolled away from the top on purpose, so that the 0 read at the end shows that a new page
    // starts afresh instead of taking over the old position.
    first->scrollArea()->verticalScrollBar()->setValue(200);
    QVERIFY(m_server->waitForRequests(1));
    m_server->answerHeld(TestResponse::json(answer({{"slug", "silo"}, {"id", 42}, {"post_type", "tv_show"}, {"title", "Silo"}})));
    // The id turns the key from "silo-silo-0" into "silo-silo-42". A changed key rebuilds the
    // experience and its page, whereas handedRecordThenLive() keeps its page and updates it in
    // place.
    QVERIFY(waitUntil([&] { return screen->item().integer("id") == 42; }));
    QCOMPARE(screen->experience()->property("experienceKey").toString(), QStringLiteral("silo-silo-42"));
    QVERIFY(screen->page() != first);
    QCOMPARE(experienceChild(screen->experience()), screen->page());
    QCOMPARE(screen->page()->scrollArea()->verticalScrollBar()->value(), 0);
    QCOMPARE(screen->page()->headerProgress(), 0.0);
}

// The rows follow (offset - 72) / 68, held between 0 and 1: 106 gives 34 / 68 = 0.5 and 139 gives
// 67 / 68. The header counts as collapsed at a full 1, so one pixel earlier, at 139, it is still
// open.
void DetailPageTest::headerProgress_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("top") << 0.0 << 0.0 << false;
    QTest::newRow("72") << 72.0 << 0.0 << false;
    QTest::newRow("106") << 106.0 << 0.5 << false;
    QTest::newRow("139") << 139.0 << 67.0 / 68 << false;
    QTest::newRow("140") << 140.0 << 1.0 << true;
    QTest::newRow("far below") << 900.0 << 1.0 << true;
}

void DetailPageTest::headerProgress()
{
    QFETCH(double, offset);
    QFETCH(double, progress);
    QFETCH(bool, collapsed);
    auto *page = new PostDetailPage(record({{"title", "Dune"}}), noRefresh);
    window(1280, 720, page);
    // Called directly with the offset, so the page need not be tall enough to scroll as far as
    // 900.
    page->handleScroll(offset);
    QCOMPARE(page->headerProgress(), progress);
    QCOMPARE(page->headerCollapsed(), collapsed);
    QCOMPARE(page->header()->isCollapsed(), collapsed);
    // The header's title switches, while the hero's title fades. At 106 the hero title stands at
    // 0.5 opacity and the header title is still at 0; it jumps to 1 on collapse.
    QCOMPARE(page->header()->titleOpacity(), collapsed ? 1.0 : 0.0);
    QCOMPARE(page->header()->fillColor().alpha() > 0, collapsed);
    QCOMPARE(page->hero()->title()->opacity(), 1 - progress);
}

void DetailPageTest::tinyScrollNotifiesNothing()
{
    auto *page = new PostDetailPage(record({{"title", "Dune"}}), noRefresh);
    window(1280, 720, page);
    page->handleScroll(100.0);
    // The spies are made after the first scroll, so the jump to 100 is not counted. Moving by 0.05
    // changes the progress by 0.05 / 68, about 0.0007, which is too little to be signalled; moving
    // on to 101 changes it by about 0.015 and is signalled once.
    QSignalSpy progress(page->headerState(), &DetailHeaderProgress::progressChanged);
    QSignalSpy collapsed(page->headerState(), &DetailHeaderProgress::collapsedChanged);
    page->handleScroll(100.05);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(collapsed.count(), 0);
    page->handleScroll(101);
    QCOMPARE(progress.count(), 1);
}

void DetailPageTest::scrollingLaysOutNothing()
{
    auto *page = new PostDetailPage(record({{"title", "Dune"}, {"plot", "Sand and spice."}}), noRefresh);
    window(1280, 720, page);
    QScrollArea *scroll = page->scrollArea();
    // The tall body gives the scroll bar room for the offsets up to 600 used below, whatever the
    // content itself needs.
    scroll->widget()->setMinimumHeight(3000);
    // The related titles load by themselves; their answer must be in before counting.
    auto *related = page->findChild<RelatedPostsSection *>();
    QVERIFY(related);
    // This record has no id, so nothing is asked: the section ends empty, with nothing to show.
    QVERIFY(waitUntil([&] { return !related->panel()->isLoading(); }));
    QVERIFY(!related->panel()->hasFailure());
    QCOMPARE(m_server->requestCount(), 0);
    // Let the layouts settle level by level before counting.
    for (int level = 0; level < 8; ++level) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    LayoutCounter counter(scroll->widget());
    // Six offsets from 0 to 600 in steps of 120. The first equals the starting value and moves
    // nothing, so five moves of the body are expected. The header collapses on the way, between
    // 120 and 240, and that may not cause layout work within the body either.
    for (int offset = 0; offset <= 600; offset += 120) {
        scroll->verticalScrollBar()->setValue(offset);
        QCoreApplication::processEvents();
    }
    QVERIFY(page->headerCollapsed());
    // Moving the one scrolled body is the whole of it.
    QCOMPARE(counter.count, 6 - 1);
}

void DetailPageTest::plainLookStandsOnTheFixedBackdrop()
{
    auto *page = new PostDetailPage(record({{"title", "Dune"}}), noRefresh);
    window(1280, 900, page);
    page->scrollArea()->widget()->setMinimumHeight(3000);
    auto *backdrop = page->findChild<CinematicBackground *>();
    QVERIFY(backdrop && backdrop->paintsBackground());
    // The picture may come later than the page, so it is polled for before its pixels are read.
    QTRY_VERIFY(!backdrop->picture().isNull());
    // In the free margin beside the content, just below the hero.
    const QPoint at(page->width() - 6, page->hero()->height() + 12);
    const QColor behind = backdrop->picture().toImage().pixelColor(backdrop->mapFrom(page, at));
    // Makes the next comparison mean something: if the picture had the flat page colour at this
    // point, the page would match it even without a backdrop showing through.
    QVERIFY(behind != QColor::fromRgba(0xFF0F172A));
    QCOMPARE(page->grab().toImage().pixelColor(at), behind);
    // The backdrop stays where it is while the body scrolls over it.
    page->scrollArea()->verticalScrollBar()->setValue(60);
    QCoreApplication::processEvents();
    QCOMPARE(page->grab().toImage().pixelColor(at + QPoint(0, 60)),
             backdrop->picture().toImage().pixelColor(backdrop->mapFrom(page, at + QPoint(0, 60))));
}

void DetailPageTest::themedLooks_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("page");
    QTest::addColumn<QColor>("headerBorder");   // while not collapsed
    QTest::addColumn<QString>("headerTitle");
    QTest::newRow("none") << "none" << QColor::fromRgba(0xFF0F172A) << QColor(Qt::transparent) << "Harry Potter and the Goblet";
    // Under this theme one r and one t, and the closing r of "Potter", are drawn as other signs;
    // the rest of the title stays as it is. The shown title therefore differs from the record's,
    // which is why both are checked apart.
    QTest::newRow("slytherin") << "slytherin" << QColor::fromRgba(0xFF061510) << QColor(Qt::transparent)
                               << QStringLiteral("Har¡y Pot¤e¥ and the Goblet");
    QTest::newRow("dragon fills at the top") << "house of the dragon" << QColor::fromRgba(0xFF090707)
                                             << Theme::withAlpha(QColor::fromRgba(0xFFAA7137), 0.58)
                                             << "Harry Potter and the Goblet";
    QTest::newRow("microverse") << "microverse" << QColor::fromRgba(0xFF06111D)
                                << Theme::withAlpha(QColor::fromRgba(0xFF57CFFF), 0.52) << "Harry Potter and the Goblet";
}

void DetailPageTest::themedLooks()
{
    QFETCH(QString, theme);
    QFETCH(QColor, page);
    QFETCH(QColor, headerBorder);
    QFETCH(QString, headerTitle);
    auto *detail = new PostDetailPage(record({{"title", "Harry Potter and the Goblet"}}), noRefresh);
    // The table's "none" stands for the theme called "plain". release() hands the wrapper over
    // from its smart pointer, because the window's layout becomes its owner.
    window(1280, 720, testsupport::underTheme(theme == QLatin1String("none") ? QStringLiteral("plain") : theme, detail).release());
    QCOMPARE(detail->pageColor(), page);
    QCOMPARE(detail->header()->borderColor(), headerBorder);
    QCOMPARE(detail->header()->shownTitle(), headerTitle);
}

void DetailPageTest::responsiveColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("two");
    // Two columns begin at exactly 1024 pixels; one pixel less stacks the tabs under the metadata.
    QTest::newRow("1024") << 1024 << true;
    QTest::newRow("1023") << 1023 << false;
}

void DetailPageTest::responsiveColumns()
{
    QFETCH(int, width);
    QFETCH(bool, two);
    auto *page = new PostDetailPage(record({{"title", "Dune"}}), noRefresh);
    window(width, 700, page);
    PostDetailResponsiveContent *content = page->content();
    // The scroll bar is laid over the page: the content has the whole width.
    QCOMPARE(content->width(), width);
    QCOMPARE(content->isTwoColumns(), two);
    const QRect metadata = content->metadataColumn()->geometry();
    const QRect tabs = content->tabsColumn()->geometry();
    QCOMPARE(metadata.top(), 18);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1 before the gap of
    // 18. The same correction appears wherever right() or bottom() is turned into a distance.
    QCOMPARE(tabs.top(), two ? 18 : metadata.bottom() + 1 + 18);
    if (two) {
        // At 1024 the metadata column takes x from 668 to 1007, leaving 16 at the right edge.
        // After a gap of 22 the tabs run from 16 to 645, which makes them 630 wide.
        QCOMPARE(metadata.width(), 340);
        QCOMPARE(metadata.right(), width - 16 - 1);
        QCOMPARE(metadata.left() - tabs.right() - 1, 22);
        QCOMPARE(tabs.left(), 16);
    } else {
        QCOMPARE(metadata.left(), 16);
        QCOMPARE(metadata.width(), width - 32);
        QCOMPARE(tabs.width(), width - 32);
    }
    // 110 pixels stay free under whichever column reaches lower.
    QCOMPARE(content->height() - std::max(metadata.bottom(), tabs.bottom()) - 1, 110);
}

void DetailPageTest::upsideDownFollowsTheScope()
{
    auto *scope = new StrangerThingsScope;
    auto *page = new PostDetailPage(record({{"title", "Stranger Things"}}), noRefresh);
    scope->setContent(page);
    window(1280, 720, scope);
    QScrollArea *scroll = page->scrollArea();
    // The body is made exactly 2000 taller than the viewport, so the scroll range is 0 to 2000 and
    // the mirrored positions below are round numbers.
    scroll->widget()->setFixedHeight(scroll->viewport()->height() + 2000);
    QCoreApplication::processEvents();
    QScrollBar *bar = scroll->verticalScrollBar();
    QCOMPARE(bar->maximum(), 2000);
    bar->setValue(300);
    scope->setActive(true);
    scope->setOpened(true);
    // Turning upside down mirrors the position within the range: 2000 - 300 = 1700. Turning back
    // restores 300, so the same content stays in view both ways.
    QTRY_COMPARE(bar->value(), 1700);
    QVERIFY(page->scrollController()->isUpsideDown());
    scope->setOpened(false);
    QTRY_COMPARE(bar->value(), 300);
    scope->setOpened(true);
    QTRY_COMPARE(bar->value(), 1700);
    const QPointF at(200, 300);
    // A turn of -120 normally scrolls down and raises the value. Upside down it has to lower it,
    // so the wheel direction is reversed together with the position.
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    QVERIFY(bar->value() < 1700);
}

// The sizes 1280 by 720 and 560 by 700 return in heroLayout_data(), where the hero laid out in a
// window has to reach the same 528 and 444. Change both tables together.
void DetailPageTest::heroHeight_data()
{
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<qreal>("height");
    QTest::newRow("1280 by 720") << QSizeF(1280, 720) << qreal(528);
    QTest::newRow("1280 by 500") << QSizeF(1280, 500) << qreal(522.84);
    QTest::newRow("560 by 700") << QSizeF(560, 700) << qreal(444);
    QTest::newRow("400 wide") << QSizeF(400, 800) << qreal(407);
}

void DetailPageTest::heroHeight()
{
    QFETCH(QSizeF, window);
    QFETCH(qreal, height);
    QCOMPARE(PostDetailHero::heroHeight(window), height);
}

void DetailPageTest::heroLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("play");   // from the left and from the bottom
    QTest::addColumn<int>("posterWidth");
    QTest::newRow("wide") << QSize(1280, 720) << 528 << QPoint(258, 28) << 218;
    QTest::newRow("narrow") << QSize(560, 700) << 444 << QPoint(20, 38) << 126;
}

void DetailPageTest::heroLayout()
{
    QFETCH(QSize, size);
    QFETCH(int, height);
    QFETCH(QPoint, play);
    QFETCH(int, posterWidth);
    auto *page = new PostDetailPage(record({{"title", "Dune"}}), noRefresh);
    window(size.width(), size.height(), page);
    PostDetailHero *hero = page->hero();
    QCOMPARE(hero->height(), height);
    QCOMPARE(hero->width(), size.width());
    QCOMPARE(hero->playButton()->x(), play.x());
    QCOMPARE(hero->height() - hero->playButton()->geometry().bottom() - 1, play.y());
    QCOMPARE(qRound(hero->poster()->posterWidth()), posterWidth);
    // No plot: no story and no gap for it.
    QVERIFY(!hero->copy()->showsStory());
    // Without a plot the copy asks for no height at all, so nothing is reserved between its
    // neighbours.
    QCOMPARE(hero->copy()->heightForWidth(600), 0);
    QVERIFY(!hero->findChild<QWidget *>(QStringLiteral("detail-hero-story"))->isVisible());
    QWidget *panel = hero->actionPanel();
    QCOMPARE(hero->width() - panel->geometry().right() - 1, 16);
    QCOMPARE(hero->height() - panel->geometry().bottom() - 1, 26);
}

void DetailPageTest::heroTitleShadowReachesPastItsBox_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("1280 wide") << 1280;
    QTest::newRow("1600 wide") << 1600;
}

void DetailPageTest::heroTitleShadowReachesPastItsBox()
{
    // The plain title over a white ground, as wide as a window of this width gives it: its soft
    // shadows darken the ground around the letters, also past the title's own box.
    QFETCH(int, window);
    QWidget ground;
    ground.setAutoFillBackground(true);
    QPalette white = ground.palette();
    white.setColor(QPalette::Window, Qt::white);
    ground.setPalette(white);
    ground.resize(window, 300);
    // The title is a child of the ground, which lives on the stack and deletes it at the end of
    // the test; window() is not used here, as no page is needed. The offset of 60 leaves white
    // ground around the title for its shadows to fall on.
    auto *title = new DetailHeroTitle(record({{"title", "Dune"}}), false, &ground);
    const int width = int(window * 0.54);
    title->setGeometry(60, 60, width, title->heightForWidth(width));
    ground.show();
    QCoreApplication::processEvents();
    const QImage shot = ground.grab().toImage();
    const QRect box = title->geometry();
    // Below the first letters, 4 pixels under the box, and 4 pixels left of where the text begins.
    for (const QPoint at : {QPoint(box.left() + 20, box.bottom() + 5), QPoint(box.left() - 5, box.center().y())}) {
        const QColor shaded = shot.pixelColor(at);
        // White reads 255, so a red value under 245 means that the ground has been darkened by at
        // least 11 steps there. The message gives the place and the colour found.
        QVERIFY2(shaded.red() < 245, qPrintable(QStringLiteral("(%1, %2) reads %3").arg(at.x()).arg(at.y()).arg(shaded.name())));
    }
    // Far from the letters the ground stays white.
    QCOMPARE(shot.pixelColor(window - 10, 290), QColor(Qt::white));
}

void DetailPageTest::metadataKeepsClearOfItsPanel_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("window");
    // Three themes at two widths make six rows. The width is part of the row's name, so a failure
    // tells which of the two it belongs to.
    for (int window : {1280, 1600}) {
        const QByteArray wide = " at " + QByteArray::number(window);
        QTest::newRow(("money heist" + wide).constData()) << "money heist" << "money-heist-vault-panel" << window;
        QTest::newRow(("house of the dragon" + wide).constData()) << "house of the dragon" << "house-dragon-forged-panel" << window;
        QTest::newRow(("interstellar" + wide).constData()) << "interstellar" << "interstellar-glass-panel" << window;
    }
}

void DetailPageTest::metadataKeepsClearOfItsPanel()
{
    // The title's line and the blocks under it keep an inner margin within the theme's panel: at
    // least 8 pixels from its sides and 12 from its top, below a bar drawn along the top edge.
    QFETCH(QString, theme);
    QFETCH(QString, panel);
    QFETCH(int, window);
    auto *page = new PostDetailPage(record({{"title", "خانه کاغذی"}, {"post_type", "tv_show"}}), noRefresh);
    // `this->` is needed because the fetched column named `window` hides the member function.
    this->window(window, 900, testsupport::underTheme(theme, page).release());
    QWidget *column = page->findChild<QWidget *>(QStringLiteral("detail-metadata-column"));
    QVERIFY(column);
    auto *title = column->findChild<QWidget *>(QStringLiteral("detail-title-line"));
    QVERIFY(title && title->isVisible());
    QWidget *frame = title->parentWidget();
    // Climbs from the title to its nearest ancestor with the panel's name and stops at the column.
    // Ending on the column or on null means that the theme put no such panel around the title,
    // which the check after the loop turns into a failure.
    while (frame && frame != column && frame->objectName() != panel)
        frame = frame->parentWidget();
    QVERIFY(frame && frame != column);
    // mapTo() needs an ancestor as its target, which the check above has just confirmed. The
    // margins are then measured in the panel's own coordinates.
    const QRect line(title->mapTo(frame, QPoint()), title->size());
    QVERIFY2(frame->width() - 1 - line.right() >= 8, qPrintable(QStringLiteral("%1 from the right").arg(frame->width() - 1 - line.right())));
    QVERIFY2(line.left() >= 8, qPrintable(QStringLiteral("%1 from the left").arg(line.left())));
    QVERIFY2(line.top() >= 12, qPrintable(QStringLiteral("%1 from the top").arg(line.top())));
}

void DetailPageTest::storyInTheWideLayoutOnly_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    QTest::newRow("wide") << 1280 << true;
    QTest::newRow("narrow") << 560 << false;
}

void DetailPageTest::storyInTheWideLayoutOnly()
{
    QFETCH(int, width);
    QFETCH(bool, shown);
    // Twenty sentences are far more than the story area holds, so the wide layout has to cut the
    // text at four lines and end it with an ellipsis. The narrow layout has no story lines.
    const QString plot = QStringLiteral("داستانی بلند درباره‌ی بندری خاموش. ").repeated(20);
    auto *page = new PostDetailPage(record({{"title", "Dune"}, {"plot", plot.toStdString()}}), noRefresh);
    window(width, 720, page);
    DetailHeroCopy *copy = page->hero()->copy();
    QCOMPARE(copy->showsStory(), shown);
    QCOMPARE(copy->storyLines().size(), shown ? 4 : 0);
    if (shown) {
        QVERIFY(copy->storyLines().last().endsWith(QChar(0x2026)));
        QCOMPARE(copy->height(), copy->heightForWidth(copy->width()));
        QVERIFY(copy->height() > 14);
        // 68 pixels stay free below the story, above the hero's bottom margin.
        // In the hero's coordinates: the copy may sit inside a theme's slot.
        QCOMPARE(page->hero()->height() - 26 - copy->mapTo(page->hero(), QPoint(0, copy->height() - 1)).y() - 1, 68);
    }
}

void DetailPageTest::secondPlayTapSendsNothing()
{
    signIn();
    // Holding the answer keeps the first tap unfinished, so the button stays busy for the rest of
    // the test and the later attempts meet it in that state.
    m_server->on("GET", "/api/user/watch-history", TestResponse::hold());
    auto *page = new PostDetailPage(record({{"id", 12}, {"slug", "dune"}, {"title", "Dune"}}), noRefresh);
    window(1280, 720, page);
    PostHeroPlayButton *play = page->hero()->playButton();
    QVERIFY(play->pill());
    QTest::mouseClick(play->pill(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !m_server->requests(QStringLiteral("/api/user/watch-history")).isEmpty(); }));
    QVERIFY(play->isBusy());
    QTest::mouseClick(play->pill(), Qt::LeftButton);
    // Calls play() past the mouse, so the busy check has to sit in play() itself and not just in
    // the pill. A task that is ready at once has sent nothing.
    auto again = play->play();
    QVERIFY(again.isReady());
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requests(QStringLiteral("/api/user/watch-history")).size(), 1);
    QVERIFY(play->isBusy());
}

void DetailPageTest::signedOutActionsAskForSignIn()
{
    auto *panel = new PostActionPanel(record({{"id", 4}}), nullptr);
    QWidget *win = window(600, 400, panel);
    for (HeroActionIconButton *button : {panel->followButton(), panel->markButton(), panel->addButton()}) {
        // The three buttons give the same message, so the previous one is hidden first. Otherwise
        // its text would satisfy the wait below without this button having said anything.
        hideCurrentSnackBar(win);
        button->click();
        QTRY_COMPARE(visibleSnackText(win), QStringLiteral("برای این بخش وارد حساب کاربری شوید"));
        QVERIFY(!panel->isBusy());
    }
    QVERIFY(!win->findChild<QWidget *>(QStringLiteral("add-to-collection-sheet")));
    QCOMPARE(m_server->requestCount(), 0);
}

void DetailPageTest::statusFlags()
{
    signIn();
    // The two flags are given in different types on purpose: JSON true counts as followed, while
    // the number 1 does not count as marked.
    m_server->on("GET", "/api/user/posts/4/status",
                 TestResponse::json(R"({"data":{"is_followed":true,"is_marked":1}})"));
    auto *panel = new PostActionPanel(record({{"id", 4}}), nullptr);
    window(600, 400, panel);
    QVERIFY(waitUntil([&] { return panel->isFollowed(); }));
    QVERIFY(!panel->isMarked());
    QCOMPARE(panel->followButton()->label(), QStringLiteral("دنبال می‌کنید"));
    QCOMPARE(panel->followButton()->icon(), AppIcon::NotificationsActive);
    QVERIFY(panel->followButton()->isActive());
    QCOMPARE(panel->markButton()->label(), QStringLiteral("نشان کردن"));

    // Unfollowing inverts the flag once the service accepted it.
    m_server->on("DELETE", "/api/user/posts/4/follow", TestResponse::json(R"({"message":"ok"})"));
    panel->followButton()->click();
    QVERIFY(waitUntil([&] { return !panel->isFollowed() && !panel->isBusy(); }));
    QCOMPARE(panel->followButton()->label(), QStringLiteral("دنبال کردن"));
    QCOMPARE(m_server->lastRequest().method, QByteArray("DELETE"));
}

void DetailPageTest::droppedFollowKeepsTheLabel()
{
    signIn();
    m_server->on("GET", "/api/user/posts/4/status", TestResponse::json(R"({"data":{}})"));
    // The connection is dropped without an answer, so the message expected is the general one
    // about reaching the server. The followed flag and the label change only on an accepted
    // request and keep their former state here.
    m_server->on("POST", "/api/user/posts/4/follow", TestResponse::drop());
    auto *panel = new PostActionPanel(record({{"id", 4}}), nullptr);
    QWidget *win = window(600, 400, panel);
    // Waits for the panel's own status request to arrive before the click, so the two do not race
    // to the server.
    QVERIFY(m_server->waitForRequests(1));
    panel->followButton()->click();
    QTRY_COMPARE(visibleSnackText(win),
                 QStringLiteral("ارتباط با سرور برقرار نشد. لطفاً اتصال اینترنت را بررسی کرده و دوباره تلاش کنید."));
    QVERIFY(!panel->isFollowed());
    QVERIFY(!panel->isBusy());
    QCOMPARE(panel->followButton()->label(), QStringLiteral("دنبال کردن"));
}

void DetailPageTest::postWithoutIdAsksNothingUntilItsIdComes()
{
    signIn();
    m_server->on("GET", "/api/user/posts/4/status", TestResponse::json(R"({"data":{"is_marked":true}})"));
    m_server->on("POST", "/api/user/posts/4/follow", TestResponse::json(R"({"message":"ok"})"));
    auto *panel = new PostActionPanel(record({{"title", "No id"}}), nullptr);
    window(600, 400, panel);
    // With no id there is no address for the action, so both clicks end at once: nothing is sent,
    // even though the user is signed in, and the panel does not stay busy.
    panel->followButton()->click();
    panel->markButton()->click();
    QVERIFY(!panel->isBusy());
    QCOMPARE(m_server->requestCount(), 0);
    // The live copy brings the id: the status is asked for then, and the actions address it.
    panel->setPost(record({{"id", 4}, {"title", "With id"}}));
    QVERIFY(waitUntil([&] { return panel->isMarked(); }));
    QCOMPARE(panel->markButton()->label(), QStringLiteral("نشان شده"));
    panel->followButton()->click();
    QVERIFY(waitUntil([&] { return panel->isFollowed(); }));
    QCOMPARE(m_server->lastRequest().path, QStringLiteral("/api/user/posts/4/follow"));
    // A missing id reads as 0, so a request sent too early would carry "/0/" in its path. The
    // whole log is searched for that, not just the last entry.
    for (const TestRequest &request : m_server->requests())
        QVERIFY2(!request.path.contains(QLatin1String("/0/")), qPrintable(request.path));
}

// A title page whose load failed keeps the record it was handed; without an id it asks for no
// related titles, status or files, and the live record's id, once it comes, asks for them.
void DetailPageTest::failedLoadOfARecordWithoutIdAsksNothingForIt()
{
    signIn();
    m_server->on("GET", "/api/posts/dune", TestResponse::json(R"({"message":"Server Error"})", 500));
    auto *screen = new DetailScreen(record({{"slug", "dune"}, {"title", "Dune list item"}}));
    window(1280, 720, screen);
    QVERIFY(waitUntil([&] { return screen->hasError(); }));
    QVERIFY(screen->page());
    auto *tabs = screen->findChild<PostDetailTabs *>();
    QVERIFY(tabs);
    // The tab is opened while the id is still unknown, so that its loading is covered too: it has
    // to ask for nothing now and for its files once the id is there.
    tabs->selectTab(1);
    QCoreApplication::processEvents();
    const auto asked = [this] {
        QStringList paths;
        for (const TestRequest &request : m_server->requests())
            paths << request.path;
        return paths;
    };
    QCOMPARE(asked(), QStringList{QStringLiteral("/api/posts/dune")});

    m_server->on("GET", "/api/posts/dune", TestResponse::json(answer({{"id", 7}, {"slug", "dune"}, {"title", "Dune"}})));
    waitTask(screen->refresh());
    // By then the log holds the failed load, the new load and the three paths checked below, which
    // makes five. Their order is left open, as the parts load independently.
    QVERIFY(m_server->waitForRequests(5));
    const QStringList paths = asked();
    for (const char *path : {"/api/posts/7/related", "/api/user/posts/7/status", "/api/user/posts/7/files"})
        QVERIFY2(paths.contains(QLatin1String(path)), qPrintable(paths.join(u' ')));
    QVERIFY2(paths.filter(QStringLiteral("/0/")).isEmpty(), qPrintable(paths.join(u' ')));
}

void DetailPageTest::openSheetHoldsTheButtons()
{
    signIn();
    m_server->on("GET", "/api/user/posts/4/status", TestResponse::json(R"({"data":{}})"));
    auto *navigator = new Navigator;
    window(800, 600, navigator);
    PostActionPanel *panel = nullptr;
    // The push is started but not waited for. The builder runs later and fills `panel` through the
    // reference, so the test has to wait until the pointer is set and the panel is visible before
    // using it.
    spawn(navigator->push(fastRoute([&panel](Navigator *n) {
        panel = new PostActionPanel(record({{"id", 4}}), nullptr, n);
        return panel;
    })));
    QVERIFY(waitUntil([&] { return panel && panel->isVisible(); }));
    QVERIFY(m_server->waitForRequests(1));
    panel->addButton()->click();
    // The sheet is looked up from the window, not from the panel that opened it.
    QVERIFY(waitUntil([&] { return m_window->findChild<QWidget *>(QStringLiteral("add-to-collection-sheet")); }));
    QVERIFY(panel->isBusy());
    QVERIFY(panel->markButton()->isBusy());
    // While the sheet is open the panel counts as busy, so this click does nothing and the status
    // request remains the one request in the log. Closing the sheet releases the buttons again.
    panel->markButton()->click();
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(closeOverlay(m_window->findChild<QWidget *>(QStringLiteral("add-to-collection-sheet"))));
    QVERIFY(waitUntil([&] { return !panel->isBusy(); }));
    QVERIFY(!panel->markButton()->isBusy());
}

void DetailPageTest::siloLookOfTheButtons()
{
    // The scope, and the theme the experience applies as it turns on.
    auto *scope = new SiloScope;
    auto *theme = new AnimatedTheme(scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
    auto *panel = new PostActionPanel(record({{"id", 4}}), nullptr);
    scope->setContent(panel);
    window(600, 400, scope);
    // The plain look is checked first, so that the values after the switch are known to come from
    // the Silo theme and scope.
    QCOMPARE(panel->followButton()->iconSize(), 22.0);
    QCOMPARE(panel->followButton()->borderWidth(), 1.0);
    // Theme and scope are both switched, and the checks follow directly, without waiting for the
    // 420 milliseconds of the theme's animation.
    theme->setTarget(SiloExperience::siloTheme(), true);
    scope->setActive(true);
    for (HeroActionIconButton *button : {panel->followButton(), panel->markButton(), panel->addButton()}) {
        QCOMPARE(button->iconSize(), 34.0);
        QCOMPARE(button->borderWidth(), 2.0);
        QCOMPARE(button->borderColor(), QColor::fromRgba(0xFF8F7E5C));
        // Under Silo the icon takes the accent even when not active.
        QCOMPARE(button->iconColor(), QColor::fromRgba(0xFFE3A63A));
    }
    // Only the Silo button takes room: 48 with its 8 of inset at the start side.
    const int buttonsWidth = 3 * 44 + 2 * 8 + 56;
    QCOMPARE(panel->sizeHint().width(), buttonsWidth);
}

void DetailPageTest::banner_data()
{
    QTest::addColumn<Json>("post");
    QTest::addColumn<QString>("text");
    const Json airing = {{"streaming_status", "در حال پخش"}, {"streaming_day", "شنبه"}};
    // The day is followed by a zero-width non-joiner and the plural ending. Without a day, the
    // next row, a fixed text for a weekly broadcast takes its place and gets the same ending.
    QTest::newRow("saturday") << Json{{"post_type", "tv_show"}, {"fast_meta", airing}}
                              << QStringLiteral("درحال پخش | شنبه\u200Cها");
    QTest::newRow("no day") << Json{{"post_type", "mini_series"}, {"fast_meta", {{"streaming_status", "Airing"}}}}
                            << QStringLiteral("درحال پخش | پخش هفتگی\u200Cها");
    QTest::newRow("currently airing") << Json{{"type", "tv_show"}, {"fast_meta", {{"streaming_status", "Currently airing"}}}}
                                      << QStringLiteral("درحال پخش | پخش هفتگی\u200Cها");
    // The ending is added without looking whether the day already has one. The day's own joiner is
    // turned into a space first, so the ending appears twice.
    QTest::newRow("day already plural")
        << Json{{"post_type", "tv_show"}, {"fast_meta", {{"streaming_status", "درحال پخش"}, {"streaming_day", "شنبه\u200Cها"}}}}
        << QStringLiteral("درحال پخش | شنبه ها\u200Cها");
    QTest::newRow("movie") << Json{{"post_type", "movie"}, {"fast_meta", airing}} << QString();
    QTest::newRow("empty post type") << Json{{"post_type", ""}, {"type", "tv_show"}, {"fast_meta", airing}} << QString();
    QTest::newRow("ended") << Json{{"post_type", "tv_show"}, {"fast_meta", {{"streaming_status", "ended"}}}} << QString();
    QTest::newRow("no quick metadata") << Json{{"post_type", "tv_show"}} << QString();
    // The status is accepted with a space or with nothing between its first two parts, as the rows
    // above show, but a joiner in that place makes it a different text, and no banner appears.
    QTest::newRow("joiner inside the status") << Json{{"post_type", "tv_show"},
                                                       {"fast_meta", {{"streaming_status", "در\u200Cحال پخش"}}}}
                                              << QString();
}

void DetailPageTest::banner()
{
    QFETCH(Json, post);
    QFETCH(QString, text);
    auto *banner = new PostAiringStatusBanner(record(post));
    window(560, 700, banner);
    QCOMPARE(banner->text(), text);
    // Without a text the banner has no height, so it leaves no gap in the page, and there is no
    // pill geometry left to check.
    QCOMPARE(banner->height() > 0, !text.isEmpty());
    if (text.isEmpty())
        return;
    const QRect pill = banner->pill()->geometry();
    QCOMPARE(banner->width() - pill.right() - 1, 16);
    QCOMPARE(pill.top(), 8);
    QCOMPARE(banner->height() - pill.bottom() - 1, 4);
    // The pill may be at most 528 wide in a window of 560, which leaves the margin of 16 on either
    // side.
    QVERIFY(pill.width() <= 560 - 32);
}

void DetailPageTest::liveDotPausesWhileHidden()
{
    auto *banner = new PostAiringStatusBanner(
        record({{"post_type", "tv_show"}, {"fast_meta", {{"streaming_status", "Airing"}}}}));
    window(560, 700, banner);
    QVERIFY(banner->dot()->isAnimating());
    // Hiding the banner, not the dot itself, has to stop the animation, so a dot out of sight
    // keeps no timer running. Showing the banner starts it again without further calls.
    banner->hide();
    QVERIFY(!banner->dot()->isAnimating());
    banner->show();
    QVERIFY(banner->dot()->isAnimating());
}

// The moc output has to be included after the class, because a class with Q_OBJECT is declared
// here in a source file and not in a header.
APP_TEST_MAIN(DetailPageTest)
#include "tst_detail_page.moc"
