/*
 * Drives the top bar in a real navigator against a local test server. Each test starts signed out
 * on a home page that holds the bar, then resizes the window, clicks or signs in, and reads back
 * the form shown, the page on top and the requests the server logged. The API client is shared by
 * all tests, so init points it at the new server before any widget exists, and cleanup clears its
 * token. Tests that count the bell's requests drop the navigator first, because the bar's own bell
 * asks the same address.
 */
#include "shared/top_bar.h"

#include "core/async.h"
#include "shared/navigation.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/notifications/header_notification_button.h"
#include "shared/controls.h"
#include "shared/overlays.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Waits until the sign-in is saved, so that a widget made next already finds the token. The user
// id is 3 whatever the token, so two sign-ins differ only in their token.
void signInWith(const QString &token)
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", toStd(token)}, {"user", {{"id", 3}}}}}}));
}

// The total is sent as a JSON string and the list stays empty: followedAnswer("12") gives a
// meta.total of "12" with no items, so a bell that shows 12 took it from the total and not from
// the list's length.
QByteArray followedAnswer(const char *total)
{
    return QByteArray(R"({"data": [], "meta": {"total": ")") + total + "\"}}";
}

} // namespace

class TopBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formsByWidth_data();
    void formsByWidth();
    void wideBarGaps_data();
    void wideBarGaps();
    void accountActionNames_data();
    void accountActionNames();
    void signedOutShowsSignInButton();
    void bellClickOpensNotifications();
    void bellOwnPressShowsSnack();
    void searchOpensBrowse();
    void accountActionOpensAccountAndRefreshes();
    void badgeText_data();
    void badgeText();
    void bellCountsFollowedUpdates();
    void bellFollowsTokenChange();
    void bellSharesRunningLoad();

private:
    // Both are looked up anew at each call, since a click may put another page on top. Neither may
    // be called once m_navigator is reset, and bar() finds the bar only while the home page is on
    // top.
    QWidget *page() const { return m_navigator->topPage(); }
    AppTopBar *bar() const { return page()->findChild<AppTopBar *>(); }

    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<TestServer> m_server;
};

void TopBarTest::initTestCase()
{
    // Several checks rest on this direction: the bell's badge sits at the left corner, and the
    // wide bar's link is at the right.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The snack bar stays up for two seconds, which is the time bellOwnPressShowsSnack has to see
    // it.
    overlayTimings().snackBarDisplay = 2000ms;
}

void TopBarTest::init()
{
    m_server = std::make_unique<TestServer>();
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    // The default count is zero; a test that needs another replaces this answer before its bell
    // loads.
    m_server->on("GET", "/api/user/posts/followed", TestResponse::json(followedAnswer("0")));
    m_navigator = std::make_unique<Navigator>();
    // 1280 lies between 1024 and 1420, so a test that does not resize gets the wide bar in its
    // compact spacing. Tests that cast current() to DesktopWebsiteTopBar rely on it.
    m_navigator->resize(1280, 720);
    // The push is spawned and not waited for, yet tests read topPage() right after init, so the
    // page has to be in place by then.
    spawn(m_navigator->push(fastRoute([](Navigator *n) {
        auto *page = new QWidget(n);
        page->setObjectName(QStringLiteral("home"));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppTopBar);
        layout->addStretch(1);
        return page;
    })));
    m_navigator->show();
}

// The order matters: the widgets go first, so that none of them reacts to the cleared token or
// asks a server that is gone, and the server goes last.
void TopBarTest::cleanup()
{
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

void TopBarTest::formsByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("1023: the compact strip") << 1023 << false;
    QTest::newRow("1024: the wide bar") << 1024 << true;
}

void TopBarTest::formsByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    m_navigator->resize(width, 720);
    QCOMPARE(bar()->isWide(), wide);
    // Searching inside current() makes sure that the search bar found belongs to the form now
    // shown.
    auto *search = bar()->current()->findChild<HeaderSearchBar *>();
    QVERIFY(search);
    QCOMPARE(search->showsKeyChip(), wide);
    QCOMPARE(search->height(), 56);
    QVERIFY(bar()->current()->findChild<NotificationBellTarget *>());
    if (wide) {
        QVERIFY(qobject_cast<DesktopWebsiteTopBar *>(bar()->current()));
        QCOMPARE(bar()->current()->findChild<QWidget *>("top-bar-box")->height(), 104);
    } else {
        QCOMPARE(bar()->current()->objectName(), QStringLiteral("compact-top-bar"));
        QCOMPARE(bar()->current()->height(), 56);
        QVERIFY(!bar()->current()->findChild<DesktopAccountAction *>());
    }
}

