// The account page against a local stand-in service: the sign-in and sign-up forms, what follows a
// sign-in and a sign-out, the reset dialog, the QR panel and the Google error texts.
#include "core/async.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/account_screen.h"
#include "features/account/auth_cards.h"
#include "features/account/account_link_panels.h"
#include "features/account/open_login.h"
#include "features/account/profile_cards.h"
#include "features/account/profile_dashboard.h"
#include "features/account/profile_edit_pages.h"
#include "features/account/qr_login_panel.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/navigation.h"
#include "shared/overlays.h"

#include "overlay_dismissal.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QAbstractButton>
#include <QPointer>
#include <QCheckBox>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Lets a TestResponse be a column of a test table, as signInAnsweredWithoutTokenFails_data()
// needs. The macro has to stand at global scope, ahead of its first use as a column type.
Q_DECLARE_METATYPE(TestResponse)

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Serves two ways: as the server's answer to sign-in and sign-up, and parsed for saveAuth() when a
// test starts signed in. Tests compare the stored token with "tok-1", so the two must change
// together.
const QByteArray kSignedIn = R"({"data":{"token":"tok-1","user":{"id":3,"name":"Sara"}}})";
const QByteArray kMe = R"({"data":{"user":{"id":3,"name":"Sara"}}})";

// A body that does not parse becomes a null value, not an empty object: contains() answers false
// on it, while value() needs an object.
Json bodyOf(const TestRequest &request)
{
    return jsonParse(request.body).value_or(Json());
}

// A null page or a missing title gives an empty string, so the caller's comparison fails with a
// readable mismatch instead of a crash.
QString pageTitle(QWidget *page)
{
    auto *title = page ? page->findChild<ElidedLabel *>("app-page-title") : nullptr;
    return title ? title->text() : QString();
}

// Hidden labels are passed over, since a bar that is no longer shown may still be in the widget
// tree. An empty answer means that no bar is visible, which lets callers poll this until a message
// appears.
QString snackText(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>("snack-bar-text"))
        if (label->isVisible())
            return label->text();
    return {};
}

// The expiry is taken as text so that a test can send one that is no date at all. The default
// picture has the comma of a data address; qrBadCode_data() passes one without it to get a
// refusal.
QByteArray qrAnswer(const QString &expiresAt, const QByteArray &qr = "data:image/svg+xml;base64,PHN2Zy8+")
{
    return QByteArray::fromStdString(Json{{"data",
                                           {{"token", "qr-1"},
                                            {"login_url", "http://127.0.0.1:1/tv"},
                                            {"qr_code", qr.toStdString()},
                                            {"expires_at", toStd(expiresAt)}}}}
                                         .dump());
}

// Counts ticks of a timer of the given period: a wait measured in the panel's own poll periods.
void waitPeriods(std::chrono::milliseconds period, int count)
{
    // The timer shares the event loop with the panel's own timers, so a slow machine delays both
    // alike. Six periods of 40 ms take about 240 ms. A QVERIFY that fails here leaves only this
    // helper: the test is marked as failed, but its next lines still run.
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(period);
    QVERIFY(waitUntil([&] { return ticks >= count; }, 10s));
}

// Builds the three dot-separated parts of a JSON Web Token with the last one empty, hence the
// closing dot. The parts use the URL alphabet without padding, as that format requires.
QString unsignedIdToken(const Json &claims)
{
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"none"})") + QLatin1Char('.') + part(QByteArray::fromStdString(claims.dump())) + QLatin1Char('.');
}

// The browser's part: follows the consent address straight back to the loopback redirect.
QCoro::Task<> redirectBack(QUrl consent)
{
    // The address is taken by value because the coroutine suspends below, when a caller's
    // reference could already be gone. The state is returned just as it came, since it is what
    // ties the redirect to the request that opened the browser.
    const QUrlQuery query(consent);
    QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    back.setQuery(QStringLiteral("state=%1&code=c0de").arg(query.queryItemValue(QStringLiteral("state"))));
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(back));
    // The access manager lives in the coroutine's frame, so waiting here keeps it alive until the
    // reply has finished.
    co_await reply;
    reply->deleteLater();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case has
// its own server and navigator. The API client, the preloaded playback list and its revision
// belong to the process and carry over, which is why tests note the revision first and compare
// against that, not against a fixed number.
class AccountTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void openLoginBackGivesFalse();
    void primaryButtonTakesTheTabShowsItAndRunsTheSharedGradient();
    void supportIsAnOutlinedButtonWithItsIcon();
    void termsCheckBoxStandsOutClearOfItsText();
    void signInClosesWithTrue();
    void signInWithoutPopShowsProfile();
    void signOutReturnsToFirstRoute();
    void refreshKeepsWhatTheUserHad();
    void signupModeAndCardWidth_data();
    void signupModeAndCardWidth();
    void cardCentredAtItsOwnHeight_data();
    void cardCentredAtItsOwnHeight();
    void signInSendsTrimmedEmailAndTypedPassword();
    void signInRedirectedElsewhereFails_data();
    void signInRedirectedElsewhereFails();
    void signInAnsweredWithoutTokenFails_data();
    void signInAnsweredWithoutTokenFails();
    void signupSendsConfirmationAndNoName();
    void signupNeedsTerms();
    void enterKeys();
    void passwordDotsStandAtTheRight_data();
    void passwordDotsStandAtTheRight();
    void signupPasswordHintIsAPill();
    void qrBesideOrBelowForm_data();
    void qrBesideOrBelowForm();
    void resetDialog();
    void resetDialogClosesEachWay_data();
    void resetDialogClosesEachWay();

    void qrCountdown_data();
    void qrCountdown();
    void qrExpiredOrUnparsableStops_data();
    void qrExpiredOrUnparsableStops();
    void qrBadCode_data();
    void qrBadCode();
    void qrPollsAfterCodeWithoutOverlap();
    void qrRefusalStopsPollingOnly();
    void qrSignsIn();
    void qrNewCodeAndLeaving();

    void googleSignIn_data();
    void googleSignIn();
    void googleErrorMessage_data();
    void googleErrorMessage();
    void googlePlatformMessage_data();
    void googlePlatformMessage();

private:
    AccountScreen *pushAccount(AccountScreenOptions options);
    QrLoginTimings fastQr() const;

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
    // The time that QR panels made with fastQr() believe it is. It moves only when a test changes
    // it, so countdown labels can be compared exactly.
    QDateTime m_now;
};

// Answers a successful sign-in by default, and a test replaces a route when it needs something
// else. The server has to exist before the client is pointed at it, and the token is cleared
// before a page opens, so that no earlier sign-in makes the account page start as a profile.
void AccountTest::init()
{
    m_server = std::make_unique<TestServer>();
    m_server->on("POST", "/api/user/auth/login", TestResponse::json(kSignedIn));
    m_server->on("POST", "/api/user/auth/signup", TestResponse::json(kSignedIn));
    m_server->on("GET", "/api/user/me", TestResponse::json(kMe));
    // The sign-in form's QR panel asks for a code by itself. Holding that request keeps the panel
    // loading, so it neither polls nor reports an error during tests of the form. It also counts
    // in heldCount(), which resetDialog() has to allow for.
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::hold());
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(api().clearToken());
    // Keeps a message up long enough for tests that poll for its text. The setting is shared by
    // the process, so it is set again for each case.
    overlayTimings().snackBarDisplay = 5s;
    // The expiry texts in the QR tests are written against this noon: 12:05:00Z is five minutes
    // ahead, and 11:59:00Z is one minute past.
    m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1200, 900);
    m_navigator->show();
    // Gives pages something to return to. Depth 1 therefore means that only this home page is
    // left, which is how tests see that the account page has closed.
    spawn(m_navigator->push(fastRoute([](Navigator *n) {
        auto *home = new QWidget(n);
        home->setObjectName(QStringLiteral("home"));
        return home;
    })));
}

