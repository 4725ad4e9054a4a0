// The profile dashboard, its Telegram and e-mail panels and the editing pages against a local
// stand-in service.
#include "core/app_logger.h"
#include "core/async.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/account_link_panels.h"
#include "features/account/profile_cards.h"
#include "features/account/profile_dashboard.h"
#include "features/account/profile_edit_pages.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/network_image.h"
#include "shared/overlays.h"

#include "desktop_opener.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

// Lets the mode be a test column: addColumn() and QFETCH need the type known to Qt's meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(testsupport::FakeDesktopOpener::Mode)

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// The token is named again in passwordChangeAnsweredByAnyoneElseFails(), which checks that the
// session survives.
const QByteArray kSignedIn = R"({"data":{"token":"tok-1","user":{"id":3,"name":"Sara"}}})";

// A body that is not JSON becomes a null value, so the comparison in the test fails with both
// values printed and nothing is thrown.
Json bodyOf(const TestRequest &request)
{
    return jsonParse(request.body).value_or(Json());
}

// Skips hidden labels, as an earlier snack bar may still be in the window. An empty result means
// that no message is showing.
QString snackText(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>("snack-bar-text"))
        if (label->isVisible())
            return label->text();
    return {};
}

Resource record(const QByteArray &json)
{
    return Resource::fromJson(Json::parse(json.toStdString()));
}

// Calls the click slot by name, so cards and buttons are pressed alike, without a position on
// screen. This gives no focus; a test that is about focus has to send a mouse event. The result of
// the call is not looked at, so a widget without such a slot shows only as a missing effect later.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QMetaObject::invokeMethod(widget, "click");
}

} // namespace

class ProfilePagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void identityValues_data();
    void identityValues();
    void avatarPlaceholder_data();
    void avatarPlaceholder();
    void gridColumnsAndHeroStacking();
    void focusedCardActivatesPerPressAndRepeat();
    void cardsPushTheirPages();
    void newRecordInPlace_data();
    void newRecordInPlace();
    void editCardTakesTheRefreshedUser();

    void telegramSpacesShowConnect();
    void telegramLinkOpenedOrCopied_data();
    void telegramLinkOpenedOrCopied();
    void telegramLinkThroughTheDesktop_data();
    void telegramLinkThroughTheDesktop();
    void telegramMissingLink();
    void clickedConnectKeepsItsFocusInPlace_data();
    void clickedConnectKeepsItsFocusInPlace();

    void emailBannerPlatformAnswer_data();
    void emailBannerPlatformAnswer();

    void editNameRules_data();
    void editNameRules();
    void editAvatarRemovedAndOrder();
    void editNameFailureSendsNoAvatar();
    void avatarColumnsFollowWindowWidth_data();
    void avatarColumnsFollowWindowWidth();

    void passwordRules_data();
    void passwordRules();
    void passwordChangeAnsweredByAnyoneElseFails_data();
    void passwordChangeAnsweredByAnyoneElseFails();
    void fieldsShowTheirLabelWhileFilled_data();
    void fieldsShowTheirLabelWhileFilled();
    void passwordPanelWidth_data();
    void passwordPanelWidth();
    void saveButtonsSpinWhileSaving_data();
    void saveButtonsSpinWhileSaving();

private:
    template<typename Page>
    Page *pushPage(std::function<Page *(QWidget *)> make);
    // The panel unlinked, counting its refreshes, with "before" on the clipboard.
    TelegramAccountSyncPanel *pushTelegramPanel();
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
    // Raised by the refresh callbacks that the tests hand to the pages, to show how often a page
    // asked for the user's record again.
    int m_refreshes = 0;
};

void ProfilePagesTest::init()
{
    m_server = std::make_unique<TestServer>();
    // Empty addresses mean there is no picture to load. The tests select ids 12 and 13, the second
    // and third tile.
    m_server->on("GET", "/api/user/avatars",
                 TestResponse::json(R"({"data":[{"id":11,"title":"a","url":""},{"id":12,"title":"b","url":""},)"
                                    R"({"id":13,"title":"c","url":""}]})"));
    // The service accepts changes by default; a test that needs a refusal, a redirect or a held
    // answer registers the same path again.
    m_server->on("PATCH", "/api/user/profile/name", TestResponse::json(R"({"message":"ok"})"));
    m_server->on("PATCH", "/api/user/profile/avatar", TestResponse::json(R"({"message":"ok"})"));
    m_server->on("PATCH", "/api/user/profile/password", TestResponse::json(R"({"message":"رمز تغییر کرد"})"));
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(ApiClientInternals::saveAuth(api(), jsonParse(kSignedIn).value()));
    // Long enough for a test to read the message after its wait for the action has ended.
    overlayTimings().snackBarDisplay = 5s;
    m_refreshes = 0;
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1200, 900);
    m_navigator->show();
    // The empty bottom page. A test's page lies at depth 2, so a return to depth 1 means that it
    // has closed itself.
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return new QWidget(n); })));
}

// The opener is shared by the whole program and a test's lambda refers to that test's local
// variables, so it is taken out first. The navigator goes before the token is cleared and the
// server ends, so no page is left to react to either.
void ProfilePagesTest::cleanup()
{
    UrlLauncher::setOpenerForTests({});
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Builds the page inside a route, with the navigator as parent, and waits up to 2 s until it is
// shown. The outcome of the wait is not checked and the cast gives null if another kind of page is
// on top, so callers have to test the pointer before they use it.
template<typename Page>
Page *ProfilePagesTest::pushPage(std::function<Page *(QWidget *)> make)
{
    spawn(m_navigator->push(fastRoute([make](Navigator *n) -> QWidget * { return make(n); })));
    waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s);
    return qobject_cast<Page *>(m_navigator->topPage());
}

TelegramAccountSyncPanel *ProfilePagesTest::pushTelegramPanel()
{
    // A known text, so that a link which was not copied can be told from one that was.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    return pushPage<TelegramAccountSyncPanel>([this](QWidget *parent) {
        return new TelegramAccountSyncPanel({}, [this]() -> QCoro::Task<> {
            ++m_refreshes;
            co_return;
        }, parent);
    });
}

