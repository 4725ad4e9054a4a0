// A title's real detail screen at 1280 x 720, offscreen, its images warm, once with its plain frame
// and once inside a themed experience (a stand-in of the Silo theme with the frame's 420 ms animated
// theme), the animation clock moved by hand at 1/60 s a frame. Each scene runs on both pages in one
// run and prints the median and worst GUI-thread cost of a frame (scroll offset, animation ticks,
// layout, paint) and the themed-to-plain ratio:
//   scroll      120 px a frame from top to bottom and back (goals: median under 8 ms, worst under 16);
//   switching   the same scrolling while the theme is switched on and off every 30 frames.
// The Rick and Morty page (its own experience) beside the same page plain: scrolled in each world
// with the motes running, and the frame cost of the 2700 ms firing, 10 s of choosing, the 1050 ms
// transit and the exit; then the worlds' events: the Froopyland hand carrying the poster off, the
// Microverse page scrolled with the cable following the pointer over three burnt parts, 5 s of the cable
// following a pointer path, and ten shocks in a row on parts and controls.
// The Interstellar page beside the same page plain: scrolled themed with its twinkling chrome and the
// turning play ring, and the frame cost of the alignment with its stars, the transit and the exit pulse.
// The Money Heist page beside the same page plain: the vault while its rings turn, the 1900 ms
// opening, the themed page scrolled with its route pulse and gear, and the 760 ms sweep. The House
// of the Dragon page likewise: the 2600 ms hatch, the forged page scrolled with its embers, and the
// 1300 ms cooling.
// The Breaking Bad page beside the same page plain: the lab with the flask filling and bubbles, the
// 6 s mist, 600 frames of the blueprint, the themed page scrolled with the blueprint running, and
// the 600 ms ventilation.
// The Harry Potter film page the same way: scrolled with the house loop running, and the house
// stage with a moving wand and a change of house.
// The run ends with the worst frame of each page and the scene holding it, the worst of the whole run,
// and every scene whose median reaches 8 ms or whose worst frame reaches 33 ms; it prints the core
// count and the load average at its start and end, since a loaded machine stretches every frame.
// Exits non-zero only when the result is broken (no images, no experience, the theme not applied),
// never on timing alone. With --screenshot PREFIX it leaves a picture of each page, and with
// --size WxH after it the window takes that size. With BENCH_SLOW=MS in the environment it names each
// frame over MS ms with its time span, to look at under `perf record -k mono`, and with
// BENCH_ONLY=PAGE[,PAGE...] it runs only the named pages' scenes (silo, rick-and-morty, ...).
#include "bench_detail_pictures.h"
#include "bench_fonts.h"
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/breaking_bad/breaking_bad_blueprint.h"
#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/harry_potter/harry_potter_stage.h"
#include "features/special_experience/open_detail_look.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/stranger_things/stranger_things_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/network_image.h"

#include "experiences.h"
#include "manual_animation_clock.h"
#include "test_main.h"
#include "test_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Whether BENCH_ONLY (unset: every page) names the page.
bool wanted(const char *page)
{
    const char *only = std::getenv("BENCH_ONLY");
    return !only || !*only || QString::fromLatin1(only).split(u',').contains(QLatin1String(page));
}

constexpr int kStep = 120;
constexpr int kRoundTrips = 4;
constexpr int kSwitchEvery = 30;

// The bench's own theme on the Silo frame: a toggle that applies the look and its animated theme.
class BenchExperience : public ExperienceHost {
public:
    BenchExperience(const QString &key, QWidget *child)
        : ExperienceHost(experienceFrameValues(ExperienceKind::Silo), key, child, new SiloScope)
    {
    }
    void toggle()
    {
        m_active = !m_active;
        static_cast<SiloScope *>(scope())->setActive(m_active);
        syncPhase();
    }
    bool isIdle() const override { return !m_active; }

protected:
    void runWayOut() override { toggle(); }
    bool isThemeApplied() const override { return m_active; }
    AppTheme appliedTheme() const override
    {
        AppTheme theme;
        theme.primary = QColor::fromRgba(0xFFE3A63A);
        theme.background = QColor::fromRgba(0xFF080A09);
        theme.surface = QColor::fromRgba(0xFF20231F);
        return theme;
    }

private:
    bool m_active = false;
};

std::vector<int> offsets(int bottom, int trips)
{
    std::vector<int> values;
    for (int trip = 0; trip < trips; ++trip) {
        for (int v = kStep; v < bottom; v += kStep)
            values.push_back(v);
        values.push_back(bottom);
        for (int v = bottom - kStep; v > 0; v -= kStep)
            values.push_back(v);
        values.push_back(0);
    }
    return values;
}

// 1/60 s a frame in whole milliseconds: 17, 17, 16, ...
qint64 frameStep(int frame)
{
    return frame % 3 == 2 ? 16 : 17;
}