void AccountTest::cleanup()
{
    UrlLauncher::setOpenerForTests({});
    // Pages go first, while the server and the client they use still work. Only then is the token
    // cleared and the server stopped.
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Shortens the two periods so that tests need not wait for real seconds. The clock lambda reads
// m_now on each call, so moving m_now reaches a panel that is already running. It also captures
// `this`, so the panel must not outlive the test object.
QrLoginTimings AccountTest::fastQr() const
{
    QrLoginTimings timings;
    timings.poll = 40ms;
    timings.countdown = 25ms;
    timings.now = [this] { return m_now; };
    return timings;
}

// The page is read straight after the push is spawned, which relies on push() putting it on top
// before it first suspends. The navigator is the page's parent and owns it. The wait then lets the
// route settle, so that focus and geometry are checked on a page that is shown.
AccountScreen *AccountTest::pushAccount(AccountScreenOptions options)
{
    spawn(m_navigator->push(fastRoute([options](Navigator *n) { return new AccountScreen(options, n); })));
    auto *screen = qobject_cast<AccountScreen *>(m_navigator->topPage());
    waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s);
    return screen;
}

// Going back is an answer too: the task from openLogin() ends with false instead of staying
// pending, and nothing is sent to the sign-in route.
void AccountTest::openLoginBackGivesFalse()
{
    auto answer = openLogin(m_navigator->topPage());
    QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s));
    // The button is looked up as a plain QWidget, so its click is called by name through the
    // meta-object. That works as long as the class behind it has an invokable click().
    QMetaObject::invokeMethod(m_navigator->topPage()->findChild<QWidget *>("back-button"), "click");
    QCOMPARE(waitTask(std::move(answer), 2s), false);
    QCOMPARE(m_server->requests("/api/user/auth/login").size(), 0);
}

void AccountTest::signInClosesWithTrue()
{
    // One entry is put in the preloaded list so that its removal can be seen. Had the optional
    // been empty already, the check for no value at the end would pass without the sign-in doing
    // anything.
    preloadedLastPlaybacks() = QList<LastPlaybackEntry>{LastPlaybackEntry{}};
    const int revision = lastPlaybackRevision().value();
    int changed = 0;
    auto answer = openLogin(m_navigator->topPage(), [&] { ++changed; });
    auto *screen = qobject_cast<AccountScreen *>(m_navigator->topPage());
    QVERIFY(screen);
    QVERIFY(!screen->showsProfile());
    QCOMPARE(pageTitle(screen), QStringLiteral("ورود به حساب کاربری"));
    // Nothing has been typed: the form sends its empty fields and leaves the verdict to the
    // server, which accepts here. The result, the depth and the callback count then show that one
    // success closes the page once and notifies once.
    screen->submitAuth();
    QCOMPARE(waitTask(std::move(answer), 5s), true);
    QCOMPARE(m_navigator->depth(), 1);
    QCOMPARE(changed, 1);
    QCOMPARE(lastPlaybackRevision().value(), revision + 1);
    QVERIFY(!preloadedLastPlaybacks().has_value());
    QCOMPARE(api().token(), std::optional(QStringLiteral("tok-1")));
}

// With popOnSuccess off, the page that signed in turns into the profile itself. The top page is
// still the same object and only its content and title have changed, so a caller's pointer to it
// stays good.
void AccountTest::signInWithoutPopShowsProfile()
{
    AccountScreenOptions options;
    options.popOnSuccess = false;
    AccountScreen *screen = pushAccount(options);
    screen->submitAuth();
    QVERIFY(waitUntil([&] { return screen->findChild<ElidedLabel *>("profile-name") != nullptr; }, 5s));
    QVERIFY(screen->showsProfile());
    QCOMPARE(m_navigator->topPage(), screen);
    QCOMPARE(pageTitle(screen), QStringLiteral("پروفایل"));
    QCOMPARE(screen->findChild<ElidedLabel *>("profile-name")->text(), QStringLiteral("Sara"));
}

// Two routes are stacked over home, giving depth 3, so reaching depth 1 shows that sign-out leaves
// all of them and not just the account page.
void AccountTest::signOutReturnsToFirstRoute()
{
    waitTask(ApiClientInternals::saveAuth(api(), jsonParse(kSignedIn).value()));
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return new QWidget(n); })));
    int changed = 0;
    AccountScreenOptions options;
    options.popOnSuccess = false;
    options.onAuthChanged = [&] { ++changed; };
    AccountScreen *screen = pushAccount(options);
    QCOMPARE(m_navigator->depth(), 3);
    QVERIFY(waitUntil([&] { return screen->findChild<QWidget *>("profile-sign-out-button") != nullptr; }, 5s));
    const int revision = lastPlaybackRevision().value();
    // Starts from no value so that the outcome is telling. Sign-out leaves a list that is present
    // but empty, while sign-in leaves no list at all; the checks below tell these two states
    // apart.
    preloadedLastPlaybacks().reset();
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("profile-sign-out-button"), "click");
    QVERIFY(waitUntil([&] { return m_navigator->depth() == 1; }, 5s));
    QVERIFY(!api().token());
    QCOMPARE(lastPlaybackRevision().value(), revision + 1);
    QVERIFY(preloadedLastPlaybacks().has_value());
    QVERIFY(preloadedLastPlaybacks()->isEmpty());
    QCOMPARE(changed, 1);
}