// The pills are the subscription state, then the expiry if there is one, then the unverified mark.
// The banner needs an e-mail address as well as a missing verification, so a user without an
// address gets the pill but no banner.
void ProfilePagesTest::identityValues_data()
{
    QTest::addColumn<QByteArray>("me");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pills");
    QTest::addColumn<bool>("banner");
    const QString none = QStringLiteral("بدون اشتراک فعال");
    const QString active = QStringLiteral("اشتراک فعال");
    const QString unverified = QStringLiteral("ایمیل تایید نشده");
    // Only a JSON true counts as an active subscription: neither the number 1 here nor the text
    // "true" in the next row does.
    QTest::newRow("vip of 1") << QByteArray(R"({"user":{"name":"Sara","email":"s@x","has_active_vip":1}})") << "Sara"
                              << QStringList{none, unverified} << true;
    QTest::newRow("vip of text true") << QByteArray(R"({"user":{"name":"Sara","has_active_vip":"true"}})") << "Sara"
                                      << QStringList{none, unverified} << false;
    // An expiry that cannot be read as a date is shown as it came.
    QTest::newRow("vip, verified, expiry word")
        << QByteArray(R"({"user":{"name":"Sara","email":"s@x","has_active_vip":true,"email_verified_at":"2026-01-01",)"
                      R"("subscription_expire_at":"soon"}})")
        << "Sara" << QStringList{active, QStringLiteral("soon")} << false;
    // A name of spaces is treated as no name and gives way to the default one.
    QTest::newRow("name of spaces") << QByteArray(R"({"user":{"name":"   ","email":"s@x"}})") << "کاربر Corvane"
                                    << QStringList{none, unverified} << true;
    // An address of spaces counts as none, so there is nothing to send a verification to and no
    // banner.
    QTest::newRow("e-mail of spaces") << QByteArray(R"({"user":{"name":"Sara","email":"   "}})") << "Sara"
                                      << QStringList{none, unverified} << false;
    // The values are read from the user member only; the same keys on the record itself change
    // nothing.
    QTest::newRow("no user member, record itself ignored") << QByteArray(R"({"name":"Sara","email":"s@x"})")
                                                           << "کاربر Corvane" << QStringList{none, unverified} << false;
}

void ProfilePagesTest::identityValues()
{
    QFETCH(QByteArray, me);
    QFETCH(QString, name);
    QFETCH(QStringList, pills);
    QFETCH(bool, banner);
    ProfileDashboard dashboard(record(me), {}, {});
    QCOMPARE(dashboard.displayName(), name);
    QCOMPARE(dashboard.pillTexts(), pills);
    QCOMPARE(dashboard.emailBanner() != nullptr, banner);
    // The number of cards does not depend on what the record holds.
    QCOMPARE(dashboard.grid()->cards().size(), size_t(10));
}

