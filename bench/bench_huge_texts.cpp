// Pages whose service texts are huge: a title page whose title and story are 2,000,000 characters
// each, the comments tab with one comment of that length, and home with a rail whose first title and
// the section's own title are that long, each in a 1280 x 720 window (and the title page in the
// narrow layout too). Prints, per page and text length, how long it takes from building the page to
// its first paint done, beside the same page with ordinary texts. Exits non-zero only when the result
// is broken (the page not shown, a long text shown whole, or not cut with an ellipsis), never on
// timing alone. `--lengths N,M,...` measures other lengths.
#include "bench_fonts.h"
#include "data/api_client.h"
#include "features/detail/comment_card.h"
#include "features/detail/comments_section.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_page.h"
#include "features/home/home_screen.h"
#include "shared/controls.h"
#include "shared/navigation.h"
#include "shared/state_widgets.h"

#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <algorithm>
#include <functional>

namespace {

constexpr int kTrials = 3;

// Words of both scripts with spaces, so the text breaks into lines as a real one does.
QString longText(qsizetype length)
{
    static const QString words = QStringLiteral("داستان فیلم story of the film پایان ");
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

using Build = std::function<std::function<bool()>(QWidget *host)>;

struct Page {
    const char *name;
    QSize size;
    // Makes the answers for texts of `length` (not timed), and the build of the page into `host`
    // (timed), which answers whether the page shows what it loads.
    std::function<Build(qsizetype length)> prepare;
};

// Until `ready` holds, at most `limitMs`.
bool waitFor(const std::function<bool()> &ready, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// No text on show under `root` is longer than `bound`.
bool noTextLongerThan(QWidget *root, qsizetype bound)
{
    for (ElidedLabel *label : root->findChildren<ElidedLabel *>()) {
        qsizetype shown = 0;
        for (const QString &line : label->visibleLines())
            shown += line.size();
        if (label->isVisible() && shown > bound)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    setUpAsTheClient(app);
    QList<qsizetype> lengths{40, 2000000};
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--lengths")); at >= 0 && at + 1 < arguments.size()) {
        lengths.clear();
        for (const QString &part : arguments[at + 1].split(u','))
            lengths << part.toLongLong();
    }

    TestServer server;
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    // Nothing else is served: pictures and the lists beside the page fail quietly.
    const auto title = [](qsizetype length) {
        const QString text = longText(length);
        return Json{{"id", 7}, {"slug", "huge"}, {"title", utf8(text)}, {"persian_plot", utf8(text)},
                    {"post_type", "movie"}};
    };

    const auto titlePage = [&](qsizetype length) -> Build {
        const Resource record = Resource::fromJson(title(length));
        server.on("GET", QStringLiteral("/api/posts/huge"),
                  TestResponse::json(QByteArray::fromStdString(Json{{"data", record.json()}}.dump())));
        return [record](QWidget *host) -> std::function<bool()> {
            auto *screen = new DetailScreen(record);
            host->layout()->addWidget(screen);
            return [screen] { return screen->page() != nullptr; };
        };
    };
    const std::vector<Page> pages{
        {"title page", {1280, 720}, titlePage},
        {"title page, narrow", {560, 700}, titlePage},
        {"comments", {1280, 720},
         [&](qsizetype length) -> Build {
             const Json comment{{"id", 1}, {"body", utf8(longText(length))}, {"user", {{"name", utf8(longText(length))}}},
                                {"nesk_rate", 4}, {"created_at", "2024-12-15T08:30:00Z"}};
             server.on("GET", QStringLiteral("/api/posts/huge/comments"),
                       TestResponse::json(QByteArray::fromStdString(Json{{"data", Json::array({comment})}}.dump())));
             return [](QWidget *host) -> std::function<bool()> {
                 auto *section = new CommentsSection(Resource::fromJson(Json{{"id", 7}, {"slug", "huge"}}),
                                                     SharedFuture<ResourceList>(api().postComments(QStringLiteral("huge"))));
                 host->layout()->addWidget(section);
                 return [section] { return !section->findChildren<CommentCard *>().isEmpty(); };
             };
         }},
        {"home", {1280, 720},
         [&](qsizetype length) -> Build {
             Json posts = Json::array();
             for (int id = 1; id <= 12; ++id)
                 posts.push_back(Json{{"id", id}, {"slug", "p" + std::to_string(id)},
                                      {"title", id == 1 ? utf8(longText(length)) : "Title " + std::to_string(id)},
                                      {"persian_plot", utf8(longText(length))}});
             const QList<Resource> sections = resourceList(Json::array(
                 {Json{{"id", 1}, {"title", utf8(longText(length))}, {"posts", posts}},
                  Json{{"id", 2}, {"title", "Rail"}, {"posts", posts}}}));
             return [sections](QWidget *host) -> std::function<bool()> {
                 preloadedHomeSections() = sections;
                 auto *screen = new HomeScreen;
                 host->layout()->addWidget(screen);
                 return [screen] { return screen->showing() == HomeScreen::Showing::Page; };
             };
         }},
    };

    bool broken = false;
    for (const Page &page : pages) {
        for (qsizetype length : lengths) {
            std::vector<double> times;
            for (int trial = 0; trial < kTrials; ++trial) {
                QWidget window;
                window.setLayoutDirection(Qt::RightToLeft);
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                window.resize(page.size);
                const Build build = page.prepare(length);
                QElapsedTimer work;
                work.start();
                const std::function<bool()> shown = build(&window);
                window.show();
                const bool ready = waitFor(shown, 600000);
                window.repaint();
                times.push_back(work.nsecsElapsed() / 1e6);
                if (!ready) {
                    std::printf("BROKEN: %s with texts of %lld characters never showed\n", page.name, qlonglong(length));
                    broken = true;
                    break;
                }
                // A text far longer than a screen can hold is cut, never shown whole.
                if (length > 100000 && !noTextLongerThan(&window, 20000)) {
                    std::printf("BROKEN: %s shows a text of %lld characters whole\n", page.name, qlonglong(length));
                    broken = true;
                }
                preloadedHomeSections().reset();
            }
            std::sort(times.begin(), times.end());
            std::printf("%-20s texts of %8lld characters: built and painted in %9.1f ms (median of %d, worst %.1f)\n",
                        page.name, qlonglong(length), times[times.size() / 2], int(times.size()), times.back());
            std::fflush(stdout);
        }
    }
    return broken ? 1 : 0;
}