void AccountTest::refreshKeepsWhatTheUserHad()
{
    // The handler shares this object and dumps it anew for each request, so editing it later in
    // the test changes what the next refresh receives.
    auto me = std::make_shared<Json>(Json::parse(R"({"data":{"user":{"id":3,"name":"Sara","email":"s@x"}}})"));
    m_server->on("GET", "/api/user/me", [me](const TestRequest &) { return TestResponse::json(QByteArray::fromStdString(me->dump())); });
    m_server->on("POST", "/api/user/account-sync/telegram/token",
                 TestResponse::json(R"({"data":{"sync_url":"https://t.me/corvane_bot?start=sync_x"}})"));
    UrlLauncher::setOpenerForTests([](const QUrl &) { return false; });   // no browser to open it
    waitTask(ApiClientInternals::saveAuth(api(), jsonParse(kSignedIn).value()));
    // A low window makes the dashboard taller than its view. The test needs a scroll range above
    // 200 so that the position 180 set below is a real one, not clamped to the end.
    m_navigator->resize(1000, 560);
    AccountScreenOptions options;
    options.popOnSuccess = false;
    AccountScreen *screen = pushAccount(options);
    QVERIFY(waitUntil([&] { return screen->findChild<ProfileDashboard *>() != nullptr; }, 5s));
    // A guarded pointer, because the question is whether a refresh updates this dashboard or
    // replaces it. If it were deleted, the pointer would turn null and the identity checks would
    // fail without touching freed memory.
    const QPointer<ProfileDashboard> dashboard = screen->findChild<ProfileDashboard *>();
    QScrollBar *scroll = dashboard->scrollArea()->verticalScrollBar();
    QVERIFY(waitUntil([&] { return scroll->maximum() > 200; }));
    ProfileListCard *card = dashboard->grid()->cards().at(2);
    // Focused first: a card the keyboard reaches is scrolled into view.
    card->setFocus(Qt::TabFocusReason);
    QVERIFY(card->hasFocus());
    scroll->setValue(180);
    TelegramAccountSyncPanel *telegram = dashboard->telegramPanel();
    auto *copy = telegram->findChild<QWidget *>("telegram-copy-button");

    // The link flow refreshes the user once it has the link; the browser refused it, so the link
    // is on the clipboard and its copy button must outlive that refresh.
    QMetaObject::invokeMethod(telegram->findChild<QWidget *>("telegram-connect-button"), "click");
    QVERIFY(waitUntil([&] { return !telegram->isBusy(); }, 5s));
    // One request came from opening the profile and one from the link flow, which shows that the
    // refresh has really happened before the kept state is checked.
    QCOMPARE(m_server->requests("/api/user/me").size(), 2);
    QCOMPARE(snackText(m_navigator.get()), QStringLiteral("لینک اتصال کپی شد"));
    QCOMPARE(screen->findChild<ProfileDashboard *>(), dashboard.data());
    QVERIFY(copy->isVisible());
    QCOMPARE(scroll->value(), 180);
    QVERIFY(card->hasFocus());

    // A later refresh brings a linked, verified user: the pieces change, what the user had stays.
    (*me)["data"]["user"]["name"] = "Mina";
    (*me)["data"]["user"]["telegram_id"] = "5501";
    (*me)["data"]["user"]["email_verified_at"] = "2026-01-02T10:00:00Z";
    // This refresh goes through the same path with changed data, and the dashboard has to take it
    // in place. The connect button and the e-mail banner go, while the copied link, the scroll
    // position and the keyboard focus remain.
    waitTask(screen->refreshMe());
    QVERIFY(waitUntil([&] { return dashboard && dashboard->displayName() == QStringLiteral("Mina"); }));
    QCOMPARE(screen->findChild<ProfileDashboard *>(), dashboard.data());
    QCOMPARE(dashboard->findChild<ElidedLabel *>("profile-name")->text(), QStringLiteral("Mina"));
    QVERIFY(telegram->isSynced());
    QVERIFY(!telegram->findChild<QWidget *>("telegram-connect-button")->isVisible());
    QVERIFY(copy->isVisible());
    QCOMPARE(telegram->syncLink(), QStringLiteral("https://t.me/corvane_bot?start=sync_x"));
    QVERIFY(!dashboard->emailBanner());
    QCOMPARE(scroll->value(), 180);
    QVERIFY(card->hasFocus());
}

void AccountTest::signupModeAndCardWidth_data()
{
    QTest::addColumn<bool>("signup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::newRow("sign-up") << true << QStringLiteral("ساخت حساب کاربری") << 460;
    QTest::newRow("sign-in") << false << QStringLiteral("ورود به حساب کاربری") << 980;
}

void AccountTest::signupModeAndCardWidth()
{
    QFETCH(bool, signup);
    QFETCH(QString, title);
    QFETCH(int, width);
    // Wide enough for the larger card of 980, so the width measured is the card's own limit and
    // not what the window leaves over.
    m_navigator->resize(1500, 900);
    spawn(openLogin(m_navigator->topPage(), {}, signup));
    auto *screen = qobject_cast<AccountScreen *>(m_navigator->topPage());
    QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s));
    QCOMPARE(screen->isSignup(), signup);
    QCOMPARE(pageTitle(screen), title);
    // Polled, not compared at once, since the layout may reach its final width after the route
    // counts as shown.
    QVERIFY(waitUntil([&] { return screen->card()->width() == width; }, 2s));
    QCOMPARE(screen->card()->findChild<SignupAuthCard *>() != nullptr, signup);
}

void AccountTest::cardCentredAtItsOwnHeight_data()
{
    QTest::addColumn<bool>("signup");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("sign-in, full HD: centred") << false << QSize(1920, 1080) << false;
    QTest::newRow("sign-up, full HD: centred") << true << QSize(1920, 1080) << false;
    QTest::newRow("sign-in, a short window: scrolls") << false << QSize(1280, 560) << true;
}

void AccountTest::cardCentredAtItsOwnHeight()
{
    QFETCH(bool, signup);
    QFETCH(QSize, window);
    QFETCH(bool, scrolls);
    m_navigator->resize(window);
    spawn(openLogin(m_navigator->topPage(), {}, signup));
    auto *screen = qobject_cast<AccountScreen *>(m_navigator->topPage());
    QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s));
    QWidget *card = screen->card();
    auto *scroll = screen->findChild<QScrollArea *>("account-scroll");
    QVERIFY(card && scroll);
    // A card with wrapping text has a height that depends on its width, and its plain size hint
    // would ignore that. The wait below uses this to hold off measuring until the layout has given
    // the card just the height it asks for.
    const auto ownHeight = [card] {
        return card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
    };
    QVERIFY(waitUntil([&] { return card->width() > 0 && card->height() == ownHeight(); }, 2s));
    const int above = card->mapTo(scroll->widget(), QPoint(0, 0)).y();
    // What remains under the card inside the scrolled content. With content 1000 high and a card
    // of 600 starting at 200, this is 1000 - 200 - 600 = 200, equal to the space above, so the
    // card is centred.
    const int below = scroll->widget()->height() - above - card->height();
    if (scrolls) {
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // When the card does not fit, there is no spare height to share out and just the margin of
        // 24 is left at each end.
        QCOMPARE(above, 24);
        QCOMPARE(below, 24);
    } else {
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        // More than the margin shows that spare height was really divided. The next check allows
        // one pixel, because an odd remainder such as 401 splits into 200 and 201.
        QVERIFY(above > 24);
        QVERIFY(std::abs(above - below) <= 1);
    }
}

void AccountTest::signInSendsTrimmedEmailAndTypedPassword()
{
    // Replaces the default success with a refusal, so the page stays open and what it keeps after
    // a failure can be looked at.
    m_server->on("POST", "/api/user/auth/login",
                 TestResponse::json(R"({"message":"ایمیل یا رمز عبور اشتباه است."})", 422));
    AccountScreen *screen = pushAccount({});
    QTest::keyClicks(screen->findChild<QLineEdit *>("email-field"), QStringLiteral("  demo@corvane.test "));
    // Spaces at both ends belong to the password and must arrive unchanged, while those around the
    // e-mail are dropped. The last check shows that the typed password is also kept in the form
    // after the failure.
    QTest::keyClicks(screen->findChild<QLineEdit *>("password-field"), QStringLiteral(" pass word "));
    // No busy state: two quick presses are two requests, each failure its own snack bar.
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("auth-primary-button"), "click");
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("auth-primary-button"), "click");
    QVERIFY(waitUntil([&] { return m_server->requests("/api/user/auth/login").size() == 2; }, 5s));
    const auto requests = m_server->requests("/api/user/auth/login");
    QCOMPARE(requests.size(), 2);
    const Json body = bodyOf(requests.first());
    QCOMPARE(body.value("email", ""), std::string("demo@corvane.test"));
    QCOMPARE(body.value("password", ""), std::string(" pass word "));
    // Only the prefix is compared, as this test does not fix what follows it.
    QVERIFY(body.value("token_name", "").starts_with("windows:"));
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == QStringLiteral("ایمیل یا رمز عبور اشتباه است."); }, 5s));
    QVERIFY(!screen->showsProfile());
    QCOMPARE(screen->texts().loginPassword, QStringLiteral(" pass word "));
}

void AccountTest::signInRedirectedElsewhereFails_data()
{
    QTest::addColumn<int>("status");
    // The two codes put different things at stake. After a 302 a client commonly goes on with a
    // GET and would take the answer it finds there; a 308 repeats the POST with its body, and so
    // with the password.
    QTest::newRow("302: the other origin's token is not taken") << 302;
    QTest::newRow("308: the password does not go there") << 308;
}

void AccountTest::signInRedirectedElsewhereFails()
{
    QFETCH(int, status);
    TestServer elsewhere;
    // Answers any path with a complete sign-in, so following the redirect would succeed visibly: a
    // foreign token stored and a profile shown. It listens on its own port, which makes it another
    // origin.
    elsewhere.setFallback([](const TestRequest &) {
        return TestResponse::json(R"({"data":{"token":"foreign-token","user":{"id":66,"name":"Other"}}})");
    });
    const QUrl away = elsewhere.url(QStringLiteral("/take"));
    m_server->on("POST", "/api/user/auth/login",
                 [away, status](const TestRequest &) { return TestResponse::redirect(status, away); });
    AccountScreenOptions options;
    options.popOnSuccess = false;
    AccountScreen *screen = pushAccount(options);
    QTest::keyClicks(screen->findChild<QLineEdit *>("email-field"), QStringLiteral("demo@corvane.test"));
    QTest::keyClicks(screen->findChild<QLineEdit *>("password-field"), QStringLiteral("the-password"));
    screen->findChild<QAbstractButton *>("auth-primary-button")->click();
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == QStringLiteral("درخواست ناموفق بود"); }, 5s));
    QCOMPARE(m_server->requests("/api/user/auth/login").size(), 1);
    // Covers both rows at once: neither a GET nor a repeated POST arrived. The checks after it
    // show that the refused answer left the client without a token and the page on its form.
    QCOMPARE(elsewhere.requestCount(), 0);
    QVERIFY(!api().token());
    QVERIFY(!screen->showsProfile());
    QCOMPARE(m_navigator->topPage(), screen);
    QCOMPARE(m_server->requests("/api/user/me").size(), 0);
}