// 1419 and 1420 stand on either side of the step where the mini-series link appears and the gaps
// widen. At 2400 the gaps stay the same and only the cap on the box is new.
void TopBarTest::wideBarGaps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QList<int>>("gaps");
    QTest::newRow("1419: compact") << 1419 << false << QList<int>{18, 12, 8};
    QTest::newRow("1420: full") << 1420 << true << QList<int>{32, 18, 12};
    QTest::newRow("2400: full, box capped") << 2400 << true << QList<int>{32, 18, 12};
}

void TopBarTest::wideBarGaps()
{
    QFETCH(int, width);
    QFETCH(bool, link);
    QFETCH(QList<int>, gaps);
    m_navigator->resize(width, 720);
    auto *wide = qobject_cast<DesktopWebsiteTopBar *>(bar()->current());
    QVERIFY(wide);
    QCOMPARE(wide->isCompact(), !link);
    QCOMPARE(wide->gaps(), gaps);
    // isVisible() is true only when every parent is shown too, so this needs the show() in init.
    QCOMPARE(wide->miniSeriesLink()->isVisible(), link);
    auto *box = wide->findChild<QWidget *>("top-bar-box");
    // A box not laid out yet has width 0 and would pass the cap check below without proving
    // anything.
    QVERIFY(waitUntil([&] { return box->width() > 0; }, 500ms));
    QVERIFY(box->width() <= kTopBarMaxWidth);
    // Centred in the window.
    const QRect inWindow(box->mapTo(m_navigator.get(), QPoint()), box->size());
    // One pixel is allowed for rounding: a box filling a 1420 wide window spans 0 to 1419, so its
    // centre is 709, while 1420 / 2 is 710.
    QVERIFY(std::abs(inWindow.center().x() - width / 2) <= 1);
    if (link) {
        // The link is the first item from the right.
        const QRect linkRect(wide->miniSeriesLink()->mapTo(m_navigator.get(), QPoint()), wide->miniSeriesLink()->size());
        auto *search = wide->findChild<HeaderSearchBar *>();
        QVERIFY(linkRect.left() > search->mapTo(m_navigator.get(), QPoint()).x());
    }
}

// The name is trimmed, a blank one gives way to the e-mail, and with neither a general text is
// shown. A record may hold the user directly or under "user", and one with only an id still counts
// as a user.
void TopBarTest::accountActionNames_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("the name") << Json{{"name", "  Sara  "}, {"email", "s@x.io"}} << "Sara" << "پروفایل Sara";
    QTest::newRow("a nested user with a blank name shows the e-mail")
        << Json{{"id", 1}, {"user", {{"name", "  "}, {"email", "reza@x.io"}}}} << "reza@x.io" << "پروفایل reza@x.io";
    QTest::newRow("neither name nor e-mail") << Json{{"id", 2}} << "پروفایل من" << "پروفایل کاربر";
    QTest::newRow("a null name") << Json{{"name", nullptr}} << "پروفایل من" << "پروفایل کاربر";
}

void TopBarTest::accountActionNames()
{
    QFETCH(Json, record);
    QFETCH(QString, shown);
    QFETCH(QString, accessible);
    DesktopAccountAction action(Resource::fromJson(record), false, [] {});
    QVERIFY(action.hasUser());
    QCOMPARE(action.findChild<ElidedLabel *>("account-name")->text(), shown);
    QCOMPARE(action.accessibleName(), accessible);
    QVERIFY(action.findChild<QWidget *>("account-icon"));
    QCOMPARE(action.maximumWidth(), 220);
    // The second argument asks for the compact form, which lowers the widest size from 220 to 170.
    DesktopAccountAction compact(Resource::fromJson(record), true, [] {});
    QCOMPARE(compact.maximumWidth(), 170);
}

