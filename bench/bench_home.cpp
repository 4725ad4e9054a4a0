// The home page in a 1280 x 720 window with a preload of 40 sections of every kind (poster rails,
// single-title banners, updated and hot series, collections) and a signed-in continue-watching
// rail, pictures from a loopback server.
// 1. First frame: from show() until the page's first paint has run, over several fresh pages;
//    prints the widgets, cards and built blocks at that moment (only blocks within 720 px below the
//    view are built).
// 2. Scrolling top to bottom in 120-pixel steps, one step a frame: a first pass fills the disk
//    cache, the second is timed (scroll plus paint of the viewport).
// 3. The same frames near the top while the hero changes slide (cross-fade and copy animations).
// Exits non-zero only when a result is broken (pictures missing, blocks built too early), never on
// timing alone.
#include "bench_stats.h"
#include "features/home/home_hero.h"
#include "features/home/home_screen.h"
#include "features/home/home_section_rails.h"
#include "features/home/collection_card.h"
#include "features/home/last_playback_section.h"
#include "shared/decoded_image_cache.h"
#include "shared/network_image.h"
#include "shared/poster_card.h"

#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// The section kind follows s % 5, so 40 sections give eight of each of the five kinds.
constexpr int kSections = 40;
// Picture numbers are taken modulo this on the server, so 16 posters and 16 covers serve several
// hundred distinct URLs.
constexpr int kImageKinds = 16;
constexpr int kStep = 120;
// One frame at about 60 Hz; runFrame() fills the part of it that the timed work left over.
constexpr int kFrameMs = 16;
constexpr int kTrials = 7;

// Draws one JPEG whose colours and printed number depend on `kind` alone, so runs serve the same
// pictures. Text drawing needs the application object, so call it only after QApplication exists.
QByteArray picture(int kind, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    // The hue moves by 360 / 16 degrees a kind in whole numbers: kind 3 starts at 67. The second
    // stop lies 70 degrees on and wraps, so kind 15 goes from 337 to 47.
    g.setColorAt(0, QColor::fromHsv((kind * 360 / kImageKinds) % 360, 170, 200));
    g.setColorAt(1, QColor::fromHsv((kind * 360 / kImageKinds + 70) % 360, 200, 60));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 255, 190));
    QFont f;
    f.setPixelSize(size.height() / 4);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(kind + 1));
    // Painting has to be over before save() reads the image; otherwise the painter stays active on
    // it until the function returns.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Every field is derived from `id`, so the data is the same in each run and still varied. Id 50
// gives a rating of 5.0 + 5 / 10 = 5.5, the year 2005, subtitles but no dubbing and an empty
// update_info; an id divisible by 7 has the rating 0.
Json postJson(const TestServer &server, int id, const char *type)
{
    // The id is the file name, as in /posters/50.jpg, and the handlers in main() read it back to
    // choose the picture.
    const auto url = [&](const char *kind) {
        return server.url(QStringLiteral("/%1/%2.jpg").arg(QLatin1String(kind)).arg(id)).toString().toStdString();
    };
    return {{"id", id},
            {"title", "Title number " + std::to_string(id)},
            {"post_type", type},
            {"imdb_rate", id % 7 == 0 ? 0.0 : 5.0 + (id % 45) / 10.0},
            {"release_year", 1990 + id % 35},
            {"persian_plot", "داستانی کوتاه درباره عنوان شماره " + std::to_string(id)},
            {"genres", {{{"title", "درام"}}, {{"title", "جنایی"}}}},
            {"flags", {{"is_subtitled", id % 2 == 0}, {"is_dubbed", id % 3 == 0}}},
            {"update_info", id % 2 ? "قسمت جدید" : ""},
            {"images",
             {{{"collection", "post_thumbnail"}, {"url", url("posters")}}, {{"collection", "post_cover"}, {"url", url("covers")}}}}};
}