void AccountTest::signInAnsweredWithoutTokenFails_data()
{
    QTest::addColumn<bool>("signup");
    QTest::addColumn<TestResponse>("answer");
    // A network's own page comes with status 200, so success cannot be judged by the status alone.
    // The rows take away one clue after another: the right content type, a content type at all,
    // the body, and finally just the token.
    const QByteArray portal = "<html><head><title>Airport Wi-Fi</title></head><body><h1>Welcome</h1>"
                              "<p>Accept the terms to go online</p></body></html>";
    QTest::newRow("sign-in: a captive portal's page")
        << false << TestResponse::withStatus(200, portal, "text/html; charset=utf-8");
    QTest::newRow("sign-in: the page with no content type") << false << TestResponse::withStatus(200, portal, {});
    QTest::newRow("sign-in: an empty answer") << false << TestResponse::withStatus(200, {}, "application/json");
    // Valid JSON with a proper user, so the missing token is the sole reason to refuse it.
    QTest::newRow("sign-in: a user without a token")
        << false << TestResponse::json(R"({"data":{"user":{"id":3,"name":"Sara"}}})");
    QTest::newRow("sign-up: a captive portal's page")
        << true << TestResponse::withStatus(200, portal, "text/html; charset=utf-8");
}

// The page opened to sign in stays, tells the user, and nobody is signed in.
void AccountTest::signInAnsweredWithoutTokenFails()
{
    QFETCH(bool, signup);
    QFETCH(TestResponse, answer);
    // Each form posts to its own route. The answer registered on it replaces the success set in
    // init(), and the same path is used below to count the requests.
    const QString path = signup ? QStringLiteral("/api/user/auth/signup") : QStringLiteral("/api/user/auth/login");
    m_server->on("POST", path, answer);
    int changed = 0;
    auto result = openLogin(m_navigator->topPage(), [&] { ++changed; }, signup);
    QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s));
    auto *screen = qobject_cast<AccountScreen *>(m_navigator->topPage());
    QVERIFY(screen);
    QTest::keyClicks(screen->findChild<QLineEdit *>("email-field"), QStringLiteral("demo@corvane.test"));
    QTest::keyClicks(screen->findChild<QLineEdit *>("password-field"), QStringLiteral("the-password"));
    if (signup)
        screen->findChild<QCheckBox *>("signup-terms-checkbox")->setChecked(true);
    screen->findChild<QAbstractButton *>("auth-primary-button")->click();
    // Waits for any message and compares it afterwards, so a wrong text is reported as a mismatch
    // and not as a timeout.
    QVERIFY(waitUntil([&] { return !snackText(m_navigator.get()).isEmpty(); }, 5s));
    QCOMPARE(snackText(m_navigator.get()), QString::fromUtf8(apiinternal::kUnreadableAnswerMessage));
    QCOMPARE(m_server->requests(path).size(), 1);
    QVERIFY(!api().token());
    QCOMPARE(changed, 0);
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_navigator->topPage(), screen);
    QVERIFY(!screen->showsProfile());
    QCOMPARE(screen->findChild<QLineEdit *>("email-field")->text(), QStringLiteral("demo@corvane.test"));
    QCOMPARE(m_server->requests("/api/user/me").size(), 0);
    // Leaving now is leaving unsigned.
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("back-button"), "click");
    // openLogin() was still pending through the failed attempt. It ends with false only now, when
    // the user leaves, so a caller never takes the failure for a sign-in.
    QCOMPARE(waitTask(std::move(result), 2s), false);
}

void AccountTest::signupSendsConfirmationAndNoName()
{
    AccountScreenOptions options;
    options.initialSignup = true;
    options.popOnSuccess = false;
    AccountScreen *screen = pushAccount(options);
    QTest::keyClicks(screen->findChild<QLineEdit *>("email-field"), QStringLiteral(" new@corvane.test"));
    QTest::keyClicks(screen->findChild<QLineEdit *>("password-field"), QStringLiteral("12345678 "));
    // Without this tick the form sends nothing, as signupNeedsTerms() shows, and the wait for a
    // request would run out.
    screen->findChild<QCheckBox *>("signup-terms-checkbox")->setChecked(true);
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("auth-primary-button"), "click");
    QVERIFY(m_server->waitForRequests(1));
    // value(0) gives a default request when the list is empty, so a request to some other route
    // ends in a failed check below and not in an access out of range.
    const Json body = bodyOf(m_server->requests("/api/user/auth/signup").value(0));
    // The key has to be sent with an explicit null, not left out. contains() goes first because
    // reading a missing key from a constant JSON object is not allowed.
    QVERIFY(body.contains("name") && body["name"].is_null());
    QCOMPARE(body.value("email", ""), std::string("new@corvane.test"));
    QCOMPARE(body.value("password", ""), std::string("12345678 "));
    // The confirmation repeats the password as typed, including the space at its end; trimming
    // just one of the two would make them differ.
    QCOMPARE(body.value("password_confirmation", ""), std::string("12345678 "));
    QVERIFY(waitUntil([&] { return screen->showsProfile(); }, 5s));
}

void AccountTest::signupNeedsTerms()
{
    AccountScreenOptions options;
    options.initialSignup = true;
    AccountScreen *screen = pushAccount(options);
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("auth-primary-button"), "click");
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == QStringLiteral("لطفا قوانین و حریم خصوصی را بپذیرید."); }, 3s));
    QCOMPARE(m_server->requests("/api/user/auth/signup").size(), 0);

    // The tile's text ticks it as well as the box.
    QWidget *text = screen->findChild<QWidget *>("signup-terms-text");
    QWidget *tile = screen->findChild<QWidget *>("signup-privacy-tile");
    // The text's geometry is in its parent's coordinates, so its centre hits the text only while
    // the text is a direct child of the tile.
    QTest::mouseClick(tile, Qt::LeftButton, {}, text->geometry().center());
    QVERIFY(screen->findChild<QCheckBox *>("signup-terms-checkbox")->isChecked());
    // With the default options a success closes the page, which may delete it. The guarded pointer
    // lets the last wait accept either outcome without touching a deleted page.
    QPointer<AccountScreen> shown(screen);
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("auth-primary-button"), "click");
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(m_server->requests("/api/user/auth/signup").size(), 1);
    // The sign-in it started ends here, not in the next test.
    QVERIFY(waitUntil([&] { return !shown || shown->showsProfile() || m_navigator->depth() == 1; }, 5s));
}

