// Pages whose service texts are far longer than any screen holds (2,000,000 characters): the title
// page with such a title and story in both layouts, the comments tab with such a comment and author,
// home with such a title in its rails and hero and such a section title, and home's error panel with
// such a message from the service. Each page is built and
// painted in about the time the same page takes with ordinary texts (the bound is far above that and
// far below the minutes a page took while it laid out every line of its texts), and what it lays out
// of each text is cut to what its lines show, the cut marked with an ellipsis.
#include "data/api_client.h"
#include "features/detail/comment_card.h"
#include "features/detail/comments_section.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/home/home_screen.h"
#include "shared/app_notifiers.h"
#include "shared/controls.h"
#include "shared/text_bounds.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

constexpr qsizetype kHuge = 2000000;
constexpr qsizetype kOrdinary = 40;

enum class Page { titleWide, titleNarrow, comments, home, homeError };

// Words of both scripts with spaces, so that the text breaks into lines as a real one does.
QString textOf(qsizetype length)
{
    static const QString words = QStringLiteral("داستان فیلم story of the film پایان ");
    QString text;
    text.reserve(length + words.size());
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

std::string utf8(qsizetype length)
{
    return textOf(length).toStdString();
}

Json titleRecord(qsizetype length)
{
    return Json{{"id", 7}, {"slug", "huge"}, {"title", utf8(length)}, {"persian_plot", utf8(length)}, {"post_type", "movie"}};
}

// The most characters one of the page's eliding labels shows.
qsizetype longestLabel(QWidget *root)
{
    qsizetype longest = 0;
    for (ElidedLabel *label : root->findChildren<ElidedLabel *>()) {
        qsizetype shown = 0;
        for (const QString &line : label->visibleLines())
            shown += line.size();
        longest = std::max(longest, shown);
    }
    return longest;
}

} // namespace

class HugeTextsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QWidget> m_window;

    // Builds `page` with texts of `length` characters, shows it and waits until it shows what it
    // loads; answers how long that took, its first paint included.
    std::chrono::milliseconds drawn(Page page, qsizetype length)
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_window->resize(page == Page::titleNarrow ? QSize(560, 700) : QSize(1280, 720));
        const Json title = titleRecord(length);
        m_server->on("GET", QStringLiteral("/api/posts/huge"),
                     TestResponse::json(QByteArray::fromStdString(Json{{"data", title}}.dump())));
        const Json comment{{"id", 1}, {"body", utf8(length)}, {"user", {{"name", utf8(length)}}}, {"nesk_rate", 4}};
        m_server->on("GET", QStringLiteral("/api/posts/huge/comments"),
                     TestResponse::json(QByteArray::fromStdString(Json{{"data", Json::array({comment})}}.dump())));
        Json posts = Json::array();
        for (int id = 1; id <= 12; ++id)
            posts.push_back(Json{{"id", id}, {"title", id == 1 ? utf8(length) : "Title " + std::to_string(id)},
                                 {"persian_plot", utf8(length)}});
        preloadedHomeSections() = resourceList(Json::array({Json{{"id", 1}, {"title", utf8(length)}, {"posts", posts}}}));
        if (page == Page::homeError) {
            preloadedHomeSections().reset();
            m_server->on("GET", QStringLiteral("/api/main-page-lists"),
                         TestResponse::withStatus(500, QByteArray::fromStdString(Json{{"message", utf8(length)}}.dump()),
                                                  "application/json"));
        }

        QElapsedTimer clock;
        clock.start();
        std::function<bool()> shown;
        switch (page) {
        case Page::titleWide:
        case Page::titleNarrow: {
            auto *screen = new DetailScreen(Resource::fromJson(title));
            layout->addWidget(screen);
            shown = [screen] { return screen->page() != nullptr; };
            break;
        }
        case Page::comments: {
            auto *section = new CommentsSection(Resource::fromJson(title),
                                                SharedFuture<ResourceList>(api().postComments(QStringLiteral("huge"))));
            layout->addWidget(section);
            shown = [section] { return !section->findChildren<CommentCard *>().isEmpty(); };
            break;
        }
        case Page::home:
        case Page::homeError: {
            auto *screen = new HomeScreen;
            layout->addWidget(screen);
            const HomeScreen::Showing wanted = page == Page::home ? HomeScreen::Showing::Page : HomeScreen::Showing::Error;
            shown = [screen, wanted] { return screen->showing() == wanted; };
            break;
        }
        }
        m_window->show();
        if (!waitUntil(shown, 10min))
            return std::chrono::milliseconds::max();
        m_window->repaint();
        return std::chrono::milliseconds(clock.elapsed());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<TestServer>();
        api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    }

    void cleanup()
    {
        m_window.reset();
        preloadedHomeSections().reset();
        m_server.reset();
    }

    void aHugeTextCostsNoMoreThanAnOrdinaryOne_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("the title page") << int(Page::titleWide);
        QTest::newRow("the title page, narrow") << int(Page::titleNarrow);
        QTest::newRow("the comments tab") << int(Page::comments);
        QTest::newRow("home") << int(Page::home);
        QTest::newRow("home's error panel") << int(Page::homeError);
    }

    void aHugeTextCostsNoMoreThanAnOrdinaryOne()
    {
        QFETCH(int, page);
        const Page kind = Page(page);
        drawn(kind, kOrdinary);   // fonts, icons and pictures of the page come in once
        const std::chrono::milliseconds ordinary = drawn(kind, kOrdinary);
        const std::chrono::milliseconds huge = drawn(kind, kHuge);
        const std::chrono::milliseconds bound = std::max<std::chrono::milliseconds>(3s, 10 * ordinary);
        QVERIFY2(huge <= bound, qPrintable(QStringLiteral("%1 ms with huge texts, %2 ms with ordinary ones")
                                               .arg(huge.count()).arg(ordinary.count())));

        // What each text shows, and lays out, is cut to what its lines hold.
        QVERIFY(longestLabel(m_window.get()) < 2 * kLongestLine);
        if (kind == Page::titleWide) {
            auto *screen = m_window->findChild<DetailScreen *>();
            const QStringList story = screen->page()->hero()->findChild<DetailHeroCopy *>()->storyLines();
            QVERIFY(!story.isEmpty());
            QVERIFY(story.last().endsWith(QChar(0x2026)));
        }
        if (kind == Page::comments) {
            const QList<CommentTextView *> texts = m_window->findChildren<CommentTextView *>();
            QCOMPARE(texts.size(), 1);
            QCOMPARE(texts.first()->text().size(), kLongestWholeText + 1);
            QVERIFY(texts.first()->text().endsWith(QChar(0x2026)));
        }
    }
};

APP_TEST_MAIN(HugeTextsTest)
#include "tst_huge_texts.moc"
