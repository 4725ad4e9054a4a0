// The profile's list pages against a local stand-in service: watch-history rows and their taps,
// view-history visit texts, and the stored-then-live list.
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/profile_result_lists.h"
#include "features/detail/detail_screen.h"
#include "features/playback/open_player.h"
#include "features/playback/player_source.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/resource_tile.h"
#include "shared/state_widgets.h"
#include "shell/screen_registry.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QTest>

#include <ctime>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Json::parse throws on text that is not JSON, so a slip in a literal stops the test at once.
Resource record(const char *json)
{
    return Resource::fromJson(Json::parse(json));
}

// A row's tap: press and release on its panel.
void click(QWidget *tile)
{
    // QVERIFY in a helper records the failure and returns from the helper only; the calling test
    // runs on and then fails at its own next check.
    QVERIFY(tile);
    auto *panel = tile->findChild<GlassPanel *>();
    QVERIFY(panel);
    QTest::mouseClick(panel, Qt::LeftButton);
}

} // namespace

class ProfileListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void watchHistorySubtitles_data();
    void watchHistorySubtitles();
    void unplayableRowOpensDetails();
    void playableRowResumes();
    void viewedAtLabels_data();
    void viewedAtLabels();
    void numberPostOpensRecordItself();
    void emptyLiveListReplacesCachedRows();
    void failedLiveKeepsCachedRows();
    void rowsEndAboveTheFreeBottom();

private:
    ProfileActionResultsPage *pushPage(ProfileActionResultsPage::Load load, ProfileActionResultsPage::LoadCached cached,
                                       ProfileActionResultsPage::RowBuilder rows = {});

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
    // What the replaced player page was opened with, in order; an empty list proves that no
    // playback was started.
    QList<PlayerSource> m_opened;
};

void ProfileListsTest::initTestCase()
{
    // Tehran's offset all year since 2022: the visit texts are read in local time.
    qputenv("TZ", "<+0330>-3:30");
    // Makes the C library take up the new zone before a test formats a time. Offsets in TZ count
    // westward, so -3:30 means 3 h 30 min ahead of UTC.
    tzset();
}

void ProfileListsTest::init()
{
    installFeatureHooks();
    overlayTimings().snackBarDisplay = 30s;
    m_server = std::make_unique<TestServer>();
    // The detail page's own loads never answer, so it keeps the record it was opened with.
    m_server->setFallback([](const TestRequest &) { return TestResponse::hold(); });
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    // Signed in as user 3. The token is cleared again in cleanup(), so no test starts with the
    // session of the one before.
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
    m_opened.clear();
    m_navigator = std::make_unique<Navigator>();
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    m_navigator->resize(1000, 700);
    // An empty widget takes the player's place and notes its source, so a tap can be followed up
    // to the opening without playing anything. The lambda holds this, which is fine as cleanup()
    // destroys the navigator while the fixture still lives.
    setPlayerPageFactory(m_navigator.get(), [this](const PlayerSource &source, QWidget *parent) {
        m_opened.append(source);
        auto *page = new QWidget(parent);
        page->setObjectName(QStringLiteral("player"));
        return page;
    });
    m_navigator->show();
    // The bottom page. The tests put rows on it, and a page opened from a row is then at depth 2.
    // The push is started without being awaited, so the next line waits until the route is shown.
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return new QWidget(n); })));
    QVERIFY(waitUntil([&] { return m_navigator->topRoute() && m_navigator->topRoute()->status() == Route::Status::Shown; }));
}

void ProfileListsTest::cleanup()
{
    m_navigator.reset();
    // The gate does not belong to the navigator and outlives it. Waiting here makes a gate that
    // stays held fail its own test, instead of blocking a tap in the next one.
    QVERIFY(waitUntil([] { return !playerLaunchGate().isHeld(); }));
    waitTask(api().clearToken());
    m_server.reset();
}