namespace {
// Starts from transparent and leaves out the window background, so pixels the widget does not
// paint keep alpha 0. The checks for a clear button face and for a drawn edge rely on that.
QImage picture(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Closer to the gradient's blue end than to its violet end.
bool bluish(QRgb pixel)
{
    // Adds up the differences of the three channels: (10, 20, 30) is 60 away from black. Alpha is
    // ignored, so a transparent pixel gets a verdict too, and callers that may meet one check
    // alpha first. A tie counts as not blue.
    const auto distance = [pixel](QRgb to) {
        return std::abs(qRed(pixel) - qRed(to)) + std::abs(qGreen(pixel) - qGreen(to)) + std::abs(qBlue(pixel) - qBlue(to));
    };
    return distance(Theme::kPrimary) < distance(Theme::kTertiary);
}
} // namespace

void AccountTest::primaryButtonTakesTheTabShowsItAndRunsTheSharedGradient()
{
    AccountScreen *screen = pushAccount({});
    // A widget receives keyboard focus only in the active window, so the window is activated
    // before the focus is moved.
    screen->window()->activateWindow();
    auto *submit = screen->findChild<QAbstractButton *>("auth-primary-button");
    auto *forgot = screen->findChild<QAbstractButton *>("forgot-password-button");
    QVERIFY(submit && forgot);
    // Taken before the focus moves. It is the reference for the focused look, and the gradient is
    // sampled from it later so that the focus mark cannot colour the result.
    const QImage resting = picture(submit);
    forgot->setFocus(Qt::TabFocusReason);
    QVERIFY(waitUntil([&] { return forgot->hasFocus(); }, 2s));
    // One Tab from the link must land on the submit button, which fixes the order of the two as
    // well as the button's willingness to take focus.
    QTest::keyClick(forgot, Qt::Key_Tab);
    QVERIFY(waitUntil([&] { return submit->hasFocus(); }, 2s));
    QVERIFY2(picture(submit) != resting, "the focused button looks as it did without the focus");

    // One direction with the shared filled button: blue at the right, violet at the left.
    const int y = resting.height() / 2 - 2;
    // Sampled 14 pixels in from each side, clear of the rounded ends. On the 200-pixel button made
    // below, the same rule gives columns 186 and 14.
    QVERIFY(bluish(resting.pixel(resting.width() - 14, y)));
    QVERIFY(!bluish(resting.pixel(14, y)));
    AccentButton shared(QStringLiteral("ارسال"), std::nullopt, AccentButton::Kind::Filled);
    shared.resize(200, 44);
    const QImage filled = picture(&shared);
    QVERIFY(bluish(filled.pixel(filled.width() - 14, 22)));
    QVERIFY(!bluish(filled.pixel(14, 22)));
}

void AccountTest::supportIsAnOutlinedButtonWithItsIcon()
{
    AccountScreen *screen = pushAccount({});
    auto *support = screen->findChild<AccentButton *>("login-support-button");
    QVERIFY(support && support->isVisible());
    QCOMPARE(support->text(), QStringLiteral("پشتیبانی"));
    QCOMPARE(support->kind(), AccentButton::Kind::Outlined);
    // Drawn as the shared outlined button with the support icon is.
    const QImage image = picture(support);
    // A reference button with the same text, direction and size is painted by the same helper, so
    // the images can be compared pixel for pixel. A difference in any of those three would show up
    // as a false mismatch.
    AccentButton outlined(support->text(), AppIcon::SupportAgent, AccentButton::Kind::Outlined);
    outlined.setLayoutDirection(support->layoutDirection());
    outlined.resize(support->size());
    QCOMPARE(picture(&outlined), image);
    // Its edge is drawn in the accent, around a face that stays clear.
    const int middle = image.height() / 2;
    // The thin edge may be spread over neighbouring columns by antialiasing, so the most opaque of
    // the first three is taken as its colour.
    QColor edge = image.pixelColor(0, middle);
    for (int x = 1; x < 3; ++x)
        edge = image.pixelColor(x, middle).alpha() > edge.alpha() ? image.pixelColor(x, middle) : edge;
    QVERIFY2(edge.alpha() > 100 && bluish(edge.rgba()), qPrintable(edge.name(QColor::HexArgb)));
    // Exactly zero, since picture() starts from transparent: even a faint fill of the face would
    // be noticed eight pixels in.
    QCOMPARE(image.pixelColor(8, middle).alpha(), 0);
}

void AccountTest::termsCheckBoxStandsOutClearOfItsText()
{
    AccountScreenOptions options;
    options.initialSignup = true;
    AccountScreen *screen = pushAccount(options);
    auto *box = screen->findChild<QCheckBox *>("signup-terms-checkbox");
    QWidget *text = screen->findChild<QWidget *>("signup-terms-text");
    QVERIFY(box && text);
    const QRect boxPlace = box->geometry();
    const QRect textPlace = text->geometry();
    // Handles either side, as the order depends on the layout direction. QRect::right() is the
    // last pixel inside, hence the extra 1: text ending at 99 and a box starting at 108 leave 108
    // - 99 - 1 = 8 free pixels, just enough.
    const int gap = boxPlace.left() > textPlace.right() ? boxPlace.left() - textPlace.right() - 1
                                                       : textPlace.left() - boxPlace.right() - 1;
    QVERIFY2(gap >= 8, qPrintable(QString::number(gap)));
    // Unticked, its edge is light on the dark tile; ticked, it is filled with the accent.
    for (bool ticked : {false, true}) {
        box->setChecked(ticked);
        const QImage image = picture(box);
        int light = 0, accent = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // Light pixels are counted in both states, as the box must stand out ticked or
                // not.
                if (c.alpha() > 120 && c.lightness() > 140)
                    ++light;
                // The alpha test is needed because bluish() ignores transparency, and the blue
                // minimum keeps out dark pixels that merely lean towards blue.
                if (c.alpha() > 200 && bluish(c.rgba()) && c.blue() > 200)
                    ++accent;
            }
        }
        QVERIFY2(light > 40, qPrintable(QStringLiteral("%1 light pixels, ticked %2").arg(light).arg(ticked)));
        // Compares two truth values, so it works both ways: more than 100 accent pixels when
        // ticked, and at most 100 when not.
        QCOMPARE(accent > 100, ticked);
    }
}

void AccountTest::enterKeys()
{
    AccountScreen *screen = pushAccount({});
    screen->window()->activateWindow();
    auto *email = screen->findChild<QLineEdit *>("email-field");
    auto *password = screen->findChild<QLineEdit *>("password-field");
    QVERIFY(email && password);
    email->setFocus();
    // Enter in the e-mail field only moves on to the password; the request count at the end would
    // be 2 if it submitted as well.
    QTest::keyClick(email, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return password->hasFocus(); }, 2s));
    QTest::keyClick(password, Qt::Key_Return);
    // The e-mail field's Enter sent nothing: the one request is the password field's.
    QVERIFY(waitUntil([&] { return screen->showsProfile() || m_navigator->depth() == 1; }, 5s));
    QCOMPARE(m_server->requests("/api/user/auth/login").size(), 1);
}

void AccountTest::passwordDotsStandAtTheRight_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("sign-in") << "sign-in" << "password-field" << QStringLiteral("abc");
    QTest::newRow("sign-up") << "sign-up" << "password-field" << QStringLiteral("abc");
    QTest::newRow("current password") << "password" << "current-password-field" << QStringLiteral("abc");
    QTest::newRow("new password") << "password" << "new-password-field" << QStringLiteral("abc");
    QTest::newRow("repeated password") << "password" << "repeat-password-field" << QStringLiteral("abc");
    // Persian text runs from right to left, so its caret moves the opposite way to that of "abc".
    // The dots must keep their place all the same.
    QTest::newRow("new password, a Persian one") << "password" << "new-password-field" << QStringLiteral("رمز");
}