// Builds the preload with one running post id across all sections, so no post and no picture URL
// repeats. A round of five sections uses 12 + 1 + 12 + 10 + 24 = 59 posts, eight rounds 472.
QList<Resource> sections(const TestServer &server)
{
    QList<Resource> list;
    int id = 1;
    // Advances the outer `id` by reference; a copy would give every section the same posts, and
    // their pictures would be cached after the first one.
    const auto posts = [&](int count, const char *type) {
        Json array = Json::array();
        for (int i = 0; i < count; ++i)
            array.push_back(postJson(server, id++, type));
        return array;
    };
    for (int s = 0; s < kSections; ++s) {
        // Both arrays are present from the start, and the switch fills just one of them, so a
        // section carries posts or collections but not both.
        Json section = {{"id", s + 1}, {"sort_order", s + 1}, {"posts", Json::array()}, {"collections", Json::array()}};
        switch (s % 5) {
        case 0:
            section["title"] = "فیلم‌های تازه " + std::to_string(s);
            section["slug"] = "new-" + std::to_string(s);
            section["posts"] = posts(12, "movie");
            break;
        case 1:
            section["title"] = "انتخاب ویژه";
            section["slug"] = "pick-" + std::to_string(s);
            section["posts"] = posts(1, "movie");
            break;
        case 2:
            section["title"] = "سریال‌های بروز شده";
            section["slug"] = "updated-series-" + std::to_string(s);
            section["posts"] = posts(12, "tv_show");
            break;
        case 3:
            section["title"] = "سریال‌های داغ";
            section["slug"] = "hot-series-" + std::to_string(s);
            section["posts"] = posts(10, "tv_show");
            break;
        case 4: {
            section["title"] = "مجموعه‌ها";
            section["slug"] = "collections-" + std::to_string(s);
            // The only kind with a post_type of its own. Its posts sit inside the six collections,
            // four thumbnails each, and `posts` stays empty.
            section["post_type"] = "collections";
            for (int c = 0; c < 6; ++c)
                section["collections"].push_back(
                    {{"id", s * 10 + c}, {"title", "مجموعه " + std::to_string(c)}, {"post_thumbnails", posts(4, "movie")}});
            break;
        }
        }
        list << Resource::fromJson(section);
    }
    return list;
}

// Eight entries resumed at 600 to 1020 of 3600, so their progress differs. Their ids start at 900,
// above the 472 used by sections(), which keeps their cover URLs apart from those of the rails.
QList<LastPlaybackEntry> railEntries(const TestServer &server)
{
    QList<LastPlaybackEntry> entries;
    for (int i = 0; i < 8; ++i) {
        LastPlaybackEntry e;
        e.title = QStringLiteral("Resumed %1").arg(i + 1);
        e.subtitle = QStringLiteral("فصل ۱ قسمت %1").arg(i + 1);
        e.cover = server.url(QStringLiteral("/covers/%1.jpg").arg(900 + i)).toString();
        e.fileId = 500 + i;
        e.postId = 900 + i;
        e.position = 600 + i * 60;
        e.duration = 3600;
        entries << e;
    }
    return entries;
}

HomeScreenServices services(const TestServer &server)
{
    HomeScreenServices s;
    // Finishes at once with an empty list: the sections on show come from the preload handed to
    // the constructor, not from here.
    s.load = []() -> QCoro::Task<QList<Resource>> { co_return QList<Resource>(); };
    s.reducedMotion = [] { return true; };   // no fade: the first frame is the page itself
    // The lambdas below capture this list by value, because they are called after this function
    // has returned.
    const QList<LastPlaybackEntry> entries = railEntries(server);
    // The entries are there at once and also come from both coroutines without suspending, so the
    // rail waits for no server answer. The last callback does nothing.
    s.lastPlayback = LastPlaybackServices{[] { return true; }, [entries] { return std::optional(entries); },
                                          [entries]() -> QCoro::Task<QList<LastPlaybackEntry>> { co_return QList<LastPlaybackEntry>(entries); },
                                          [entries]() -> QCoro::Task<QList<LastPlaybackEntry>> { co_return QList<LastPlaybackEntry>(entries); },
                                          [](QWidget *, LastPlaybackEntry) -> QCoro::Task<> { co_return; }};
    return s;
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget; true would swallow the paint and the hero
        // would not be drawn. The filter runs before the widget paints, so the count rises ahead
        // of the drawing itself.
        return false;
    }
};

