/*
 * These tests drive the home screen from the outside: how sections are classified and dropped, and
 * which state the screen shows while a list is preloaded, cached, loading, failed or refreshed.
 * Most of them hand the screen a fake service whose load hangs until the test calls release(), so
 * the skeleton and the moments in between can be checked at leisure. The usual order is to set the
 * fake's answer and flags, build the screen, check the waiting state, release, and then wait for
 * the new state. One test goes through the real API client against a local test server instead.
 * The checks lean on counters in the fake and on widget pointers, which show that work was shared
 * or widgets were kept.
 */
#include "core/signal_wait.h"
#include "data/api_client.h"
#include "features/home/home_screen.h"
#include "features/home/home_section_rails.h"
#include "features/home/home_sections.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/pull_to_refresh.h"
#include "shared/state_widgets.h"
#include "shared/top_bar.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <stdexcept>

namespace {

// Builds the record as JSON and parses it, so a test section takes the same road through
// Resource::fromJson as other JSON records. Ids count from 1 in both lists: three posts get the
// ids 1, 2 and 3. Two calls with the same arguments give records with the same content, which the
// refresh tests rely on.
Resource section(const QString &title, const QString &slug, int posts, int collections = 0, const char *type = "movie")
{
    Json record = {{"title", title.toStdString()}, {"slug", slug.toStdString()}, {"post_type", type}};
    // Both lists are set even when their count is 0, so an empty section has empty arrays and not
    // missing keys.
    record["posts"] = Json::array();
    for (int i = 0; i < posts; ++i)
        record["posts"].push_back({{"id", i + 1}, {"title", "Post"}});
    record["collections"] = Json::array();
    for (int i = 0; i < collections; ++i)
        record["collections"].push_back({{"id", i + 1}, {"title", "Collection"}});
    return Resource::fromJson(std::move(record));
}

// A service whose answers the test releases one by one.
class FakeHomeService : public QObject {
    Q_OBJECT
public:
    // Counts loads at their start, before the wait for release(), so a test can check it while the
    // answer is still held back.
    int calls = 0;
    QList<Resource> answer;
    // Read after the release and not when the load starts: a test may still change it, or the
    // answer, while a load is waiting.
    bool fail = false;

    // Reduced by default, so tests that are not about the fade get a page without one.
    bool reducedMotion = true;

    // No value stands for having no cached list, which differs from a cached list that is empty.
    std::optional<QList<Resource>> cached;
    int cachedReads = 0;
    // The signed-out rail: its first function answers false and the loaders are left empty.
    // signInRail() swaps in a working one.
    LastPlaybackServices rail{[] { return false; }, [] { return std::nullopt; }, {}, {}, {}};

    // A signed-in rail whose service answers at once with `railEntries`.
    int railLoads = 0;
    QList<LastPlaybackEntry> railEntries;
    // Call this before services(), which copies the rail into the bundle; a screen built earlier
    // would keep the signed-out copy. The entries themselves are read through the fake at each
    // call, so they may change later.
    void signInRail()
    {
        // The entries are offered twice, at once by the second function and through the counted
        // task further down. The task between them yields an empty list and counts nothing.
        rail = {[] { return true; }, [this] { return std::optional(railEntries); },
                []() -> QCoro::Task<QList<LastPlaybackEntry>> { co_return QList<LastPlaybackEntry>(); },
                [this]() -> QCoro::Task<QList<LastPlaybackEntry>> {
                    ++railLoads;
                    co_return QList<LastPlaybackEntry>(railEntries);
                },
                [](QWidget *, LastPlaybackEntry) -> QCoro::Task<> { co_return; }};
    }