void AccountTest::passwordDotsStandAtTheRight()
{
    QFETCH(QString, form);
    QFETCH(QString, field);
    QFETCH(QString, text);
    // Set on the navigator before the page is made, so that the page inherits the direction.
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    QWidget *page = nullptr;
    if (form == QLatin1String("password")) {
        spawn(m_navigator->push(fastRoute([](Navigator *n) { return new ChangePasswordPage(n); })));
        page = m_navigator->topPage();
        QVERIFY(waitUntil([&] { return m_navigator->topRoute()->status() == Route::Status::Shown; }, 2s));
    } else {
        AccountScreenOptions options;
        options.initialSignup = form == QLatin1String("sign-up");
        page = pushAccount(options);
    }
    auto *edit = page->findChild<QLineEdit *>(field);
    QVERIFY(edit && edit->isVisible());
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    edit->insert(text);
    // Reads where the field draws its caret at a given text position, in the field's own
    // coordinates. Measuring the caret before the first and after the last character gives the two
    // ends of the row of dots without looking at pixels.
    const auto caretX = [edit](int position) {
        edit->setCursorPosition(position);
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    const int start = caretX(0);
    const int end = caretX(int(text.size()));
    // The dots stand together at the right of the field, whatever the text.
    QVERIFY2(std::min(start, end) > edit->width() / 2, qPrintable(QStringLiteral("%1..%2 of %3").arg(start).arg(end).arg(edit->width())));
    // Which end is further right depends on the text's direction, hence the minimum and maximum.
    // In a field 400 wide both ends must lie beyond 200 and the outer one beyond 300, so dots that
    // merely start past the middle do not pass.
    QVERIFY(std::max(start, end) > edit->width() * 3 / 4);
}

void AccountTest::signupPasswordHintIsAPill()
{
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    AccountScreenOptions options;
    options.initialSignup = true;
    AccountScreen *screen = pushAccount(options);
    auto *pill = screen->findChild<QWidget *>("signup-password-hint");
    QVERIFY(pill && pill->isVisible());
    QWidget *row = pill->parentWidget();
    // As wide as its dot and text, at the start of its line.
    QVERIFY2(pill->width() < row->width() / 2, qPrintable(QStringLiteral("%1 of %2").arg(pill->width()).arg(row->width())));
    // The start of a right-to-left line is its right edge. right() is the last pixel inside, so a
    // pill that is flush ends at the row's width minus 1.
    QCOMPARE(pill->geometry().right(), row->width() - 1);
    // Its own ground, around the text.
    const QImage image = row->grab().toImage();
    // Two pixels under the pill's top edge, to meet its ground and not the text. The other sample
    // lies 4 pixels outside to the left, where the row has room because the pill is narrower than
    // half of it.
    const int y = pill->geometry().top() + 2;
    QVERIFY(image.pixel(pill->geometry().center().x(), y) != image.pixel(pill->geometry().left() - 4, y));
}

void AccountTest::qrBesideOrBelowForm_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("row");
    // The two rows sit on either side of the switch, so a limit that moves by one pixel fails one
    // of them.
    QTest::newRow("759: below") << 759 << false;
    QTest::newRow("760: at the left") << 760 << true;
}

void AccountTest::qrBesideOrBelowForm()
{
    QFETCH(int, width);
    QFETCH(bool, row);
    auto texts = std::make_shared<AuthTexts>();
    // The card stands alone here, without page or navigator, so its callbacks do nothing. The
    // height of 1400 below leaves room for the form and the QR panel on top of each other.
    LoginAuthCard card(texts, AuthCardCallbacks{[] {}, [] {}, [] {}, [] {}, [] {}}, fastQr());
    card.resize(width, 1400);
    card.show();
    QVERIFY(waitUntil([&] { return card.isRowLayout() == row && card.qrPanel()->parentWidget()->isVisible(); }, 2s));
    // Handles layout events that are still queued, so the positions read next are final.
    QApplication::processEvents();
    QWidget *qr = card.findChild<QWidget *>("qr-panel-frame");
    QWidget *form = card.formPanel();
    if (row) {
        QCOMPARE(qr->width(), kQrPanelWidth);
        QCOMPARE(qr->x(), 0);
        // The form starts after the panel and a gap of 10. Together with the panel's x of 0 this
        // puts the code at the left.
        QCOMPARE(form->x(), kQrPanelWidth + 10);
        QCOMPARE(qr->height(), form->height());
    } else {
        // bottom() is the last row inside, so 1 leads to the first row below and 10 is the gap. A
        // form from 0 with height 500 has its bottom at 499 and puts the panel at 510.
        QCOMPARE(qr->y(), form->geometry().bottom() + 1 + 10);
        QCOMPARE(qr->width(), form->width());
    }
}

void AccountTest::resetDialogClosesEachWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel") << QStringLiteral("forgot-cancel");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("a tap outside") << QStringLiteral("outside");
}

// Every way out of the password-reset dialog sends nothing and leaves the page as it was.
void AccountTest::resetDialogClosesEachWay()
{
    QFETCH(QString, way);
    // Guarded, so that the check after the dialog has closed can tell whether the page underneath
    // is still alive.
    QPointer<AccountScreen> screen = pushAccount({});
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("forgot-password-button"), "click");
    QVERIFY(waitUntil([&] { return m_navigator->window()->findChild<ForgotPasswordDialog *>() != nullptr; }));
    testsupport::dismissOverlay(m_navigator->window()->findChild<QWidget *>("modal-dialog"), way);
    QVERIFY(waitUntil([&] { return !isModalOverlayOpen(m_navigator.get()); }));
    QVERIFY(screen);
    QCOMPARE(m_server->requests("/api/user/auth/password/forgot").size(), 0);
}

void AccountTest::resetDialog()
{
    // Held, so that the dialog stays in its sending state for as long as the test needs to examine
    // it.
    m_server->on("POST", "/api/user/auth/password/forgot", TestResponse::hold());
    AccountScreen *screen = pushAccount({});
    QTest::keyClicks(screen->findChild<QLineEdit *>("email-field"), QStringLiteral("  me@corvane.test "));
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("forgot-password-button"), "click");
    ForgotPasswordDialog *dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = m_navigator->window()->findChild<ForgotPasswordDialog *>()) != nullptr; }, 2s));
    auto *field = dialog->findChild<QLineEdit *>("forgot-email-field");
    QCOMPARE(field->text(), QStringLiteral("me@corvane.test"));
    // The title stands at the right of the right-to-left dialog, as its text does.
    auto *title = dialog->findChild<QLabel *>("forgot-password-title");
    QVERIFY(title);
    QCOMPARE(title->layoutDirection(), Qt::RightToLeft);
    // An alignment flag is mirrored by the layout direction: a left-aligned title in a
    // right-to-left label is drawn at the right. Resolving it first checks where the title really
    // stands.
    QVERIFY(QStyle::visualAlignment(title->layoutDirection(), title->alignment()) & Qt::AlignRight);

    // An empty address and one without an @ both stop inside the dialog with the same message, and
    // the zero requests counted afterwards show that neither was sent.
    for (const QString &bad : {QString(), QStringLiteral("me.corvane.test")}) {
        field->setText(bad);
        dialog->submit();
        QCOMPARE(dialog->error(), std::optional(QStringLiteral("ایمیل معتبر وارد کنید.")));
    }
    QCOMPARE(m_server->requests("/api/user/auth/password/forgot").size(), 0);

    field->setText(QStringLiteral(" me@corvane.test  "));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return m_server->requests("/api/user/auth/password/forgot").size() == 1; }, 5s));
    QVERIFY(dialog->isSending());
    QCOMPARE(bodyOf(m_server->requests("/api/user/auth/password/forgot").value(0)).value("email", ""),
             std::string("me@corvane.test"));
    // While sending, Enter, cancel and send do nothing.
    QVERIFY(!field->isEnabled());
    QVERIFY(!dialog->findChild<QWidget *>("forgot-cancel")->isEnabled());
    QVERIFY(!dialog->findChild<QWidget *>("forgot-send")->isEnabled());
    // submit() is called directly as well, because a disabled field and button would hide a
    // missing check inside it. The final count of one request is what shows that these attempts
    // were ignored.
    dialog->submit();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(m_navigator->window()->findChild<ForgotPasswordDialog *>());

    // The QR panel's token request is held too, and first.
    m_server->on("POST", "/api/user/auth/password/forgot", TestResponse::json("{}"));
    // Empties the queue in order of arrival, the QR request before the reset. The check in the
    // loop ends the test if a release fails, where the loop would otherwise never finish.
    while (m_server->heldCount() > 0)
        QVERIFY(m_server->answerHeld(TestResponse::json("{}")));
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == QStringLiteral("درخواست انجام شد"); }, 5s));
    QCOMPARE(m_server->requests("/api/user/auth/password/forgot").size(), 1);
}

