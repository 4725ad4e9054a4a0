// The VIP plans page: how plan records read (currency, tabs, price, discount, days), the ticket
// shape and grid, and the checkout against a local stand-in service.
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/subscription_plans_p.h"
#include "features/account/subscription_plans_page.h"
#include "platform/url_launcher.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/state_widgets.h"
#include "shell/screen_registry.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;
using namespace SubscriptionPlans;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Parses one JSON object into a Resource, so that each data row can state a plan as raw service
// text.
Resource plan(const QByteArray &json)
{
    return Resource::fromJson(Json::parse(json.toStdString()));
}

QList<Resource> plans(const QByteArray &jsonArray)
{
    return resourceList(Json::parse(jsonArray.toStdString()));
}

// Text of the first visible snack bar label anywhere under the window, or an empty string when
// none is showing. Hidden labels are passed over. Tests poll this through waitUntil, because the
// message appears some time after the press that causes it.
QString snackText(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>("snack-bar-text"))
        if (label->isVisible())
            return label->text();
    return {};
}

// The default plan list. "IRR" and "irt" fall under one tab, so the toman tab holds plans 11 and
// 12 in that order, and the dollar and euro tabs hold one plan each. Page tests address cards by
// index and paths by id (card 0 is plan 11, card 1 is plan 12), so reordering or adding toman
// plans here breaks them.
const QByteArray kPlans = R"({"data":[)"
                          R"({"id":11,"title":"Toman A","currency":"IRR","price":1990000},)"
                          R"({"id":12,"title":"Toman B","currency":"irt","price_toman":499000},)"
                          R"({"id":7,"title":"Crypto","currency":"USD","price":9.5},)"
                          R"({"id":31,"title":"Euro","currency":"EUR","price":12}]})";

} // namespace

// The first group of slots checks the plain functions that read a plan record or an answer; the
// second drives a real page in a Navigator against the local server. Qt Test runs init() and
// cleanup() around every data row, so no row sees routes, opened links or clipboard text left by
// another.
class SubscriptionPlansTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void currencies_data();
    void currencies();
    void tabs_data();
    void tabs();
    void prices_data();
    void prices();
    void money_data();
    void money();
    void discounts_data();
    void discounts();
    void days_data();
    void days();
    void ticketShape();
    void gridColumns_data();
    void gridColumns();
    void checkoutUrls_data();
    void checkoutUrls();

    void pageShowsTabsByCurrency_data();
    void pageShowsTabsByCurrency();
    void purchaseBodies_data();
    void purchaseBodies();
    void checkoutOpenedOrCopied_data();
    void checkoutOpenedOrCopied();
    void redirectAnswerIsOpened();
    void messageOnlyAnswerCopiesNothing();
    void oneCheckoutAtATime();
    void failedCheckoutCanBePressedAgain();

private:
    SubscriptionPlansPage *pushPage();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
    // Links handed to the system opener during the current test, in call order; nothing is really
    // opened.
    QList<QUrl> m_openedUrls;
    bool m_systemOpens = true;
};

// Builds the world a page needs, in dependency order: the server first, then the API client
// pointed at its address, then a signed-in user, then a window with one page already on the stack.
void SubscriptionPlansTest::init()
{
    installFeatureHooks();
    // Long enough that a message is still on screen when a wait of several seconds gets round to
    // reading it.
    overlayTimings().snackBarDisplay = 30s;
    m_server = std::make_unique<TestServer>();
    // A default answer; a test that needs another list registers this route again before it pushes
    // the page.
    m_server->on("GET", "/api/user/subscriptions", TestResponse::json(kPlans));
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
    m_openedUrls.clear();
    m_systemOpens = true;
    // The lambda captures this test object and reads m_systemOpens at call time, so a test may
    // change the flag after init().
    UrlLauncher::setOpenerForTests([this](const QUrl &url) {
        m_openedUrls << url;
        return m_systemOpens;
    });
    // A known marker: a test can tell "nothing was copied" from "something was copied" only if the
    // clipboard starts with text no checkout would produce.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    m_navigator = std::make_unique<Navigator>();
    m_navigator->setLayoutDirection(Qt::RightToLeft);
    m_navigator->resize(1200, 900);
    m_navigator->show();
    // A blank page at the bottom of the stack, so the plans page becomes the second one;
    // pushPage() relies on that depth of 2.
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return new QWidget(n); })));
    // The first route must have settled before another is pushed. If this check fails, Qt Test
    // skips the test body.
    QVERIFY(waitUntil([&] { return m_navigator->topRoute() && m_navigator->topRoute()->status() == Route::Status::Shown; }));
}