// Handles events until 16 ms after `frameStart`, which must be a reading of the same `clock`. If
// the work already took longer, say 20 ms, it returns at once without handling events.
void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// The pictures in view that have not arrived.
int missingInView(QScrollArea *scroll)
{
    int missing = 0;
    // The viewport in its own coordinates; pictures are mapped into the same system below, so the
    // scroll position is already accounted for.
    const QRect view(QPoint(0, 0), scroll->viewport()->size());
    for (AppNetworkImage *image : scroll->widget()->findChildren<AppNetworkImage *>()) {
        // Hidden pictures, those without a URL and those under 4 px wide have nothing to wait for
        // and would keep the fill pass waiting until its limit.
        if (!image->isVisible() || image->resolvedUrl().isEmpty() || image->width() < 4)
            continue;
        const QRect where(image->mapTo(scroll->viewport(), QPoint(0, 0)), image->size());
        // The picture must overlap both the viewport and the window. A partial overlap is enough,
        // so one cut by the edge counts too.
        if (where.intersects(view) && QRect(image->mapTo(image->window(), QPoint(0, 0)), image->size()).intersects(image->window()->rect())
            && !image->showsImage())
            ++missing;
    }
    return missing;
}

struct Counts {
    int widgets = 0;
    int posterCards = 0;
    int otherCards = 0;
    int builtBlocks = 0;
};