// Seconds on the monotonic clock, the one `perf record -k mono` stamps its samples with.
double monotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Scene {
    std::vector<double> frames;
    std::vector<double> starts;   // when each frame began, in monotonicSeconds()
    void append(const Scene &more)
    {
        frames.insert(frames.end(), more.frames.begin(), more.frames.end());
        starts.insert(starts.end(), more.starts.begin(), more.starts.end());
    }
    double median() const { return percentile(frames, 0.5); }
    double worst() const { return *std::max_element(frames.begin(), frames.end()); }
    std::size_t worstAt() const { return std::size_t(std::max_element(frames.begin(), frames.end()) - frames.begin()); }
};

// Every printed scene, so the run ends with the worst frame of each page and the scene holding it.
struct Printed {
    std::string page, scene;
    double median, worst;
    std::size_t worstAt;
};
std::vector<Printed> &printed()
{
    static std::vector<Printed> scenes;
    return scenes;
}
std::string &currentPage()
{
    static std::string page;
    return page;
}

void beginPage(const char *slug, const char *detail = "")
{
    currentPage() = slug;
    std::printf("detail screen of %s%s at 1280 x 720\n", slug, detail);
}

void remember(const char *name, const Scene &scene)
{
    printed().push_back({currentPage(), name, scene.median(), scene.worst(), scene.worstAt()});
}

// The machine's share of the run: a loaded machine stretches every frame.
std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().split(' ').mid(0, 3).join(' ').toStdString();
}

constexpr double kMedianGoal = 8, kWorstGoal = 33;

void printSummary()
{
    std::printf("worst frame of each page (goals: every scene's median under %.0f ms, worst under %.0f ms):\n", kMedianGoal, kWorstGoal);
    std::vector<std::string> pages;
    for (const Printed &p : printed()) {
        if (std::find(pages.begin(), pages.end(), p.page) == pages.end())
            pages.push_back(p.page);
    }
    const auto worstOf = [](const std::string *page) {
        const Printed *worst = nullptr;
        for (const Printed &p : printed()) {
            if ((!page || p.page == *page) && (!worst || p.worst > worst->worst))
                worst = &p;
        }
        return worst;
    };
    for (const std::string &page : pages) {
        const Printed *w = worstOf(&page);
        std::printf("  %-44s %7.2f ms in %s (frame %zu)\n", page.c_str(), w->worst, w->scene.c_str(), w->worstAt);
    }
    if (const Printed *w = worstOf(nullptr))
        std::printf("worst frame of the run: %.2f ms in %s, %s (frame %zu)\n", w->worst, w->page.c_str(), w->scene.c_str(), w->worstAt);
    for (const Printed &p : printed()) {
        if (p.median >= kMedianGoal || p.worst >= kWorstGoal)
            std::printf("over a goal: %s, %s: median %.2f ms, worst %.2f ms\n", p.page.c_str(), p.scene.c_str(), p.median, p.worst);
    }
}

Scene scroll(DetailScreen *screen, testsupport::ManualAnimationClock &clock, const std::function<void(int)> &everyFrame)
{
    QScrollArea *view = screen->page()->scrollArea();
    const std::vector<int> values = offsets(view->verticalScrollBar()->maximum(), kRoundTrips);
    Scene scene;
    int frame = 0;
    for (int value : values) {
        QElapsedTimer work;
        work.start();
        scene.starts.push_back(monotonicSeconds());
        if (everyFrame)
            everyFrame(frame);
        view->verticalScrollBar()->setValue(value);
        clock.advance(frameStep(frame), frameStep(frame));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen->repaint();
        scene.frames.push_back(work.nsecsElapsed() / 1e6);
        ++frame;
    }
    return scene;
}

// Moves the clock `ms` at 1/60 s a frame, timing each frame's work.
Scene animate(QWidget *screen, testsupport::ManualAnimationClock &clock, qint64 ms, const std::function<void(int)> &everyFrame = {})
{
    Scene scene;
    int frame = 0;
    for (qint64 passed = 0; passed < ms; passed += frameStep(frame), ++frame) {
        QElapsedTimer work;
        work.start();
        scene.starts.push_back(monotonicSeconds());
        if (everyFrame)
            everyFrame(frame);
        clock.advance(frameStep(frame), frameStep(frame));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen->repaint();
        scene.frames.push_back(work.nsecsElapsed() / 1e6);
    }
    return scene;
}

// With BENCH_SLOW=MS, each frame of the scene over MS ms and its time span.
void printSlowFrames(const char *name, const Scene &scene)
{
    if (const char *slow = std::getenv("BENCH_SLOW")) {
        const double over = std::atof(slow);
        for (std::size_t i = 0; i < scene.frames.size() && i < scene.starts.size(); ++i) {
            if (scene.frames[i] > over)
                std::printf("slow %s/%s frame %zu %.2f ms: perf report --time %.6f,%.6f\n", currentPage().c_str(), name, i,
                            scene.frames[i], scene.starts[i], scene.starts[i] + scene.frames[i] / 1000);
        }
    }
}

void printScene(const char *name, const Scene &scene, const Scene &plain)
{
    if (scene.frames.empty())
        return;
    remember(name, scene);
    printSlowFrames(name, scene);
    std::printf("%-18s %4zu frames: median %.2f ms, worst %.2f ms (frame %zu)", name, scene.frames.size(), scene.median(),
                scene.worst(), scene.worstAt());
    if (!plain.frames.empty())
        std::printf("; plain median %.2f ms, worst %.2f ms; ratio median %.2fx, worst %.2fx", plain.median(), plain.worst(),
                    scene.median() / plain.median(), scene.worst() / plain.worst());
    std::printf("\n");
}

