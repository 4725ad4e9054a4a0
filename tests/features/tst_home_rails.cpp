// The home page's pieces one by one: the hero's choice of posts, its slides, timer and layout, the
// single-title banner, the updated-series card, the collection card and its pictures, and the
// continue-watching rail against a fake of what it reaches.
#include "core/signal_wait.h"
#include "features/home/collection_card.h"
#include "features/home/hero_pieces.h"
#include "features/home/home_card_rail.h"
#include "features/home/home_hero.h"
#include "features/home/home_section_rails.h"
#include "features/home/home_sections.h"
#include "features/home/last_playback_section.h"
#include "shared/hero_backdrop.h"
#include "shared/icons.h"
#include "shared/network_image.h"
#include "shared/progress_bar.h"
#include "shared/state_widgets.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QBuffer>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Builds a post record from three base fields plus the caller's. The base holds no rating, year,
// plot or picture, so a test that needs one has to pass it in.
Resource post(int id, Json extra = Json::object())
{
    Json record = {{"id", id}, {"title", "Post " + std::to_string(id)}, {"post_type", "movie"}};
    // Merges key by key, so an extra field replaces a base field of the same name: an extra
    // post_type of "tv_show" overrides "movie".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record[it.key()] = it.value();
    return Resource::fromJson(std::move(record));
}

// Ids start at 1 while slides count from 0, so slide 2 of this list carries the title "Post 3". A
// count of 0 gives an empty list.
QList<Resource> posts(int count)
{
    QList<Resource> list;
    for (int i = 1; i <= count; ++i)
        list << post(i, {{"imdb_rate", 7.5}, {"release_year", 2020}});
    return list;
}

// A null sortOrder leaves the key out of the record instead of writing a null, which is how the
// rows get a section with a missing order. An empty id list still writes an empty posts array.
Resource sectionWith(const Json &sortOrder, QList<int> ids)
{
    Json record = {{"title", "s"}, {"posts", Json::array()}};
    if (!sortOrder.is_null())
        record["sort_order"] = sortOrder;
    for (int id : ids)
        record["posts"].push_back({{"id", id}, {"title", "p"}});
    return Resource::fromJson(std::move(record));
}

// A window of the given size holding one widget under test at the top.
struct Window {
    // Declared on the test's stack, the window owns the widget under test: adding it to the layout
    // makes it a child, so tests create it with new and never delete it.
    QWidget window;
    explicit Window(QWidget *content, QSize size)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The stretch takes the leftover height, so the content keeps the height it asks for and
        // the tests can compare that height exactly.
        layout->addStretch();
        // The direction is set on the window and passes down to children that set none of their
        // own, as on a right-to-left page.
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(size);
        // The window has to be shown because isVisible() is false for a child of a hidden window,
        // and because the layout must have run before geometry is read.
        window.show();
    }
};

// A period of 60 s is far longer than a test runs, so slides change only when the test asks, and
// without animation the result can be read straight after the step. Pass a short period to let the
// timer fire.
HomeHeroTimings quickTimings(std::chrono::milliseconds period = 60s)
{
    HomeHeroTimings timings;
    timings.period = period;
    timings.animate = false;
    return timings;
}