// Takes things down in the reverse of their dependence: the opener that captured this object, then
// the window with its page, then the token, and last the server, which stays up until the API
// client has finished clearing.
void SubscriptionPlansTest::cleanup()
{
    UrlLauncher::setOpenerForTests({});
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Pushes the plans page and waits for it to be ready. The waits' results are not checked here: a
// page of the wrong type comes back as null, which callers test with QVERIFY, and a timeout shows
// up in their later comparisons.
SubscriptionPlansPage *SubscriptionPlansTest::pushPage()
{
    spawn(m_navigator->push(fastRoute([](Navigator *n) -> QWidget * { return new SubscriptionPlansPage(n); })));
    waitUntil([&] { return m_navigator->depth() == 2 && m_navigator->topRoute()->status() == Route::Status::Shown; });
    auto *page = qobject_cast<SubscriptionPlansPage *>(m_navigator->topPage());
    // Three is the right count for any list, since currencyTabs() pads or cuts to three. Callers
    // read the tabs and cards straight after this, so the wait has to come before the return.
    if (page)
        waitUntil([&] { return page->tabButtons().size() == 3; }, 5s);
    return page;
}

// The rows fix an order of evidence: the record's own currency, then the one under attributes,
// then currency words in the texts, and IRR when nothing speaks. Codes and words are matched
// without regard to case or surrounding spaces.
void SubscriptionPlansTest::currencies_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("code");
    QTest::newRow("irt") << QByteArray(R"({"currency":"irt"})") << "IRR";
    QTest::newRow("rial word") << QByteArray(R"({"currency":" Rial "})") << "IRR";
    QTest::newRow("dollar word") << QByteArray(R"({"currency":"us dollar"})") << "USD";
    // A currency of only spaces counts as absent, so the search moves on to attributes.
    QTest::newRow("under attributes") << QByteArray(R"({"currency":" ","attributes":{"currency":"usd"}})") << "USD";
    QTest::newRow("title with dollar") << QByteArray(R"({"title":"پلن دلاری"})") << "USD";
    // The word for dollar holds an invisible zero-width character before its last letter. Retyping
    // the string would lose it and leave the row testing nothing new.
    QTest::newRow("joiner inside the word") << QByteArray(R"({"title":"پلن دلا‌ر"})") << "USD";
    QTest::newRow("toman in the description") << QByteArray(R"({"title":"VIP","description":"قیمت به تومان"})") << "IRR";
    QTest::newRow("usd in the period") << QByteArray(R"({"attributes":{"period":"monthly-USD"}})") << "USD";
    // Both currency words are present, and the dollar one decides.
    QTest::newRow("dollar beats toman") << QByteArray(R"({"title":"دلار","summary":"تومان"})") << "USD";
    // A code that is neither toman nor dollar is kept as it is, in capitals.
    QTest::newRow("third currency") << QByteArray(R"({"currency":"eur"})") << "EUR";
    QTest::newRow("nothing") << QByteArray(R"({"title":"VIP"})") << "IRR";
}

void SubscriptionPlansTest::currencies()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, code);
    QCOMPARE(planCurrency(plan(json)), code);
}