using BuildPage = std::function<DetailScreen *(const Resource &)>;
using Check = std::function<void(bool, const char *)>;

// The title's record served under its slug, and the plain scenes of its page: scrolled, and still
// for a second (the peer of the sequences, which scroll nothing).
Resource servedTitle(TestServer &server, const QString &slug)
{
    const Json record = Json::parse(experienceRecord(slug, server.url(QStringLiteral("/media"))).dump());
    server.on("GET", QStringLiteral("/api/posts/") + slug, TestResponse::json(QByteArray::fromStdString(Json{{"data", record}}.dump())));
    return Resource::fromJson(record);
}

void plainScenes(ExperienceKind kind, const Resource &post, const BuildPage &build, Scene &scrolled, Scene &still)
{
    ExperienceRegistration none(kind, [](const QString &, QWidget *) -> ExperienceHost * { return nullptr; });
    DetailScreen *screen = build(post);
    testsupport::ManualAnimationClock clock;
    scroll(screen, clock, {});
    scrolled = scroll(screen, clock, {});
    still = animate(screen, clock, 1000);
    delete screen;
}

void benchMoneyHeist(TestServer &server, const BuildPage &build, QWidget &window, const QString &screenshots, const Check &check)
{
    const Resource post = servedTitle(server, QStringLiteral("money-heist-2017"));
    Scene plainScroll, plainStill;
    plainScenes(ExperienceKind::MoneyHeist, post, build, plainScroll, plainStill);
    DetailScreen *screen = build(post);
    auto *heist = screen->findChild<MoneyHeistExperience *>();
    check(heist != nullptr, "the money heist page has its experience");
    if (heist) {
        testsupport::ManualAnimationClock clock;
        const auto shot = [&](const char *name) {
            if (!screenshots.isEmpty())
                window.grab().save(screenshots + QLatin1String(name) + QStringLiteral(".png"));
        };
        heist->start();
        // A turn every 6 frames, round and round the three rings.
        int turns = 0;
        const Scene rings = animate(screen, clock, 4000, [&](int frame) {
            if (frame % 6 == 0)
                heist->adjustRing(turns++ % 3, +1);
        });
        shot("heist-vault");
        while (heist->ringValues() != MoneyHeistExperience::kPlan)
            heist->adjustRing(heist->ringValues()[0] != 2 ? 0 : heist->ringValues()[1] != 4 ? 1 : 2, +1);
        heist->tryOpen();
        const Scene opening = animate(screen, clock, MoneyHeistExperience::kOpenMs + 100);
        check(heist->phase() == MoneyHeistPhase::themed, "the right code opens the vault");
        animate(screen, clock, 600);
        check(DetailLook::of(screen->page()->hero()).name == QLatin1String("money-heist"), "the vault page takes its look");
        scroll(screen, clock, {});
        const Scene themed = scroll(screen, clock, {});
        screen->page()->scrollArea()->verticalScrollBar()->setValue(0);
        animate(screen, clock, 100);
        shot("heist-themed");
        heist->exit();
        const Scene sweep = animate(screen, clock, MoneyHeistExperience::kExitMs + 100);
        check(heist->isIdle(), "the sweep returns to the plain page");
        beginPage("money-heist-2017");
        printScene("vault scroll", themed, plainScroll);
        printScene("rings turning", rings, plainStill);
        printScene("opening", opening, plainStill);
        printScene("sweep", sweep, plainStill);
    }
    delete screen;
}

void benchHouseOfDragon(TestServer &server, const BuildPage &build, QWidget &window, const QString &screenshots, const Check &check)
{
    const Resource post = servedTitle(server, QStringLiteral("house-of-the-dragon"));
    Scene plainScroll, plainStill;
    plainScenes(ExperienceKind::HouseOfDragon, post, build, plainScroll, plainStill);
    DetailScreen *screen = build(post);
    auto *dragon = screen->findChild<HouseOfDragonExperience *>();
    check(dragon != nullptr, "the house of the dragon page has its experience");
    if (dragon) {
        testsupport::ManualAnimationClock clock;
        const auto shot = [&](const char *name) {
            if (!screenshots.isEmpty())
                window.grab().save(screenshots + QLatin1String(name) + QStringLiteral(".png"));
        };
        dragon->hatch();
        Scene hatch = animate(screen, clock, HouseOfDragonExperience::kHatchMs / 2);
        shot("dragon-hatch-half");
        const Scene rest = animate(screen, clock, HouseOfDragonExperience::kHatchMs / 2 + 100);
        hatch.append(rest);
        check(dragon->phase() == DragonExperiencePhase::forged, "the hatch forges the page");
        animate(screen, clock, 600);
        check(DetailLook::of(screen->page()->hero()).name == QLatin1String("dragon"), "the forged page takes its look");
        scroll(screen, clock, {});
        const Scene forged = scroll(screen, clock, {});
        screen->page()->scrollArea()->verticalScrollBar()->setValue(0);
        animate(screen, clock, 100);
        shot("dragon-forged");
        dragon->coolFire();
        const Scene cooling = animate(screen, clock, HouseOfDragonExperience::kCoolingMs + 100);
        check(dragon->isIdle(), "the cooling returns to the plain page");
        beginPage("house-of-the-dragon");
        printScene("forged scroll", forged, plainScroll);
        printScene("hatch", hatch, plainStill);
        printScene("cooling", cooling, plainStill);
    }
    delete screen;
}

