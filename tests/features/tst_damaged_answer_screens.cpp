// What the screens show when the service answers a load with a body they cannot read (an HTML page,
// a list where a record belongs, a title whose fields have the wrong types): home and the profile
// their error panel with a retry, browse its error panel with the pull to retry, the title page the
// record it was handed, the download tab its error panel; never an empty page or an account that is
// not there. The retry shows the page once the answer is readable again. An item of a list that is not
// of its kind (a title that is a number, a comment's text that is a map) is left out, never shown as
// its JSON.
#include "core/async.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/account/account_screen.h"
#include "features/browse/browse_screen.h"
#include "features/browse/search_overlay.h"
#include "features/browse/search_results.h"
#include "features/detail/comment_card.h"
#include "features/detail/comments_section.h"
#include "features/detail/detail_screen.h"
#include "features/detail/download_links_section.h"
#include "features/detail/post_detail_page.h"
#include "features/home/home_hero.h"
#include "features/home/home_screen.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/poster_card.h"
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

// Panels are matched against this whole message, taken from the client's own constant, so a panel
// that reports another failure does not count as the unreadable answer.
const QString kUnreadable = QString::fromUtf8(apiinternal::kUnreadableAnswerMessage);

// Texts a damaged answer used to show as if it were a real one.
const QStringList kMadeUpTexts{QStringLiteral("موردی برای نمایش وجود ندارد."), QStringLiteral("نتیجه‌ای پیدا نشد."),
                               QStringLiteral("نتیجهای پیدا نشد."), QStringLiteral("کاربر Corvane"),
                               QStringLiteral("ایمیل تایید نشده"), QStringLiteral("بدون عنوان")};

// Answered as a success, so the load can only fail on its body and not on the status.
TestResponse htmlPage()
{
    return TestResponse::ok("<!DOCTYPE html><html><body><h1>Service Unavailable</h1></body></html>",
                            "text/html; charset=utf-8");
}

// The texts on show under `root`.
QStringList visibleTexts(QWidget *root)
{
    // Labels are gathered first, then other widgets that carry a text. isVisibleTo(root) asks
    // whether a widget would show once root does, so the result does not hang on the window really
    // being on screen. root itself is not searched, only what lies below it.
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    // Buttons, input fields and custom widgets share no base class with a text, so the Qt property
    // "text" is read by name. An object without it gives an invalid variant and is skipped. The
    // widget cast drops things such as actions, which have a text but no place on screen, and
    // labels are left out because the first loop already took them.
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

// A null panel gives a null button, so a caller can pass the result of shownError() straight in
// and let its own QVERIFY fail instead of crashing.
QAbstractButton *retryButton(QWidget *panel)
{
    return panel ? panel->findChild<QAbstractButton *>(QStringLiteral("error-retry")) : nullptr;
}

// Passed through the data table as an int and cast back in the test.
enum class ItemScreen { home, comments };

// Every text of a record the screen holds for showing: its labels, the titles of its hero and its
// cards, the texts of its comments.
QStringList recordTexts(QWidget *root)
{
    // Starts from what is visible, then adds what the widgets hold without asking whether they are
    // shown, so a damaged title in a hero post or card that is out of sight is found too. A text
    // may be listed twice, which does no harm to callers that only look for a match.
    QStringList texts = visibleTexts(root);
    for (HomeHero *hero : root->findChildren<HomeHero *>()) {
        for (const Resource &post : hero->posts())
            texts << post.title();
    }
    for (PosterCard *card : root->findChildren<PosterCard *>())
        texts << card->resource().title();
    for (CommentTextView *text : root->findChildren<CommentTextView *>())
        texts << text->text();
    for (ElidedLabel *label : root->findChildren<ElidedLabel *>())
        texts << label->text();
    for (SectionHeader *header : root->findChildren<SectionHeader *>())
        texts << header->title();
    return texts;
}

} // namespace

// Lets a TestResponse be stored in a QVariant, which the data table column and QFETCH need. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TestResponse)

