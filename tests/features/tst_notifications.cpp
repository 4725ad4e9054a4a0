/*
 * Runs the notifications page against a local test server and checks what it shows and requests
 * when signed out, after signing in and while switching between its two tabs. For each test init
 * builds the server, points the shared client at it and shows a home page; open() then puts the
 * notifications page on top, and targets() reads back the list requests the server received. A
 * test that expects tabs from the start has to call signIn() before open(), since the page
 * otherwise begins with a prompt to sign in. The same fixture checks the subtitle of a followed
 * post, the badge text and the record a profile entry opens.
 */
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/open_profile.h"
#include "features/detail/detail_screen.h"
#include "features/notifications/header_notification_button.h"
#include "features/notifications/notifications_screen.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/pull_to_refresh.h"
#include "shared/resource_tile.h"
#include "shared/screens.h"
#include "shell/screen_registry.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Searches both label types at any depth and compares the whole text. Hidden labels count as well,
// so a match proves that the text exists under the widget, not that it can be seen.
bool hasText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text)
            return true;
    for (ElidedLabel *label : root->findChildren<ElidedLabel *>())
        if (label->text() == text)
            return true;
    return false;
}

} // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void signedOutSendsNothing();
    void signInThereShowsTabs();
    void tabsRequestTheirFlag();
    void tabsKeepTheirScroll();
    void subtitles_data();
    void subtitles();
    void emptyTabCanRefresh();
    void badge_data();
    void badge();
    void profileDetails_data();
    void profileDetails();

private:
    NotificationsScreen *open();
    void signIn();
    QStringList targets() const;

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
};

void NotificationsTest::init()
{
    installFeatureHooks();
    m_server = std::make_unique<TestServer>();
    // The client is pointed at the new server before its token is cleared and before any page
    // exists, so nothing a page sends can go to the previous test's server.
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(api().clearToken());
    m_navigator = std::make_unique<Navigator>();
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    m_navigator->resize(1000, 700);
    m_navigator->show();
    spawn(m_navigator->push(fastRoute([](Navigator *n) {
        auto *home = new QWidget(n);
        home->setObjectName(QStringLiteral("home"));
        return home;
    })));
    // The tests start from a settled home page at depth 1. The null check comes first because the
    // status is read through the same pointer.
    QVERIFY(waitUntil([&] { return m_navigator->topRoute() && m_navigator->topRoute()->status() == Route::Status::Shown; }));
}