QByteArray coverPng()
{
    QImage image(1200, 700, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1200, 700);
    gradient.setColorAt(0, QColor(0x2b, 0x4c, 0x7e));
    gradient.setColorAt(1, QColor(0x8b, 0x5c, 0xf6));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() writes to a device that is already open for writing, and the buffer puts the
    // encoded bytes directly into the array returned below.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The defaults stand for 1:05 watched of 1:02:05. Texts and ids derive from fileId, so two entries
// differ throughout, and postId is ten times fileId so the two cannot be mistaken for each other.
// Hosts under .invalid never resolve, so these pictures never load.
LastPlaybackEntry entry(qint64 fileId, qint64 position = 65, qint64 duration = 3725)
{
    LastPlaybackEntry e;
    e.title = QStringLiteral("Title %1").arg(fileId);
    e.subtitle = QStringLiteral("فصل ۱");
    e.poster = QStringLiteral("https://img.invalid/p%1.png").arg(fileId);
    e.cover = QStringLiteral("https://img.invalid/c%1.png").arg(fileId);
    e.postId = fileId * 10;
    e.fileId = fileId;
    e.position = position;
    e.duration = duration;
    return e;
}

// What the rail reaches: the test answers the service's list when it says so.
class FakeRailService : public QObject {
    Q_OBJECT
public:
    bool signedIn = true;
    // No value means there is no preloaded list at all, which differs from a list that is present
    // and empty. The lambda reads it when called, so a test sets it before building the rail.
    std::optional<QList<LastPlaybackEntry>> preload;
    // Answered at once when asked for, unlike the live list, which is held back until release().
    QList<LastPlaybackEntry> cached;
    QList<LastPlaybackEntry> live;
    // The counters rise when a call starts, not when it is answered, so a test can tell that a
    // request is under way.
    int cachedCalls = 0;
    int liveCalls = 0;
    int opened = 0;

    // The lambdas capture this fake, so it has to outlive the rail that holds them. Tests declare
    // the service before the window; locals are destroyed in reverse order, so the rail goes
    // first.
    LastPlaybackServices services()
    {
        return {[this] { return signedIn; }, [this] { return preload; },
                [this]() -> QCoro::Task<QList<LastPlaybackEntry>> {
                    ++cachedCalls;
                    co_return QList<LastPlaybackEntry>(cached);
                },
                [this]() -> QCoro::Task<QList<LastPlaybackEntry>> {
                    ++liveCalls;
                    // Counted before the coroutine suspends, so release() can tell that a call is
                    // waiting for its answer.
                    ++waiting;
                    if (!co_await waitForSignal(this, &FakeRailService::released))
                        co_return QList<LastPlaybackEntry>();   // the fake went with its test
                    // Reached only after the signal has resumed this call; release() watches for
                    // this drop. The live list is copied after it, so the answer holds whatever
                    // the test has put there by the time of release.
                    --waiting;
                    co_return QList<LastPlaybackEntry>(live);
                },
                [this](QWidget *, LastPlaybackEntry) -> QCoro::Task<> {
                    ++opened;
                    co_return;
                }};
    }
    // Answers the one waiting call; a signal's awaiter is resumed from the event loop, so the next
    // release waits until this one has arrived.
    void release()
    {
        // A live call must already be waiting: with none, the count starts at 0, can never fall
        // below it, and the check fails once the wait runs out. Tests therefore first wait for
        // liveCalls to reach the expected number.
        const int before = waiting;
        Q_EMIT released();
        QVERIFY(QTest::qWaitFor([&] { return waiting < before; }));
    }

Q_SIGNALS:
    void released();

private:
    // Live calls that have started and are still suspended on the signal.
    int waiting = 0;
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and the columns
// are fetched by name. The class holds no data of its own; each test builds its widgets and fakes
// afresh.
class TestHomeRails : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void heroPosts_data()
    {
        // The columns pair the sections given with the id of the first post expected in the hero,
        // or -1 when it should get no posts.
        QTest::addColumn<QList<Resource>>("sections");
        QTest::addColumn<int>("firstId");
        QTest::newRow("smallest sort_order, ties to the earlier")
            << QList<Resource>{sectionWith(3, {1}), sectionWith(nullptr, {2}), sectionWith(1, {3}), sectionWith(1, {4})} << 3;
        QTest::newRow("sort_order as text reads as a number")
            << QList<Resource>{sectionWith("2", {1}), sectionWith(5, {2})} << 1;
        // The unreadable order becomes 1073741824, one more than the second section's 1073741823,
        // so the second wins. With any smaller substitute, post 1 would lead.
        QTest::newRow("unreadable counts as 2^30")
            << QList<Resource>{sectionWith("first", {1}), sectionWith(1073741823, {2})} << 2;
        QTest::newRow("all missing: the first with posts")
            << QList<Resource>{sectionWith(nullptr, {}), sectionWith(nullptr, {5}), sectionWith(nullptr, {6})} << 5;
        // Order 0 would win, but that section is empty, so the choice passes to the section with
        // order 9.
        QTest::newRow("a section without posts never feeds it")
            << QList<Resource>{sectionWith(0, {}), sectionWith(9, {7})} << 7;
        QTest::newRow("no posts anywhere") << QList<Resource>{sectionWith(1, {})} << -1;
    }
    void heroPosts()
    {
        QFETCH(QList<Resource>, sections);
        QFETCH(int, firstId);
        const QList<Resource> chosen = homeHeroPosts(sections);
        // The empty case is mapped to -1 before first() is called, as first() requires a list that
        // is not empty.
        QCOMPARE(chosen.isEmpty() ? -1 : int(chosen.first().id()), firstId);
    }

    // The height depends on both sides of the window: at 1280 wide, 720 high gives 590 and 1200
    // high gives 760, while at 720 high, a width of 560 gives 500 and 380 gives 420. The 648 of
    // the first row is 0.72 of 900; the same share of 1200 would be 864, so the third row shows
    // the cap.
    void heroHeight_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("height");
        QTest::newRow("1600 by 900") << QSize(1600, 900) << 648;
        QTest::newRow("1280 by 720") << QSize(1280, 720) << 590;
        QTest::newRow("tall wide window, capped") << QSize(1280, 1200) << 760;
        QTest::newRow("560 wide") << QSize(560, 720) << 500;
        QTest::newRow("narrow floor") << QSize(380, 720) << 420;
    }
    void heroHeight()
    {
        QFETCH(QSize, window);
        QFETCH(int, height);
        auto *hero = new HomeHero(posts(3), quickTimings());
        Window frame(hero, window);
        QCOMPARE(hero->height(), height);
        // The layout has no margins, so the hero is as wide as the window and the window's width
        // can be held against the threshold.
        QCOMPARE(hero->isWide(), window.width() >= HomeHero::kWideFrom);
        // The copy stays inside the hero on every side.
        QVERIFY(hero->rect().contains(hero->copyBlock()->geometry()));
    }

    // The decode size is the hero's size times the pixel ratio, kept within limits. 1600 by 648 at
    // 2x is 3200 by 1296, cut to 1600 by 1100; 560 by 500 at 1x is raised to 720 by 520.
    void heroDecodeSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("heroHeight");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("decode");
        QTest::newRow("1280 at 1x") << QSize(1280, 720) << 590 << 1.0 << QSize(1280, 590);
        QTest::newRow("1600 at 2x, capped") << QSize(1600, 900) << 648 << 2.0 << QSize(1600, 1100);
        QTest::newRow("narrow, floors") << QSize(560, 720) << 500 << 1.0 << QSize(720, 520);
        // A ratio of 4 would give a width of 1600, while the expected 1200 is 400 times 3, so this
        // row tells the limit on the ratio from the limit on the size. The height, 424 times 3 or
        // 1272, is cut to 1100.
        QTest::newRow("ratio above 3 counts as 3") << QSize(400, 720) << 424 << 4.0 << QSize(1200, 1100);
    }
    void heroDecodeSize()
    {
        QFETCH(QSize, window);
        QFETCH(int, heroHeight);
        QFETCH(qreal, ratio);
        QFETCH(QSize, decode);
        QCOMPARE(HomeHero::decodeSizeFor(window, heroHeight, ratio), decode);
    }

    // With fewer than two posts there is nothing to step to, so both rows expect no controls, no
    // poster row and a stopped timer. They differ only in the empty message.
    void heroWithoutPostsOrWithOne_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("no posts") << 0;
        QTest::newRow("one post") << 1;
    }
    void heroWithoutPostsOrWithOne()
    {
        QFETCH(int, count);
        auto *hero = new HomeHero(posts(count), quickTimings());
        Window frame(hero, {1280, 720});
        QCOMPARE(hero->showsEmptyMessage(), count == 0);
        // The lookup is dereferenced in both rows, so the hero must keep its message widget as a
        // child even when it has a post, and merely hide it.
        QCOMPARE(hero->findChild<EmptyState *>()->isVisible(), count == 0);
        QVERIFY(!hero->hasSlideControls());
        QVERIFY(hero->posterRowSlides().isEmpty());
        QVERIFY(!hero->isAutoPlaying());
        QVERIFY(!hero->findChild<QWidget *>(QStringLiteral("hero-next"))->isVisible());
    }

    // The row lists the slides that follow the current one, wrapping at the end, up to four. From
    // slide 4 of six that is 5, 0, 1, 2; from slide 1 of four it is 2, 3, 0 and then 1 itself, as
    // the wrap comes back round.
    void heroPosterRow_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slide");
        QTest::addColumn<QList<int>>("row");
        QTest::newRow("two posts: the other, then the current") << 2 << 0 << QList<int>{1, 0};
        QTest::newRow("four posts end with the current") << 4 << 1 << QList<int>{2, 3, 0, 1};
        QTest::newRow("six posts: the next four") << 6 << 4 << QList<int>{5, 0, 1, 2};
    }
    void heroPosterRow()
    {
        QFETCH(int, count);
        QFETCH(int, slide);
        QFETCH(QList<int>, row);
        auto *hero = new HomeHero(posts(count), quickTimings());
        Window frame(hero, {1600, 900});
        hero->selectSlide(slide);
        QCOMPARE(hero->posterRowSlides(), row);
        // The narrow hero has no poster row.
        frame.window.resize(700, 720);
        QVERIFY(hero->posterRowSlides().isEmpty());
    }

    void heroStepsWrapAndRestartTheTimer()
    {
        auto *hero = new HomeHero(posts(3), quickTimings());
        Window frame(hero, {1280, 720});
        // The spy is created after the window is shown, so the timer's first start is not counted
        // among the restarts below.
        QSignalSpy restarted(hero, &HomeHero::autoPlayRestarted);
        hero->nextSlide();
        hero->nextSlide();
        hero->nextSlide();
        // Three steps over three posts run 1, 2, 0, so the last one wraps forwards; the step back
        // from 0 then wraps to 2.
        QCOMPARE(hero->slideIndex(), 0);
        hero->previousSlide();
        QCOMPARE(hero->slideIndex(), 2);
        QCOMPARE(hero->shownTitle(), QStringLiteral("Post 3"));
        // Three steps forwards and one back, each of which restarts the period.
        QCOMPARE(restarted.size(), 4);
        // Picking the slide on show keeps it and still restarts the period.
        hero->selectSlide(2);
        QCOMPARE(hero->slideIndex(), 2);
        QCOMPARE(restarted.size(), 5);
        QVERIFY(hero->isAutoPlaying());
    }

    // A period of 20 ms lets the real timer drive the hero. With two posts the first change goes
    // to slide 1 and the second wraps to 0.
    void heroAdvancesByItself()
    {
        auto *hero = new HomeHero(posts(2), quickTimings(20ms));
        Window frame(hero, {1280, 720});
        QSignalSpy changed(hero, &HomeHero::slideChanged);
        // wait() runs the event loop, which the timer needs in order to fire, and returns on the
        // next change or fails after its time limit.
        QVERIFY(changed.wait());
        QCOMPARE(changed.first().first().toInt(), 1);
        QVERIFY(changed.wait());
        QCOMPARE(hero->slideIndex(), 0);
    }

    // Each row starts from six posts on slide 5. Four new posts have 3 as their last index, so the
    // slide moves there and the period restarts; six keep slide 5 and leave the timer running;
    // none resets the index to 0 and stops the timer without a restart signal.
    void heroNewList_data()
    {
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("slide");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("shorter list clamps to its last slide") << 4 << 3 << true;
        QTest::newRow("same length keeps index and timer") << 6 << 5 << false;
        QTest::newRow("empty list") << 0 << 0 << false;
    }
    void heroNewList()
    {
        QFETCH(int, newCount);
        QFETCH(int, slide);
        QFETCH(bool, restarted);
        auto *hero = new HomeHero(posts(6), quickTimings());
        Window frame(hero, {1280, 720});
        hero->selectSlide(5);
        // Selecting a slide restarts the period too, so the spy is created after it and sees only
        // what setPosts() causes.
        QSignalSpy restarts(hero, &HomeHero::autoPlayRestarted);
        QList<Resource> replacement;
        // The ids start at 100, so no new post matches an old one. The row of equal length thus
        // shows that the index and timer are kept on the strength of the count, not of the posts
        // being the same.
        for (int i = 0; i < newCount; ++i)
            replacement << post(100 + i);
        hero->setPosts(replacement);
        QCOMPARE(hero->slideIndex(), slide);
        QCOMPARE(restarts.size() > 0, restarted);
        QCOMPARE(hero->isAutoPlaying(), newCount > 1);
        QCOMPARE(hero->showsEmptyMessage(), newCount == 0);
    }

    void heroCopy_data()
    {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("rating");
        QTest::addColumn<QString>("story");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("type");
        // Shown in place of a missing plot on the wide hero.
        const QString fixedStory = QStringLiteral(
            "جدیدترین فیلم‌ها و سریال‌ها را با کیفیت‌های مختلف، زیرنویس چسبیده و دوبله فارسی دنبال کنید.");
        QTest::newRow("no plot, wide: the fixed story")
            << Json{{"imdb_rate", 8.1}, {"release_year", 2021}, {"post_type", "tv_show"}} << QSize(1280, 720) << true
            << fixedStory << QStringLiteral("۲۰۲۱") << QStringLiteral("سریال");
        // The post does have a plot, so the empty story comes from the narrow width and not from
        // missing text.
        QTest::newRow("narrow: no story")
            << Json{{"persian_plot", "داستان"}, {"post_type", "mini_series"}} << QSize(600, 720) << false << QString()
            << QString() << QStringLiteral("مینی‌سریال");
        // Zero is read as absent for both the score and the year. No post_type is passed, so the
        // type label comes from the "movie" in the base record.
        QTest::newRow("score 0 and year 0: no pill, no dot")
            << Json{{"imdb_rate", 0}, {"release_year", 0}, {"persian_plot", "داستان"}} << QSize(1280, 720) << false
            << QStringLiteral("داستان") << QString() << QStringLiteral("فیلم");
    }
    void heroCopy()
    {
        QFETCH(Json, extra);
        QFETCH(QSize, window);
        QFETCH(bool, rating);
        QFETCH(QString, story);
        QFETCH(QString, year);
        QFETCH(QString, type);
        auto *hero = new HomeHero({post(7, extra)}, quickTimings());
        Window frame(hero, window);
        QCOMPARE(hero->showsRating(), rating);
        QCOMPARE(hero->shownStory(), story);
        QCOMPARE(hero->secondaryMeta()->yearText(), year);
        // The dot separates the year from the type, so it must vanish along with the year.
        QCOMPARE(hero->secondaryMeta()->showsDot(), !year.isEmpty());
        QCOMPARE(hero->secondaryMeta()->typeLabel(), type);
    }

    // Checks the narrow layout in pixels with a real cover loaded, since the other layout tests
    // run without pictures.
    void narrowHeroLayout()
    {
        TestServer server;
        server.on("GET", "/cover.png", TestResponse::ok(coverPng(), "image/png"));
        QList<Resource> list = posts(3);
        // The first post is the one on show, so only it is replaced by a record with a cover; the
        // other two keep the slide controls present.
        list[0] = post(1, {{"imdb_rate", 7.9},
                           {"release_year", 2024},
                           {"post_type", "tv_show"},
                           {"title", "River of Echoes"},
                           {"images", {{{"collection", "post_cover"}, {"url", server.url("/cover.png").toString().toStdString()}}}}});
        auto *hero = new HomeHero(list, quickTimings());
        Window frame(hero, {560, 720});
        QCOMPARE(hero->height(), 500);
        // The cover is fetched and decoded asynchronously, so this retries while events run
        // instead of checking once.
        QTRY_VERIFY(hero->slideImage()->showsImage());
        // Narrow: the copy 36 px from the top and 16 px from the right, the controls 52 px above the bottom.
        const QRect copy = hero->copyBlock()->geometry();
        QCOMPARE(copy.top(), 36);
        // QRect::right() is the last pixel inside the rectangle, one less than the left edge plus
        // the width, hence the extra 1. In a hero 560 wide, a 16 px margin puts right() at 543,
        // and 560 - 543 - 1 is 16.
        QCOMPARE(hero->width() - copy.right() - 1, 16);
        // The arrow is found by its object name and its parent is the strip holding the controls,
        // so the name and this nesting are both part of what the test relies on.
        const QWidget *controls = hero->findChild<QWidget *>(QStringLiteral("hero-next"))->parentWidget();
        // bottom() is inclusive as well: in a hero 500 high it should be 447, and 500 - 447 - 1 is
        // 52.
        QCOMPARE(hero->height() - controls->geometry().bottom() - 1, 52);
        QVERIFY(!hero->showsStory());
        // A picture is written only when the variable names a folder. The folder has to exist
        // already, as saving does not create it, and a failed save fails the test.
        if (const QString folder = qEnvironmentVariable("HOME_SCREENSHOT_DIR"); !folder.isEmpty())
            QVERIFY(hero->grab().save(folder + QStringLiteral("/home21-narrow-hero.png")));
    }

    // The view and slide buttons stand on the slide's picture, blurred once: a red cover shows red
    // through their frost, which is opaque; a press on the view button starts its ripple.
    void heroButtonsStandOnTheBlurredSlide()
    {
        QImage red(1200, 700, QImage::Format_RGB32);
        // Red exceeds the other two channels by 190, which leaves room for the frost's own tint
        // before the margin of 60 checked below is lost.
        red.fill(QColor(220, 30, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        TestServer server;
        server.on("GET", "/red.png", TestResponse::ok(png, "image/png"));
        QList<Resource> list = posts(3);
        list[0] = post(1, {{"images", {{{"collection", "post_cover"}, {"url", server.url("/red.png").toString().toStdString()}}}}});
        auto *hero = new HomeHero(list, quickTimings());
        Window frame(hero, {1280, 820});
        QTRY_VERIFY(hero->slideImage()->showsImage());
        // The frost is made from the slide's picture, so it can only be ready after the picture;
        // waiting in this order shows which of the two steps failed.
        QTRY_VERIFY(!hero->frostBackdrop()->isEmpty());
        // Renders the button by itself and samples one pixel. Full alpha shows that the button
        // paints its own backing, and the red margin shows that this backing comes from the cover.
        const auto standsOnRed = [](QWidget *button, QPoint at) {
            const QColor seen = button->grab().toImage().pixelColor(at);
            return seen.alpha() == 255 && seen.red() > seen.blue() + 60 && seen.red() > seen.green() + 60;
        };
        QTRY_VERIFY(standsOnRed(hero->viewButton(), {6, hero->viewButton()->height() / 2}));
        auto *next = hero->findChild<QWidget *>(QStringLiteral("hero-next"));
        QVERIFY(standsOnRed(next, {8, next->height() / 2}));

        // Checked before the press, so the ripple seen afterwards can only come from it.
        QVERIFY(!hero->viewButton()->isRippling());
        // Only a press is sent: the ripple has to start while the button is still held down, not
        // on the click that a release would complete.
        QTest::mousePress(hero->viewButton(), Qt::LeftButton, {}, {10, 10});
        QVERIFY(hero->viewButton()->isRippling());
        // Let go outside, so the press opens nothing.
        QTest::mouseRelease(hero->viewButton(), Qt::LeftButton, {}, {-20, -20});
    }

    void singlePostBanner_data()
    {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<bool>("rating");
        QTest::newRow("no pictures, no genres") << Json::object() << QStringList() << false;
        // At most three chips are made, in record order. The entry with only a slug gets the
        // untitled label yet still takes one of the three places, and the fourth genre is dropped.
        QTest::newRow("three of four genres, an untitled one")
            << Json{{"imdb_rate", 7.2},
                    {"genres", {{{"title", "درام"}}, {{"slug", "x"}}, {{"name", "Crime"}}, {{"title", "چهارم"}}}}}
            << QStringList{QStringLiteral("درام"), QStringLiteral("بدون عنوان"), QStringLiteral("Crime")} << true;
        // A title of one space counts as missing, so fa_title is used in its place.
        QTest::newRow("a blank title falls to the next key")
            << Json{{"genres", {{{"title", " "}, {"fa_title", "کمدی"}}}}} << QStringList{QStringLiteral("کمدی")} << false;
    }
    void singlePostBanner()
    {
        QFETCH(Json, extra);
        QFETCH(QStringList, chips);
        QFETCH(bool, rating);
        auto *banner = new SinglePostSectionHero(post(3, extra), QStringLiteral("انتخاب هفته"));
        Window frame(banner, {1280, 720});
        QCOMPARE(banner->height(), 620);   // 9/16 of 1280, capped
        QCOMPARE(banner->badgeText(), QStringLiteral("انتخاب هفته"));
        QCOMPARE(banner->chipLabels(), chips);
        QCOMPARE(banner->showsRating(), rating);
        QCOMPARE(banner->shownTitle(), QStringLiteral("Post 3"));
        // The record names no picture, so the banner must stand at full height with its texts but
        // no image.
        QVERIFY(!banner->image()->showsImage());
    }

    // Wide banners take 9/16 of the width, held between 500 and 620: 800 gives 450 and is raised,
    // 1600 gives 900 and is cut. Compact ones add 210 and stop at 460: 320 gives 180 + 210 = 390,
    // while 580 would give about 536.
    void bannerHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("wide, 9/16") << 1024 << 576;
        QTest::newRow("wide floor") << 800 << 500;
        QTest::newRow("wide cap") << 1600 << 620;
        QTest::newRow("compact, plus 210") << 320 << 390;
        QTest::newRow("compact cap") << 580 << 460;
    }
    void bannerHeight()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QCOMPARE(SinglePostSectionHero::heightFor(width), height);
    }

    void updatedSeriesIcons_data()
    {
        QTest::addColumn<Json>("flags");
        QTest::addColumn<bool>("subtitled");
        QTest::addColumn<bool>("dubbed");
        QTest::newRow("captions only, no gap") << Json{{"is_subtitled", true}, {"is_dubbed", false}} << true << false;
        QTest::newRow("both, 6 px apart") << Json{{"is_subtitled", true}, {"is_dubbed", true}} << true << true;
        // Only a JSON true turns an icon on; the number 1 and the text "true" do not.
        QTest::newRow("1 and text true are not true") << Json{{"is_subtitled", 1}, {"is_dubbed", "true"}} << false << false;
        QTest::newRow("dubbed only") << Json{{"is_dubbed", true}} << false << true;
    }
    void updatedSeriesIcons()
    {
        QFETCH(Json, flags);
        QFETCH(bool, subtitled);
        QFETCH(bool, dubbed);
        // The card lives on the stack and is never shown, so the icon rectangles must follow from
        // its size alone, without a paint or a layout pass.
        UpdatedSeriesCard card(post(4, {{"flags", flags}, {"update_info", "  قسمت ۵  "}}));
        card.resize(300, 246);
        QCOMPARE(card.showsSubtitledIcon(), subtitled);
        QCOMPARE(card.showsDubbedIcon(), dubbed);
        const QList<QRect> icons = card.featureIconRects();
        // One rectangle for each icon shown, so a hidden icon leaves no empty slot behind.
        QCOMPARE(icons.size(), int(subtitled) + int(dubbed));
        // The last icon ends 12 px from the right edge. As right() is inclusive, that is pixel 287
        // of a card 300 wide.
        if (!icons.isEmpty())
            QCOMPARE(icons.last().right(), 300 - 12 - 1);
        // The number of pixels strictly between the two icons, hence the 1 taken off.
        if (icons.size() == 2)
            QCOMPARE(icons[1].left() - icons[0].right() - 1, 6);
        // The text comes back with its surrounding spaces, exactly as the record has it.
        QCOMPARE(card.updateText(), QStringLiteral("  قسمت ۵  "));
    }

    void collectionImages_data()
    {
        QTest::addColumn<Json>("collection");
        QTest::addColumn<QStringList>("images");
        // Builds one thumbnail record. A null image or poster leaves its key out altogether, and
        // the image may be an object with a url or plain text, since the two are read differently.
        const auto thumb = [](Json image, const char *poster) {
            Json record = Json::object();
            if (!image.is_null())
                record["image"] = image;
            if (poster)
                record["images"] = {{{"collection", "post_thumbnail"}, {"url", poster}}};
            return record;
        };
        QTest::newRow("nothing at all") << Json{{"title", "c"}} << QStringList();
        QTest::newRow("three distinct")
            << Json{{"post_thumbnails", {thumb(nullptr, "a"), thumb(nullptr, "b"), thumb(nullptr, "c")}}}
            << QStringList{"a", "b", "c"};
        // The URL "a" turns up three times, twice within one record and once in the next, and is
        // kept once at its first place.
        QTest::newRow("same URL as image and poster, and in two records")
            << Json{{"post_thumbnails", {thumb({{"url", "a"}}, "a"), thumb(nullptr, "a"), thumb(nullptr, "b")}}}
            << QStringList{"a", "b"};
        // Both " a" and "a " become "a", and the trimmed form is what ends up in the list.
        QTest::newRow("spaces are trimmed before comparing")
            << Json{{"post_thumbnails", {thumb({{"url", " a"}}, "a "), thumb(nullptr, "b")}}} << QStringList{"a", "b"};
        // The first record gives a, the second b and c, the third d and e. That makes five, so e
        // is cut, and the fourth record adds nothing.
        QTest::newRow("stops at four; a record may take it from three to five")
            << Json{{"post_thumbnails",
                     {thumb(nullptr, "a"), thumb({{"url", "b"}}, "c"), thumb({{"url", "d"}}, "e"), thumb(nullptr, "f")}}}
            << QStringList{"a", "b", "c", "d"};
        // Without thumbnail records the collection's own pictures serve, its image before its
        // poster.
        QTest::newRow("the collection's own image and poster")
            << Json{{"image", {{"url", "x"}}}, {"images", {{{"collection", "post_thumbnail"}, {"url", "y"}}}}}
            << QStringList{"x", "y"};
        QTest::newRow("its own, equal: one") << Json{{"image", {{"url", "x"}}}, {"images", {{{"collection", "post_thumbnail"}, {"url", "x"}}}}}
                                             << QStringList{"x"};
        // The number 5 is not an object and is skipped. The text "z" is used because that record
        // has no poster, and the image with a null url gives nothing, so only the poster "p"
        // remains.
        QTest::newRow("a text image is only the poster's fallback; a null url; non-object records")
            << Json{{"post_thumbnails", {5, thumb("z", nullptr), thumb({{"url", nullptr}}, "p")}}} << QStringList{"z", "p"};
        QTest::newRow("an image map is never taken again as its poster's text")
            << Json{{"post_thumbnails", {thumb({{"url", "a"}}, nullptr)}}} << QStringList{"a"};
    }
    void collectionImages()
    {
        QFETCH(Json, collection);
        QFETCH(QStringList, images);
        // The leading :: is needed: inside this class the plain name means the test slot, which
        // hides the free function under test.
        QCOMPARE(::collectionImages(Resource::fromJson(collection)), images);
    }

    void collectionCard()
    {
        const Json collection = {{"title", "Noir"},
                                 {"post_thumbnails",
                                  {{{"image", {{"url", "https://img.invalid/1.png"}}}},
                                   {{"image", {{"url", "https://img.invalid/2.png"}}}},
                                   {{"image", {{"url", "https://img.invalid/3.png"}}}}}}};
        // Captured by reference in the tap handler and declared before the window, so it outlives
        // the card.
        int taps = 0;
        auto *card = new CollectionCard(Resource::fromJson(collection), [&taps] { ++taps; });
        // The fixed size keeps the layout from stretching the card across the 1280 px window, so
        // its cells are laid out at a known size.
        card->setFixedSize(300, 286);
        Window frame(card, {1280, 720});
        // Without a count of its own: the number of thumbnail records.
        QCOMPARE(card->countText(), QStringLiteral("۳ عنوان"));
        const QList<AppNetworkImage *> cells = card->cells();
        // The card has four cells even for three pictures; they fill in order and the last stays
        // empty.
        QCOMPARE(cells.size(), 4);
        QCOMPARE(cells[2]->resolvedUrl(), QStringLiteral("https://img.invalid/3.png"));
        QVERIFY(cells[3]->resolvedUrl().isEmpty());
        // The cell without a picture shows the set's collection bookmark, 30 px, white at 0.54.
        auto *icon = cells[3]->findChild<IconView *>("collection-placeholder-icon");
        QVERIFY(icon && icon->isVisible());
        QCOMPARE(icon->icon(), AppIcon::CollectionsBookmark);
        QCOMPARE(icon->size(), QSize(30, 30));
        QCOMPARE(icon->color(), Theme::white(0.54));
        // Centres of rectangles with even and odd sides round differently, so a distance of 2 px
        // still counts as centred.
        QVERIFY((icon->mapTo(cells[3], icon->rect().center()) - cells[3]->rect().center()).manhattanLength() <= 2);
        // Each cell must be square, and its bottom right corner, mapped into the card's
        // coordinates, must lie within the card.
        for (AppNetworkImage *cell : cells) {
            QCOMPARE(cell->width(), cell->height());
            QVERIFY(card->rect().contains(cell->mapTo(card, cell->rect().bottomRight())));
        }
        // The click lands on a picture cell and not on the card's own surface, so the cell has to
        // let it through, and the card must report it exactly once.
        QTest::mouseClick(cells[0], Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void emptyRailsShowTheMessage()
    {
        auto *collections = new FeaturedCollectionsRail({});
        auto *series = new UpdatedSeriesRail({});
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(collections);
        layout->addWidget(series);
        Window frame(column, {1280, 720});
        // With no items the rail widget is not created at all, so rail() is null and callers have
        // to check it before use.
        QVERIFY(!collections->rail() && !series->rail());
        QVERIFY(collections->findChild<EmptyState *>()->isVisible());
        QVERIFY(series->findChild<EmptyState *>()->isVisible());
    }

    // Cards are made as they come near the view instead of all at once, so a long list does not
    // build thirty cards at the start.
    void railMakesCardsNearTheView()
    {
        QList<Resource> list;
        for (int i = 0; i < 30; ++i)
            list << post(i + 1);
        auto *rail = new UpdatedSeriesRail(list);
        Window frame(rail, {1280, 720});
        HomeCardRail *cards = rail->rail();
        // Read from the viewport rather than assumed. For a view of 1280 the formula below gives
        // 1824 / 312 = 5 in whole numbers, plus 1, so 6 cards.
        const int view = cards->viewport()->width();
        const int made = cards->cardCount();
        // The visible cards and those within 560 px beyond: (view + 560 - 16) / 312 + 1.
        QCOMPARE(made, (view + 560 - 16) / (300 + 12) + 1);
        QVERIFY(made < 30);
        // Jumping to the end must create the cards there during the call, as the last card, index
        // 29, is asked for with no event loop in between.
        cards->horizontalScrollBar()->setValue(cards->horizontalScrollBar()->maximum());
        QVERIFY(cards->cardAt(29));
        // Cards run from the right under a right-to-left page.
        QVERIFY(cards->cardRect(0).right() > cards->cardRect(1).right());
    }

    // Being signed out outranks the preloaded list: one is present here, yet the section stays
    // hidden with no height.
    void railSignedOutShowsAndAsksNothing()
    {
        FakeRailService service;
        service.signedIn = false;
        service.preload = QList<LastPlaybackEntry>{entry(1)};
        auto *rail = new LastPlaybackHomeSection(service.services());
        Window frame(rail, {1280, 720});
        QVERIFY(!rail->isShowing());
        QCOMPARE(rail->height(), 0);
        QCOMPARE(service.cachedCalls + service.liveCalls, 0);
        // An explicit reload must stop at the same check, so neither counter moves.
        spawn(rail->reloadFromApi());
        QCOMPARE(service.cachedCalls + service.liveCalls, 0);
    }

    // The preloaded list appears at once, and the service's answer then replaces it. Entry 2
    // differs only in its position, 65 against 70, which tells which list is on show.
    void railShowsPreloadThenTheServicesList()
    {
        FakeRailService service;
        service.preload = QList<LastPlaybackEntry>{entry(1), entry(2)};
        service.live = {entry(1), entry(2, 70)};   // one position moved
        auto *rail = new LastPlaybackHomeSection(service.services());
        Window frame(rail, {1280, 720});
        // Read before any answer has been released, so these two cards can only come from the
        // preload.
        QCOMPARE(rail->cards().size(), 2);
        QCOMPARE(rail->shownEntries()[1].position, 65);
        QSignalSpy shown(rail, &LastPlaybackHomeSection::entriesShown);
        // The call must be waiting before release() is used, and this retry gives the rail the
        // time to make it.
        QTRY_COMPARE(service.liveCalls, 1);
        service.release();
        QVERIFY(shown.wait());
        QCOMPARE(rail->shownEntries()[1].position, 70);
        QCOMPARE(rail->rail()->height(), 205);
    }

    // No preload, and both the cached and the live lists are empty, so the section has nothing to
    // show at any stage and must take no space.
    void railNeverShowsAnEmptyList()
    {
        FakeRailService service;
        auto *rail = new LastPlaybackHomeSection(service.services());
        Window frame(rail, {1280, 720});
        QVERIFY(!rail->isShowing());
        // Compared without a retry: with no preload, the cached list must already have been asked
        // for by now.
        QCOMPARE(service.cachedCalls, 1);
        QTRY_COMPARE(service.liveCalls, 1);
        QSignalSpy shown(rail, &LastPlaybackHomeSection::entriesShown);
        service.release();
        // The signal comes even for an empty answer, so it marks the end of a load and does not
        // mean that cards are visible.
        QVERIFY(shown.wait());
        QVERIFY(!rail->isShowing());
        QCOMPARE(rail->height(), 0);
    }

    // The live call is never released here, so the card can only come from the cached list. At the
    // end of the test the fake's destruction ends that waiting call.
    void railCachedListWhenNothingIsShown()
    {
        FakeRailService service;
        service.cached = {entry(5)};
        auto *rail = new LastPlaybackHomeSection(service.services());
        Window frame(rail, {1280, 720});
        QTRY_COMPARE(rail->cards().size(), 1);
        QCOMPARE(rail->cards().first()->entry().fileId, 5);
    }

    void reloadKeepsTheCardsOfAnEqualList_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("sameCards");
        QTest::newRow("equal in the eight fields") << 0 << true;
        // The file's url is not among the compared fields, so changing it must not rebuild the
        // cards.
        QTest::newRow("a field outside the eight differs") << 1 << true;
        QTest::newRow("one position differs") << 2 << false;
    }
    // Cards are compared as pointers: the same pointers mean the rail kept its widgets, different
    // ones that it rebuilt them.
    void reloadKeepsTheCardsOfAnEqualList()
    {
        QFETCH(int, change);
        QFETCH(bool, sameCards);
        FakeRailService service;
        service.preload = QList<LastPlaybackEntry>{entry(1), entry(2)};
        // The first live answer equals the preload, so the cards have settled before the change
        // under test is made.
        service.live = *service.preload;
        auto *rail = new LastPlaybackHomeSection(service.services());
        Window frame(rail, {1280, 720});
        QTRY_COMPARE(service.liveCalls, 1);
        service.release();
        QTRY_VERIFY(rail->cards().size() == 2);
        // Lets work queued by the first answer finish, so the pointers stored next belong to the
        // cards that stay.
        QCoreApplication::processEvents();
        const QList<LastPlaybackCard *> before = rail->cards();
        if (change == 1)
            service.live[0].url = QStringLiteral("https://files.invalid/other.mp4");
        if (change == 2)
            service.live[1].position += 1;
        // The task is kept so that its end can be awaited. The second reload is started before the
        // first is answered, which is the case where they have to share one call.
        auto reload = rail->reloadFromApi();
        auto joined = rail->reloadFromApi();   // a second pull joins the first
        // One call from the start of the rail and one for both reloads together.
        QTRY_COMPARE(service.liveCalls, 2);
        service.release();
        // Both tasks must finish after a single release. They are moved because a task can be
        // handed over but not copied.
        testsupport::waitTask(std::move(reload));
        testsupport::waitTask(std::move(joined));
        QCoreApplication::processEvents();
        // Checked again once everything has run, so a third call made late would show up too.
        QCOMPARE(service.liveCalls, 2);
        QCOMPARE(rail->cards() == before, sameCards);
        QCOMPARE(rail->shownEntries()[1].position, service.live[1].position);
    }

    void cardTexts_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("positionText");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<bool>("showsSubtitle");
        QTest::addColumn<QString>("artwork");
        QTest::addColumn<QString>("spokenValue");
        // 65 of 3725 is about 1.74 %, rounded to 2. The hour appears only when there is one: 65 s
        // reads 01:05, while 3725 s reads 1:02:05.
        QTest::newRow("a share and the total") << qint64(65) << qint64(3725) << QStringLiteral("فصل ۱") << QStringLiteral("c.png")
                                               << QStringLiteral("01:05") << QStringLiteral("2%  •  1:02:05") << true
                                               << QStringLiteral("c.png") << QStringLiteral("2 درصد");
        // Without a duration there is nothing to divide by, so the share is 0 and the total is
        // left out. A subtitle of spaces counts as none, and an empty cover falls back to the
        // poster.
        QTest::newRow("no duration: 0 % and no total") << qint64(3725) << qint64(0) << QStringLiteral("   ") << QString()
                                                      << QStringLiteral("1:02:05") << QStringLiteral("0%") << false
                                                      << QStringLiteral("p.png") << QStringLiteral("0 درصد");
        // The share stops at 100 while the position text still gives the real 200 s as 03:20.
        QTest::newRow("past the end counts as whole") << qint64(200) << qint64(100) << QString() << QString()
                                                      << QStringLiteral("03:20") << QStringLiteral("100%  •  01:40") << false
                                                      << QStringLiteral("p.png") << QStringLiteral("100 درصد");
        // 1 of 200 is exactly 0.5 %; cutting off the fraction would give 0 instead of 1.
        QTest::newRow("a half rounds up") << qint64(1) << qint64(200) << QString() << QString() << QStringLiteral("00:01")
                                          << QStringLiteral("1%  •  03:20") << false << QStringLiteral("p.png")
                                          << QStringLiteral("1 درصد");
    }
    void cardTexts()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(QString, subtitle);
        QFETCH(QString, cover);
        QFETCH(QString, positionText);
        QFETCH(QString, progressText);
        QFETCH(bool, showsSubtitle);
        QFETCH(QString, artwork);
        LastPlaybackEntry e = entry(1, position, duration);
        e.subtitle = subtitle;
        e.cover = cover;
        e.poster = QStringLiteral("p.png");
        int taps = 0;
        LastPlaybackCard card(e, [&taps] { ++taps; });
        card.resize(310, 205);
        QCOMPARE(card.positionText(), positionText);
        QCOMPARE(card.progressText(), progressText);
        QCOMPARE(card.showsSubtitle(), showsSubtitle);
        QCOMPARE(card.artwork()->resolvedUrl(), artwork);
        // Assistive technology reads the bar itself as a progress bar, with its name and value.
        QFETCH(QString, spokenValue);
        // The interface is asked for on the bar itself, not on the card, as the name, role and
        // value have to sit on that widget.
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(card.progressBar());
        QVERIFY(bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("میزان پیشرفت پخش"));
        QCOMPARE(bar->text(QAccessible::Value), spokenValue);
        // The expected number is the part of the spoken text before the space, so "2 درصد" must
        // match a current value of 2.
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), spokenValue.split(u' ').first().toInt());
        // Until here the card was only resized. Showing it runs its layout, without which the
        // bar's geometry could not be relied on.
        card.show();
        // The bar has 14 px on either side, so a card 310 wide leaves it 282.
        QCOMPARE(card.progressBar()->geometry().size(), QSize(310 - 28, 5));
        QCOMPARE(card.progressBar()->x(), 14);
        QTest::mouseClick(&card, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // Opening a card starts the player through the service, and the rail asks for the live list
    // again once that call ends. The fake's player ends at once, so the reload follows directly.
    void resumeReloadsAfterThePlayerCloses()
    {
        FakeRailService service;
        service.preload = QList<LastPlaybackEntry>{entry(1)};
        service.live = {entry(1)};
        auto *rail = new LastPlaybackHomeSection(service.services());
        Window frame(rail, {1280, 720});
        QTRY_COMPARE(service.liveCalls, 1);
        service.release();
        QTRY_COMPARE(rail->cards().size(), 1);
        // Set before the click, so the second answer carries the new position; the first has
        // already been delivered.
        service.live = {entry(1, 900)};
        QTest::mouseClick(rail->cards().first(), Qt::LeftButton);
        QCOMPARE(service.opened, 1);
        QTRY_COMPARE(service.liveCalls, 2);
        // Created once the second call is waiting, so the signal it catches belongs to the reload
        // and not to the first load.
        QSignalSpy shown(rail, &LastPlaybackHomeSection::entriesShown);
        service.release();
        QVERIFY(shown.wait());
        QCOMPARE(rail->shownEntries().first().position, 900);
    }
};

// Supplies the program's entry point for this test class. The moc include below it is needed
// because classes with Q_OBJECT are declared in this source file and not in a header; without it
// their signals and slots would have no generated code.
APP_TEST_MAIN(TestHomeRails)
#include "tst_home_rails.moc"