void ProfilePagesTest::avatarPlaceholder_data()
{
    QTest::addColumn<QByteArray>("me");
    QTest::addColumn<QString>("url");
    // The avatar has to be an object; an address given as plain text is not used.
    QTest::newRow("text avatar") << QByteArray(R"({"user":{"avatar":"https://x/a.png"}})") << "";
    // An empty url is final: the image key beside it is not tried.
    QTest::newRow("empty url") << QByteArray(R"({"user":{"avatar":{"url":"","image":"https://x/b.png"}}})") << "";
    QTest::newRow("url") << QByteArray(R"({"user":{"avatar":{"url":"https://x/c.png"}}})") << "https://x/c.png";
}

void ProfilePagesTest::avatarPlaceholder()
{
    QFETCH(QByteArray, me);
    QFETCH(QString, url);
    ProfileDashboard dashboard(record(me), {}, {});
    QCOMPARE(dashboard.avatarUrl(), url);
    // Picture and placeholder exclude each other, and an empty address decides which of them
    // exists.
    QCOMPARE(dashboard.avatarImage() != nullptr, !url.isEmpty());
    QCOMPARE(dashboard.findChild<QWidget *>("profile-avatar-placeholder") != nullptr, url.isEmpty());
}

void ProfilePagesTest::gridColumnsAndHeroStacking()
{
    ProfileDashboard dashboard(record(R"({"user":{"name":"Sara"}})"), {}, {});
    ProfileActionGrid *grid = dashboard.grid();
    // Taken out of the dashboard so that no layout overrides the sizes set here. Without a parent
    // nothing else frees the grid, so the test deletes it, and the hero actions below likewise.
    grid->setParent(nullptr);
    grid->show();
    // 760 is the first width with two columns, so the test stands on both sides of it. The height
    // is taken from heightForWidth(), as a layout would do.
    grid->resize(759, grid->heightForWidth(759));
    QCOMPARE(grid->columns(), 1);
    QCOMPARE(grid->cards().front()->width(), 759);
    grid->resize(760, grid->heightForWidth(760));
    QCOMPARE(grid->columns(), 2);
    // The two cards share what an 18 pixel gap leaves: (760 - 18) / 2 = 371.
    QCOMPARE(grid->cards().front()->width(), (760 - 18) / 2);
    // Two columns need fewer rows, so the grid gets lower although it is only one pixel wider.
    QVERIFY(grid->heightForWidth(760) < grid->heightForWidth(759));
    delete grid;

    ProfileHeroActions *hero = dashboard.heroActions();
    hero->setParent(nullptr);
    hero->show();
    // The buttons stand one above the other up to a width of 359 and side by side from 360.
    // Stacked, each may use the full width.
    hero->resize(359, 106);
    QVERIFY(hero->isStacked());
    // Compared with the bottom edge and not just the top, so the buttons may not overlap either.
    QVERIFY(hero->renewButton()->geometry().bottom() < hero->signOutButton()->geometry().top());
    QCOMPARE(hero->renewButton()->width(), 359);
    hero->resize(360, 48);
    QVERIFY(!hero->isStacked());
    QCOMPARE(hero->renewButton()->geometry().top(), hero->signOutButton()->geometry().top());
    delete hero;
}

void ProfilePagesTest::focusedCardActivatesPerPressAndRepeat()
{
    int taps = 0;
    ProfileListCard card(QStringLiteral("t"), QStringLiteral("s"), AppIcon::Person, [&] { ++taps; });
    card.resize(300, 84);
    card.show();
    card.setFocus();
    // Each pair is a key and whether the press is an auto-repeat. The events are built by hand
    // because QTest::keyClick() takes no such flag. All five presses must count, the three repeats
    // included.
    for (auto [key, repeat] : {std::pair{Qt::Key_Return, false}, std::pair{Qt::Key_Return, true},
                               std::pair{Qt::Key_Space, false}, std::pair{Qt::Key_Space, true},
                               std::pair{Qt::Key_Space, true}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, {}, repeat);
        QCoreApplication::sendEvent(&card, &press);
    }
    // Qt's own buttons act on Space when it is released. This card acts on the press, so the
    // release must not add a sixth tap.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &release);
    QCOMPARE(taps, 5);
    QTest::mouseClick(&card, Qt::LeftButton);
    QCOMPARE(taps, 6);
    QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);
}

void ProfilePagesTest::cardsPushTheirPages()
{
    m_navigator->resize(1200, 900);
    auto *dashboard = pushPage<ProfileDashboard>([](QWidget *parent) {
        // The avatar id comes as text here and as a number in editCardTakesTheRefreshedUser();
        // both have to end up as the same selected avatar.
        return new ProfileDashboard(record(R"({"user":{"name":"Sara","avatar_id":"12"}})"), {}, {}, parent);
    });
    QVERIFY(dashboard);
    QVERIFY(dashboard->isWide());
    // The cards are addressed by position: the first opens the profile editor, the second the
    // password page. A change in their order has to be followed here.
    click(dashboard->grid()->cards().at(0));
    QVERIFY(waitUntil([&] { return qobject_cast<EditProfilePage *>(m_navigator->topPage()) != nullptr; }, 2s));
    QCOMPARE(qobject_cast<EditProfilePage *>(m_navigator->topPage())->selectedAvatarId(), std::optional<qint64>(12));
    m_navigator->pop();
    // The dashboard stays alive below the page it opened, so the pointer is still good after the
    // pop. The wait is needed before the next card can be pressed on it.
    QVERIFY(waitUntil([&] { return m_navigator->topPage() == dashboard; }, 2s));
    click(dashboard->grid()->cards().at(1));
    QVERIFY(waitUntil([&] { return qobject_cast<ChangePasswordPage *>(m_navigator->topPage()) != nullptr; }, 2s));
}

// Each row is a record and the one that replaces it in the same dashboard; the other columns
// describe the state after the change. Most expectations differ from what the first record alone
// would show, so leftovers of it are found.
void ProfilePagesTest::newRecordInPlace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pills");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<bool>("synced");
    const QString none = QStringLiteral("بدون اشتراک فعال");
    const QString unverified = QStringLiteral("ایمیل تایید نشده");
    QTest::newRow("renamed, the banner stays")
        << QByteArray(R"({"user":{"name":"Sara","email":"s@x"}})") << QByteArray(R"({"user":{"name":"Mina","email":"s@x"}})")
        << "Mina" << QStringList{none, unverified} << true << false << false << false;
    // The verification date removes the pill and the banner together, and the badge by the name
    // appears.
    QTest::newRow("verified: the banner and its pill go")
        << QByteArray(R"({"user":{"name":"Sara","email":"s@x"}})")
        << QByteArray(R"({"user":{"name":"Sara","email":"s@x","email_verified_at":"2026-01-01"}})") << "Sara"
        << QStringList{none} << false << false << true << false;
    // The way back: there was no banner to keep, so a new one has to be made and shown.
    QTest::newRow("unverified again: the banner comes back")
        << QByteArray(R"({"user":{"name":"Sara","email":"s@x","email_verified_at":"2026-01-01"}})")
        << QByteArray(R"({"user":{"name":"Sara","email":"s@x"}})") << "Sara" << QStringList{none, unverified} << true
        << false << false << false;
    // No e-mail address in either record, so there is no banner although the user counts as
    // unverified.
    QTest::newRow("an avatar arrives") << QByteArray(R"({"user":{"name":"Sara"}})")
                                       << QByteArray(R"({"user":{"name":"Sara","avatar":{"url":"https://x/a.png"}}})")
                                       << "Sara" << QStringList{none, unverified} << false << true << false << false;
    QTest::newRow("the avatar goes") << QByteArray(R"({"user":{"name":"Sara","avatar":{"url":"https://x/a.png"}}})")
                                     << QByteArray(R"({"user":{"name":"Sara"}})") << "Sara"
                                     << QStringList{none, unverified} << false << false << false << false;
    // The verification value "x" is no date and still counts as verified. Here the link to
    // Telegram and the subscription arrive in one step.
    QTest::newRow("linked and subscribed")
        << QByteArray(R"({"user":{"name":"Sara","email_verified_at":"x"}})")
        << QByteArray(R"({"user":{"name":"Sara","email_verified_at":"x","telegram_id":"77","has_active_vip":true}})")
        << "Sara" << QStringList{QStringLiteral("اشتراک فعال")} << false << false << true << true;
}

void ProfilePagesTest::newRecordInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, name);
    QFETCH(QStringList, pills);
    QFETCH(bool, banner);
    QFETCH(bool, picture);
    QFETCH(bool, badge);
    QFETCH(bool, synced);
    ProfileDashboard dashboard(record(before), {}, {});
    dashboard.resize(900, 700);
    dashboard.show();
    TelegramAccountSyncPanel *telegram = dashboard.telegramPanel();
    ProfileActionGrid *grid = dashboard.grid();
    // A QPointer turns null when its object is deleted, so the test can ask later whether the old
    // banner is gone without touching freed memory.
    const QPointer<EmailVipGiftBanner> earlierBanner = dashboard.emailBanner();
    dashboard.setMe(record(after));
    // Both must be the very same objects as before. Replacing them on a refresh would drop the
    // focus and any request running inside them.
    QCOMPARE(dashboard.telegramPanel(), telegram);
    QCOMPARE(dashboard.grid(), grid);
    QCOMPARE(dashboard.findChild<ElidedLabel *>("profile-name")->text(), name);
    QCOMPARE(dashboard.pillTexts(), pills);
    // The widgets are read as well as pillTexts(), because pills of the earlier record could still
    // stand beside the new ones.
    QStringList shownPills;
    for (const InfoPill *pill : dashboard.findChild<QWidget *>("profile-pills")->findChildren<InfoPill *>())
        shownPills << pill->text();
    QCOMPARE(shownPills, pills);
    QCOMPARE(dashboard.emailBanner() != nullptr, banner);
    if (banner && earlierBanner)
        QCOMPARE(dashboard.emailBanner(), earlierBanner.data());   // a running request keeps its banner
    // A banner added to a window that is already showing has to be shown explicitly by someone;
    // existing as an object is not enough.
    if (banner)
        QVERIFY(dashboard.emailBanner()->isVisibleTo(&dashboard));
    // Deletion may be left to the event loop, so it is waited for. If a banner is wanted the
    // condition is true from the start.
    QVERIFY(waitUntil([&] { return banner || !earlierBanner; }));   // a banner no longer wanted is gone
    QCOMPARE(dashboard.avatarImage() != nullptr, picture);
    QCOMPARE(dashboard.findChild<QWidget *>("profile-avatar-image") != nullptr, picture);
    QCOMPARE(dashboard.findChild<QWidget *>("profile-avatar-placeholder") != nullptr, !picture);
    // isVisibleTo() looks at the widget's own state up to the dashboard, so the answer does not
    // depend on whether the window itself is on screen.
    QCOMPARE(dashboard.findChild<QWidget *>("profile-verified-badge")->isVisibleTo(&dashboard), badge);
    QCOMPARE(telegram->isSynced(), synced);
    QCOMPARE(telegram->findChild<QWidget *>("telegram-connect-button")->isVisibleTo(telegram), !synced);
}

void ProfilePagesTest::editCardTakesTheRefreshedUser()
{
    auto *dashboard = pushPage<ProfileDashboard>([](QWidget *parent) {
        return new ProfileDashboard(record(R"({"user":{"name":"Sara","avatar_id":12}})"), {}, {}, parent);
    });
    QVERIFY(dashboard);
    // The card has to use the record of the moment it is pressed. If it kept the one from when it
    // was built, the page would open with the old name and avatar 12, and saving would write them
    // back.
    dashboard->setMe(record(R"({"user":{"name":"Mina","avatar_id":13}})"));
    click(dashboard->grid()->cards().at(0));
    QVERIFY(waitUntil([&] { return qobject_cast<EditProfilePage *>(m_navigator->topPage()) != nullptr; }, 2s));
    auto *page = qobject_cast<EditProfilePage *>(m_navigator->topPage());
    QCOMPARE(page->nameField()->text(), QStringLiteral("Mina"));
    QCOMPARE(page->selectedAvatarId(), std::optional<qint64>(13));
}

void ProfilePagesTest::telegramSpacesShowConnect()
{
    // An id of nothing but spaces means not linked, so the button to connect has to be offered.
    TelegramAccountSyncPanel spaces(QStringLiteral("   "), {});
    spaces.show();
    QVERIFY(!spaces.isSynced());
    QVERIFY(spaces.findChild<QWidget *>("telegram-connect-button")->isVisible());
    TelegramAccountSyncPanel linked(QStringLiteral("98765"), {});
    linked.show();
    QVERIFY(linked.isSynced());
    QVERIFY(!linked.findChild<QWidget *>("telegram-connect-button")->isVisible());
    // Linked or not, the copy button stays hidden until a link has been received.
    QVERIFY(!linked.findChild<QWidget *>("telegram-copy-button")->isVisible());
    // 560 is the first width at which the panel lies in one row.
    linked.resize(559, 200);
    QVERIFY(!linked.isRow());
    linked.resize(560, 200);
    QVERIFY(linked.isRow());
}

// The link may come as sync_url or as url. It is copied whenever opening it did not work, whether
// the system or the launcher turned it down.
void ProfilePagesTest::telegramLinkOpenedOrCopied_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("systemOpens");
    QTest::addColumn<bool>("copied");
    QTest::newRow("opened") << QByteArray(R"({"data":{"sync_url":"https://t.me/b?start=x"}})") << true << false;
    QTest::newRow("refused by the system") << QByteArray(R"({"data":{"sync_url":"https://t.me/b?start=x"}})") << false
                                           << true;
    // Passes the "http" test but is no web link: the launcher refuses it, so it lands on the clipboard.
    QTest::newRow("not a web link") << QByteArray(R"({"data":{"url":"httpx://t.me/b?start=x"}})") << true << true;
}

void ProfilePagesTest::telegramLinkOpenedOrCopied()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, systemOpens);
    QFETCH(bool, copied);
    m_server->on("POST", "/api/user/account-sync/telegram/token", TestResponse::json(answer));
    QList<QUrl> opened;
    // Answers for the system, so no browser starts. It refers to local variables, and cleanup()
    // removes it once the test is over.
    UrlLauncher::setOpenerForTests([&](const QUrl &url) {
        opened << url;
        return systemOpens;
    });
    auto *panel = pushTelegramPanel();
    QVERIFY(panel);
    click(panel->findChild<QWidget *>("telegram-connect-button"));
    // Checked with no event loop run in between: the panel turns busy within the click itself, and
    // that is what keeps the second call from sending another request.
    QVERIFY(panel->isBusy());
    panel->openSyncLink();   // a second press while busy starts nothing
    QVERIFY(waitUntil([&] { return !panel->isBusy(); }, 5s));
    QCOMPARE(m_server->requests("/api/user/account-sync/telegram/token").size(), 1);
    // The refresh runs in every row, so the dashboard can learn of the new link state even when
    // the link was only copied.
    QCOMPARE(m_refreshes, 1);
    // The expected link is read by the program's own function, so this checks what the panel does
    // with it and not how it is found in the answer.
    const QString link = telegramSyncLinkFromResult(Json::parse(answer.toStdString()), {});
    QCOMPARE(panel->syncLink(), link);
    // Opening the link does not hide it: the copy button stays as a second way to it.
    QVERIFY(panel->findChild<QWidget *>("telegram-copy-button")->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? link : QStringLiteral("before"));
    QCOMPARE(snackText(m_navigator.get()), copied ? QStringLiteral("لینک اتصال کپی شد") : QString());
}

// For the user a missing opener and one that fails must look the same: the link is on the
// clipboard and a message says so.
void ProfilePagesTest::telegramLinkThroughTheDesktop_data()
{
    using Mode = testsupport::FakeDesktopOpener::Mode;
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("copied");
    QTest::newRow("no browser: copied and said so") << Mode::missing << true;
    QTest::newRow("an opener that finds no browser: copied and said so") << Mode::failing << true;
    QTest::newRow("opened") << Mode::opening << false;
}

// The system's opener, as the program has it: an open that failed takes the copy-and-tell path, and
// the one-time token reaches neither the log nor the error stream, whatever the opener prints.
void ProfilePagesTest::telegramLinkThroughTheDesktop()
{
    QFETCH(testsupport::FakeDesktopOpener::Mode, mode);
    QFETCH(bool, copied);
    const QString link = QStringLiteral("https://t.me/corvane_bot?start=sync_5e1f0a9b");
    // The answer is built from link, so the text searched for at the end is sure to have passed
    // through the panel.
    m_server->on("POST", "/api/user/account-sync/telegram/token",
                 TestResponse::json(QByteArray::fromStdString(Json{{"data", {{"sync_url", toStd(link)}}}}.dump())));
    // No opener is set with setOpenerForTests() here, so the launcher goes its usual way and only
    // the desktop behind it is replaced.
    testsupport::FakeDesktopOpener desktop(mode);
    auto *panel = pushTelegramPanel();
    QVERIFY(panel);
    QByteArray console;
    {
        // The capture covers the click and the whole opening, and its text has to be taken before
        // the block ends.
        testsupport::ErrorStreamCapture capture;
        click(panel->findChild<QWidget *>("telegram-connect-button"));
        // Longer than the other waits, as the whole way through the desktop's opener is taken and
        // not just a lambda.
        QVERIFY(waitUntil([&] { return !panel->isBusy(); }, 20s));
        console = capture.text();
    }
    QCOMPARE(m_refreshes, 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? link : QStringLiteral("before"));
    QCOMPARE(snackText(m_navigator.get()), copied ? QStringLiteral("لینک اتصال کپی شد") : QString());
    // Log lines may still wait to be written. Without the flush the file could lack the lines this
    // test is about.
    waitTask(appLogger().flush());
    QFile logFile(QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log")));
    const QByteArray log = logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray();
    // On failure the captured text is printed in full, which shows where the value came from.
    QVERIFY2(!console.contains("sync_5e1f0a9b"), console.constData());
    QVERIFY2(!log.contains("sync_5e1f0a9b"), log.constData());
}

void ProfilePagesTest::telegramMissingLink()
{
    // An address that does not begin with http is not taken as a link. Nothing is kept, so there
    // is nothing to open or to copy either.
    m_server->on("POST", "/api/user/account-sync/telegram/token", TestResponse::json(R"({"data":{"url":"tg://x"}})"));
    auto *panel = pushPage<TelegramAccountSyncPanel>(
        [](QWidget *parent) { return new TelegramAccountSyncPanel({}, {}, parent); });
    QVERIFY(panel);
    // Calls the method behind the button directly; the click itself is covered by the tests above.
    panel->openSyncLink();
    QVERIFY(waitUntil([&] { return !panel->isBusy(); }, 5s));
    QCOMPARE(snackText(m_navigator.get()), QStringLiteral("لینک اتصال تلگرام دریافت نشد"));
    QVERIFY(panel->syncLink().isEmpty());
    QVERIFY(!panel->findChild<QWidget *>("telegram-copy-button")->isVisible());
}

// Pressing the button hides it while the request runs, so its focus has to go somewhere. The two
// rows differ in whether the user moves on before the answer arrives.
void ProfilePagesTest::clickedConnectKeepsItsFocusInPlace_data()
{
    QTest::addColumn<bool>("tabWhileBusy");
    QTest::newRow("left alone: the button takes its focus back") << false;
    QTest::newRow("Tab while busy: the next control, marked, keeps it") << true;
}

void ProfilePagesTest::clickedConnectKeepsItsFocusInPlace()
{
    QFETCH(bool, tabWhileBusy);
    TestResponse answer = TestResponse::json(R"({"data":{"sync_url":"https://t.me/b?start=x"}})");
    answer.headDelay = 300ms;   // the spinner stays long enough to be seen
    m_server->on("POST", "/api/user/account-sync/telegram/token", answer);
    UrlLauncher::setOpenerForTests([](const QUrl &) { return true; });
    // A verified e-mail address keeps the banner and its button out of the page, so they cannot
    // take part in the focus order.
    auto *dashboard = pushPage<ProfileDashboard>([](QWidget *parent) {
        return new ProfileDashboard(record(R"({"user":{"name":"Sara","email":"s@x","email_verified_at":"x"}})"), {}, {},
                                    parent);
    });
    QVERIFY(dashboard);
    QWidget *window = m_navigator->window();
    // QApplication::focusWidget() is null as long as no window of the program is active, so all
    // the checks below depend on this.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    TelegramAccountSyncPanel *telegram = dashboard->telegramPanel();
    auto *connect = telegram->findChild<QWidget *>("telegram-connect-button");
    auto *spinner = telegram->findChild<ProgressSpinner *>();
    QVERIFY(connect && connect->isVisible() && spinner);
    // Finds the first widget that draws the keyboard focus mark, or null. Having the focus and
    // showing the mark are two things: a mouse click gives the first without the second.
    const auto markedControl = [window]() -> QWidget * {
        for (QWidget *widget : window->findChildren<QWidget *>())
            if (showsKeyboardFocus(widget))
                return widget;
        return nullptr;
    };
    // Pictures of the cards beside the panel. A card that lights up because the focus passed to it
    // would differ from its picture at rest.
    const auto pictures = [dashboard] {
        QList<QImage> list;
        for (ProfileListCard *card : dashboard->grid()->cards())
            list << card->grab().toImage();
        return list;
    };
    const QList<QImage> resting = pictures();

    // Sent to the window at the button's centre, so Qt delivers it like a real click and moves the
    // focus. The click() helper would skip that.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, connect->mapTo(window, connect->rect().center()));
    QVERIFY(telegram->isBusy());
    QVERIFY(spinner->isVisible() && !connect->isVisible());
    // When a focused widget is hidden Qt hands the focus to the next one in the chain, which would
    // be another control of the page. The spinner takes it instead and so holds the place.
    QCOMPARE(QApplication::focusWidget(), spinner);
    QCOMPARE(markedControl(), nullptr);
    QVERIFY(pictures() == resting);

    if (tabWhileBusy) {
        // Tab starts from the spinner, so it reaches the control the user would expect after the
        // button. As this is a move by keyboard, the mark has to appear.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        QVERIFY(next && next != spinner);
        QCOMPARE(markedControl(), next);
        // The request must still be running, or the following checks would not show what its end
        // does to the focus.
        QVERIFY(telegram->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!telegram->isBusy(), 5000);
        // Once the user has moved on, the end of the request may not pull the focus back to the
        // button.
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(markedControl(), next);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!telegram->isBusy(), 5000);
        QVERIFY(connect->isVisible());
        // Nobody moved the focus, so it returns to the button, still without a mark because it
        // came from a mouse click.
        QCOMPARE(QApplication::focusWidget(), connect);
        QCOMPARE(markedControl(), nullptr);
        QVERIFY(pictures() == resting);
    }
}

// Signing out needs both the status 422 and the word for platform in the message; either one alone
// just shows the service's text.
void ProfilePagesTest::emailBannerPlatformAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("signsOut");
    QTest::addColumn<QString>("snack");
    const QString again = QStringLiteral("برای فعال شدن پرداخت، یک بار دوباره وارد حساب شوید.");
    QTest::newRow("422 with the word") << 422 << QStringLiteral("لطفا از پلتفرم دیگری وارد شوید") << true << again;
    // The word may be written with a zero-width non-joiner, U+200C, in the middle and still has to
    // be recognised.
    QTest::newRow("422 with the word and a joiner") << 422 << QStringLiteral("پلت\u200Cفرم نادرست") << true << again;
    QTest::newRow("422 without it") << 422 << QStringLiteral("ایمیل قبلا تایید شده") << false
                                    << QStringLiteral("ایمیل قبلا تایید شده");
    // Another status with the same word leaves the user signed in.
    QTest::newRow("400 with it") << 400 << QStringLiteral("پلتفرم") << false << QStringLiteral("پلتفرم");
    QTest::newRow("sent") << 200 << QStringLiteral("لینک ارسال شد") << false << QStringLiteral("لینک ارسال شد");
}

void ProfilePagesTest::emailBannerPlatformAnswer()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, signsOut);
    QFETCH(QString, snack);
    m_server->on("POST", "/api/user/auth/email/verification/resend",
                 TestResponse::json(QByteArray::fromStdString(Json{{"message", toStd(message)}}.dump()), status));
    // Cleared first, so that the value found at the end can come from this test only.
    preloadedLastPlaybacks().reset();
    const int revision = lastPlaybackRevision().value();
    auto *banner = pushPage<EmailVipGiftBanner>([this](QWidget *parent) {
        return new EmailVipGiftBanner([this]() -> QCoro::Task<> {
            ++m_refreshes;
            co_return;
        }, parent);
    });
    QVERIFY(banner);
    click(banner->findChild<QWidget *>("email-verification-button"));
    QVERIFY(banner->isSending());
    QVERIFY(waitUntil([&] { return !banner->isSending(); }, 5s));
    QCOMPARE(snackText(m_navigator.get()), snack);
    QCOMPARE(!api().token().has_value(), signsOut);
    // A sign-out changes what was last played, so whoever follows the revision is told exactly
    // once. The other answers leave it alone.
    QCOMPARE(lastPlaybackRevision().value(), revision + (signsOut ? 1 : 0));
    // After a sign-out the list is present but empty, which means known to be empty and not still
    // to be loaded. In the other rows it stays unset.
    QCOMPARE(preloadedLastPlaybacks().has_value() && preloadedLastPlaybacks()->isEmpty(), signsOut);
    // The record is asked for again only when the mail was sent; neither a refusal nor the
    // sign-out does that here.
    QCOMPARE(m_refreshes, status == 200 ? 1 : 0);
}

void ProfilePagesTest::editNameRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sentName");   // "-": no name request
    QTest::addColumn<QString>("snack");
    const QString updated = QStringLiteral("پروفایل به‌روزرسانی شد.");
    // The name is trimmed before it is checked, so spaces alone are an empty name and the page
    // stays open.
    QTest::newRow("spaces refused") << "Sara" << "   " << "-" << QStringLiteral("نام نمایشی را وارد کنید.");
    // Nothing to send is still a success: the same message appears and the page closes.
    QTest::newRow("unchanged") << "Sara" << "Sara" << "-" << updated;
    // The trimmed input is compared with the stored name as it is: "Sara" differs from "Sara " and
    // is sent, which also tidies the stored value.
    QTest::newRow("stored trailing space counts as changed") << "Sara " << "Sara" << "Sara" << updated;
    QTest::newRow("typed name trimmed") << "Sara" << "  Mina " << "Mina" << updated;
}

