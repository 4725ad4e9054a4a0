// What the screens show when the service answers a load with a body they cannot read (an HTML page,
// a list where a record belongs, a title whose fields have the wrong types): home and the profile
// their error panel with a retry, browse its error panel with the pull to retry, the title page the
// record it was handed; never an empty page or an account that is not there. The retry shows the page
// once the answer is readable again.
#include "core/async.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/account_screen.h"
#include "features/browse/browse_screen.h"
#include "features/browse/search_overlay.h"
#include "features/browse/search_results.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_page.h"
#include "features/home/home_screen.h"
#include "shared/controls.h"
#include "shared/navigation.h"
#include "shared/pull_to_refresh.h"
#include "shared/state_widgets.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

const QString kUnreadable = QString::fromUtf8(apiinternal::kUnreadableAnswerMessage);

// Texts a damaged answer used to show as if it were a real one.
const QStringList kMadeUpTexts{QStringLiteral("موردی برای نمایش وجود ندارد."), QStringLiteral("نتیجه‌ای پیدا نشد."),
                               QStringLiteral("نتیجهای پیدا نشد."), QStringLiteral("کاربر Corvane"),
                               QStringLiteral("ایمیل تایید نشده"), QStringLiteral("بدون عنوان")};

TestResponse htmlPage()
{
    return TestResponse::ok("<!DOCTYPE html><html><body><h1>Service Unavailable</h1></body></html>",
                            "text/html; charset=utf-8");
}

// The texts on show under `root`.
QStringList visibleTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    for (QObject *object : root->findChildren<QObject *>()) {
        auto *widget = qobject_cast<QWidget *>(object);
        const QVariant text = object->property("text");
        if (widget && !qobject_cast<QLabel *>(widget) && widget->isVisibleTo(root) && text.isValid())
            texts << text.toString();
    }
    return texts;
}

// The visible error panel under `root` that tells the unreadable answer, or null.
ErrorState *shownError(QWidget *root)
{
    for (ErrorState *panel : root->findChildren<ErrorState *>()) {
        if (panel->isVisibleTo(root) && panel->message() == kUnreadable)
            return panel;
    }
    return nullptr;
}