void AccountTest::qrCountdown_data()
{
    QTest::addColumn<qint64>("aheadMs");
    QTest::addColumn<QString>("label");
    // Fractions are dropped, not rounded: 299.6 s counts as 299, which is 4 minutes and 59
    // seconds. Rounding would show 05:00.
    QTest::newRow("299.6 s") << qint64(299600) << QStringLiteral("04:59");
    // Anything over an hour is cut to 3600 seconds and shown as 60:00; the row after it shows that
    // 3599 is still left alone.
    QTest::newRow("two hours") << qint64(7200000) << QStringLiteral("60:00");
    QTest::newRow("just under an hour") << qint64(3599000) << QStringLiteral("59:59");
    QTest::newRow("past") << qint64(-5000) << QStringLiteral("00:00");
}

void AccountTest::qrCountdown()
{
    QFETCH(qint64, aheadMs);
    QFETCH(QString, label);
    QCOMPARE(QrCountdown::label(QrCountdown::remainingSeconds(m_now.addMSecs(aheadMs), m_now)), label);
    // No expiry at all counts as no time left, the same as one in the past. This is what makes an
    // unreadable date stop the panel.
    QCOMPARE(QrCountdown::remainingSeconds(std::nullopt, m_now), 0);
}

void AccountTest::qrExpiredOrUnparsableStops_data()
{
    QTest::addColumn<QString>("expiresAt");
    QTest::newRow("past") << QStringLiteral("2026-03-01T11:59:00Z");
    // A date that cannot be read must not leave a code running without an end, so it is treated
    // like the expired one.
    QTest::newRow("unparsable") << QStringLiteral("soon");
}

void AccountTest::qrExpiredOrUnparsableStops()
{
    QFETCH(QString, expiresAt);
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::json(qrAnswer(expiresAt)));
    m_server->on("POST", "/api/user/auth/android-tv/tokens/validate", TestResponse::hold());
    // The panel asks for its code on its own once it is made. Here it gets a good picture whose
    // time is already up, so it goes straight to the expired text and leaves both timers stopped.
    QrLoginPanel panel([] {}, fastQr());
    QVERIFY(waitUntil([&] { return panel.error().has_value(); }, 5s));
    QCOMPARE(panel.remainingLabel(), QStringLiteral("00:00"));
    QCOMPARE(*panel.error(), kQrExpiredText);
    QVERIFY(!panel.isPolling());
    QVERIFY(!panel.isCountingDown());
}

void AccountTest::qrBadCode_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    // Two messages are kept apart: this one for an answer that has data but no usable code, and
    // the one in the last row for an answer without data.
    const QString invalid = QStringLiteral("کد QR معتبر از سرور دریافت نشد.");
    QTest::newRow("no comma") << qrAnswer("2026-03-01T12:05:00Z", "PHN2Zy8+") << invalid;
    QTest::newRow("empty token") << QByteArray(R"({"data":{"token":"","qr_code":"data:x,PHN2Zy8+"}})") << invalid;
    QTest::newRow("no data") << QByteArray(R"({"message":"x"})") << QStringLiteral("اطلاعات ورود با کد QR دریافت نشد.");
}

void AccountTest::qrBadCode()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::json(answer));
    QrLoginPanel panel([] {}, fastQr());
    QVERIFY(waitUntil([&] { return panel.phase() == QrLoginPanel::Phase::Failed; }, 5s));
    QCOMPARE(panel.error(), std::optional(error));
    QVERIFY(!panel.isPolling() && !panel.isCountingDown());
    // The way out of a failure: the user can ask for a new code although no timer is running any
    // more.
    QVERIFY(panel.findChild<QWidget *>("qr-new-code")->isEnabled());
}

void AccountTest::qrPollsAfterCodeWithoutOverlap()
{
    // The other tests replace these periods through fastQr(), so the real defaults are checked
    // here.
    QCOMPARE(QrLoginTimings{}.poll, 3000ms);
    QCOMPARE(QrLoginTimings{}.countdown, 1000ms);
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::json(qrAnswer("2026-03-01T12:05:00Z")));
    m_server->on("POST", "/api/user/auth/android-tv/tokens/validate", TestResponse::hold());
    QrLoginPanel panel([] {}, fastQr());
    QVERIFY(waitUntil([&] { return panel.phase() == QrLoginPanel::Phase::Waiting; }, 5s));
    // The code is shown and both timers run; the first poll waits for the poll timer.
    QVERIFY(panel.isPolling() && panel.isCountingDown());
    QCOMPARE(m_server->requests("/api/user/auth/android-tv/tokens/validate").size(), 0);
    QCOMPARE(panel.remainingLabel(), QStringLiteral("05:00"));
    QVERIFY(!panel.qrImage().isEmpty());

    // The code request has been answered already, so the one held request can only be the first
    // poll.
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }, 5s));
    QCOMPARE(bodyOf(m_server->lastRequest()).value("token", ""), std::string("qr-1"));
    // The poll timer's period passes six times while the first poll is unanswered. The count
    // staying at 1 shows that a tick does nothing while a validation is under way; only the
    // pending answer below lets the second one out.
    waitPeriods(fastQr().poll, 6);
    QCOMPARE(m_server->requests("/api/user/auth/android-tv/tokens/validate").size(), 1);
    QVERIFY(panel.isValidating());
    QVERIFY(m_server->answerHeld(TestResponse::json(R"({"data":{"status":"pending"}})")));
    QVERIFY(waitUntil([&] { return m_server->requests("/api/user/auth/android-tv/tokens/validate").size() == 2; }, 5s));
}

void AccountTest::qrRefusalStopsPollingOnly()
{
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::json(qrAnswer("2026-03-01T12:05:00Z")));
    m_server->on("POST", "/api/user/auth/android-tv/tokens/validate", TestResponse::json(R"({"message":"expired"})", 422));
    QrLoginPanel panel([] {}, fastQr());
    QVERIFY(waitUntil([&] { return panel.error().has_value(); }, 5s));
    QCOMPARE(*panel.error(), kQrExpiredText);
    QVERIFY(!panel.isPolling());
    // The code's time is not up although the server has refused it, so the countdown goes on by
    // itself after polling has ended.
    QVERIFY(panel.isCountingDown());
    // The panel is never shown here, so isVisible() would be false for the row in any case.
    // isVisibleTo() asks whether it would appear along with the panel.
    QVERIFY(!panel.findChild<QWidget *>("qr-waiting-row")->isVisibleTo(&panel));
    // The countdown ends on its own.
    m_now = m_now.addSecs(301);
    QVERIFY(waitUntil([&] { return !panel.isCountingDown(); }, 5s));
}

void AccountTest::qrSignsIn()
{
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::json(qrAnswer("2026-03-01T12:05:00Z")));
    m_server->on("POST", "/api/user/auth/android-tv/tokens/validate",
                 TestResponse::json(R"({"data":{"auth":{"token":"qr-tok","user":{"id":5}}}})"));
    // Present but empty, so that the reset to no value after the sign-in can be told from a list
    // that was never there.
    preloadedLastPlaybacks() = QList<LastPlaybackEntry>{};
    const int revision = lastPlaybackRevision().value();
    int authenticated = 0;
    QrLoginPanel panel([&] { ++authenticated; }, fastQr());
    QVERIFY(waitUntil([&] { return authenticated == 1; }, 5s));
    QCOMPARE(api().token(), std::optional(QStringLiteral("qr-tok")));
    QCOMPARE(lastPlaybackRevision().value(), revision + 1);
    QVERIFY(!preloadedLastPlaybacks().has_value());
    QVERIFY(!panel.isPolling() && !panel.isCountingDown());
}