void ProfilePagesTest::editNameRules()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, sentName);
    QFETCH(QString, snack);
    const Json user{{"name", toStd(stored)}};
    auto *page = pushPage<EditProfilePage>([this, user](QWidget *parent) {
        return new EditProfilePage(user, [this]() -> QCoro::Task<> {
            ++m_refreshes;
            co_return;
        }, parent);
    });
    QVERIFY(page);
    QCOMPARE(m_navigator->depth(), 2);
    page->nameField()->setText(typed);
    click(page->saveButton());
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == snack; }, 5s));
    // Every text other than the success message means that the page refused the input.
    const bool refused = snack != QStringLiteral("پروفایل به‌روزرسانی شد.");
    // A successful save closes the page, and that may come after the message. A refused one passes
    // this wait at once.
    QVERIFY(waitUntil([&] { return refused || m_navigator->depth() == 1; }, 5s));
    const QList<TestRequest> names = m_server->requests("/api/user/profile/name");
    QCOMPARE(names.size(), sentName == QLatin1String("-") ? 0 : 1);
    if (!names.isEmpty())
        QCOMPARE(bodyOf(names.first()), Json({{"name", toStd(sentName)}}));
    // The avatar was not touched, so a save of the name may not send one.
    QCOMPARE(m_server->requests("/api/user/profile/avatar").size(), 0);
    QCOMPARE(m_refreshes, refused ? 0 : 1);
}

