// The navigation helpers that reach the service client and the screens: the sign-in guard, the
// account, browse, details and notifications pages, and the avatar of a user record.
#include "core/async.h"
#include "shared/navigation.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/notification_service.h"
#include "features/account/open_login.h"
#include "features/browse/browse_screen.h"
#include "features/browse/open_browse.h"
#include "features/collections/open_collection.h"
#include "features/detail/detail_screen.h"
#include "features/detail/open_details.h"
#include "platform/preference_store.h"
#include "shared/controls.h"
#include "shared/image_file_cache.h"
#include "shared/top_bar.h"

#include "test_files.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QDir>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::pngBytes;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Puts the shared client into one of three states. No value leaves it signed out, a non-empty
// token goes through saveAuth as the body of a sign-in, and an empty token takes the longer way
// through the preference store.
void signInWith(const std::optional<QString> &token)
{
    // The client outlives a single test, and the path without a token returns right below, so this
    // clearing is all that makes that state signed out.
    waitTask(api().clearToken());
    if (!token)
        return;
    if (!token->isEmpty()) {
        waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", toStd(*token)}, {"user", {{"id", 3}}}}}}));
        return;
    }
    // No sign-in gives an empty token; a stored one comes back as it was stored.
    PreferenceStore *store = waitTask(PreferenceStore::open());
    // The value is set and flushed before restoreToken runs, because that call is what brings it
    // back into the client.
    store->setString(QStringLiteral("remember_token"), QString());
    QVERIFY(waitTask(store->flush()));
    waitTask(api().restoreToken());
    // The optional has to hold an empty string and not be empty itself. If it were, the rows for
    // an empty token would merely repeat the rows for no token.
    QCOMPARE(api().token(), std::optional(QString()));
}

// A null page or one without the title label gives an empty string, so a caller's comparison fails
// with both texts shown instead of crashing on a null pointer.
QString pageTitle(QWidget *page)
{
    auto *title = page ? page->findChild<ElidedLabel *>("app-page-title") : nullptr;
    return title ? title->text() : QString();
}

// Asks for the top route anew on each poll and gives up after two seconds. The false it then
// returns has to be checked by the caller, as a closing step must not run on a page that is still
// arriving.
bool settled(Navigator *navigator)
{
    return waitUntil([&] { return navigator->topRoute()->status() == Route::Status::Shown; }, 2s);
}

} // namespace

// Qt Test runs init and cleanup around each data row as well as each plain test, so a row starts
// with its own server, its own navigator and one home page.
class NavigationHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void ensureAuthenticatedWithToken();
    void ensureAuthenticatedOpensSignIn_data();
    void ensureAuthenticatedOpensSignIn();
    void openLoginOnlyTrueWhenClosedWithTrue();
    void browseArguments_data();
    void browseArguments();
    void openBrowsePushesPage();
    void openDetailsWarmsImagesAndPushes();
    void openDetailsSkipsBlankImages();
    void openCollectionWarmsOnceAndPushesItsPage();
    void avatarUrl_data();
    void avatarUrl();
    void notificationServiceDoesNothing();

private:
    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<TestServer> m_server;
};

void NavigationHelpersTest::init()
{
    // The server comes first because the client's base address is taken from it; the /api suffix
    // is what later lets the tests tell service calls from picture downloads.
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(900, 700);
    m_navigator->show();
    // The home page makes the starting depth 1, so a page opened by a helper shows up as depth 2.
    // The push is spawned and not waited for, as this page stays up for the whole test.
    spawn(m_navigator->push(fastRoute([](Navigator *n) {
        auto *home = new QWidget(n);
        home->setObjectName(QStringLiteral("home"));
        return home;
    })));
}