void NotificationsTest::cleanup()
{
    // The pages go before the token and the server, so clearing the token can't make a page of
    // this test react and no page outlives its server.
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

void NotificationsTest::signIn()
{
    // Hands the client the body of a successful sign-in, with token and user under data, so the
    // tests needn't fill in the sign-in page.
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

// Expects the home page alone below it, as it waits for a depth of exactly 2. The cast gives null
// when some other page is on top, so that case shows in the caller.
NotificationsScreen *NotificationsTest::open()
{
    openNotifications(m_navigator->topRoute()->page());
    waitUntil([&] { return m_navigator->depth() == 2 && m_navigator->topRoute()->status() == Route::Status::Shown; });
    return qobject_cast<NotificationsScreen *>(m_navigator->topRoute()->page());
}

// Picks requests by path but returns their full target, so the query with the page number and the
// is_updated flag can be compared.
QStringList NotificationsTest::targets() const
{
    QStringList out;
    for (const TestRequest &request : m_server->requests(QStringLiteral("/api/user/posts/followed")))
        out << QString::fromUtf8(request.target);
    return out;
}

void NotificationsTest::signedOutSendsNothing()
{
    NotificationsScreen *screen = open();
    QVERIFY(screen);
    QVERIFY(!screen->showsTabs());
    QVERIFY(hasText(screen, QStringLiteral("برای دیدن اعلان‌ها ابتدا وارد حساب شوید.")));
    // The search button belongs to the signed-out page; signInThereShowsTabs checks that it is
    // gone once the tabs are shown.
    QVERIFY(screen->findChild<QWidget *>("app-page-search"));
    // Gives work the page may have queued a turn before the log is read; without it the log could
    // be empty just because nothing had run yet.
    QCoreApplication::processEvents();
    QVERIFY(m_server->requests().isEmpty());
}

void NotificationsTest::signInThereShowsTabs()
{
    m_server->on("GET", QStringLiteral("/api/user/posts/followed"), TestResponse::json(dump({{"data", Json::array()}})));
    NotificationsScreen *screen = open();
    QAbstractButton *action = nullptr;
    // The button is found by its text, and the check below stops the test if there is none, before
    // the null pointer is clicked.
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>())
        if (button->text() == QStringLiteral("ورود به حساب"))
            action = button;
    QVERIFY(action);
    action->click();
    // The sign-in page is on top; a sign-in there closes it with true.
    QVERIFY(waitUntil([&] { return m_navigator->depth() == 3 && m_navigator->topRoute()->status() == Route::Status::Shown; }));
    // The token has to be stored before the page closes with true, because the page below then
    // switches to its tabs and loads them as a signed-in user.
    signIn();
    m_navigator->pop(true);
    QVERIFY(waitUntil([&] { return screen->showsTabs(); }));
    QVERIFY(!screen->findChild<QWidget *>("app-page-search"));
    QVERIFY(waitUntil([&] { return !targets().isEmpty(); }));
}

void NotificationsTest::tabsRequestTheirFlag()
{
    signIn();
    m_server->on("GET", QStringLiteral("/api/user/posts/followed"), TestResponse::json(dump({{"data", Json::array()}})));
    NotificationsScreen *screen = open();
    QVERIFY(screen->showsTabs());
    // Just the first tab has asked so far: the second one sends its request when it is first
    // selected, which the click below brings about.
    QVERIFY(waitUntil([&] { return targets().size() == 1; }));
    QCOMPARE(targets().first(), QStringLiteral("/api/user/posts/followed?page=1&per_page=60&is_updated=true"));
    screen->findChild<QAbstractButton *>("notifications-tab-other")->click();
    QVERIFY(waitUntil([&] { return targets().size() == 2; }));
    QCOMPARE(targets().last(), QStringLiteral("/api/user/posts/followed?page=1&per_page=60&is_updated=false"));
    // Back and forth again: each tab keeps its requests.
    screen->selectTab(0);
    screen->selectTab(1);
    QCoreApplication::processEvents();
    // Still one request for each tab, so selecting a tab again shows what it already has and
    // doesn't load it anew.
    QCOMPARE(targets().size(), 2);
}

void NotificationsTest::tabsKeepTheirScroll()
{
    signIn();
    Json posts = Json::array();
    // Forty posts make the list taller than the 700 pixel window, so there is something to scroll.
    for (int i = 1; i <= 40; ++i)
        posts.push_back({{"id", i}, {"title", "Followed " + std::to_string(i)}});
    m_server->on("GET", QStringLiteral("/api/user/posts/followed"), TestResponse::json(dump({{"data", posts}})));
    NotificationsScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->tab(0)->panel()->value().has_value(); }));
    auto *list = screen->tab(0)->findChild<QScrollArea *>("followed-posts-list");
    // A scroll bar cuts a value down to its maximum. Setting 300 before the layout has grown past
    // it would store a smaller position and spoil the comparison at the end.
    QVERIFY(waitUntil([&] { return list->verticalScrollBar()->maximum() > 300; }));
    list->verticalScrollBar()->setValue(300);
    screen->selectTab(1);
    QVERIFY(waitUntil([&] { return screen->tab(1)->panel()->value().has_value(); }));
    screen->selectTab(0);
    // The same pointer shows that the tab kept its widget while the other was selected. A rebuilt
    // list could show the same posts but would start at the top.
    QCOMPARE(screen->tab(0)->findChild<QScrollArea *>("followed-posts-list"), list);
    QCOMPARE(list->verticalScrollBar()->value(), 300);
}