// There are three tabs whatever the list holds. Unused places are filled with EMPTY_n, where n is
// the place counted from zero: one real tab leaves EMPTY_1 and EMPTY_2, two leave only EMPTY_2.
void SubscriptionPlansTest::tabs_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("expected");   // code:label:count per tab
    QTest::newRow("dollar only") << QByteArray(R"([{"currency":"USD"},{"currency":"usd"}])")
                                 << "USD:دلار:2 EMPTY_1:-:0 EMPTY_2:-:0";
    QTest::newRow("no plans") << QByteArray("[]") << "IRR:تومان:0 EMPTY_1:-:0 EMPTY_2:-:0";
    // The fourth currency gets no tab, so its plan is not counted anywhere.
    QTest::newRow("four currencies")
        << QByteArray(R"([{"currency":"IRR"},{"currency":"USD"},{"currency":"EUR"},{"currency":"TRY"}])")
        << "IRR:تومان:1 USD:دلار:1 EUR:EUR:1";
    // The euro plan comes first in the list, yet the dollar tab stands ahead of it.
    QTest::newRow("known codes first") << QByteArray(R"([{"currency":"eur"},{"currency":"USD"}])")
                                       << "USD:دلار:1 EUR:EUR:1 EMPTY_2:-:0";
}

void SubscriptionPlansTest::tabs()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, expected);
    QStringList out;
    for (const CurrencyTab &tab : currencyTabs(plans(list)))
        out << QStringLiteral("%1:%2:%3").arg(tab.code, tab.label).arg(tab.count);
    QCOMPARE(out.join(u' '), expected);
}

// For IRR plans, price and rial_price are rials and are divided by ten, while price_toman is used
// as it stands. Dollars keep up to two decimals; other currencies are shown whole. Digits come out
// Persian, with commas between thousands.
void SubscriptionPlansTest::prices_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("price");
    QTest::newRow("rials shown in tomans") << QByteArray(R"({"currency":"IRR","price":1990000})") << "۱۹۹,۰۰۰";
    QTest::newRow("tomans unchanged") << QByteArray(R"({"currency":"IRR","price_toman":"199,000"})") << "۱۹۹,۰۰۰";
    // 1990005 / 10 = 199000.5, which rounds up to 199,001.
    QTest::newRow("half a toman rounds up") << QByteArray(R"({"currency":"IRR","price":"1990005"})") << "۱۹۹,۰۰۱";
    QTest::newRow("dollar fraction") << QByteArray(R"({"currency":"USD","price":9.5})") << "۹.۵";
    QTest::newRow("dollar zeros") << QByteArray(R"({"currency":"USD","price":"10.00"})") << "۱۰";
    QTest::newRow("dollar two decimals") << QByteArray(R"({"currency":"USD","price":1234.567})") << "۱,۲۳۴.۵۷";
    // A price of zero is taken as missing, so the next key, amount, supplies the 5.
    QTest::newRow("zero price, amount") << QByteArray(R"({"currency":"USD","price":0,"amount":5})") << "۵";
    QTest::newRow("third currency rounds") << QByteArray(R"({"currency":"EUR","price":12.5})") << "۱۳";
    QTest::newRow("no price") << QByteArray(R"({"currency":"IRR"})") << "نامشخص";
    QTest::newRow("no dollar price") << QByteArray(R"({"currency":"USD","price":"abc"})") << "-";
    // "Infinity" can be read as a floating-point number, so it needs its own refusal; the search
    // then finds price_toman, 1000, undivided.
    QTest::newRow("not finite") << QByteArray(R"({"currency":"IRR","price":"Infinity","price_toman":"1000"})") << "۱,۰۰۰";
    // The negative price is passed over, and 25 rials make 2.5 tomans, shown as 3.
    QTest::newRow("negative skipped") << QByteArray(R"({"currency":"IRR","price":-50,"rial_price":"25"})") << "۳";
}

void SubscriptionPlansTest::prices()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, price);
    QCOMPARE(planPrice(plan(json)), price);
}

void SubscriptionPlansTest::money_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 1234567.0 << "۱,۲۳۴,۵۶۷";
    QTest::newRow("small") << 999.0 << "۹۹۹";
    QTest::newRow("one decimal") << 12.5 << "۱۲.۵";
    QTest::newRow("rounds to whole") << 999.999 << "۱,۰۰۰";
    QTest::newRow("tiny fraction") << 0.004 << "۰";
}

void SubscriptionPlansTest::money()
{
    QFETCH(double, number);
    QFETCH(QString, text);
    QCOMPARE(formatPlanMoney(number), text);
}