void ProfilePagesTest::editAvatarRemovedAndOrder()
{
    const Json user{{"name", "Sara"}, {"avatar_id", "12"}};
    auto *page = pushPage<EditProfilePage>([user](QWidget *parent) { return new EditProfilePage(user, {}, parent); });
    QVERIFY(page);
    QCOMPARE(page->selectedAvatarId(), std::optional<qint64>(12));
    // The tiles exist only after the list of avatars has arrived, while the selected id is known
    // from the user record before that.
    QVERIFY(waitUntil([&] { return page->avatarGrid() != nullptr; }, 5s));
    QCOMPARE(page->avatarGrid()->tiles().size(), size_t(3));
    QVERIFY(page->avatarGrid()->tiles().at(1)->isSelected());
    // isSelected() is the page's choice and isChecked() the button's own state. A checkable button
    // flips itself on a click, so the two could drift apart and are compared at each step.
    QVERIFY(page->avatarGrid()->tiles().at(1)->isChecked());
    click(page->avatarGrid()->tiles().at(1));   // tapping the selected tile keeps it selected
    QVERIFY(page->avatarGrid()->tiles().at(1)->isChecked());
    QCOMPARE(page->selectedAvatarId(), std::optional<qint64>(12));
    QVERIFY(page->removeButton()->isEnabled());
    click(page->removeButton());
    // With no avatar left there is nothing more to remove, so the button turns itself off.
    QVERIFY(!page->removeButton()->isEnabled());
    QVERIFY(!page->avatarGrid()->tiles().at(1)->isSelected());
    QVERIFY(!page->avatarGrid()->tiles().at(1)->isChecked());
    page->nameField()->setText(QStringLiteral("Mina"));
    // Drops the requests made while the page was loading.
    m_server->clearLog();
    click(page->saveButton());
    QVERIFY(waitUntil([&] { return m_navigator->depth() == 1; }, 5s));
    QList<TestRequest> patches;
    // Only the changes matter for the order; other requests made meanwhile are passed over.
    for (const TestRequest &request : m_server->requests())
        if (request.method == "PATCH")
            patches << request;
    QCOMPARE(patches.size(), 2);
    // The name goes first. If it is refused the avatar must not be changed, as
    // editNameFailureSendsNoAvatar() checks.
    QCOMPARE(patches.at(0).path, QStringLiteral("/api/user/profile/name"));
    QCOMPARE(patches.at(1).path, QStringLiteral("/api/user/profile/avatar"));
    // Removal is sent as an explicit null. Leaving the key out would not tell the service to clear
    // anything.
    QCOMPARE(bodyOf(patches.at(1)), Json({{"avatar_id", nullptr}}));
}