// findChildren() searches the whole tree, so `widgets` includes the cards counted beside it, and
// hidden widgets as well.
Counts counts(HomeScreen *screen)
{
    Counts c;
    c.widgets = int(screen->findChildren<QWidget *>().size());
    c.posterCards = int(screen->findChildren<PosterCard *>().size());
    c.otherCards = int(screen->findChildren<UpdatedSeriesCard *>().size() + screen->findChildren<CollectionCard *>().size()
                       + screen->findChildren<LastPlaybackCard *>().size());
    for (HomeSectionBlock *block : screen->blocks())
        c.builtBlocks += block->isBuilt() ? 1 : 0;
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();

    TestServer server;
    QList<QByteArray> posters;
    QList<QByteArray> covers;
    // Drawn and encoded up front, so that this work does not land in a timed part.
    for (int kind = 0; kind < kImageKinds; ++kind) {
        posters << picture(kind, {600, 900});
        covers << picture(kind, {1280, 720});
    }
    server.onPrefix("GET", QStringLiteral("/posters/"), [&posters](const TestRequest &request) {
        // Takes the number out of the path: /posters/37.jpg gives 37.jpg, then 37, and 37 % 16
        // picks posters[5].
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(posters[index % kImageKinds], "image/jpeg");
    });
    server.onPrefix("GET", QStringLiteral("/covers/"), [&covers](const TestRequest &request) {
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(covers[index % kImageKinds], "image/jpeg");
    });
    // Set before the first page exists, so all trials run under the same limits.
    DecodedImageCache::setLimits(280, 100'663'296);
    // The picture URLs hold the server's address, so the server must exist first. Built once,
    // outside the construction times.
    const QList<Resource> preload = sections(server);

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1280, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    // 1. First frames of fresh pages.
    std::vector<double> firstFrames;
    std::vector<double> constructions;
    // Overwritten by each trial, like `blocksBeyond`, so the report and the checks speak of the
    // last page.
    Counts atFirstFrame;
    int blocksBeyond = 0;
    HomeScreen *screen = nullptr;
    for (int trial = 0; trial < kTrials; ++trial) {
        // The old page goes at the start of the next trial, not at the end of its own, so the last
        // one survives for parts 2 and 3. Hiding the window first makes the next show() a real
        // one.
        if (screen) {
            window.hide();
            delete screen;
        }
        QElapsedTimer build;
        build.start();
        screen = new HomeScreen(services(server), preload);
        layout->addWidget(screen);
        constructions.push_back(build.nsecsElapsed() / 1e6);
        PaintCounter counter;
        // Started before show(), because the layout work done there belongs to the first frame.
        QElapsedTimer shown;
        shown.start();
        // The hero is at the top of every first frame; the frame is over when the event processing
        // that painted it returns.
        screen->hero()->installEventFilter(&counter);
        window.show();
        // Gives up after 5 seconds, so a hero that is not painted cannot hang the bench.
        while (counter.paints == 0 && shown.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        firstFrames.push_back(shown.nsecsElapsed() / 1e6);
        screen->hero()->removeEventFilter(&counter);
        // Counted after the time is read, so the tree searches do not add to it.
        atFirstFrame = counts(screen);
        // Blocks whose top lies at or past this line must still be unbuilt. A viewport of 720 px
        // and 720 px of build-ahead put it at 1440.
        const int limit = screen->scrollArea()->viewport()->height() + HomeScreen::kBuildAhead;
        blocksBeyond = 0;
        for (HomeSectionBlock *block : screen->blocks())
            blocksBeyond += block->isBuilt() && block->y() >= limit ? 1 : 0;
    }

    // 2. Scrolling: fill the cache, then the timed pass.
    QScrollArea *scroll = screen->scrollArea();
    QScrollBar *bar = scroll->verticalScrollBar();
    QElapsedTimer clock;
    clock.start();
    int missing = 0;
    // The maximum is read anew at each step, since building blocks can change the page's height.
    // Clamping makes the last step land on the bottom: with a maximum of 1000 the values end 840,
    // 960, 1000.
    for (int value = 0;; value = std::min(bar->maximum(), value + kStep)) {
        bar->setValue(value);
        const qint64 start = clock.elapsed();
        // Blocks made by this step are laid out first, so their pictures count.
        QCoreApplication::processEvents();
        // The second round takes events that the first one posted.
        QCoreApplication::processEvents();
        // Waits at most about 2 seconds a step, so a picture that fails to come is counted instead
        // of blocking the run.
        while (missingInView(scroll) > 0 && clock.elapsed() - start < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Added up over the steps, so one absent picture counts again at each step where it is in
        // view.
        missing += missingInView(scroll);
        if (qEnvironmentVariableIsSet("BENCH_HOME_TRACE"))
            std::fprintf(stderr, "fill %d/%d missing %d after %lld ms\n", value, bar->maximum(), missingInView(scroll),
                         clock.elapsed() - start);
        if (value == bar->maximum())
            break;
    }
    // Also the index that splits server.requests(): entries before it belong to the first frames
    // and the fill pass, later ones to the timed pass.
    const int downloads = server.requestCount();
    bar->setValue(0);
    // Lets the jump back to the top settle before timing starts.
    runFrame(clock, clock.elapsed());
    // repaint() draws at once, where update() would only queue the paint and leave it outside the
    // timer. Event handling between frames is not included.
    const auto timeFrame = [&](int value) {
        QElapsedTimer work;
        work.start();
        bar->setValue(value);
        scroll->viewport()->repaint();
        return work.nsecsElapsed() / 1e6;
    };
    std::vector<double> frames;
    for (int value = 0;; value = std::min(bar->maximum(), value + kStep)) {
        // Taken before the work, so runFrame() waits only for what is left of the 16 ms.
        const qint64 frameStart = clock.elapsed();
        frames.push_back(timeFrame(value));
        runFrame(clock, frameStart);
        if (value == bar->maximum())
            break;
    }
    // A picture fetched again although it was fetched before: what the cache should have held. One
    // asked for the first time (on a loaded machine the hero's next cover can be) is no cache miss.
    int timedRequests = 0;
    {
        const QList<TestRequest> all = server.requests();
        QSet<QString> fetched;
        for (qsizetype i = 0; i < downloads && i < all.size(); ++i)
            fetched.insert(all[i].path);
        for (qsizetype i = downloads; i < all.size(); ++i) {
            if (fetched.contains(all[i].path)) {
                ++timedRequests;
                std::fprintf(stderr, "fetched again while timed: %s\n", qPrintable(all[i].path));
            }
        }
    }
    if (qEnvironmentVariableIsSet("BENCH_HOME_TRACE")) {
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i] > 6)
                std::fprintf(stderr, "slow frame at %d px: %.2f ms\n", int(i) * kStep, frames[i]);
        }
    }

    // 3. Near the top while the hero changes slide, animated as on a user's screen.
    HomeHero *hero = screen->hero();
    std::vector<double> slideFrames;
    bar->setValue(0);
    runFrame(clock, clock.elapsed());
    for (int change = 0; change < 6; ++change) {
        hero->nextSlide();
        for (int frame = 0; frame < 40; ++frame) {
            const qint64 frameStart = clock.elapsed();
            // Offsets run 0, 120, 240, 360, 480 and start over, which keeps the view near the
            // hero. Forty frames of at least 16 ms leave each slide change 640 ms or more.
            slideFrames.push_back(timeFrame((frame % 5) * kStep));
            runFrame(clock, frameStart);
        }
    }
    const Counts afterScroll = counts(screen);

    std::printf("home page: %d sections of every kind, 1280 x 720, nproc %d\n", kSections, QThread::idealThreadCount());
    std::printf("first frame after show (layout + first paint), %d fresh pages: median %.2f ms, worst %.2f ms (goal 100);"
                " page construction median %.2f ms\n",
                kTrials, percentile(firstFrames, 0.5), *std::max_element(firstFrames.begin(), firstFrames.end()),
                percentile(constructions, 0.5));
    std::printf("at the first frame: %d widgets, %d poster cards, %d other cards, %d of %d blocks built (%d beyond 720 px)\n",
                atFirstFrame.widgets, atFirstFrame.posterCards, atFirstFrame.otherCards, atFirstFrame.builtBlocks,
                int(screen->blocks().size()), blocksBeyond);
    // Taking the maximum needs a non-empty list; the scroll loop tests for its end after the push,
    // so even a page that cannot scroll gives one frame.
    std::printf("scroll, %zu frames of %d px with pictures cached: median %.2f ms, p95 %.2f ms, worst %.2f ms (goals 8 and 16)\n",
                frames.size(), kStep, percentile(frames, 0.5), percentile(frames, 0.95),
                *std::max_element(frames.begin(), frames.end()));
    std::printf("during hero slide changes, %zu frames near the top: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                slideFrames.size(), percentile(slideFrames, 0.5), percentile(slideFrames, 0.95),
                *std::max_element(slideFrames.begin(), slideFrames.end()));
    std::printf("after scrolling: %d widgets, %d poster cards, %d other cards, %d blocks built\n", afterScroll.widgets,
                afterScroll.posterCards, afterScroll.otherCards, afterScroll.builtBlocks);
    std::printf("downloads: %d; fetched again during the timed passes: %d; pictures missing after waiting: %d\n", downloads,
                timedRequests, missing);

    bool broken = false;
    // Records a failure and carries on, so one run reports all broken results.
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };
    check(blocksBeyond == 0, "no block built beyond 720 px below the view at the first frame");
    check(atFirstFrame.builtBlocks < kSections, "the first frame does not build every block");
    check(missing == 0, "every picture in view arrives");
    check(timedRequests == 0, "no downloads once cached");
    // Deleting the page also takes it out of the window's children, so the window does not delete
    // it a second time.
    delete screen;
    return broken ? 1 : 0;
}