void NotificationsTest::subtitles_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<QString>("subtitle");
    // The flag picks the wording and the record supplies the date, which is shown exactly as it
    // was sent.
    QTest::newRow("last_updated_at only") << QByteArray(R"({"id":1,"last_updated_at":"2026-12-18 21:30"})") << true
                                          << QStringLiteral("به‌روزرسانی جدید: 2026-12-18 21:30");
    // An updated_at of two spaces counts as missing, so the search goes on to latest_update_at.
    // Its value "x" is shown as it is, which means the text isn't parsed as a date.
    QTest::newRow("blank first key skipped") << QByteArray(R"({"id":1,"updated_at":"  ","latest_update_at":"x"})") << false
                                             << QStringLiteral("آخرین بررسی: x");
    QTest::newRow("no date, updated") << QByteArray(R"({"id":1})") << true
                                      << QStringLiteral("این عنوان از دنبال‌شده‌ها به‌روزرسانی جدید دارد.");
    QTest::newRow("no date, other") << QByteArray(R"({"id":1})") << false
                                    << QStringLiteral("فعلا به‌روزرسانی جدیدی برای این عنوان ثبت نشده است.");
}

void NotificationsTest::subtitles()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, updated);
    QFETCH(QString, subtitle);
    QCOMPARE(followedPostSubtitle(Resource::fromJson(Json::parse(record.toStdString())), updated), subtitle);
}

void NotificationsTest::emptyTabCanRefresh()
{
    signIn();
    m_server->on("GET", QStringLiteral("/api/user/posts/followed"), TestResponse::json(dump({{"data", Json::array()}})));
    NotificationsScreen *screen = open();
    QVERIFY(waitUntil([&] { return screen->tab(0)->panel()->value().has_value(); }));
    QVERIFY(hasText(screen->tab(0), followedPostsEmptyText(true)));
    // The refresh control has to be there even though the list is empty, or a user without posts
    // could not ask again.
    auto *pull = screen->tab(0)->findChild<PullToRefresh *>();
    QVERIFY(pull);
    waitTask(pull->refresh());
    // One request came from opening the tab and one from the refresh, which has been waited for,
    // so the count is final here.
    QCOMPARE(targets().size(), 2);
}

void NotificationsTest::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // Zero gives no text at all, and 99 is the last number written out. From 100 on the text stays
    // at the capped form, so 100 and 1000 look the same.
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("99") << 99 << QStringLiteral("۹۹");
    QTest::newRow("100") << 100 << QStringLiteral("+۹۹");
    QTest::newRow("1000") << 1000 << QStringLiteral("+۹۹");
}

void NotificationsTest::badge()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(HeaderNotificationButton::badgeTextFor(count), text);
}

void NotificationsTest::profileDetails_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("opened");
    QTest::newRow("post object") << QByteArray(R"({"id":1,"post":{"id":5}})") << 5;
    // A null post counts as absent, so the search moves on and the resource with id 6 is opened.
    QTest::newRow("null post, resource object") << QByteArray(R"({"id":1,"post":null,"resource":{"id":6}})") << 6;
    QTest::newRow("post_data object") << QByteArray(R"({"id":1,"post_data":{"id":7}})") << 7;
    // The first present member decides, even when it is no object.
    QTest::newRow("text post") << QByteArray(R"({"id":1,"post":"x","resource":{"id":6}})") << 1;
    QTest::newRow("plain record") << QByteArray(R"({"id":1})") << 1;
}

void NotificationsTest::profileDetails()
{
    QFETCH(QByteArray, record);
    QFETCH(int, opened);
    // The detail page's own loads never answer, so it keeps the record it was opened with.
    m_server->setFallback([](const TestRequest &) { return TestResponse::hold(); });
    openProfilePostDetails(m_navigator->topRoute()->page(), Resource::fromJson(Json::parse(record.toStdString())));
    QVERIFY(waitUntil([&] { return m_navigator->depth() == 2; }));
    auto *page = qobject_cast<DetailScreen *>(m_navigator->topRoute()->page());
    QVERIFY(page);
    // The id tells which record was chosen: the nested one where there is one to use, else the
    // entry's own id of 1.
    QCOMPARE(page->item().integer("id"), opened);
}

APP_TEST_MAIN(NotificationsTest)
#include "tst_notifications.moc"