// Pushes a list page over the empty one and waits for it. load gives the live list, cached the
// stored one. The outcome of the wait is not checked here and the cast gives null for another kind
// of page, so callers must test the pointer.
ProfileActionResultsPage *ProfileListsTest::pushPage(ProfileActionResultsPage::Load load,
                                                     ProfileActionResultsPage::LoadCached cached,
                                                     ProfileActionResultsPage::RowBuilder rows)
{
    // The callbacks are copied into the builder, so the route does not depend on this call's
    // arguments.
    spawn(m_navigator->push(fastRoute([=](Navigator *n) -> QWidget * {
        return new ProfileActionResultsPage(QStringLiteral("فهرست"), AppIcon::Movie, load, cached, rows, {}, n);
    })));
    waitUntil([&] { return m_navigator->depth() == 2 && m_navigator->topRoute()->status() == Route::Status::Shown; });
    return qobject_cast<ProfileActionResultsPage *>(m_navigator->topPage());
}

void ProfileListsTest::watchHistorySubtitles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("playable");
    // A file with only a title cannot be played, and with position 0 there is no part to show, so
    // the plain hint text is left.
    QTest::newRow("nothing to say") << QByteArray(R"({"position":0,"file":{"title":"x"},"post":{"id":4}})")
                                    << QStringLiteral("برای ادامه تماشا لمس کنید") << false;
    // 3725 s is 1 h, 2 min and 5 s. The hour is not padded and appears only when there is one; 65
    // s becomes 01:05.
    QTest::newRow("hours") << QByteArray(R"({"position":3725,"file":{"id":9},"post":{"id":4}})")
                           << QStringLiteral("ادامه از 1:02:05") << true;
    // The position may have another name and come as text, and an address alone makes the file
    // playable without an id.
    QTest::newRow("minutes") << QByteArray(R"({"position_seconds":"65","file":{"url":"https://cdn.test/a.mp4"}})")
                             << QStringLiteral("ادامه از 01:05") << true;
    // With several parts each one is wrapped in the direction isolates U+2068 and U+2069, so
    // right-to-left words and Latin letters do not reorder each other; a single part stays bare.
    // Quality and episode get Persian digits while the time keeps Latin ones, and "720" gains a p.
    QTest::newRow("every part") << QByteArray(R"({"played_seconds":65.4,"product_file":{"id":3,"quality":"720","episode":12}})")
                                << QStringLiteral("\u2068ادامه از 01:05\u2069 • \u2068۷۲۰p\u2069 • \u2068قسمت ۱۲\u2069") << true;
    // An episode of spaces gives way to episode_number, a resolution that already ends in p gets
    // no second one, and position 0 adds no resume part.
    QTest::newRow("blank episode dropped")
        << QByteArray(R"({"position":0,"file":{"resolution":"1080p","episode":" ","episode_number":"3"}})")
        << QStringLiteral("\u2068۱۰۸۰p\u2069 • \u2068قسمت ۳\u2069") << false;
    // A position below 0 counts as none, so the episode is the single part left.
    QTest::newRow("negative position") << QByteArray(R"({"position":-5,"file":{"number":"2"}})")
                                       << QStringLiteral("قسمت ۲") << false;
}

void ProfileListsTest::watchHistorySubtitles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, subtitle);
    QFETCH(bool, playable);
    WatchHistoryTile tile(Resource::fromJson(Json::parse(json.toStdString())));
    QCOMPARE(tile.subtitleText(), subtitle);
    QCOMPARE(tile.isPlayable(), playable);
    // A row carries exactly one of the two marks, and it must agree with what a tap will do.
    QCOMPARE(tile.findChild<QWidget *>("watch-history-play") != nullptr, playable);
    QCOMPARE(tile.findChild<QWidget *>("watch-history-info") != nullptr, !playable);
}

void ProfileListsTest::unplayableRowOpensDetails()
{
    // The file has neither an id nor an address, so even with 40 s watched the tap has to lead to
    // post 55 and not to the player.
    auto *tile = new WatchHistoryTile(record(R"({"position":40,"file":{"title":"trailer"},"post":{"id":55,"title":"A"}})"),
                                      m_navigator->topPage());
    tile->show();
    click(tile);
    QVERIFY(waitUntil([&] { return m_navigator->depth() == 2; }));
    auto *page = qobject_cast<DetailScreen *>(m_navigator->topPage());
    QVERIFY(page);
    QCOMPARE(page->item().integer("id"), 55);
    QVERIFY(m_opened.isEmpty());
}