void TopBarTest::signedOutShowsSignInButton()
{
    auto *wide = qobject_cast<DesktopWebsiteTopBar *>(bar()->current());
    // The load must be over before the log is read, or an empty log could mean only that the
    // request had not been sent yet.
    QVERIFY(waitUntil([&] { return wide->user().isDone(); }));
    QVERIFY(!wide->accountAction()->hasUser());
    QCOMPARE(wide->accountAction()->text(), QStringLiteral("ثبت‌نام  |  ورود"));
    QVERIFY(m_server->requests("/api/user/me").isEmpty());
}

void TopBarTest::bellClickOpensNotifications()
{
    auto *target = bar()->current()->findChild<NotificationBellTarget *>();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("notifications-screen"));
    // The bell's own button never got the click.
    auto *host = m_navigator->findChild<QWidget *>("snack-bar-host");
    // The host may not exist when no snack bar was ever shown, and that passes as well.
    QVERIFY(!host || !host->isVisible());
}

// The key goes straight to the inner button, which mouse clicks on the target do not reach. Its
// own action shows a message and opens no page, so the depth stays 1.
void TopBarTest::bellOwnPressShowsSnack()
{
    auto *bell = bar()->current()->findChild<HeaderNotificationButton *>();
    QCOMPARE(bell->button()->toolTip(), QStringLiteral("اعلان‌ها"));
    bell->button()->setFocus();
    QTest::keyClick(bell->button(), Qt::Key_Space);
    QVERIFY(waitUntil([&] {
        // Looked up at each try, since the label may not exist until the snack bar appears.
        auto *text = m_navigator->findChild<QLabel *>("snack-bar-text");
        return text && text->isVisible() && text->text() == QStringLiteral("اعلان جدیدی ندارید");
    }));
    QCOMPARE(m_navigator->depth(), 1);
}

void TopBarTest::searchOpensBrowse()
{
    auto *search = bar()->current()->findChild<HeaderSearchBar *>();
    QCOMPARE(search->accessibleName(), QStringLiteral("جست‌وجو"));
    QTest::mouseClick(search, Qt::LeftButton);
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("browse-screen"));
}

void TopBarTest::accountActionOpensAccountAndRefreshes()
{
    m_server->on("GET", "/api/user/me", TestResponse::json(R"({"data": {"id": 3, "name": "Sara"}})"));
    signInWith(QStringLiteral("t1"));
    // A new bar loads the user.
    m_navigator->resize(1000, 720);
    // Going to 1000 and back to 1500 crosses the 1024 step twice, which replaces the wide bar made
    // while signed out. The pointer is therefore taken only after both resizes.
    m_navigator->resize(1500, 720);
    auto *wide = qobject_cast<DesktopWebsiteTopBar *>(bar()->current());
    QVERIFY(waitUntil([&] { return wide->accountAction()->hasUser(); }));
    QCOMPARE(wide->accountAction()->displayName(), QStringLiteral("Sara"));

    QTest::mouseClick(wide->accountAction(), Qt::LeftButton);
    QCOMPARE(m_navigator->topPage()->objectName(), QStringLiteral("account-screen"));
    // Signed out on the account page, which reports back.
    waitTask(api().clearToken());
    wide->refreshUser();
    QVERIFY(waitUntil([&] { return wide->user().isDone(); }));
    QVERIFY(!wide->accountAction()->hasUser());
    QCOMPARE(wide->accountAction()->text(), QStringLiteral("ثبت‌نام  |  ورود"));
}

// Numbers are shown in Persian digits up to 99; from 100 on the text stays at 99 with a plus, and
// zero gives no text.
void TopBarTest::badgeText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one digit") << 5 << "۵";
    QTest::newRow("99") << 99 << "۹۹";
    QTest::newRow("100 and more") << 100 << "+۹۹";
    QTest::newRow("far more") << 12345 << "+۹۹";
}

void TopBarTest::badgeText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(HeaderNotificationButton::badgeTextFor(count), text);
}