void SubscriptionPlansTest::discounts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("discount");
    QTest::newRow("none") << QByteArray(R"({"currency":"IRR"})") << "";
    // Unlike a zero price, a zero discount ends the matter: the 5 under discount is not used in
    // its place.
    QTest::newRow("zero text") << QByteArray(R"({"currency":"IRR","discount_toman":"0","discount":"5"})") << "";
    QTest::newRow("tomans, not divided") << QByteArray(R"({"currency":"IRR","discount_toman":"20,000"})")
                                         << "۲۰,۰۰۰ تومان تخفیف";
    QTest::newRow("dollars") << QByteArray(R"({"currency":"USD","usd_discount":1.5,"discount_toman":"9"})")
                             << "۱.۵ دلار تخفیف";
    // Text that is not a number is kept, with its digits made Persian and the currency's words
    // still added after it.
    QTest::newRow("text kept") << QByteArray(R"({"currency":"IRR","discount_amount":"ویژه 10%"})")
                               << "ویژه ۱۰% تومان تخفیف";
}

void SubscriptionPlansTest::discounts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, discount);
    QCOMPARE(planDiscount(plan(json)), discount);
}

// Only positive whole numbers count, given as a number or as text with optional spaces. A key that
// fails is skipped for the next, the record's own keys come before those under attributes, and 30
// is the answer when none fits.
void SubscriptionPlansTest::days_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("days");
    QTest::newRow("first key") << QByteArray(R"({"validity_days":45,"days":9})") << qint64(45);
    QTest::newRow("zero text skipped") << QByteArray(R"({"validity_days":"0","days":"60"})") << qint64(60);
    QTest::newRow("not whole skipped") << QByteArray(R"({"validity_days":"12.5","subscription_days":" 7 "})") << qint64(7);
    // The zero at the top level is skipped. Inside attributes, duration_days outranks days
    // although days is written first.
    QTest::newRow("attributes, duration before days")
        << QByteArray(R"({"days":0,"attributes":{"days":10,"duration_days":"20"}})") << qint64(20);
    // A negative count is refused, and attributes given as a list is tolerated rather than read.
    QTest::newRow("none") << QByteArray(R"({"days":-3,"attributes":[1]})") << qint64(30);
}

void SubscriptionPlansTest::days()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, days);
    QCOMPARE(planDays(plan(json)), days);
}

void SubscriptionPlansTest::ticketShape()
{
    // Ten centres from 58 to 274 lie 24 apart: (274 - 58) / 9 = 24. The next would be 298, too
    // near the bottom of a 300-pixel ticket.
    const QList<qreal> centres = ticketNotchCentres(300);
    QCOMPARE(centres.size(), 10);
    QCOMPARE(centres.first(), 58.0);
    QCOMPARE(centres.last(), 274.0);
    // The boundary for the first notch at 58: a height of 76 leaves it exactly 18 pixels from the
    // bottom, which is not enough, and 77 leaves 19, which is.
    QVERIFY(ticketNotchCentres(76).isEmpty());
    QCOMPARE(ticketNotchCentres(77).size(), 1);

    const QPainterPath ticket = ticketClipPath(QSizeF(200, 300));
    QVERIFY(ticket.contains(QPointF(100, 150)));
    // Close to the left edge but halfway between the notches at 58 and 82, so the edge is whole
    // here.
    QVERIFY(ticket.contains(QPointF(3, 70)));
    // The notches cut 7 pixels into both edges; the corners are rounded.
    QVERIFY(!ticket.contains(QPointF(3, 58)));
    QVERIFY(!ticket.contains(QPointF(6, 274)));
    QVERIFY(!ticket.contains(QPointF(196, 82)));
    QVERIFY(ticket.contains(QPointF(8.5, 58)));
    QVERIFY(!ticket.contains(QPointF(1, 1)));
    QVERIFY(ticket.contains(QPointF(12, 290)));
}

// Each breakpoint is tested on both sides. The gap between cards is 14: three columns at 900 give
// (900 - 2 * 14) / 3 = 872 / 3, two at 899 give (899 - 14) / 2 = 442.5, and a single column takes
// the full width.
void SubscriptionPlansTest::gridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("cardWidth");
    QTest::newRow("900") << 900 << 3 << qreal(872) / 3;
    QTest::newRow("899") << 899 << 2 << qreal(442.5);
    QTest::newRow("620") << 620 << 2 << qreal(303);
    QTest::newRow("619") << 619 << 1 << qreal(619);
}