void NavigationHelpersTest::cleanup()
{
    // The navigator goes first, so its pages are gone before the server they may be talking to.
    // Left to the members' own destruction it would be the other way round, since the server is
    // declared last.
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

void NavigationHelpersTest::ensureAuthenticatedWithToken()
{
    signInWith(QStringLiteral("abc"));
    auto answer = ensureAuthenticated(m_navigator->topPage());
    // Read before the task is waited for: with a token in place no sign-in page may appear, not
    // even one that closes again by itself.
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(waitTask(std::move(answer), 2s));
}

void NavigationHelpersTest::ensureAuthenticatedOpensSignIn_data()
{
    QTest::addColumn<std::optional<QString>>("token");
    // Chooses how the sign-in page is closed: 0 pops it with true, 1 pops it without a value, 2
    // clicks its back button.
    QTest::addColumn<int>("close");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no token, signed in there") << std::optional<QString>() << 0 << true;
    QTest::newRow("no token, closed otherwise") << std::optional<QString>() << 1 << false;
    // An empty token has a value as far as the optional goes, yet it must count as signed out and
    // open the sign-in page like no token at all.
    QTest::newRow("an empty token, signed in there") << std::optional(QString()) << 0 << true;
    QTest::newRow("an empty token, back button") << std::optional(QString()) << 2 << false;
}

void NavigationHelpersTest::ensureAuthenticatedOpensSignIn()
{
    QFETCH(std::optional<QString>, token);
    QFETCH(int, close);
    QFETCH(bool, expected);
    signInWith(token);
    QCOMPARE(api().token(), token);

    // The task is held and not waited for, since it can't finish before the page is closed. The
    // depth is checked at once, so the push has to happen within the call itself.
    auto answer = ensureAuthenticated(m_navigator->topPage());
    QCOMPARE(m_navigator->depth(), 2);
    QWidget *page = m_navigator->topPage();
    QCOMPARE(page->objectName(), QStringLiteral("account-screen"));
    QVERIFY(settled(m_navigator.get()));
    switch (close) {
    case 0: m_navigator->pop(true); break;
    case 1: m_navigator->pop(); break;
    case 2: QTest::mouseClick(page->findChild<QWidget *>("back-button"), Qt::LeftButton); break;
    }
    // Popping with true is the one way of closing here that gives true; a pop without a value and
    // the back button both have to end the task with false.
    QCOMPARE(waitTask(std::move(answer), 2s), expected);
}

void NavigationHelpersTest::openLoginOnlyTrueWhenClosedWithTrue()
{
    // An explicit false is a third way to close the page, besides the pop without a value and the
    // back button covered by the test above.
    auto closedFalse = openLogin(m_navigator->topPage(), {}, true);
    QVERIFY(settled(m_navigator.get()));
    m_navigator->pop(false);
    QCOMPARE(waitTask(std::move(closedFalse), 2s), false);

    // This widget sits in no navigator, so there is nowhere to push a page. The task still has to
    // finish, with false, or a caller waiting on it would hang.
    QWidget loose;
    QCOMPARE(waitTask(openLogin(&loose), 2s), false);
}

void NavigationHelpersTest::browseArguments_data()
{
    QTest::addColumn<Json>("cast");
    QTest::addColumn<Json>("genre");
    QTest::addColumn<QString>("castKey");
    QTest::addColumn<QString>("genreKey");
    QTest::addColumn<bool>("hasCast");
    QTest::newRow("slugs") << Json{{"id", 4}, {"slug", "ali"}, {"title", "Ali"}} << Json{{"id", 9}, {"slug", "drama"}}
                           << "ali" << "drama" << true;
    // The keys fall back to the id as text, whether it is a number as in 4 or already text as in
    // "9". The title isn't used as a key even though the person has one.
    QTest::newRow("ids when there is no slug") << Json{{"id", 4}, {"title", "Ali"}} << Json{{"id", "9"}} << "4" << "9" << true;
    // An id of 0 counts as no id, so the person gets no key at all while the label stays "Ali".
    // The genre has a blank slug and no id and ends as an empty string.
    QTest::newRow("no person for an id of 0, the name kept")
        << Json{{"id", 0}, {"title", "Ali"}} << Json{{"slug", ""}} << "" << "" << false;
}

void NavigationHelpersTest::browseArguments()
{
    QFETCH(Json, cast);
    QFETCH(Json, genre);
    QFETCH(QString, castKey);
    QFETCH(QString, genreKey);
    BrowseFilters filters;
    filters.cast = Resource::fromJson(cast);
    filters.genre = Resource::fromJson(genre);
    filters.initialType = QStringLiteral("mini_series");
    const BrowseArguments arguments = BrowseArguments::from(filters);
    QFETCH(bool, hasCast);
    // Compared apart from the key, because value_or below turns a missing person into an empty
    // string and would let an optional that holds an empty string pass too.
    QCOMPARE(arguments.cast.has_value(), hasCast);
    QCOMPARE(arguments.cast.value_or(QString()), castKey);
    QCOMPARE(arguments.castLabel, std::optional(QStringLiteral("Ali")));
    QCOMPARE(arguments.genre, genreKey);
    QCOMPARE(arguments.initialType, QStringLiteral("mini_series"));
    // The filters above never set these two flags, so they have to come through as false.
    QVERIFY(!arguments.dubbedOnly);
    QVERIFY(!arguments.top250Imdb);
}

void NavigationHelpersTest::openBrowsePushesPage()
{
    openBrowse(m_navigator->topPage());
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("browse-screen"));
    auto *screen = qobject_cast<BrowseScreen *>(m_navigator->topPage());
    QVERIFY(screen);
    // The click has to lower the depth straight away: the next line checks it without waiting for
    // the page to finish leaving.
    QTest::mouseClick(screen->scaffold()->backButton(), Qt::LeftButton);
    QCOMPARE(m_navigator->depth(), 1);
}