QAbstractButton *retryButton(QWidget *panel)
{
    return panel ? panel->findChild<QAbstractButton *>(QStringLiteral("error-retry")) : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(TestResponse)

class DamagedAnswerScreensTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;

    QWidget *window(QWidget *content)
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        m_window->resize(1200, 800);
        m_window->show();
        return m_window.get();
    }

    void noMadeUpTexts()
    {
        const QStringList texts = visibleTexts(m_window.get());
        for (const QString &made : kMadeUpTexts)
            QVERIFY2(!texts.contains(made), qPrintable(made));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<TestServer>();
        api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
        waitTask(api().clearToken());
        preloadedHomeSections().reset();
    }

    void cleanup()
    {
        m_window.reset();
        waitTask(api().clearToken());
        m_server.reset();
    }

    void homeShowsItsErrorPanelWithARetry()
    {
        m_server->on("GET", "/api/main-page-lists", htmlPage());
        auto *screen = new HomeScreen;
        window(screen);
        QVERIFY(waitUntil([&] { return screen->showing() == HomeScreen::Showing::Error; }));
        ErrorState *panel = shownError(m_window.get());
        QVERIFY(panel);
        noMadeUpTexts();

        m_server->on("GET", "/api/main-page-lists",
                     TestResponse::json(R"({"data": [{"id": 1, "title": "تازه‌ها", "posts": [{"id": 5, "title": "A"}]}]})"));
        QAbstractButton *retry = retryButton(panel);
        QVERIFY(retry);
        retry->click();
        QVERIFY(waitUntil([&] { return screen->showing() == HomeScreen::Showing::Page; }));
        QVERIFY(!shownError(m_window.get()));
    }

    void browseShowsItsErrorPanelAndRetriesOnThePull()
    {
        m_server->on("GET", "/api/posts", TestResponse::json(R"({"data": "x"})"));
        m_server->on("GET", "/api/posts/filters/cast", TestResponse::json(R"({"data": []})"));
        auto *screen = new BrowseScreen(BrowseArguments{}, BrowseTimings{});
        window(screen);
        screen->scaffold()->queryField()->setText(QStringLiteral("dune"));
        screen->submitSearch();
        SearchPostResults *results = screen->scaffold()->postResults();
        QVERIFY(waitUntil([&] { return results->showing() == ResultsShowing::Failure; }));
        QVERIFY(shownError(m_window.get()));
        noMadeUpTexts();

        m_server->on("GET", "/api/posts", TestResponse::json(R"({"data": [{"id": 5, "title": "Dune"}]})"));
        PullToRefresh *pull = results->pullToRefresh();
        QVERIFY(pull);
        waitTask(pull->refresh());
        QVERIFY(waitUntil([&] { return results->showing() == ResultsShowing::List; }));
        QCOMPARE(screen->posts().size(), 1);
    }

    void theTitlePageKeepsWhatItWasHanded_data()
    {
        QTest::addColumn<TestResponse>("answer");
        QTest::newRow("an HTML page") << htmlPage();
        QTest::newRow("a number for its title")
            << TestResponse::json(R"({"data": {"id": 5, "slug": "dune", "title": 12345}})");
        QTest::newRow("a map where its genres are read")
            << TestResponse::json(R"({"data": {"id": 5, "slug": "dune", "title": "Dune", "genres": {"name": "x"}}})");
    }

    void theTitlePageKeepsWhatItWasHanded()
    {
        QFETCH(TestResponse, answer);
        m_server->on("GET", "/api/posts/dune", answer);
        auto *screen = new DetailScreen(Resource::fromJson(Json{{"id", 5}, {"slug", "dune"}, {"title", "Dune"}}));
        window(screen);
        QVERIFY(waitUntil([&] { return screen->hasError(); }));
        QVERIFY(screen->page());
        QCOMPARE(screen->page()->post().title(), QStringLiteral("Dune"));
        QCOMPARE(screen->item().string("slug"), QStringLiteral("dune"));
        noMadeUpTexts();
        QVERIFY(!visibleTexts(m_window.get()).contains(QStringLiteral("12345")));

        m_server->on("GET", "/api/posts/dune",
                     TestResponse::json(R"({"data": {"id": 5, "slug": "dune", "title": "Dune: Part One"}})"));
        waitTask(screen->refresh());
        QVERIFY(!screen->hasError());
        QCOMPARE(screen->page()->post().title(), QStringLiteral("Dune: Part One"));
    }

    void theProfileShowsItsErrorPanelNotAMadeUpAccount()
    {
        waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "tok"}, {"user", {{"id", 3}}}}}}));
        m_server->on("GET", "/api/user/me", TestResponse::json(R"({"data": [{"id": 3}]})"));
        AccountScreenOptions options;
        options.popOnSuccess = false;
        auto *screen = new AccountScreen(options);
        window(screen);
        QVERIFY(waitUntil([&] { return shownError(m_window.get()) != nullptr; }));
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("profile-name")));
        noMadeUpTexts();

        m_server->on("GET", "/api/user/me", TestResponse::json(R"({"data": {"user": {"id": 3, "name": "Sara"}}})"));
        QAbstractButton *retry = retryButton(shownError(m_window.get()));
        QVERIFY(retry);
        retry->click();
        QVERIFY(waitUntil([&] { return screen->findChild<ElidedLabel *>(QStringLiteral("profile-name")) != nullptr; }));
        QCOMPARE(screen->findChild<ElidedLabel *>(QStringLiteral("profile-name"))->text(), QStringLiteral("Sara"));
    }
};

APP_TEST_MAIN(DamagedAnswerScreensTest)
#include "tst_damaged_answer_screens.moc"