void SubscriptionPlansTest::gridColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(qreal, cardWidth);
    QCOMPARE(planGridColumns(width), columns);
    QCOMPARE(planCardWidth(width), cardWidth);
}

// The search accepts a link at any depth, through objects and lists, trims it, and returns an
// empty string when there is none. Known member names are tried before the rest of an object is
// walked, in an order of their own.
void SubscriptionPlansTest::checkoutUrls_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("url");
    QTest::newRow("invoice under data") << QByteArray(R"({"data":{"invoice":{"url":"  https://pay.test/i/1  "}}})")
                                        << "https://pay.test/i/1";
    QTest::newRow("capital scheme") << QByteArray(R"({"checkout_url":"HTTPS://pay.test/x"})") << "";
    QTest::newRow("named beats deeper") << QByteArray(R"({"data":{"url":"https://deep.test"},"link":"https://named.test"})")
                                        << "https://named.test";
    // payment_url wins by rank, not by its position in the text.
    QTest::newRow("named order") << QByteArray(R"({"link":"https://l.test","payment_url":"https://p.test"})")
                                 << "https://p.test";
    // The named member holds an object rather than a link; what lies inside it is still preferred
    // to a plain link under an unknown name.
    QTest::newRow("named member searched first")
        << QByteArray(R"({"other":"https://o.test","redirect_url":{"x":"http://r.test"}})") << "http://r.test";
    // Numbers, other schemes and ordinary words are stepped over until an http link turns up.
    QTest::newRow("list") << QByteArray(R"([1,"ftp://a",{"meta":["x","http://b.test"]}])") << "http://b.test";
    QTest::newRow("redirect answer") << QByteArray(R"({"message":"Payment checkout created.","data":{"checkout_url":"https://c.test"}})")
                                     << "https://c.test";
    QTest::newRow("message only") << QByteArray(R"({"message":"بعدا"})") << "";
    QTest::newRow("number") << QByteArray("12") << "";
}

void SubscriptionPlansTest::checkoutUrls()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, url);
    QCOMPARE(findCheckoutUrl(Json::parse(json.toStdString())), url);
}

void SubscriptionPlansTest::pageShowsTabsByCurrency_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("taps");    // per tab: 1 with a tap, 0 without
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("notice");
    QTest::newRow("toman first") << kPlans << "IRR" << "111" << 2 << false;
    QTest::newRow("dollars only") << QByteArray(R"({"data":[{"id":1,"currency":"USD","price":3}]})") << "USD" << "100" << 1
                                  << true;
    QTest::newRow("no plans") << QByteArray(R"({"data":[]})") << "IRR" << "000" << 0 << false;
}

void SubscriptionPlansTest::pageShowsTabsByCurrency()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    QFETCH(QString, taps);
    QFETCH(int, cards);
    QFETCH(bool, notice);
    m_server->on("GET", "/api/user/subscriptions", TestResponse::json(answer));
    auto *page = pushPage();
    QVERIFY(page);
    // The selected currency stays at its starting value even when the list has no such plans; the
    // shown currency is the one that falls back to an available tab, as the dollars-only row
    // proves.
    QCOMPARE(page->selectedCurrency(), QStringLiteral("IRR"));
    QCOMPARE(page->shownCurrency(), shown);
    const QList<GatewayButton *> tabs = page->tabButtons();
    QCOMPARE(tabs.size(), 3);
    QString tapText;
    for (GatewayButton *tab : tabs)
        tapText += tab->hasTap() ? u'1' : u'0';
    QCOMPARE(tapText, taps);
    QVERIFY(tabs[0]->isSelected());
    QCOMPARE(page->cards().size(), cards);
    QCOMPARE(page->findChild<QWidget *>("crypto-payment-notice") != nullptr, notice);
    QCOMPARE(page->findChild<EmptyState *>("subscription-plans-empty") != nullptr, cards == 0);
    // value(0) yields an empty request if none arrived, so a missing call fails the comparison
    // below instead of indexing past the end.
    const QStringList query = {m_server->requests("/api/user/subscriptions").value(0).queryValue("page"),
                               m_server->requests("/api/user/subscriptions").value(0).queryValue("per_page")};
    QCOMPARE(query, (QStringList{"1", "30"}));
    if (cards > 0)
        QVERIFY(page->cards().first()->isFeatured());
}

void SubscriptionPlansTest::purchaseBodies_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("dollar plan") << "USD" << 0 << "/api/user/subscriptions/7/purchase"
                                 << QByteArray(R"({"gateway":"plisio","metadata":{"source":"user-subscribe","payment_tab":"crypto","plan_currency":"USD","client":"windows"},"crypto_currency":"BTC"})");
    QTest::newRow("toman plan") << "IRR" << 1 << "/api/user/subscriptions/12/purchase"
                                << QByteArray(R"({"gateway":"irt","metadata":{"source":"user-subscribe","payment_tab":"gateway","plan_currency":"IRR","client":"windows"}})");
    // The euro plan is sent with the same body as a toman plan; only the id in the path tells them
    // apart.
    QTest::newRow("euro plan") << "EUR" << 0 << "/api/user/subscriptions/31/purchase"
                               << QByteArray(R"({"gateway":"irt","metadata":{"source":"user-subscribe","payment_tab":"gateway","plan_currency":"IRR","client":"windows"}})");
}

void SubscriptionPlansTest::purchaseBodies()
{
    QFETCH(QString, tab);
    QFETCH(int, card);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    m_server->on("POST", path, TestResponse::json(R"({"data":{"checkout_url":"https://pay.test/c"}})"));
    auto *page = pushPage();
    QVERIFY(page);
    for (GatewayButton *button : page->tabButtons())
        if (button->code() == tab)
            QTest::mouseClick(button, Qt::LeftButton);
    // Confirms the tab switch took effect before a card is picked by index, since the index means
    // a different plan under each tab.
    QCOMPARE(page->shownCurrency(), tab);
    QVERIFY(page->cards().size() > card);
    QTest::mouseClick(page->cards()[card]->payButton(), Qt::LeftButton);
    // An id of 0 also describes a page where no purchase has begun, so the opened link is needed
    // as proof that the checkout ran to its end.
    QVERIFY(waitUntil([&] { return page->purchasingPlanId() == 0 && !m_openedUrls.isEmpty(); }, 5s));
    const QList<TestRequest> sent = m_server->requests(path);
    QCOMPARE(sent.size(), 1);
    // Compared twice: first as values, then as bytes. The expected text passes through parse and
    // dump, so the second check demands the compact form Json itself writes, whatever the spacing
    // in the data row.
    QCOMPARE(Json::parse(sent[0].body.toStdString()), Json::parse(body.toStdString()));
    QCOMPARE(sent[0].body, QByteArray::fromStdString(Json::parse(body.toStdString()).dump()));
}

void SubscriptionPlansTest::checkoutOpenedOrCopied_data()
{
    QTest::addColumn<bool>("systemOpens");
    QTest::addColumn<QString>("message");
    QTest::newRow("opened") << true << "درگاه پرداخت باز شد.";
    QTest::newRow("not opened") << false << "لینک پرداخت ساخته و کپی شد.";
}

void SubscriptionPlansTest::checkoutOpenedOrCopied()
{
    QFETCH(bool, systemOpens);
    QFETCH(QString, message);
    m_systemOpens = systemOpens;
    m_server->on("POST", "/api/user/subscriptions/11/purchase",
                 TestResponse::json(R"({"data":{"invoice":{"url":" https://pay.test/i/11 "}}})"));
    auto *page = pushPage();
    QVERIFY(page);
    QTest::mouseClick(page->cards()[0]->payButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return page->purchasingPlanId() == 0; }, 5s));
    // Checked in both rows: the link is copied even when the system opens it, and the spaces
    // around it in the answer are gone.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://pay.test/i/11"));
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://pay.test/i/11"))});
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == message; }));
}