void ProfilePagesTest::editNameFailureSendsNoAvatar()
{
    m_server->on("PATCH", "/api/user/profile/name", TestResponse::json(R"({"message":"نام نامعتبر است"})", 422));
    const Json user{{"name", "Sara"}, {"avatar_id", 12}};
    auto *page = pushPage<EditProfilePage>([user](QWidget *parent) { return new EditProfilePage(user, {}, parent); });
    QVERIFY(page);
    // The avatar is changed as well, from 12 to 13, so the lack of an avatar request below is due
    // to the refused name and not to there being nothing to send.
    page->selectAvatar(13);
    page->nameField()->setText(QStringLiteral("Mina"));
    click(page->saveButton());
    QVERIFY(page->isSaving());
    QVERIFY(waitUntil([&] { return !page->isSaving(); }, 5s));
    QCOMPARE(snackText(m_navigator.get()), QStringLiteral("نام نامعتبر است"));
    QCOMPARE(m_server->requests("/api/user/profile/avatar").size(), 0);
    // The page stays with what was typed, so the user can correct the name and try again.
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(page->nameField()->text(), QStringLiteral("Mina"));
}

// The change from four to six columns comes at a window width of 640.
void ProfilePagesTest::avatarColumnsFollowWindowWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("columns");
    QTest::newRow("639") << 639 << 4;
    QTest::newRow("640") << 640 << 6;
}