    // The functions capture this fake by pointer, so it must outlive their use. Each test declares
    // the fake before the screen, which makes C++ destroy the screen first.
    HomeScreenServices services()
    {
        HomeScreenServices services;
        services.load = [this]() -> QCoro::Task<QList<Resource>> {
            ++calls;
            // One release wakes all loads waiting at that moment. A signal is not stored, so a
            // release before the load has started is lost and the load would wait for the next
            // one.
            if (!co_await waitForSignal(this, &FakeHomeService::released))
                co_return QList<Resource>();   // the fake went with its test
            if (fail)
                throw std::runtime_error("offline");
            co_return QList<Resource>(answer);
        };
        services.loadCached = [this]() -> QCoro::Task<std::optional<QList<Resource>>> {
            ++cachedReads;
            co_return std::optional<QList<Resource>>(cached);
        };
        services.reducedMotion = [this] { return reducedMotion; };
        services.lastPlayback = rail;
        return services;
    }
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

} // namespace

// Lets the enum travel in a QVariant, which the test table needs for its column. It has to stand
// at global scope, ahead of the first use.
Q_DECLARE_METATYPE(HomeSectionKind)

class TestHomeScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the order of the rules as well as the rules: where a section fits two kinds,
    // the expected kind tells which check wins.
    void classification_data()
    {
        QTest::addColumn<Resource>("section");
        QTest::addColumn<HomeSectionKind>("kind");
        QTest::newRow("plain") << section(QStringLiteral("فیلم‌های تازه"), QStringLiteral("new-movies"), 4)
                               << HomeSectionKind::Posters;
        QTest::newRow("one post") << section(QStringLiteral("انتخاب"), QStringLiteral("pick"), 1)
                                  << HomeSectionKind::SinglePost;
        // One post alone would make a SinglePost; the two collections win over that count.
        QTest::newRow("one post with collections") << section(QStringLiteral("x"), QStringLiteral("x"), 1, 2)
                                                   << HomeSectionKind::Collections;
        // The slug is enough by itself, even though the section carries three posts and no
        // collection.
        QTest::newRow("collection slug, no collections") << section(QStringLiteral("x"), QStringLiteral("my-collections"), 3)
                                                         << HomeSectionKind::Collections;
        QTest::newRow("collections type") << section(QStringLiteral("x"), QStringLiteral("x"), 3, 0, "Collections")
                                          << HomeSectionKind::Collections;
        // The next three rows spell the same title with a plain word, with a joiner and without
        // any joiner. They must all match, so the comparison can't depend on the invisible joiner
        // character.
        QTest::newRow("updated fa") << section(QStringLiteral("سریال‌های بروز"), QStringLiteral("x"), 3)
                                    << HomeSectionKind::UpdatedSeries;
        QTest::newRow("updated fa with joiner") << section(QStringLiteral("سریال‌های به‌روز"), QStringLiteral("x"), 3)
                                                << HomeSectionKind::UpdatedSeries;
        QTest::newRow("updated fa without joiner") << section(QStringLiteral("سریالهای بهروز"), QStringLiteral("x"), 3)
                                                   << HomeSectionKind::UpdatedSeries;
        QTest::newRow("updated en any case") << section(QStringLiteral("UPDATED Series"), QStringLiteral("x"), 3)
                                             << HomeSectionKind::UpdatedSeries;
        QTest::newRow("hot fa") << section(QStringLiteral("سریال‌های داغ"), QStringLiteral("x"), 3)
                                << HomeSectionKind::UpdatedSeries;
        // The slug phrase may stand in the middle, with other words before and after it.
        QTest::newRow("trending slug inside") << section(QStringLiteral("x"), QStringLiteral("top-trending-series-2024"), 3)
                                              << HomeSectionKind::UpdatedSeries;
        // Guards against too wide a match: "series" in title and slug, without a word for updated
        // or hot, stays an ordinary poster row.
        QTest::newRow("series alone") << section(QStringLiteral("Best series"), QStringLiteral("best-series"), 3)
                                      << HomeSectionKind::Posters;
        // The order of the words in the slug counts: "series-hot" is not taken for a hot series
        // section.
        QTest::newRow("slug other form") << section(QStringLiteral("x"), QStringLiteral("series-hot"), 3)
                                         << HomeSectionKind::Posters;
    }
    void classification()
    {
        QFETCH(Resource, section);
        QFETCH(HomeSectionKind, kind);
        QCOMPARE(homeSectionKind(section), kind);
        // SinglePost is the one kind in these rows without a header.
        QCOMPARE(homeSectionHasHeader(homeSectionKind(section)), kind != HomeSectionKind::SinglePost);
    }