void NavigationHelpersTest::openDetailsWarmsImagesAndPushes()
{
    const QByteArray png = pngBytes();
    // Both pictures are registered before the page is opened, because the downloads may start
    // within openDetails itself.
    m_server->on("GET", "/poster.png", TestResponse::ok(png, "image/png"));
    m_server->on("GET", "/cover.png", TestResponse::ok(png, "image/png"));
    const Json post = {{"id", 12},
                       {"title", "Dune"},
                       {"images",
                        {{{"collection", "post_thumbnail"}, {"url", m_server->url("/poster.png").toString().toStdString()}},
                         {{"collection", "post_cover"}, {"url", m_server->url("/cover.png").toString().toStdString()}}}}};
    openDetails(m_navigator->topPage(), Resource::fromJson(post));
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("detail-screen"));
    auto *screen = qobject_cast<DetailScreen *>(m_navigator->topPage());
    QVERIFY(screen);
    QCOMPARE(screen->item().title(), QStringLiteral("Dune"));
    // The page asks the service for its own parts too; only the pictures count here.
    QStringList paths;
    // The list is cleared and rebuilt on each poll. Without the clearing, a single picture request
    // seen in two polls would count as two.
    QVERIFY(waitUntil([&] {
        paths.clear();
        for (const auto &request : m_server->requests()) {
            if (!request.path.startsWith(QLatin1String("/api/")))
                paths << request.path;
        }
        return paths.size() >= 2;
    }));
    // The two downloads may arrive in either order, so the paths are sorted before the exact
    // comparison, which also fails on a picture asked for twice.
    paths.sort();
    QCOMPARE(paths, (QStringList{"/cover.png", "/poster.png"}));
    // A request in the server's log doesn't mean the file is stored yet, so the cache is polled
    // until both pictures can be read from it.
    QVERIFY(waitUntil([&] {
        return ImageFileCache::getSync(m_server->url("/poster.png").toString())
            && ImageFileCache::getSync(m_server->url("/cover.png").toString());
    }));
}

void NavigationHelpersTest::openDetailsSkipsBlankImages()
{
    // The address is two spaces: not empty, yet blank, so it must be passed over like a missing
    // one.
    openDetails(m_navigator->topPage(), Resource::fromJson(Json{{"id", 1}, {"title", "x"}, {"images", {{{"collection", "post_thumbnail"}, {"url", "  "}}}}}));
    QCOMPARE(m_navigator->depth(), 2);
    // The warm-up starts before the page: once the page's own request has come, a picture
    // request would have come before it.
    QVERIFY(m_server->waitForRequests(1));
    for (const auto &request : m_server->requests())
        QVERIFY2(request.path.startsWith(QLatin1String("/api/")), qPrintable(request.path));
}

void NavigationHelpersTest::openCollectionWarmsOnceAndPushesItsPage()
{
    m_server->on("GET", "/mosaic.png", TestResponse::ok(pngBytes(), "image/png"));
    // Without a cover of its own the cover falls back to the poster: one picture, one download.
    const Json collection = {{"id", 42},
                             {"title", "Noir"},
                             {"images",
                              {{{"collection", "post_thumbnail"}, {"url", m_server->url("/mosaic.png").toString().toStdString()}}}}};
    openCollection(m_navigator->topPage(), Resource::fromJson(collection));
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("collection-screen"));
    QCOMPARE(pageTitle(m_navigator->topPage()), QStringLiteral("Noir"));
    // Waiting for the cached file first makes sure the download has happened before its requests
    // are counted below.
    QVERIFY(waitUntil([&] { return bool(ImageFileCache::getSync(m_server->url("/mosaic.png").toString())); }));
    // The page asks for the collection and its titles; the picture is fetched once.
    QCOMPARE(m_server->requests(QStringLiteral("/mosaic.png")).size(), 1);
}

void NavigationHelpersTest::avatarUrl_data()
{
    QTest::addColumn<Json>("user");
    QTest::addColumn<QString>("expected");
    // The url wins although image is written first, so the choice follows a fixed order of keys
    // and not their place in the record.
    QTest::newRow("url first") << Json{{"avatar", {{"image", "b"}, {"url", "a"}}}} << "a";
    QTest::newRow("image when url is null") << Json{{"avatar", {{"url", nullptr}, {"image", "b"}}}} << "b";
    QTest::newRow("avatar inside avatar") << Json{{"avatar", {{"avatar", "c"}}}} << "c";
    QTest::newRow("a text avatar is not a map") << Json{{"avatar", "x.png"}} << "";
    QTest::newRow("no avatar") << Json{{"name", "n"}} << "";
    // An array has no members to look up by name, so the helper has to notice this and give an
    // empty string instead of failing.
    QTest::newRow("not a map at all") << Json::array({1}) << "";
    QTest::newRow("a number is written as text") << Json{{"avatar", {{"url", 5}}}} << "5";
}

void NavigationHelpersTest::avatarUrl()
{
    QFETCH(Json, user);
    QFETCH(QString, expected);
    // The leading colons reach the free function; without them the name would find this test
    // method, which takes no argument.
    QCOMPARE(::avatarUrl(user), expected);
}

void NavigationHelpersTest::notificationServiceDoesNothing()
{
    // Equal addresses show that repeated calls hand out one shared service.
    QCOMPARE(&notificationService(), &notificationService());
    // Both tasks must finish within 100 ms, and the count below shows that neither sent a request.
    waitTask(notificationService().initialize(), 100ms);
    waitTask(notificationService().sync(), 100ms);
    QCOMPARE(m_server->requestCount(), 0);
}

APP_TEST_MAIN(NavigationHelpersTest)
#include "tst_navigation_helpers.moc"