class DamagedAnswerScreensTest : public QObject {
    Q_OBJECT

private:
    // Made anew for each test, so routes set by one test do not reach the next.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;

    // Takes ownership of content: adding it to the layout makes it a child of the window. The raw
    // screen pointers in the tests are therefore valid only until cleanup() or another call of
    // this method replaces m_window.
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

    // Needs window() to have been called. Each entry is compared whole, so a longer text that
    // merely contains one of these passes. QVERIFY2 leaves only this helper when it fails; the
    // failure is recorded, but the calling test runs on.
    void noMadeUpTexts()
    {
        const QStringList texts = visibleTexts(m_window.get());
        for (const QString &made : kMadeUpTexts)
            QVERIFY2(!texts.contains(made), qPrintable(made));
    }

private Q_SLOTS:
    void init()
    {
        // The server comes first because the client is pointed at its base URL. The token and the
        // preloaded home sections outlive a single test, so both are emptied before a screen is
        // built.
        m_server = std::make_unique<TestServer>();
        api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
        waitTask(api().clearToken());
        preloadedHomeSections().reset();
    }

    void cleanup()
    {
        // The window goes first and takes the screen with it while the server it loads from still
        // exists; the server goes last.
        m_window.reset();
        waitTask(api().clearToken());
        m_server.reset();
    }

    void homeShowsItsErrorPanelWithARetry()
    {
        // Nothing below starts the load, the screen does so by itself, so the route has to be set
        // before the screen is made.
        m_server->on("GET", "/api/main-page-lists", htmlPage());
        auto *screen = new HomeScreen;
        window(screen);
        QVERIFY(waitUntil([&] { return screen->showing() == HomeScreen::Showing::Error; }));
        ErrorState *panel = shownError(m_window.get());
        QVERIFY(panel);
        noMadeUpTexts();

        // The readable answer must be in place before the click, since the click sends the request
        // again.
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
        // Valid JSON this time, but with a text where the list of posts belongs.
        m_server->on("GET", "/api/posts", TestResponse::json(R"({"data": "x"})"));
        // The cast filter gets a readable empty list, so the posts are the only damaged answer in
        // this test.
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
        // Waits for the refresh to finish and then for the list, since this path goes through the
        // pull and not through a retry button.
        waitTask(pull->refresh());
        QVERIFY(waitUntil([&] { return results->showing() == ResultsShowing::List; }));
        QCOMPARE(screen->posts().size(), 1);
    }

    void theTitlePageKeepsWhatItWasHanded_data()
    {
        QTest::addColumn<TestResponse>("answer");
        QTest::newRow("an HTML page") << htmlPage();
        // The record is sound apart from one field, and its slug matches the one asked for, so
        // only the type of the title can make it unreadable.
        QTest::newRow("a number for its title")
            << TestResponse::json(R"({"data": {"id": 5, "slug": "dune", "title": 12345}})");
        // Here the title equals the one handed over, so the title check cannot tell the answers
        // apart; the wait for hasError() is what shows that the record was refused.
        QTest::newRow("a map where its genres are read")
            << TestResponse::json(R"({"data": {"id": 5, "slug": "dune", "title": "Dune", "genres": {"name": "x"}}})");
    }

    void theTitlePageKeepsWhatItWasHanded()
    {
        QFETCH(TestResponse, answer);
        m_server->on("GET", "/api/posts/dune", answer);
        // The slug of this record decides the path that is asked for, /api/posts/dune, so it has
        // to match the route above.
        auto *screen = new DetailScreen(Resource::fromJson(Json{{"id", 5}, {"slug", "dune"}, {"title", "Dune"}}));
        window(screen);
        QVERIFY(waitUntil([&] { return screen->hasError(); }));
        QVERIFY(screen->page());
        // For the row with 12345 this shows that the damaged record did not replace the one handed
        // over.
        QCOMPARE(screen->page()->post().title(), QStringLiteral("Dune"));
        QCOMPARE(screen->item().string("slug"), QStringLiteral("dune"));
        noMadeUpTexts();
        QVERIFY(!visibleTexts(m_window.get()).contains(QStringLiteral("12345")));

        // The title differs from the one handed over, so finding it on the page proves that the
        // new answer arrived and the old record did not just stay.
        m_server->on("GET", "/api/posts/dune",
                     TestResponse::json(R"({"data": {"id": 5, "slug": "dune", "title": "Dune: Part One"}})"));
        waitTask(screen->refresh());
        QVERIFY(!screen->hasError());
        QCOMPARE(screen->page()->post().title(), QStringLiteral("Dune: Part One"));
    }