void TopBarTest::bellCountsFollowedUpdates()
{
    m_navigator.reset();   // only this bell counts
    m_server->on("GET", "/api/user/posts/followed", TestResponse::json(followedAnswer("12")));
    signInWith(QStringLiteral("t1"));
    HeaderNotificationButton bell;
    bell.show();
    QVERIFY(waitUntil([&] { return bell.count() == 12; }));
    QCOMPARE(bell.badgeText(), QStringLiteral("۱۲"));
    const QRectF badge = bell.badgeRect();
    const QRect button = bell.button()->geometry();
    // At the top end corner (left when reading right to left), 3 pixels beyond it.
    QCOMPARE(badge.left(), qreal(button.left() - 3));
    QCOMPARE(badge.top(), qreal(button.top() - 3));
    QVERIFY(badge.height() >= 18 && badge.width() >= 18);
    const TestRequest count = m_server->lastRequest();
    QCOMPARE(count.path, QStringLiteral("/api/user/posts/followed"));
    // One item a page is enough, because the number is read from the total.
    QCOMPARE(count.queryValue("per_page"), QStringLiteral("1"));
    QCOMPARE(count.queryValue("is_updated"), QStringLiteral("true"));

    // A failing count keeps the number shown.
    m_server->on("GET", "/api/user/posts/followed", TestResponse::json(R"({"message": "x"})", 500));
    // The request count must grow, or the 12 below could stand merely because nothing was asked.
    const int before = m_server->requestCount();
    waitTask(bell.refreshCount());
    QVERIFY(m_server->requestCount() > before);
    QCOMPARE(bell.count(), 12);

    // Signed out: the badge goes at the next paint, without a request.
    waitTask(api().clearToken());
    // Taken after the token is cleared, so that only requests caused by the repaint could change
    // it.
    const int signedOut = m_server->requestCount();
    // repaint() paints at once, and the paint is where the bell notices that the token has
    // changed.
    bell.repaint();
    QVERIFY(waitUntil([&] { return bell.count() == 0; }));
    QCOMPARE(bell.badgeText(), QString());
    QVERIFY(bell.badgeRect().isEmpty());
    QCOMPARE(m_server->requestCount(), signedOut);
}

// The user changes under a living bell, with each new answer set before the sign-in so that the
// load cannot fetch the old number. The tokens in the log then show who asked, and in which order.
void TopBarTest::bellFollowsTokenChange()
{
    m_navigator.reset();   // only this bell counts
    m_server->on("GET", "/api/user/posts/followed", TestResponse::json(followedAnswer("12")));
    signInWith(QStringLiteral("first"));
    HeaderNotificationButton bell;
    bell.show();
    QVERIFY(waitUntil([&] { return bell.count() == 12; }));

    m_server->on("GET", "/api/user/posts/followed", TestResponse::json(followedAnswer("3")));
    signInWith(QStringLiteral("second"));
    bell.repaint();
    QVERIFY(waitUntil([&] { return bell.count() == 3; }));
    // A third user is the marker: a load the second change started beyond its one would run before
    // the third count could come in, and stand in the log between them.
    m_server->on("GET", "/api/user/posts/followed", TestResponse::json(followedAnswer("4")));
    signInWith(QStringLiteral("third"));
    bell.repaint();
    QVERIFY(waitUntil([&] { return bell.count() == 4; }));
    QList<QByteArray> users;
    for (const TestRequest &request : m_server->requests(QStringLiteral("/api/user/posts/followed")))
        users << request.header("Authorization");
    // The whole list is compared, so a second load for one user would show as a repeated token and
    // fail.
    QCOMPARE(users, (QList<QByteArray>{"Bearer first", "Bearer second", "Bearer third"}));
}

void TopBarTest::bellSharesRunningLoad()
{
    m_navigator.reset();   // only this bell counts
    m_server->on("GET", "/api/user/posts/followed", TestResponse::hold());
    signInWith(QStringLiteral("t1"));
    HeaderNotificationButton bell;
    bell.show();
    // The load started by showing the bell must be under way and held before refreshCount is
    // called, or there would be nothing to share.
    QVERIFY(m_server->waitForRequests(1));
    auto first = bell.refreshCount();
    auto second = bell.refreshCount();
    // One answer for the one held request: a call that loaded on its own would wait for a second
    // answer that never comes.
    QVERIFY(m_server->answerHeld(TestResponse::json(followedAnswer("7"))));
    waitTask(std::move(first));
    waitTask(std::move(second));
    QCOMPARE(bell.count(), 7);
    // Three callers, the shown bell and the two refreshes, are served by a single request.
    QCOMPARE(m_server->requestCount(), 1);
}

APP_TEST_MAIN(TopBarTest)
#include "tst_top_bar.moc"