// The service may answer with a redirect instead of JSON. The client must hand over the target as
// the checkout link and not follow it, so the purchase ends like one whose answer carried the link
// in its body.
void SubscriptionPlansTest::redirectAnswerIsOpened()
{
    m_server->on("POST", "/api/user/subscriptions/11/purchase",
                 TestResponse::redirect(302, QByteArray("https://gateway.test/pay/11")));
    auto *page = pushPage();
    QVERIFY(page);
    QTest::mouseClick(page->cards()[0]->payButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !m_openedUrls.isEmpty(); }, 5s));
    QCOMPARE(m_openedUrls.first(), QUrl(QStringLiteral("https://gateway.test/pay/11")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://gateway.test/pay/11"));
}

void SubscriptionPlansTest::messageOnlyAnswerCopiesNothing()
{
    m_server->on("POST", "/api/user/subscriptions/11/purchase",
                 TestResponse::json(R"({"message":"لینک پرداخت بعدا ارسال می‌شود","data":{"id":4}})"));
    auto *page = pushPage();
    QVERIFY(page);
    QTest::mouseClick(page->cards()[0]->payButton(), Qt::LeftButton);
    // Waiting for the message first gives the checks below their meaning: by then the answer has
    // been handled, so an untouched clipboard and an empty list of links are results, not just an
    // early look.
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == QStringLiteral("لینک پرداخت بعدا ارسال می‌شود"); }, 5s));
    QCOMPARE(page->purchasingPlanId(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(m_openedUrls.isEmpty());
}

// The server holds the first purchase unanswered, which keeps the page in its busy state for as
// long as the checks need.
void SubscriptionPlansTest::oneCheckoutAtATime()
{
    m_server->on("POST", "/api/user/subscriptions/11/purchase", TestResponse::hold());
    auto *page = pushPage();
    QVERIFY(page);
    // The same card pointers are used before and after the answer, so the test also depends on the
    // page keeping its cards through a purchase.
    const QList<SubscriptionPlanCard *> cards = page->cards();
    QCOMPARE(cards.size(), 2);
    QTest::mouseClick(cards[0]->payButton(), Qt::LeftButton);
    // Once the request is held by the server, the purchase is known to be under way and cannot
    // finish by itself.
    QVERIFY(waitUntil([&] { return m_server->heldCount() == 1; }, 5s));
    QCOMPARE(page->purchasingPlanId(), 11);
    QVERIFY(cards[0]->isBusy());
    QVERIFY(!cards[0]->payButton()->isEnabled());
    // The other card stays enabled, but its press sends nothing.
    QVERIFY(cards[1]->payButton()->isEnabled());
    QTest::mouseClick(cards[1]->payButton(), Qt::LeftButton);
    // A direct call gets round the disabled button, so it is purchase() itself that has to refuse
    // while another checkout is running.
    page->purchase(cards[0]->plan());
    QCOMPARE(m_server->requests("/api/user/subscriptions/12/purchase").size(), 0);
    QCOMPARE(m_server->requests("/api/user/subscriptions/11/purchase").size(), 1);
    const TestResponse checkout = TestResponse::json(R"({"data":{"url":"https://pay.test/x"}})");
    QVERIFY(m_server->answerHeld(checkout));
    QVERIFY(waitUntil([&] { return page->purchasingPlanId() == 0; }, 5s));
    QVERIFY(!cards[0]->isBusy());
    QVERIFY(cards[0]->payButton()->isEnabled());
}

// An error status must release the page just as a success does: the service's own message is
// shown, the id returns to 0, and a second press sends a second request.
void SubscriptionPlansTest::failedCheckoutCanBePressedAgain()
{
    m_server->on("POST", "/api/user/subscriptions/11/purchase",
                 TestResponse::json(R"({"message":"پلن غیرفعال است"})", 422));
    auto *page = pushPage();
    QVERIFY(page);
    QTest::mouseClick(page->cards()[0]->payButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return snackText(m_navigator.get()) == QStringLiteral("پلن غیرفعال است"); }, 5s));
    QCOMPARE(page->purchasingPlanId(), 0);
    QTest::mouseClick(page->cards()[0]->payButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return m_server->requests("/api/user/subscriptions/11/purchase").size() == 2; }, 5s));
}

// The .moc file is included at the end because the Q_OBJECT class is defined in this source file;
// without it the class's meta-object code would be missing at link time.
APP_TEST_MAIN(SubscriptionPlansTest)
#include "tst_subscription_plans.moc"