void AccountTest::qrNewCodeAndLeaving()
{
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::json(qrAnswer("2026-03-01T12:05:00Z")));
    m_server->on("POST", "/api/user/auth/android-tv/tokens/validate", TestResponse::json(R"({"data":{}})"));
    // Held by pointer so that the test can destroy the panel while its request is still open.
    auto panel = std::make_unique<QrLoginPanel>([] {}, fastQr());
    QVERIFY(waitUntil([&] { return panel->isPolling(); }, 5s));

    // New code: both timers stop at once, before the request answers.
    m_server->on("POST", "/api/user/auth/android-tv/tokens", TestResponse::hold());
    // Asking again must not leave the old code's timers running, or the panel would go on polling
    // a token it no longer shows. The button is disabled meanwhile, so a second press cannot start
    // another request.
    panel->createToken();
    QVERIFY(!panel->isPolling() && !panel->isCountingDown());
    QCOMPARE(panel->phase(), QrLoginPanel::Phase::Loading);
    QVERIFY(!panel->findChild<QWidget *>("qr-new-code")->isEnabled());

    // Leaving mid-request: the late answer starts nothing.
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }, 5s));
    panel.reset();
    // Counted after the panel is gone, because it may have polled a few times by now. The late
    // answer carries a valid code, and a panel still listening would have polled again within the
    // five periods waited.
    const int polls = m_server->requests("/api/user/auth/android-tv/tokens/validate").size();
    QVERIFY(m_server->answerHeld(TestResponse::json(qrAnswer("2026-03-01T12:05:00Z"))));
    waitPeriods(fastQr().poll, 5);
    QCOMPARE(m_server->requests("/api/user/auth/android-tv/tokens/validate").size(), polls);
}

void AccountTest::googleSignIn_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused as another application's") << true;
}

void AccountTest::googleSignIn()
{
    QFETCH(bool, refused);
    auto nonce = std::make_shared<QString>();
    TestServer google;
    google.on("POST", "/token", [nonce](const TestRequest &) {
        const Json answer{{"access_token", "ya29"}, {"id_token", toStd(unsignedIdToken({{"nonce", toStd(*nonce)}, {"aud", "web.apps"}}))}};
        return TestResponse::json(QByteArray::fromStdString(answer.dump()));
    });
    m_server->on("POST", "/api/user/auth/google",
                 refused ? TestResponse::json(R"({"message":"Token issued for another application.","errors":{"id_token":["x"]}})", 422)
                         : TestResponse::json(kSignedIn));
    AccountScreenOptions options;
    // The factory refers to the local token server, so it may be called only while this test
    // function is running.
    options.googleClient = [&google, nonce] {
        WindowsGoogleAuthClient::Options googleOptions;
        googleOptions.tokenEndpoint = google.url(QStringLiteral("/token"));
        googleOptions.openBrowser = [nonce](QUrl url) -> QCoro::Task<bool> {
            *nonce = QUrlQuery(url).queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded);
            // Spawned, not awaited, so that the client hears that the browser has opened and can
            // go on to receive the redirect.
            spawn(redirectBack(url));
            co_return true;
        };
        return std::make_unique<WindowsGoogleAuthClient>(QStringLiteral("desk"), QString(), 5s, googleOptions);
    };
    const int revision = lastPlaybackRevision().value();
    spawn(m_navigator->push(fastRoute<bool>([options](Navigator *n) { return new AccountScreen(options, n); })));
    auto *screen = qobject_cast<AccountScreen *>(m_navigator->topPage());
    QMetaObject::invokeMethod(screen->findChild<QWidget *>("google-auth-button"), "click");
    QVERIFY(waitUntil([&] { return m_server->requests("/api/user/auth/google").size() == 1; }, 10s));
    const Json body = bodyOf(m_server->requests("/api/user/auth/google").value(0));
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The list is compared in order, which works because the JSON object keeps its keys as they
    // were inserted. Adding, dropping or moving a field therefore fails here.
    QCOMPARE(keys, QStringList({"id_token", "signup_platform", "token_name", "access_token", "token_audience"}));
    QCOMPARE(body.value("token_audience", ""), std::string("web.apps"));
    if (refused) {
        QLabel *text = nullptr;
        QVERIFY(waitUntil([&] { return (text = m_navigator->findChild<QLabel *>("google-auth-error-text")) != nullptr; }, 5s));
        QVERIFY(text->text().startsWith(QStringLiteral("Token issued for another application.\n\nValidation errors:\n")));
        QVERIFY(text->text().contains(QStringLiteral("\nGoogle token aud: web.apps\nExpected web client ID: ")));
        // Part of this text comes from the server, so it must be shown as it is and not be read as
        // markup.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        // A refusal leaves the revision alone, so nothing that follows it reloads for a user who
        // never signed in.
        QCOMPARE(lastPlaybackRevision().value(), revision);
        QVERIFY(!screen->showsProfile());
    } else {
        QVERIFY(waitUntil([&] { return m_navigator->depth() == 1; }, 5s));
        QCOMPARE(lastPlaybackRevision().value(), revision + 1);
        QCOMPARE(api().token(), std::optional(QStringLiteral("tok-1")));
    }
}

void AccountTest::googleErrorMessage_data()
{
    QTest::addColumn<int>("kind");   // 0 ApiException with errors, 1 without, 2 another failure
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<QString>>("audience");
    QTest::addColumn<QString>("expected");
    QTest::newRow("validation errors") << 0 << QStringLiteral("Invalid.") << std::optional<QString>()
                                       << QStringLiteral("Invalid.\n\nValidation errors:\n{\n  \"id_token\": [\n    \"bad\"\n  ]\n}");
    // The phrase is found whatever its capitals, and the audience is then added to the message to
    // show which client the token was issued for.
    QTest::newRow("another application, any case") << 1 << QStringLiteral("Issued for Another Application")
                                                   << std::optional<QString>("web.apps")
                                                   << QStringLiteral("Issued for Another Application\nGoogle token aud: web.apps"
                                                                     "\nExpected web client ID: unset");
    // A failure that is no API error gets the same addition, so the phrase in the text decides and
    // not the kind of exception. A missing audience reads "unknown".
    QTest::newRow("without an audience") << 2 << QStringLiteral("another application") << std::optional<QString>()
                                         << QStringLiteral("another application\nGoogle token aud: unknown"
                                                           "\nExpected web client ID: unset");
    // An audience is given, yet without the phrase the message stays as it is.
    QTest::newRow("plain") << 2 << QStringLiteral("ورود با گوگل لغو شد.") << std::optional<QString>("x")
                           << QStringLiteral("ورود با گوگل لغو شد.");
}

void AccountTest::googleErrorMessage()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(std::optional<QString>, audience);
    QFETCH(QString, expected);
    // The formatter takes an exception pointer, so errors of unrelated types can be handed over
    // without being thrown and caught.
    std::exception_ptr error;
    if (kind == 0)
        error = std::make_exception_ptr(ApiException(422, message, Json{{"id_token", {"bad"}}}));
    else if (kind == 1)
        error = std::make_exception_ptr(ApiException(422, message));
    else
        error = std::make_exception_ptr(WindowsGoogleAuthException(message));
    QCOMPARE(googleAuthErrorMessage(error, audience, QString()), expected);
}

void AccountTest::googlePlatformMessage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("expected");
    const QString failed = QStringLiteral("ورود با گوگل ناموفق بود. لطفا دوباره تلاش کنید.");
    // This message needs both the failure code and a 10 in the details. The next row has the code
    // without it, and the last has a 10 under another code; both get the general text.
    QTest::newRow("not set up") << "sign_in_failed" << "ApiException: 10"
                                << QStringLiteral("ورود با گوگل برای این نسخه تنظیم نیست. OAuth package/SHA و Web client ID را بررسی کنید.");
    QTest::newRow("failed without 10") << "sign_in_failed" << "12500" << failed;
    QTest::newRow("network") << "network_error" << "" << QStringLiteral("اتصال به گوگل برقرار نشد. لطفا اینترنت را بررسی کنید.");
    QTest::newRow("cancelled") << "sign_in_canceled" << "" << QStringLiteral("ورود با گوگل لغو شد.");
    QTest::newRow("other") << "weird" << "10" << failed;
}

void AccountTest::googlePlatformMessage()
{
    QFETCH(QString, code);
    QFETCH(QString, details);
    QFETCH(QString, expected);
    QCOMPARE(googleSignInPlatformMessage(code, QString(), details), expected);
}

// The moc file is included after this because the class with Q_OBJECT is declared in a source file
// and not in a header.
APP_TEST_MAIN(AccountTest)
#include "tst_account.moc"