    void anItemOfTheWrongKindIsNeverShownAsData_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QString>("kept");
        // Puts the damaged post first and a sound one, id 6 "Dune", after it in the same section.
        // A reader that gave up at the damaged post would lose "Dune" as well, and the check for
        // the kept text would fail.
        const auto home = [](const char *damagedPost) {
            return QByteArray(R"({"data": [{"id": 1, "title": "تازه‌ها", "posts": [)") + damagedPost
                + R"(, {"id": 6, "title": "Dune"}]}]})";
        };
        QTest::newRow("home: a title that is a number")
            << int(ItemScreen::home) << home(R"({"id": 5, "title": 12345})") << QStringLiteral("12345") << QStringLiteral("Dune");
        // The searched text is the map in compact JSON, without the space the answer has after the
        // colon, because that is the form it would take if it were turned into a string.
        QTest::newRow("home: a name that is a map")
            << int(ItemScreen::home) << home(R"({"id": 5, "name": {"x": 1}})") << QStringLiteral("{\"x\":1}")
            << QStringLiteral("Dune");
        // The damage sits on the section and not on a post. The kept text is "Dune" from the
        // second section; whether "Arrival" stays is not checked.
        QTest::newRow("home: a section title that is a number")
            << int(ItemScreen::home)
            << QByteArray(R"({"data": [{"id": 1, "title": 12345, "posts": [{"id": 5, "title": "Arrival"}]},)"
                          R"( {"id": 2, "title": "تازه‌ها", "posts": [{"id": 6, "title": "Dune"}]}]})")
            << QStringLiteral("12345") << QStringLiteral("Dune");
        QTest::newRow("comments: a body that is a map")
            << int(ItemScreen::comments)
            << QByteArray(R"({"data": [{"id": 1, "body": {"x": 1}}, {"id": 2, "body": "خوب بود"}]})")
            << QStringLiteral("{\"x\":1}") << QStringLiteral("خوب بود");
        // The damage is one level down: the reply has to go while its parent comment stays.
        QTest::newRow("comments: a reply whose body is a number")
            << int(ItemScreen::comments)
            << QByteArray(R"({"data": [{"id": 1, "body": "خوب بود", "children": [{"id": 2, "body": 12345}]}]})")
            << QStringLiteral("12345") << QStringLiteral("خوب بود");
    }

    void anItemOfTheWrongKindIsNeverShownAsData()
    {
        QFETCH(int, screen);
        QFETCH(QByteArray, answer);
        QFETCH(QString, damaged);
        QFETCH(QString, kept);
        if (ItemScreen(screen) == ItemScreen::home) {
            m_server->on("GET", "/api/main-page-lists", TestResponse::json(answer));
            auto *home = new HomeScreen;
            window(home);
            QVERIFY(waitUntil([&] { return home->showing() == HomeScreen::Showing::Page; }));
        } else {
            m_server->on("GET", "/api/posts/dune/comments", TestResponse::json(answer));
            const Resource post = Resource::fromJson(Json{{"id", 5}, {"slug", "dune"}, {"title", "Dune"}});
            // The section is handed a request that is already under way, so the route must be set
            // before this line.
            auto *comments = new CommentsSection(post, SharedFuture<ResourceList>(api().postComments(post.slug())));
            window(comments);
            QVERIFY(waitUntil([&] { return !comments->findChildren<CommentTextView *>().isEmpty(); }));
        }
        const QStringList texts = recordTexts(m_window.get());
        // Checked first, because the absence of the damaged text proves nothing on a screen that
        // holds no records. The kept text must match an entry whole, while the damaged one below
        // may not occur even inside a longer text.
        QVERIFY2(texts.contains(kept), qPrintable(texts.join(u'|')));
        for (const QString &text : texts)
            QVERIFY2(!text.contains(damaged), qPrintable(text));
        noMadeUpTexts();
    }

    void theDownloadTabShowsItsErrorForDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("damaged");
        // A text where the list belongs, and a list whose entries are neither files nor groups,
        // both count as damaged. Only a list that is truly empty may lead to the empty view.
        QTest::newRow("data a text") << QByteArray(R"({"data": "x"})") << true;
        QTest::newRow("a list of no files or groups") << QByteArray(R"([1, "x"])") << true;
        QTest::newRow("no files") << QByteArray(R"({"data": []})") << false;
    }

    void theDownloadTabShowsItsErrorForDamagedFiles()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, damaged);
        // The files are asked for under /api/user and init() cleared the token, so an account is
        // saved before the tab is made.
        waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "tok"}, {"user", {{"id", 3}}}}}}));
        m_server->on("GET", "/api/user/posts/5/files", TestResponse::json(answer));
        auto *tab = new DownloadLinksSection(Resource::fromJson(Json{{"id", 5}, {"slug", "dune"}, {"title", "Dune"}}),
                                             std::nullopt);
        window(tab);
        QVERIFY(waitUntil([&] { return tab->view() != DownloadLinksSection::View::Loading; }));
        QCOMPARE(tab->view(), damaged ? DownloadLinksSection::View::Failed : DownloadLinksSection::View::Empty);
        const auto noFiles = [&] {
            return visibleTexts(m_window.get()).contains(QStringLiteral("فایلی برای این عنوان ثبت نشده است."));
        };
        // The view value and the widgets are waited for separately. The two checks after it then
        // hold the panel and the empty text apart: with damaged true the panel shows and the text
        // does not, with false it is the other way round.
        QVERIFY(waitUntil([&] { return damaged ? shownError(m_window.get()) != nullptr : noFiles(); }));
        QCOMPARE(shownError(m_window.get()) != nullptr, damaged);
        QCOMPARE(noFiles(), !damaged);
    }

    void theProfileShowsItsErrorPanelNotAMadeUpAccount()
    {
        waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "tok"}, {"user", {{"id", 3}}}}}}));
        // The account is in the answer but wrapped in a list, where a single record belongs; it
        // must not be picked out of there.
        m_server->on("GET", "/api/user/me", TestResponse::json(R"({"data": [{"id": 3}]})"));
        AccountScreenOptions options;
        options.popOnSuccess = false;
        auto *screen = new AccountScreen(options);
        window(screen);
        QVERIFY(waitUntil([&] { return shownError(m_window.get()) != nullptr; }));
        // Looked up as a plain QWidget, so a name shown by a widget of another type would be
        // caught too.
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("profile-name")));
        noMadeUpTexts();

        m_server->on("GET", "/api/user/me", TestResponse::json(R"({"data": {"user": {"id": 3, "name": "Sara"}}})"));
        // The panel is looked up anew here, and the button is clicked only after the readable
        // answer has been set.
        QAbstractButton *retry = retryButton(shownError(m_window.get()));
        QVERIFY(retry);
        retry->click();
        QVERIFY(waitUntil([&] { return screen->findChild<ElidedLabel *>(QStringLiteral("profile-name")) != nullptr; }));
        QCOMPARE(screen->findChild<ElidedLabel *>(QStringLiteral("profile-name"))->text(), QStringLiteral("Sara"));
    }
};

// The test class has its Q_OBJECT in this .cpp, so the generated moc code has to be included after
// it.
APP_TEST_MAIN(DamagedAnswerScreensTest)
#include "tst_damaged_answer_screens.moc"