void ProfilePagesTest::avatarColumnsFollowWindowWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, columns);
    m_navigator->resize(windowWidth, 800);
    // An empty user record is enough: the tiles come from the service and not from the user.
    auto *page = pushPage<EditProfilePage>([](QWidget *parent) { return new EditProfilePage(Json::object(), {}, parent); });
    QVERIFY(page);
    QVERIFY(waitUntil([&] { return page->avatarGrid() != nullptr; }, 5s));
    QCOMPARE(page->avatarGrid()->columns(), columns);
}

// Each refused row breaks one rule only, so its message tells which check stopped it. Seven
// characters are one too few, eight are enough.
void ProfilePagesTest::passwordRules_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("snack");
    QTest::newRow("current empty") << "" << "12345678" << "12345678" << QStringLiteral("رمز فعلی و رمز جدید را وارد کنید.");
    QTest::newRow("seven") << "old" << "1234567" << "1234567" << QStringLiteral("رمز جدید باید حداقل ۸ کاراکتر باشد.");
    QTest::newRow("mismatch") << "old" << "12345678" << "12345679" << QStringLiteral("تکرار رمز عبور با رمز جدید یکسان نیست.");
    QTest::newRow("eight passes") << "old" << "12345678" << "12345678" << QStringLiteral("رمز تغییر کرد");
    // Passwords are not trimmed, unlike the display name: eight spaces count as eight characters,
    // and " old " is sent with its spaces.
    QTest::newRow("eight spaces sent as typed") << " old " << "        " << "        " << QStringLiteral("رمز تغییر کرد");
}

void ProfilePagesTest::passwordRules()
{
    QFETCH(QString, current);
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, snack);
    auto *page = pushPage<ChangePasswordPage>([](QWidget *parent) { return new ChangePasswordPage(parent); });
    QVERIFY(page);
    page->currentField()->setText(current);
    page->newField()->setText(password);
    page->repeatField()->setText(repeat);
    // Return in the last field has to submit the form like the button does.
    QTest::keyClick(page->repeatField(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == snack; }, 5s));
    const QList<TestRequest> sent = m_server->requests("/api/user/profile/password");
    const bool accepted = snack == QStringLiteral("رمز تغییر کرد");
    // All the rules are checked in the page, so a refused password never reaches the service.
    QCOMPARE(sent.size(), accepted ? 1 : 0);
    if (accepted) {
        // The confirmation equals the new password in every request, because a repeat that differs
        // is refused before sending.
        QCOMPARE(bodyOf(sent.first()), Json({{"current_password", toStd(current)},
                                             {"password", toStd(password)},
                                             {"password_confirmation", toStd(password)}}));
        QVERIFY(waitUntil([&] { return m_navigator->depth() == 1; }, 5s));
    }
}

void ProfilePagesTest::passwordChangeAnsweredByAnyoneElseFails_data()
{
    // One of two kinds of row: a redirect status, or 0 and a page that answers in the service's
    // place with the given content type.
    QTest::addColumn<int>("redirect");             // to another origin; 0: none
    QTest::addColumn<QByteArray>("contentType");   // of a page in the service's place
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("درخواست ناموفق بود");
    // Taken from the client's own constant, so a change of the wording does not break the test.
    const QString unreadable = QString::fromUtf8(apiinternal::kUnreadableAnswerMessage);
    QTest::newRow("302: the other origin's ok is not the change's answer") << 302 << QByteArray() << failed;
    QTest::newRow("303") << 303 << QByteArray() << failed;
    QTest::newRow("307: the passwords do not go there") << 307 << QByteArray() << failed;
    // A proxy that answers with its own page: the change did not go through as far as anyone can
    // tell, and the portal's text is no success message.
    QTest::newRow("a captive portal's page") << 0 << QByteArray("text/html; charset=utf-8") << unreadable;
    // The content type claims JSON but the body is HTML, so it is the body that has to decide.
    QTest::newRow("the page named JSON") << 0 << QByteArray("application/json") << unreadable;
    QTest::newRow("the page with no content type") << 0 << QByteArray() << unreadable;
}

void ProfilePagesTest::passwordChangeAnsweredByAnyoneElseFails()
{
    QFETCH(int, redirect);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, message);
    // Another port makes this another origin. It would answer ok to anything, so a client that
    // followed the redirect would report a change that never happened.
    TestServer elsewhere;
    elsewhere.setFallback([](const TestRequest &) { return TestResponse::json(R"({"message":"ok"})"); });
    const QUrl away = elsewhere.url(QStringLiteral("/take"));
    const TestResponse portal = TestResponse::withStatus(
        200, "<html><head><title>Hotel Wi-Fi</title></head><body><h1>Welcome, guest</h1><p>Sign in to the hotel network</p>"
             "</body></html>",
        contentType);
    // The values are copied into the handler, as it belongs to m_server and may be called at any
    // later time.
    m_server->on("PATCH", "/api/user/profile/password", [away, redirect, portal](const TestRequest &) {
        return redirect ? TestResponse::redirect(redirect, away) : portal;
    });
    auto *page = pushPage<ChangePasswordPage>([](QWidget *parent) { return new ChangePasswordPage(parent); });
    QVERIFY(page);
    QCOMPARE(m_navigator->depth(), 2);
    page->currentField()->setText(QStringLiteral("old-password"));
    page->newField()->setText(QStringLiteral("new-password"));
    page->repeatField()->setText(QStringLiteral("new-password"));
    QTest::keyClick(page->repeatField(), Qt::Key_Return);
    // Waits for some message rather than the expected one, so a different text shows up in the
    // comparison and not as a timeout.
    QVERIFY(waitUntil([&] { return !snackText(m_navigator.get()).isEmpty(); }, 5s));
    QCOMPARE(snackText(m_navigator.get()), message);
    // A failed change is not sent a second time on its own.
    QCOMPARE(m_server->requests("/api/user/profile/password").size(), 1);
    QCOMPARE(elsewhere.requestCount(), 0);
    // The page stays, with what was typed, to try again.
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->topPage(), page);
    QCOMPARE(page->newField()->text(), QStringLiteral("new-password"));
    QVERIFY(page->saveButton()->isEnabled());
    // A failed change does not sign the user out either.
    QCOMPARE(api().token(), std::optional(QStringLiteral("tok-1")));
}