    // The rows fix both the order in which the fields are tried and the trimming, which differs by
    // level: a top-level text is returned with its spaces, a nested one without them.
    void updateInfo_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("info");
        QTest::newRow("top level untrimmed") << QByteArray(R"({"update_info":"  قسمت جدید  "})")
                                             << QStringLiteral("  قسمت جدید  ");
        // A text of spaces counts as absent, so the search goes on to the next field.
        QTest::newRow("blank top level skipped") << QByteArray(R"({"update_info":"  ","new_episode":"E5"})")
                                                 << QStringLiteral("E5");
        // The word "null" as a string is skipped like a missing value; the next nested field then
        // gives its trimmed text.
        QTest::newRow("nested null text skipped, trimmed")
            << QByteArray(R"({"fast_meta":{"latest_update":"null","release_update":"  هفتگی "}})") << QStringLiteral("هفتگی");
        QTest::newRow("media summary before fast meta")
            << QByteArray(R"({"media_summary":{"last_update":"A"},"fast_meta":{"last_update":"B"}})") << QStringLiteral("A");
        // Without a text the line is composed from numbers, written in Persian digits: season 2
        // and episode 7 give both parts.
        QTest::newRow("season and episode") << QByteArray(R"({"latest_season":2,"latest_episode_number":7})")
                                            << QStringLiteral("فصل ۲ قسمت ۷");
        QTest::newRow("episode alone") << QByteArray(R"({"episode_number":7})") << QStringLiteral("قسمت ۷");
        // The episode is the part that must exist. A season without one gives an empty text, while
        // an episode without a season still gives its half.
        QTest::newRow("season alone") << QByteArray(R"({"latest_season":2})") << QString();
        // A string where an object is expected must give an empty text and not throw.
        QTest::newRow("nothing") << QByteArray(R"({"fast_meta":"x"})") << QString();
    }
    void updateInfo()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, info);
        QCOMPARE(updatedSeriesInfo(Resource::fromJson(Json::parse(post.toStdString()))), info);
    }

    // A section goes only when it has neither posts nor collections: "a" has 0 and 0 and is
    // dropped, "c" has 0 posts but 1 collection and stays. The order of the rest is unchanged.
    void emptySectionsAreDropped()
    {
        const QList<Resource> kept = keptHomeSections({section(QStringLiteral("a"), QStringLiteral("a"), 0),
                                                       section(QStringLiteral("b"), QStringLiteral("b"), 2),
                                                       section(QStringLiteral("c"), QStringLiteral("c"), 0, 1)});
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].title(), QStringLiteral("b"));
        QCOMPARE(kept[1].title(), QStringLiteral("c"));
    }

    // A preload counts as an answer even when its sections are all dropped. The screen goes
    // straight to the page, with a filler in place of the blocks, and asks the service nothing.
    void emptyPreloadShowsFillerWithoutRequest()
    {
        FakeHomeService service;
        HomeScreen screen(service.services(), QList<Resource>{section(QStringLiteral("a"), QStringLiteral("a"), 0)});
        screen.resize(1280, 720);
        screen.show();
        QCOMPARE(screen.showing(), HomeScreen::Showing::Page);
        QVERIFY(screen.blocks().isEmpty());
        const auto empties = screen.findChildren<EmptyState *>();
        // The page may hold further empty states that are hidden, so one visible among them is
        // enough.
        QVERIFY(std::any_of(empties.begin(), empties.end(), [](EmptyState *e) { return e->isVisible(); }));
        QVERIFY(screen.hero()->showsEmptyMessage());
        QVERIFY(!screen.hero()->isAutoPlaying());
        QCOMPARE(service.calls, 0);
        QCOMPARE(screen.header()->height(), HomeScreen::kHeaderHeight);
    }

    void withoutPreloadSkeletonThenSections()
    {
        FakeHomeService service;
        service.answer = {section(QStringLiteral("a"), QStringLiteral("a"), 3)};
        HomeScreen screen(service.services(), std::nullopt);
        QCOMPARE(screen.showing(), HomeScreen::Showing::Skeleton);
        // Checked without waiting: the constructor itself must start the load and show the
        // skeleton, before the event loop runs.
        QCOMPARE(service.calls, 1);
        service.release();
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Page);
        QCOMPARE(screen.blocks().size(), 1);
    }

    // Walks through two failures and a success on the same screen, so a retry must work again
    // after a retry that failed.
    void failureShowsErrorAndRetryPassesSkeleton()
    {
        FakeHomeService service;
        service.fail = true;
        HomeScreen screen(service.services(), std::nullopt);
        service.release();
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Error);
        QVERIFY(screen.errorPanel());

        // A retry that fails again ends on the error panel again, through the skeleton.
        spawn(screen.retry());
        // No wait here either: retry() has to switch to the skeleton before it first suspends.
        QCOMPARE(screen.showing(), HomeScreen::Showing::Skeleton);
        service.release();
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Error);

        service.fail = false;
        service.answer = {section(QStringLiteral("a"), QStringLiteral("a"), 3)};
        QSignalSpy presented(&screen, &HomeScreen::presented);
        spawn(screen.retry());
        QCOMPARE(screen.showing(), HomeScreen::Showing::Skeleton);
        service.release();
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Page);
        // The spy was made after both failures, so it sees only this last retry, which shows two
        // states: the skeleton and then the page.
        QCOMPARE(presented.size(), 2);
    }

    // A failed first load still offers search, the bell and the account above its error.
    void errorPanelKeepsTheTopBar()
    {
        FakeHomeService service;
        service.fail = true;
        HomeScreen screen(service.services(), std::nullopt);
        screen.resize(1280, 720);
        screen.show();
        service.release();
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Error);
        auto *bar = screen.errorPanel()->findChild<AppTopBar *>();
        QVERIFY(bar && bar->isVisible());
        // Mapped into the screen's coordinates, since the bar's own y is relative to its parent
        // inside the panel. The bar must sit at the very top, and the error has to start at or
        // below the header's height.
        QCOMPARE(bar->mapTo(&screen, QPoint(0, 0)).y(), 0);
        QCOMPARE(bar->height(), HomeScreen::kHeaderHeight);
        auto *search = bar->findChild<HeaderSearchBar *>();
        QVERIFY(search && search->isVisible());
        auto *error = screen.errorPanel()->findChild<ErrorState *>();
        QVERIFY(error && error->isVisible());
        QVERIFY(error->mapTo(&screen, QPoint(0, 0)).y() >= HomeScreen::kHeaderHeight);
    }

    void pageFadesInUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduced motion") << true;
    }
    // Runs the same load with and without motion. The opacity must be 0 at the first moment of the
    // animated page and 1 at that of the reduced one; polling after the release could miss that
    // moment.
    void pageFadesInUnlessMotionIsReduced()
    {
        QFETCH(bool, reducedMotion);
        FakeHomeService service;
        service.reducedMotion = reducedMotion;
        service.answer = {section(QStringLiteral("a"), QStringLiteral("a"), 3)};
        HomeScreen screen(service.services(), std::nullopt);
        screen.resize(1280, 720);
        screen.show();
        // Read at the moment the page replaces the skeleton, before any frame of the fade.
        std::optional<double> opacityWhenShown;
        // The signal may also come for other states, and the page may be presented again, so only
        // the first reading taken on the page is kept.
        connect(&screen, &HomeScreen::presented, &screen, [&] {
            if (screen.showing() != HomeScreen::Showing::Page || opacityWhenShown)
                return;
            // A page without the effect is fully opaque and counts as 1.0.
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(screen.page()->graphicsEffect());
            opacityWhenShown = effect ? effect->opacity() : 1.0;
        });
        service.release();
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Page);
        QVERIFY(opacityWhenShown);
        QCOMPARE(*opacityWhenShown, reducedMotion ? 1.0 : 0.0);
        // Once the fade is over the effect must be gone from the page altogether, not merely stand
        // at opacity 1.
        QTRY_VERIFY(!screen.page()->graphicsEffect());
    }

    // A refresh that fails must leave the page as it was. The block is compared by pointer, so
    // rebuilding an identical one would not pass.
    void failedRefreshKeepsSections()
    {
        FakeHomeService service;
        const QList<Resource> shown{section(QStringLiteral("a"), QStringLiteral("a"), 3)};
        HomeScreen screen(service.services(), shown);
        HomeSectionBlock *block = screen.blocks().value(0);
        service.fail = true;
        QSignalSpy presented(&screen, &HomeScreen::presented);
        spawn(screen.pullToRefresh()->refresh());
        // Unlike retry(), a refresh keeps the page in view while the load is pending.
        QCOMPARE(screen.showing(), HomeScreen::Showing::Page);
        service.release();
        // The failed refresh also announces itself, which gives the test something to wait for
        // although the state does not change.
        QVERIFY(presented.wait());
        QCOMPARE(screen.showing(), HomeScreen::Showing::Page);
        QCOMPARE(screen.sections(), shown);
        QCOMPARE(screen.blocks().value(0), block);
    }

    void quickPullsShareOneLoad()
    {
        FakeHomeService service;
        HomeScreen screen(service.services(), QList<Resource>{section(QStringLiteral("a"), QStringLiteral("a"), 3)});
        spawn(screen.pullToRefresh()->refresh());
        spawn(screen.pullToRefresh()->refresh());
        // The second pull found the first load still waiting and joined it.
        QCOMPARE(service.calls, 1);
        service.release();
    }

    // Section "a" comes back with equal content and keeps its widget; "b" grows from 3 posts to 5
    // and gets a new one.
    void refreshRebuildsOnlyChangedBlocks()
    {
        FakeHomeService service;
        const Resource kept = section(QStringLiteral("a"), QStringLiteral("a"), 3);
        HomeScreen screen(service.services(), QList<Resource>{kept, section(QStringLiteral("b"), QStringLiteral("b"), 3)});
        screen.resize(1280, 720);
        screen.show();
        HomeSectionBlock *first = screen.blocks().value(0);
        HomeSectionBlock *second = screen.blocks().value(1);
        QVERIFY(first && second && first->isBuilt());
        service.answer = {kept, section(QStringLiteral("b"), QStringLiteral("b"), 5)};
        QSignalSpy presented(&screen, &HomeScreen::presented);
        spawn(screen.pullToRefresh()->refresh());
        service.release();
        QVERIFY(presented.wait());
        QCOMPARE(screen.blocks().size(), 2);
        QCOMPARE(screen.blocks()[0], first);
        // The old pointer is only compared and never followed, because the refresh may already
        // have deleted that block.
        QVERIFY(screen.blocks()[1] != second);
        QCOMPARE(screen.blocks()[1]->section().posts().size(), 5);
    }

    // The default constructor wires in the real services, so this covers the path from the screen
    // down to the HTTP request.
    void withoutPreloadOneRequestToTheService()
    {
        TestServer server;
        server.on("GET", "/api/main-page-lists",
                  TestResponse::json(R"({"data":[{"title":"a","slug":"a","posts":[{"id":1,"title":"p"},{"id":2,"title":"q"}]}]})"));
        api().resetForTests(server.url(QStringLiteral("/api")).toString());
        // The preloaded sections are shared by the whole process. A list left there would let the
        // screen skip the request that this test counts.
        preloadedHomeSections().reset();
        HomeScreen screen;
        QCOMPARE(screen.showing(), HomeScreen::Showing::Skeleton);
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Page);
        QCOMPARE(screen.blocks().size(), 1);
        const QList<TestRequest> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].path, QStringLiteral("/api/main-page-lists"));
        // The target includes the query, which the path leaves out: the screen asks for page 1
        // with 12 sections.
        QCOMPARE(requests[0].target, QByteArray("/api/main-page-lists?page=1&per_page=12"));
    }

    void cachedListShowsUntilTheLiveOne()
    {
        FakeHomeService service;
        service.cached = QList<Resource>{section(QStringLiteral("old"), QStringLiteral("old"), 2)};
        service.answer = {section(QStringLiteral("new"), QStringLiteral("new"), 3)};
        HomeScreen screen(service.services(), std::nullopt);
        // The live request went out before the cache was read; the cached list shows meanwhile.
        QCOMPARE(service.calls, 1);
        QTRY_COMPARE(screen.showing(), HomeScreen::Showing::Page);
        QCOMPARE(screen.sections().value(0).title(), QStringLiteral("old"));
        // Made after the cached page appeared, so the wait below can only end on a presentation
        // that follows the release.
        QSignalSpy presented(&screen, &HomeScreen::presented);
        service.release();
        QVERIFY(presented.wait());
        QCOMPARE(screen.sections().value(0).title(), QStringLiteral("new"));
        QCOMPARE(service.calls, 1);
    }

    // Two pulls in a row must add one sections load and one rail load between them: railLoads goes
    // from 1, for the first showing, to 2 and not to 3.
    void quickPullsReloadTheRailOnceAndKeepItsCards()
    {
        FakeHomeService service;
        LastPlaybackEntry entry;
        entry.title = QStringLiteral("T");
        entry.fileId = 4;
        entry.position = 30;
        entry.duration = 60;
        service.railEntries = {entry};
        service.signInRail();
        HomeScreen screen(service.services(), QList<Resource>{section(QStringLiteral("a"), QStringLiteral("a"), 3)});
        screen.resize(1280, 720);
        screen.show();
        QTRY_COMPARE(service.railLoads, 1);
        QTRY_COMPARE(screen.continueWatching()->cards().size(), 1);
        // Holds the card pointers from before the pulls; equal lists at the end mean that no card
        // was replaced or moved.
        const QList<LastPlaybackCard *> cards = screen.continueWatching()->cards();
        // The tasks are kept and awaited instead of spawned, since the rail's counter may be read
        // only when both pulls have ended.
        auto first = screen.pullToRefresh()->refresh();
        auto second = screen.pullToRefresh()->refresh();
        service.release();
        testsupport::waitTask(std::move(first));
        testsupport::waitTask(std::move(second));
        QCOMPARE(service.calls, 1);
        QCOMPARE(service.railLoads, 2);
        // The same eight fields: the same card widgets.
        QCOMPARE(screen.continueWatching()->cards(), cards);
    }

    // The hero must change slides inside a fixed height. Were it to grow or shrink, the rail and
    // the blocks below would be laid out again at each slide.
    void slideChangeTouchesNothingBelow()
    {
        FakeHomeService service;
        service.railEntries = {LastPlaybackEntry{}};
        service.railEntries[0].title = QStringLiteral("T");
        service.signInRail();
        QList<Resource> sections;
        for (int i = 0; i < 3; ++i)
            sections.append(section(QStringLiteral("s%1").arg(i), QStringLiteral("s%1").arg(i), 4));
        HomeScreen screen(service.services(), sections);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The rail has to be in place before the counting starts, as its appearance would itself
        // move the blocks beneath it.
        QTRY_VERIFY(screen.continueWatching()->isShowing());
        // Geometry changes below the hero would show as moves or resizes.
        struct Counter : QObject {
            int events = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
                    ++events;
                // Returning false lets the event through, so the filter counts without changing
                // what the widgets do.
                return false;
            }
        } counter;
        QList<QWidget *> below{screen.continueWatching()};
        for (HomeSectionBlock *block : screen.blocks())
            below << block;
        for (QWidget *widget : below)
            widget->installEventFilter(&counter);
        const int heroHeight = screen.hero()->height();
        QSignalSpy changed(screen.hero(), &HomeHero::slideChanged);
        screen.hero()->nextSlide();
        screen.hero()->nextSlide();
        QCOMPARE(changed.size(), 2);
        // Layout requests are posted and not sent at once. Without this turn of the event loop
        // they would arrive after the count was read.
        QCoreApplication::processEvents();
        QCOMPARE(screen.hero()->height(), heroHeight);
        QCOMPARE(counter.events, 0);
    }

    // The slug alone decides the kind, so three posts end up in a collections block with nothing
    // to show. It must keep its header and show the rail's own message.
    void collectionSlugWithoutCollectionsShowsTheRailsMessage()
    {
        FakeHomeService service;
        HomeScreen screen(service.services(), QList<Resource>{section(QStringLiteral("x"), QStringLiteral("top-collections"), 3)});
        screen.resize(1280, 720);
        screen.show();
        HomeSectionBlock *block = screen.blocks().value(0);
        QVERIFY(block && block->isBuilt());
        QCOMPARE(block->kind(), HomeSectionKind::Collections);
        auto *rail = qobject_cast<FeaturedCollectionsRail *>(block->content());
        QVERIFY(rail);
        QVERIFY(rail->findChild<EmptyState *>()->isVisible());
        QVERIFY(block->findChild<SectionHeader *>());
    }

    // Building is lazy: a block is built when its top lies less than the viewport's height plus
    // kBuildAhead down the page. Forty sections make the page long enough for the last block to
    // fall outside that range.
    void blocksAreBuiltNearTheView()
    {
        FakeHomeService service;
        QList<Resource> sections;
        for (int i = 0; i < 40; ++i)
            sections.append(section(QStringLiteral("s%1").arg(i), QStringLiteral("s%1").arg(i), 6));
        HomeScreen screen(service.services(), sections);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QList<HomeSectionBlock *> blocks = screen.blocks();
        QCOMPARE(blocks.size(), 40);
        const int viewHeight = screen.scrollArea()->viewport()->height();
        for (HomeSectionBlock *block : blocks)
            QCOMPARE(block->isBuilt(), block->y() < viewHeight + HomeScreen::kBuildAhead);
        // Makes sure the loop above has met both cases, built and not built.
        QVERIFY(!blocks.last()->isBuilt());

        screen.scrollArea()->verticalScrollBar()->setValue(screen.scrollArea()->verticalScrollBar()->maximum());
        // Read straight after the scroll bar moved: the building must follow the scroll at once,
        // not on a later timer.
        QVERIFY(blocks.last()->isBuilt());
    }
};

// Both Q_OBJECT classes are defined in this source file, so moc's output for it has to be included
// after them.
APP_TEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