void ProfileListsTest::playableRowResumes()
{
    // The row knows the file only by its id; this answer supplies the address the player needs.
    m_server->on("GET", "/api/user/files/31",
                 TestResponse::json(R"({"data":{"id":31,"title":"E1","url":"https://cdn.test/e1.mp4"}})"));
    auto *tile = new WatchHistoryTile(record(R"({"position":754,"file":{"id":31},"post":{"id":8,"title":"Show"}})"),
                                      m_navigator->topPage());
    tile->show();
    click(tile);
    QVERIFY(waitUntil([&] { return !m_opened.isEmpty(); }, 5s));
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0].fileId(), 31);
    // At least the row's 754 s: playback may start later than that, but not earlier.
    QVERIFY(m_opened[0].resumePosition() >= 754);
}

void ProfileListsTest::viewedAtLabels_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("label");
    // 10:07 UTC plus 3:30 is 13:37 local time.
    QTest::newRow("zoned, shown in local time")
        << QByteArray(R"({"last_viewed_at":"2024-03-05T10:07:00Z"})") << QStringLiteral("آخرین بازدید: ۲۰۲۴/۰۳/۰۵ - ۱۳:۳۷");
    // 22:45 plus 3:30 is 02:15 on the next day, which here also turns the month and the year.
    QTest::newRow("across midnight")
        << QByteArray(R"({"viewed_at":"2024-12-31T22:45:00+00:00"})") << QStringLiteral("آخرین بازدید: ۲۰۲۵/۰۱/۰۱ - ۰۲:۱۵");
    // Text without a zone is taken as local already and is not moved.
    QTest::newRow("local text as written")
        << QByteArray(R"({"created_at":"2024-04-11 08:05:00"})") << QStringLiteral("آخرین بازدید: ۲۰۲۴/۰۴/۱۱ - ۰۸:۰۵");
    // Spaces do not count as a value, so the next key is read. A date without a time is shown as
    // midnight.
    QTest::newRow("first non-blank key")
        << QByteArray(R"({"last_viewed_at":"  ","viewed_at":"2024-01-02"})") << QStringLiteral("آخرین بازدید: ۲۰۲۴/۰۱/۰۲ - ۰۰:۰۰");
    // Text that is no date is shown as it came, with just its digits turned Persian.
    QTest::newRow("not a date") << QByteArray(R"({"created_at":"2 days ago"})") << QStringLiteral("آخرین بازدید: ۲ days ago");
    // The untrimmed text must match as a whole.
    QTest::newRow("padded date") << QByteArray(R"({"viewed_at":" 2024-03-05"})") << QStringLiteral("آخرین بازدید:  ۲۰۲۴-۰۳-۰۵");
    QTest::newRow("none") << QByteArray(R"({"title":"x"})") << QString();
}

void ProfileListsTest::viewedAtLabels()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, label);
    const Resource item = Resource::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(viewedAtLabel(item), label);
    ViewedPostTile tile(item);
    // An empty label must not leave the row blank: the tile falls back to its own hint.
    QCOMPARE(tile.subtitleText(), label.isEmpty() ? QStringLiteral("برای مشاهده جزئیات لمس کنید") : label);
}

void ProfileListsTest::numberPostOpensRecordItself()
{
    // post is a bare number, and resource points to another id, 99. Neither may be followed: the
    // row itself, 12, is the record to open.
    auto *tile = new ViewedPostTile(record(R"({"id":12,"title":"Self","post":12,"resource":{"id":99}})"),
                                    m_navigator->topPage());
    tile->show();
    click(tile);
    QVERIFY(waitUntil([&] { return m_navigator->depth() == 2; }));
    auto *page = qobject_cast<DetailScreen *>(m_navigator->topPage());
    QVERIFY(page);
    QCOMPARE(page->item().integer("id"), 12);
}