// The Breaking Bad page, plain and themed; answers false when the result is broken.
bool benchBreakingBad(TestServer &server, const std::function<DetailScreen *(const Resource &)> &buildOf,
                      const std::function<void(const char *)> &shot)
{
    const Json record = Json::parse(experienceRecord(QStringLiteral("breaking-bad"), server.url(QStringLiteral("/media"))).dump());
    server.on("GET", QStringLiteral("/api/posts/breaking-bad"), TestResponse::json(QByteArray::fromStdString(Json{{"data", record}}.dump())));
    const Resource post = Resource::fromJson(record);
    Scene plainScroll, plainStill;
    {
        ExperienceRegistration none(ExperienceKind::BreakingBad, [](const QString &, QWidget *) -> ExperienceHost * { return nullptr; });
        DetailScreen *screen = buildOf(post);
        testsupport::ManualAnimationClock clock;
        scroll(screen, clock, {});
        plainScroll = scroll(screen, clock, {});
        plainStill = animate(screen, clock, 1000);
        delete screen;
    }
    DetailScreen *screen = buildOf(post);
    auto *experience = screen->findChild<BreakingBadExperience *>();
    bool ok = experience != nullptr;
    if (!experience) {
        std::printf("BROKEN: the breaking bad page has its experience\n");
        delete screen;
        return false;
    }
    testsupport::ManualAnimationClock clock;
    experience->toggle();
    animate(screen, clock, 200);
    // A wrong drop (bubbles), then two right ones (each fills for 320 ms).
    Scene lab = animate(screen, clock, 1500, [&](int frame) {
        if (!experience->lab())
            return;
        if (frame == 0)
            experience->lab()->add(LabDrop::yellow);
        else if (frame == 45)
            experience->lab()->add(LabDrop::blue);
        else if (frame == 70)
            experience->lab()->add(LabDrop::yellow);
    });
    shot("breaking-bad-lab");
    if (experience->lab())
        experience->lab()->add(LabDrop::clear);
    const bool themed = experience->completed() && DetailLook::of(screen->page()->hero()).name == QLatin1String("lab");
    Scene mist = animate(screen, clock, 3000);
    shot("breaking-bad-themed-mist");
    Scene mistRest = animate(screen, clock, 3100);
    mist.append(mistRest);
    const bool mistDone = !experience->mist();
    Scene blueprint;
    for (int frame = 0; frame < 600; ++frame) {
        Scene one = animate(screen, clock, frameStep(frame));
        blueprint.append(one);
    }
    scroll(screen, clock, {});
    Scene themedScroll = scroll(screen, clock, {});
    screen->page()->scrollArea()->verticalScrollBar()->setValue(0);
    animate(screen, clock, 100);
    shot("breaking-bad-themed");
    experience->toggle();
    Scene venting = animate(screen, clock, 300);
    shot("breaking-bad-venting-half");
    Scene ventRest = animate(screen, clock, 400);
    venting.append(ventRest);
    const bool idle = experience->isIdle();
    beginPage("breaking-bad");
    printScene("breaking-bad scroll", themedScroll, plainScroll);
    printScene("lab filling", lab, plainStill);
    printScene("mist 6 s", mist, plainStill);
    printScene("blueprint 600 f", blueprint, plainStill);
    printScene("ventilation", venting, plainStill);
    const auto check = [&ok](bool good, const char *what) {
        if (!good) {
            std::printf("BROKEN: %s\n", what);
            ok = false;
        }
    };
    check(themed, "the solved lab themes the page");
    check(mistDone, "the mist rises once");
    check(idle, "the ventilation returns to idle");
    check(themedScroll.frames.size() > 4, "the themed page scrolls");
    delete screen;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    setUpAsTheClient(app);
    const QStringList arguments = app.arguments();
    const QString screenshots = arguments.size() > 2 && arguments[1] == u"--screenshot" ? arguments[2] : QString();
    // --size WxH after the pictures' prefix: the window of every page (1280x720 unless given).
    QSize windowSize(1280, 720);
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--size")); at > 0 && at + 1 < arguments.size()) {
        const QStringList parts = arguments[at + 1].split(u'x');
        if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
            windowSize = QSize(parts[0].toInt(), parts[1].toInt());
    }
    installThemedPieces();

    TestServer server;
    const QByteArray cover = picture({1920, 1080}, 30), poster = picture({600, 900}, 90);
    server.onPrefix("GET", QStringLiteral("/media/covers/"), [&](const TestRequest &) { return TestResponse::ok(cover, "image/jpeg"); });
    server.onPrefix("GET", QStringLiteral("/media/posters/"), [&](const TestRequest &) { return TestResponse::ok(poster, "image/jpeg"); });
    const Json full = Json::parse(experienceRecord(QStringLiteral("silo"), server.url(QStringLiteral("/media"))).dump());
    server.on("GET", QStringLiteral("/api/posts/silo"), TestResponse::json(QByteArray::fromStdString(Json{{"data", full}}.dump())));
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    const Resource post = Resource::fromJson(full);

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(windowSize);
    window.show();

    // Builds the title's screen and waits (on the wall clock, before the manual clock takes over)
    // until its images show and its live record has arrived.
    const auto buildOf = [&](const Resource &record) -> DetailScreen * {
        auto *screen = new DetailScreen(record);
        layout->addWidget(screen);
        QElapsedTimer wait;
        wait.start();
        while (!imagesShown(screen->page()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        return screen;
    };
    const auto build = [&] { return buildOf(post); };

    std::printf("%d logical cores, load average %s at the start\n", QThread::idealThreadCount(), loadAverage().c_str());
    bool broken = false;
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };
    if (wanted("silo")) {
        // The plain page: no experience of the theme is registered, so the plain frame wraps it.
        DetailScreen *plain = build();
        const bool plainShown = imagesShown(plain->page());
        Scene plainScroll, plainSwitching;
        {
            testsupport::ManualAnimationClock clock;
            scroll(plain, clock, {});   // the first pass paints every part once
            plainScroll = scroll(plain, clock, {});
            plainSwitching = scroll(plain, clock, [](int) {});
        }
        if (!screenshots.isEmpty())
            window.grab().save(screenshots + QStringLiteral("plain-1280x720.png"));
        delete plain;

        QPointer<BenchExperience> experience;
        ExperienceRegistration registration(ExperienceKind::Silo, [&experience](const QString &key, QWidget *child) {
            return experience = new BenchExperience(key, child);
        });
        DetailScreen *themed = build();
        const bool themedShown = imagesShown(themed->page());
        bool applied = false;
        Scene themedScroll, themedSwitching;
        if (experience) {
            testsupport::ManualAnimationClock clock;
            experience->toggle();
            clock.advance(600);
            applied = DetailLook::of(themed->page()->hero()).name == QLatin1String("silo");
            scroll(themed, clock, {});
            themedScroll = scroll(themed, clock, {});
            themedSwitching = scroll(themed, clock, [&](int frame) {
                if (frame % kSwitchEvery == 0)
                    experience->toggle();
            });
            if (!experience->isIdle())
                experience->toggle();
            clock.advance(600);
            experience->toggle();
            clock.advance(600);
        }
        if (!screenshots.isEmpty())
            window.grab().save(screenshots + QStringLiteral("themed-1280x720.png"));

        beginPage("silo", ", plain frame and themed experience");
        const auto report = [](const char *name, const Scene &plainScene, const Scene &themedScene) {
            if (plainScene.frames.empty() || themedScene.frames.empty())
                return;
            remember(name, themedScene);
            printSlowFrames(name, themedScene);
            std::printf("%-10s %zu frames: plain median %.2f ms, worst %.2f ms; themed median %.2f ms, worst %.2f ms; "
                        "themed/plain median %.2fx, worst %.2fx (goals 8 and 16)\n",
                        name, themedScene.frames.size(), plainScene.median(), plainScene.worst(), themedScene.median(),
                        themedScene.worst(), themedScene.median() / plainScene.median(),
                        themedScene.worst() / plainScene.worst());
        };
        report("scroll", plainScroll, themedScroll);
        report("switching", plainSwitching, themedSwitching);

        check(plainShown && themedShown, "both pages show their cover and poster");
        check(bool(experience), "the registered experience wraps the themed page");
        check(applied, "the themed page takes the theme's look");
        check(plainScroll.frames.size() > 4, "the page scrolls");
        delete themed;
    }

    if (wanted("rick-and-morty")) {
        // Rick and Morty: the plain pass hides the theme's own registration behind one that makes none.
        const Resource rickPost = servedTitle(server, QStringLiteral("rick-and-morty"));
        Scene rickPlainScroll, rickPlainStill;
        plainScenes(ExperienceKind::RickAndMorty, rickPost, buildOf, rickPlainScroll, rickPlainStill);
        DetailScreen *rickScreen = buildOf(rickPost);
        auto *rickExperience = rickScreen->findChild<RickAndMortyExperience *>();
        check(rickExperience != nullptr, "the rick and morty page has its experience");
        if (rickExperience) {
            testsupport::ManualAnimationClock clock;
            const auto shot = [&](const char *name) {
                if (!screenshots.isEmpty())
                    window.grab().save(screenshots + QLatin1String(name) + QStringLiteral(".png"));
            };
            Scene firing, choosing, transit, exiting;
            Scene worlds[2];
            Scene grab, burntScroll, cable, shocks;
            QWidget *stage = rickExperience->stage();
            const auto centreOf = [stage](const QWidget *w) { return QPointF(w->mapTo(stage, w->rect().center())); };
            const auto press = [&](QPointF at) { rickExperience->handlePointerDown(stage->mapToGlobal(at), at); };
            // A pointer wandering over the page: a slow loop with a quicker wobble.
            const auto pointerAt = [stage](int frame) {
                const double t = frame / 60.0;
                return QPointF(stage->width() * (0.5 + 0.32 * std::sin(0.9 * t) + 0.05 * std::sin(5.3 * t)),
                               stage->height() * (0.5 + 0.3 * std::cos(0.7 * t) + 0.05 * std::cos(4.1 * t)));
            };
            const auto slot = [&](const char *member) {
                return rickScreen->findChild<RickMortyArtifactSlot *>(QStringLiteral("rick-morty-artifact-") + QLatin1String(member));
            };
            for (int w = 0; w < 2; ++w) {
                rickExperience->openPortals();
                firing = animate(rickScreen, clock, RickAndMortyExperience::kFiringMs);
                rickExperience->selectPortal(w);
                choosing = animate(rickScreen, clock, 10000);
                if (w == 1)
                    shot("rick-choosing");
                rickExperience->chooseWorld(rickMortyWorldAt(w));
                transit = animate(rickScreen, clock, RickAndMortyExperience::kTransitionMs / 2);
                if (w == 0)
                    shot("rick-transit-half");
                Scene rest = animate(rickScreen, clock, RickAndMortyExperience::kTransitionMs / 2 + 100);
                transit.append(rest);
                check(rickExperience->phase() == RickMortyPhase::themed, "a world is applied after the transit");
                if (w == 0) {
                    // The hand carrying the poster off, timed from its first frame.
                    for (int frame = 0; frame < 200 && rickExperience->artifacts()->stateOf(RickMortyArtifact::Poster) == RickMortyTheftState::present; ++frame)
                        animate(rickScreen, clock, 17);
                    grab = animate(rickScreen, clock, FroopyGrabMotion::kDurationMs / 2);
                    check(slot("poster") && slot("poster")->grabMotion(), "a hand carries the poster off");
                    shot("rick-froopy-grab");
                    Scene rest = animate(rickScreen, clock, FroopyGrabMotion::kDurationMs / 2 + 50);
                    grab.append(rest);
                    check(rickExperience->artifacts()->stateOf(RickMortyArtifact::Poster) == RickMortyTheftState::stolen, "the poster is carried off");
                }
                animate(rickScreen, clock, 600);
                scroll(rickScreen, clock, {});
                worlds[w] = scroll(rickScreen, clock, {});
                rickScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
                animate(rickScreen, clock, 100);
                shot(w == 0 ? "rick-themed-froopyland" : "rick-themed-microverse");
                if (w == 0) {
                    rickScreen->page()->scrollArea()->verticalScrollBar()->setValue(300);
                    animate(rickScreen, clock, 5000);
                    check(rickExperience->artifacts()->stateOf(RickMortyArtifact::Metadata) == RickMortyTheftState::stolen,
                          "the metadata column goes once the page was scrolled");
                    shot("rick-froopy-metadata-stolen");
                    rickScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
                } else {
                    int burnt = 0;
                    for (const char *member : {"poster", "synopsis", "metadata"}) {
                        if (RickMortyArtifactSlot *part = slot(member); part && part->isVisible()) {
                            press(centreOf(part));
                            burnt += part->isVisible() && rickExperience->artifacts()->burnCountOf(part->artifact()) == 1;
                        }
                    }
                    check(burnt == 3, "three parts of the microverse page burn");
                    animate(rickScreen, clock, 800);
                    burntScroll = scroll(rickScreen, clock, [&](int frame) { rickExperience->handlePointerPosition(pointerAt(frame)); });
                    rickScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
                    cable = animate(rickScreen, clock, 5000, [&](int frame) { rickExperience->handlePointerPosition(pointerAt(frame)); });
                    shot("rick-microverse-cable");
                    // Ten shocks, one every six frames, on the parts and the controls of the hero.
                    QList<QPointF> targets;
                    for (const char *member : {"poster", "synopsis"})
                        targets << centreOf(slot(member));
                    for (QAbstractButton *button : rickScreen->page()->hero()->findChildren<QAbstractButton *>()) {
                        if (button->isVisible() && button->width() >= 26 && button->height() >= 26 && !rickExperience->badgeRect().contains(centreOf(button)))
                            targets << centreOf(button);
                    }
                    shocks = animate(rickScreen, clock, 60 * 17, [&](int frame) {
                        if (frame % 6 == 0 && !targets.isEmpty())
                            press(targets[(frame / 6) % targets.size()]);
                    });
                    check(!rickExperience->artifacts()->controlBurns().isEmpty(), "shocks burn the hero's controls");
                    animate(rickScreen, clock, 100);
                    shot("rick-microverse-burns");
                }
                rickExperience->exit();
                exiting = animate(rickScreen, clock, RickAndMortyExperience::kTransitionMs / 2);
                if (w == 1)
                    shot("rick-exit-half");
                rest = animate(rickScreen, clock, RickAndMortyExperience::kTransitionMs / 2 + 100);
                exiting.append(rest);
                check(rickExperience->isIdle(), "the exit returns to idle");
            }
            beginPage("rick-and-morty");
            printScene("froopyland scroll", worlds[0], rickPlainScroll);
            printScene("microverse scroll", worlds[1], rickPlainScroll);
            printScene("firing", firing, rickPlainStill);
            printScene("choosing", choosing, rickPlainStill);
            printScene("transit", transit, rickPlainStill);
            printScene("exit", exiting, rickPlainStill);
            printScene("froopy grab", grab, rickPlainStill);
            printScene("burnt scroll+cable", burntScroll, rickPlainScroll);
            printScene("cable 5 s", cable, rickPlainStill);
            printScene("ten shocks", shocks, rickPlainStill);
        }
        delete rickScreen;
    }

    if (wanted("interstellar")) {
        // Interstellar: the plain pass hides the theme's own registration behind one that makes none.
        const Resource stellarPost = servedTitle(server, QStringLiteral("interstellar"));
        Scene stellarPlainScroll, stellarPlainStill;
        plainScenes(ExperienceKind::Interstellar, stellarPost, buildOf, stellarPlainScroll, stellarPlainStill);
        DetailScreen *stellarScreen = buildOf(stellarPost);
        auto *stellar = stellarScreen->findChild<InterstellarExperience *>();
        check(stellar != nullptr, "the interstellar page has its experience");
        if (stellar) {
            testsupport::ManualAnimationClock clock;
            const auto shot = [&](const char *name) {
                if (!screenshots.isEmpty())
                    window.grab().save(screenshots + QLatin1String(name) + QStringLiteral(".png"));
            };
            stellar->startAlignment();
            Scene alignment = animate(stellarScreen, clock, 1500);
            stellar->rotateOrbit(-1);
            stellar->rotateOrbit(-1);
            Scene more = animate(stellarScreen, clock, 1500);
            alignment.append(more);
            shot("interstellar-half-aligned");
            stellar->rotateOrbit(-1);
            animate(stellarScreen, clock, 400);
            stellar->passThrough();
            Scene transit = animate(stellarScreen, clock, InterstellarExperience::kTransitMs * 6 / 10);
            shot("interstellar-transit-flash");
            more = animate(stellarScreen, clock, InterstellarExperience::kTransitMs * 4 / 10 + 100);
            transit.append(more);
            check(stellar->phase() == InterstellarPhase::themed, "the page is themed after the transit");
            check(DetailLook::of(stellarScreen->page()->hero()).name == QLatin1String("interstellar"), "the interstellar look is applied");
            animate(stellarScreen, clock, 600);
            scroll(stellarScreen, clock, {});
            const Scene themedScroll = scroll(stellarScreen, clock, {});
            stellarScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
            const Scene themedStill = animate(stellarScreen, clock, 1000);
            shot("interstellar-themed");
            stellar->exit();
            const Scene pulse = animate(stellarScreen, clock, InterstellarExperience::kExitMs + 100);
            check(stellar->isIdle(), "the exit pulse returns to idle");
            beginPage("interstellar");
            printScene("themed scroll", themedScroll, stellarPlainScroll);
            printScene("themed still", themedStill, stellarPlainStill);
            printScene("alignment", alignment, stellarPlainStill);
            printScene("transit", transit, stellarPlainStill);
            printScene("exit pulse", pulse, stellarPlainStill);
        }
        delete stellarScreen;
    }
    const auto shotAs = [&](const char *name) {
        if (!screenshots.isEmpty())
            window.grab().save(screenshots + QLatin1String(name) + QStringLiteral(".png"));
    };

    if (wanted("stranger-things")) {
        const Resource strangerPost = servedTitle(server, QStringLiteral("stranger-things"));
        Scene strangerPlainScroll, strangerPlainStill;
        plainScenes(ExperienceKind::StrangerThings, strangerPost, buildOf, strangerPlainScroll, strangerPlainStill);
        DetailScreen *strangerScreen = buildOf(strangerPost);
        auto *stranger = strangerScreen->findChild<StrangerThingsExperience *>();
        check(stranger != nullptr, "the stranger things page has its experience");
        if (stranger) {
            testsupport::ManualAnimationClock clock;
            stranger->toggle();
            const Scene throwing = animate(strangerScreen, clock, StrangerThingsExperience::kEntryMs + 50);
            check(stranger->phase() == UpsideDownPhase::Opened, "the throw opens the upside down");
            check(stranger->turnView() != nullptr, "the opened page is turned over");
            // Scrolled as the user scrolls it (a drag of the bar; the wheel and the keys take the same
            // path): the bar announces the step before the value moves, which lets the turned page move
            // its kept picture instead of repainting it. scroll() then finds the value already set.
            QScrollBar *strangerBar = strangerScreen->page()->scrollArea()->verticalScrollBar();
            const std::vector<int> strangerSteps = offsets(strangerBar->maximum(), kRoundTrips);
            const auto byUser = [&](int frame) { strangerBar->setSliderPosition(strangerSteps[std::size_t(frame)]); };
            scroll(strangerScreen, clock, byUser);
            const Scene opened = scroll(strangerScreen, clock, byUser);
            const Scene atmosphere = animate(strangerScreen, clock, 1000);
            shotAs("stranger-things-opened");
            stranger->exit();
            const Scene returning = animate(strangerScreen, clock, StrangerThingsExperience::kReturnMs + 50);
            check(stranger->isIdle(), "the return ends upright");
            beginPage("stranger-things");
            printScene("turned scroll", opened, strangerPlainScroll);
            printScene("atmosphere", atmosphere, strangerPlainStill);
            printScene("throw", throwing, strangerPlainStill);
            printScene("return", returning, strangerPlainStill);
        }
        delete strangerScreen;
    }

    if (wanted("silo")) {
        const Resource siloPost = servedTitle(server, QStringLiteral("silo"));
        Scene siloPlainScroll, siloPlainStill;
        plainScenes(ExperienceKind::Silo, siloPost, buildOf, siloPlainScroll, siloPlainStill);
        ExperienceRegistration realSilo(ExperienceKind::Silo, [](const QString &key, QWidget *child) -> ExperienceHost * {
            return new SiloExperience(key, child);
        });
        DetailScreen *siloScreen = buildOf(siloPost);
        auto *silo = siloScreen->findChild<SiloExperience *>();
        check(silo != nullptr, "the silo page has its experience");
        if (silo) {
            testsupport::ManualAnimationClock clock;
            const QSizeF size(siloScreen->size());
            silo->toggle();
            animate(siloScreen, clock, 300);
            // Back and forth over the upper half: the fog thins without reaching the reveal.
            int step = 0;
            const Scene wiping = animate(siloScreen, clock, 5000, [&](int) {
                const int row = step / 40, col = row % 2 ? 39 - step % 40 : step % 40;
                silo->wipeAt(QPointF(0.04 + col * 0.024, 0.06 + (row % 4) * 0.13), size);
                ++step;
            });
            check(!silo->isRevealed(), "wiping the upper half keeps the scene");
            for (int i = 0; i < 400 && !silo->isRevealed(); ++i)
                silo->wipeAt(QPointF((i % 20) * 0.05 + 0.025, 0.4 + (i / 20) * 0.06), size);
            check(silo->isRevealed(), "wiping the whole window reveals the page");
            const Scene revealing = animate(siloScreen, clock, SiloExperience::kRevealMs + 50);
            animate(siloScreen, clock, 500);
            scroll(siloScreen, clock, {});
            const Scene themedSilo = scroll(siloScreen, clock, {});
            siloScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
            animate(siloScreen, clock, 100);
            shotAs("silo-themed");
            silo->exit();
            const Scene hatch = animate(siloScreen, clock, SiloExperience::kHatchMs + 50);
            check(silo->isIdle(), "the hatch ends the experience");
            beginPage("silo", " (its own experience)");
            printScene("themed scroll", themedSilo, siloPlainScroll);
            printScene("wiping", wiping, siloPlainStill);
            printScene("reveal", revealing, siloPlainStill);
            printScene("hatch", hatch, siloPlainStill);
        }
        delete siloScreen;
    }
    if (wanted("money-heist-2017"))
        benchMoneyHeist(server, buildOf, window, screenshots, check);
    if (wanted("house-of-the-dragon"))
        benchHouseOfDragon(server, buildOf, window, screenshots, check);
    if (wanted("breaking-bad") && !benchBreakingBad(server, buildOf, [&](const char *name) {
            if (!screenshots.isEmpty())
                window.grab().save(screenshots + QLatin1String(name) + QStringLiteral(".png"));
        }))
        broken = true;
    if (wanted("harry-potter-and-the-goblet-of-fire-2005")) {
        // Harry Potter: the film page plain (its experience hidden), then switched on: scrolled with the 38 s
        // loop running, and the house stage with the wand moved every frame and the house changed halfway.
        const Resource potterPost = servedTitle(server, QStringLiteral("harry-potter-and-the-goblet-of-fire-2005"));
        Scene potterPlainScroll, potterPlainStill;
        plainScenes(ExperienceKind::HarryPotter, potterPost, buildOf, potterPlainScroll, potterPlainStill);
        DetailScreen *potterScreen = buildOf(potterPost);
        auto *potterExperience = potterScreen->findChild<HarryPotterExperience *>();
        check(potterExperience != nullptr, "the harry potter page has its experience");
        if (potterExperience) {
            testsupport::ManualAnimationClock clock;
            potterExperience->toggle();
            animate(potterScreen, clock, 600);
            check(DetailLook::of(potterScreen->page()->hero()).name == QLatin1String("wizard-gryffindor"),
                  "the harry potter page takes the house look");
            scroll(potterScreen, clock, {});
            const Scene houseScroll = scroll(potterScreen, clock, {});
            potterScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
            const Scene stage = animate(potterScreen, clock, 2000, [&](int frame) {
                potterExperience->houseStage()->movePointer(QPointF(200 + 9 * frame, 300 + 3 * (frame % 40)));
                if (frame == 60)
                    potterExperience->selectHouse(WizardHouse::Slytherin);
            });
            if (!screenshots.isEmpty())
                window.grab().save(screenshots + QStringLiteral("harry-potter-slytherin.png"));
            beginPage("harry-potter-and-the-goblet-of-fire-2005");
            printScene("house scroll", houseScroll, potterPlainScroll);
            printScene("house stage", stage, potterPlainStill);
        }
        delete potterScreen;
    }
    printSummary();
    std::printf("load average %s at the end\n", loadAverage().c_str());
    return broken ? 1 : 0;
}