void ProfilePagesTest::fieldsShowTheirLabelWhileFilled_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("display name") << "edit" << "profile-name-field" << QStringLiteral("نام");
    QTest::newRow("current password") << "password" << "current-password-field" << QStringLiteral("رمز فعلی");
    QTest::newRow("new password") << "password" << "new-password-field" << QStringLiteral("رمز جدید");
    QTest::newRow("repeated password") << "password" << "repeat-password-field" << QStringLiteral("تکرار رمز جدید");
}

void ProfilePagesTest::fieldsShowTheirLabelWhileFilled()
{
    QFETCH(QString, page);
    QFETCH(QString, field);
    QFETCH(QString, label);
    // In this direction the reading side is the right one, which the check of the caption's centre
    // below relies on.
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    // The two pages have different types, so both are cast to QWidget for the conditional
    // expression.
    QWidget *shown = page == QLatin1String("edit")
        ? static_cast<QWidget *>(pushPage<EditProfilePage>(
              [](QWidget *parent) { return new EditProfilePage(Json{{"name", ""}}, {}, parent); }))
        : static_cast<QWidget *>(pushPage<ChangePasswordPage>([](QWidget *parent) { return new ChangePasswordPage(parent); }));
    QVERIFY(shown);
    auto *edit = shown->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    auto *caption = edit->findChild<ElidedLabel *>("field-label");
    QVERIFY(caption);
    // Empty, the label is the placeholder.
    QCOMPARE(edit->placeholderText(), label);
    QVERIFY(!caption->isVisible());
    edit->setFocus();
    // Typed key by key, so the field goes through the same changes as under a user's hands.
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->text(), label);
    // Above the text, inside the field, on the reading side of it and clear of the leading icon.
    QVERIFY(edit->rect().contains(caption->geometry()));
    // The cursor's rectangle stands for the line of text. The caption has to end where that
    // begins, with one pixel of overlap allowed.
    QVERIFY(caption->geometry().bottom() <= edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().top() + 1);
    // Only icons in view can be covered; a hidden one may keep an old geometry.
    for (const QWidget *icon : edit->findChildren<QToolButton *>())
        if (icon->isVisible())
            QVERIFY(!icon->geometry().intersects(caption->geometry()));
    QVERIFY(caption->geometry().center().x() > edit->width() / 2);
    // Once the field is empty the placeholder names it again, so the caption must go or the label
    // would stand there twice.
    edit->clear();
    QVERIFY(!caption->isVisible());
}

void ProfilePagesTest::passwordPanelWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("widest");
    QTest::newRow("room to spare: 460") << 1200 << true;
    QTest::newRow("a narrow window: all it has") << 420 << false;
}

void ProfilePagesTest::passwordPanelWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, widest);
    m_navigator->resize(windowWidth, 800);
    auto *page = pushPage<ChangePasswordPage>([](QWidget *parent) { return new ChangePasswordPage(parent); });
    QVERIFY(page);
    auto *panel = page->findChild<QWidget *>("change-password-panel");
    QVERIFY(panel);
    // The width is taken from the scrolled content and not from the window, which may lose some of
    // it to a scroll bar.
    const QWidget *content = page->findChild<QScrollArea *>()->widget();
    // 16 pixels are kept free on each side: a content width of 420 leaves 388 for the panel.
    const int room = content->width() - 2 * 16;
    QCOMPARE(panel->width(), widest ? 460 : room);
    // Guards the rows themselves: if the margins or window sizes change, a row that no longer
    // tests its own case fails here.
    QVERIFY(widest ? room > 460 : room < 460);
    const QPoint centre = panel->mapTo(content, panel->rect().center());
    // Half of an odd width is cut to a whole pixel, hence the tolerance of one.
    QVERIFY(std::abs(centre.x() - content->width() / 2) <= 1);
}

void ProfilePagesTest::saveButtonsSpinWhileSaving_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    QTest::newRow("profile") << "edit" << "/api/user/profile/name" << QStringLiteral("ذخیره تغییرات");
    QTest::newRow("password") << "password" << "/api/user/profile/password" << QStringLiteral("تغییر رمز عبور");
}

void ProfilePagesTest::saveButtonsSpinWhileSaving()
{
    QFETCH(QString, page);
    QFETCH(QString, path);
    QFETCH(QString, label);
    // Held, so the button can be looked at while the save is under way.
    m_server->on("PATCH", path, TestResponse::hold());
    AccentButton *button = nullptr;
    if (page == QLatin1String("edit")) {
        auto *edit = pushPage<EditProfilePage>([](QWidget *parent) { return new EditProfilePage(Json{{"name", "Sara"}}, {}, parent); });
        QVERIFY(edit);
        // The name must differ from the stored one, since an unchanged name sends no request and
        // the held path would never be reached.
        edit->nameField()->setText(QStringLiteral("Mina"));
        button = edit->saveButton();
    } else {
        auto *password = pushPage<ChangePasswordPage>([](QWidget *parent) { return new ChangePasswordPage(parent); });
        QVERIFY(password);
        // These values pass every rule of the page, so the press really leads to a request.
        password->currentField()->setText(QStringLiteral("old"));
        password->newField()->setText(QStringLiteral("12345678"));
        password->repeatField()->setText(QStringLiteral("12345678"));
        button = password->saveButton();
    }
    QVERIFY(!button->isBusy());
    click(button);
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }, 5s));
    QVERIFY(button->isBusy());
    // Disabled as well as spinning, so a second press cannot send the change again.
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("در حال ذخیره..."));
    // The save is refused on purpose: a success would close the page, and with it the button that
    // is checked next.
    QVERIFY(m_server->answerHeld(TestResponse::json(R"({"message":"نام نامعتبر است"})", 422)));
    QVERIFY(waitUntil([&] { return !button->isBusy(); }, 5s));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), label);
}

APP_TEST_MAIN(ProfilePagesTest)
#include "tst_profile_pages.moc"