void ProfileListsTest::emptyLiveListReplacesCachedRows()
{
    // Held, so that the stored rows can be seen before the live list arrives.
    m_server->on("GET", "/api/user/posts/marked", TestResponse::hold());
    auto *page = pushPage([]() -> QCoro::Task<QList<Resource>> { co_return co_await api().markedPosts(); },
                          []() -> QCoro::Task<std::optional<QList<Resource>>> {
                              co_return QList<Resource>{record(R"({"id":1,"title":"A"})"), record(R"({"id":2,"title":"B"})")};
                          });
    QVERIFY(page);
    // One held request next to two rows shows that the stored list is on screen while the live one
    // is still under way.
    QVERIFY(waitUntil([&] { return page->findChildren<ResourceTile *>().size() == 2 && m_server->heldCount() == 1; }));
    QVERIFY(!page->findChild<EmptyState *>());
    QVERIFY(m_server->answerHeld(TestResponse::json(R"({"data":[]})")));
    // An empty live list is a valid answer, so it replaces the stored rows and does not count as a
    // failure.
    QVERIFY(waitUntil([&] { return page->findChild<EmptyState *>("profile-results-empty") != nullptr; }));
    // The old tiles may be deleted after the empty state has appeared, hence a wait of its own.
    QVERIFY(waitUntil([&] { return page->findChildren<ResourceTile *>().isEmpty(); }));
}

void ProfileListsTest::failedLiveKeepsCachedRows()
{
    m_server->on("GET", "/api/user/posts/marked", TestResponse::json(R"({"message":"خراب"})", 500));
    int loads = 0;
    auto *page = pushPage(
        [&loads]() -> QCoro::Task<QList<Resource>> {
            ++loads;
            co_return co_await api().markedPosts();
        },
        []() -> QCoro::Task<std::optional<QList<Resource>>> { co_return QList<Resource>{record(R"({"id":1,"title":"A"})")}; });
    QVERIFY(page);
    QVERIFY(waitUntil([&] { return page->panel()->hasFailure(); }, 5s));
    // With a stored row on screen the failure is only noted; the full error view would take the
    // row's place.
    QCOMPARE(page->findChildren<ResourceTile *>().size(), 1);
    QVERIFY(!page->findChild<ErrorState *>());
    // A pull ends with the failed request, rows still in place.
    waitTask(page->refresh());
    // One load from opening the page and one from the pull; the page starts no further ones after
    // a failure.
    QCOMPARE(loads, 2);
    QCOMPARE(page->findChildren<ResourceTile *>().size(), 1);
}

void ProfileListsTest::rowsEndAboveTheFreeBottom()
{
    QList<Resource> records;
    for (int id = 1; id <= 30; ++id)
        records << Resource::fromJson(Json{{"id", id}, {"title", "T" + std::to_string(id)}});
    // nullopt means that nothing is stored, unlike a stored list that is empty.
    auto *page = pushPage([records]() -> QCoro::Task<QList<Resource>> { co_return records; },
                          []() -> QCoro::Task<std::optional<QList<Resource>>> { co_return std::nullopt; });
    QVERIFY(page);
    QVERIFY(waitUntil([&] { return page->findChildren<ResourceTile *>().size() == 30; }));
    auto *content = page->findChild<QWidget *>("profile-results-content");
    QVERIFY(content);
    // Taller than the view, so the bottom is the list's own and not the view's.
    QVERIFY(waitUntil([&] { return content->height() > page->height(); }));
    QList<QRect> panels;
    for (ResourceTile *tile : page->findChildren<ResourceTile *>()) {
        // A panel's own position is relative to its parent, so each is mapped to the content
        // before they are compared.
        auto *panel = tile->findChild<GlassPanel *>();
        panels << QRect(panel->mapTo(content, QPoint()), panel->size());
    }
    // findChildren() follows the object tree and not the screen, so the panels are put in order
    // from the top.
    std::sort(panels.begin(), panels.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    // QRect::bottom() is top + height - 1, hence the extra 1: a panel 70 high at 0 has bottom 69,
    // and with the next one at 78 the gap is 78 - 69 - 1 = 8.
    for (int i = 1; i < panels.size(); ++i)
        QCOMPARE(panels.at(i).top() - panels.at(i - 1).bottom() - 1, 8);
    // The same count from the last panel to the end of the content leaves 110 pixels free.
    QCOMPARE(content->height() - panels.last().bottom() - 1, 110);
}

APP_TEST_MAIN(ProfileListsTest)
#include "tst_profile_lists.moc"
