// A title's real detail screen at 1280 x 720, offscreen, its images warm, once with its plain frame
// and once inside a themed experience (a stand-in of the Silo theme with the frame's 420 ms animated
// theme), the animation clock moved by hand at 1/60 s a frame. Each scene runs on both pages in one
// run and prints the median and worst GUI-thread cost of a frame (scroll offset, animation ticks,
// layout, paint) and the themed-to-plain ratio:
//   scroll      120 px a frame from top to bottom and back (goals: median under 8 ms, worst under 16);
//   switching   the same scrolling while the theme is switched on and off every 30 frames.
// The Rick and Morty page (its own experience) beside the same page plain: scrolled in each world
// with the motes running, and the frame cost of the 2700 ms firing, 10 s of choosing, the 1050 ms
// transit and the exit. The Harry Potter film page the same way: scrolled with the house loop running,
// and the house stage with a moving wand and a change of house.
// Exits non-zero only when the result is broken (no images, no experience, the theme not applied),
// never on timing alone. With --screenshot PREFIX it leaves a picture of each page.
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/harry_potter_experience.h"
#include "features/special_experience/harry_potter_stage.h"
#include "features/special_experience/open_detail_look.h"
#include "features/special_experience/rick_morty_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/network_image.h"

#include "experiences.h"
#include "manual_animation_clock.h"
#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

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

QByteArray picture(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 160, 210));
    g.setColorAt(1, QColor::fromHsv((hue + 70) % 360, 200, 50));
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

bool imagesShown(PostDetailPage *page)
{
    return page && page->hero()->cover()->showsImage() && page->hero()->poster()->image()->showsImage();
}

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

struct Scene {
    std::vector<double> frames;
    double median() const { return percentile(frames, 0.5); }
    double worst() const { return *std::max_element(frames.begin(), frames.end()); }
};

Scene scroll(DetailScreen *screen, testsupport::ManualAnimationClock &clock, const std::function<void(int)> &everyFrame)
{
    QScrollArea *view = screen->page()->scrollArea();
    const std::vector<int> values = offsets(view->verticalScrollBar()->maximum(), kRoundTrips);
    Scene scene;
    int frame = 0;
    for (int value : values) {
        QElapsedTimer work;
        work.start();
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
        if (everyFrame)
            everyFrame(frame);
        clock.advance(frameStep(frame), frameStep(frame));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen->repaint();
        scene.frames.push_back(work.nsecsElapsed() / 1e6);
    }
    return scene;
}

void printScene(const char *name, const Scene &scene, const Scene &plain)
{
    if (scene.frames.empty())
        return;
    std::printf("%-18s %4zu frames: median %.2f ms, worst %.2f ms", name, scene.frames.size(), scene.median(), scene.worst());
    if (!plain.frames.empty())
        std::printf("; plain median %.2f ms, worst %.2f ms; ratio median %.2fx, worst %.2fx", plain.median(), plain.worst(),
                    scene.median() / plain.median(), scene.worst() / plain.worst());
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    app.setLayoutDirection(Qt::RightToLeft);
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    const QStringList arguments = app.arguments();
    const QString screenshots = arguments.size() > 2 && arguments[1] == u"--screenshot" ? arguments[2] : QString();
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
    window.resize(1280, 720);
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

    std::printf("detail screen of silo at 1280 x 720, plain frame and themed experience, %d logical cores\n",
                QThread::idealThreadCount());
    const auto report = [](const char *name, const Scene &plainScene, const Scene &themedScene) {
        if (plainScene.frames.empty() || themedScene.frames.empty())
            return;
        std::printf("%-10s %zu frames: plain median %.2f ms, worst %.2f ms; themed median %.2f ms, worst %.2f ms; "
                    "themed/plain median %.2fx, worst %.2fx (goals 8 and 16)\n",
                    name, themedScene.frames.size(), plainScene.median(), plainScene.worst(), themedScene.median(),
                    themedScene.worst(), themedScene.median() / plainScene.median(),
                    themedScene.worst() / plainScene.worst());
    };
    report("scroll", plainScroll, themedScroll);
    report("switching", plainSwitching, themedSwitching);

    bool broken = false;
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };
    check(plainShown && themedShown, "both pages show their cover and poster");
    check(bool(experience), "the registered experience wraps the themed page");
    check(applied, "the themed page takes the theme's look");
    check(plainScroll.frames.size() > 4, "the page scrolls");
    delete themed;

    // Rick and Morty: the plain pass hides the theme's own registration behind one that makes none.
    const Json rick = Json::parse(experienceRecord(QStringLiteral("rick-and-morty"), server.url(QStringLiteral("/media"))).dump());
    server.on("GET", QStringLiteral("/api/posts/rick-and-morty"), TestResponse::json(QByteArray::fromStdString(Json{{"data", rick}}.dump())));
    const Resource rickPost = Resource::fromJson(rick);
    const auto buildRick = [&] { return buildOf(rickPost); };
    Scene rickPlainScroll, rickPlainStill;
    {
        ExperienceRegistration none(ExperienceKind::RickAndMorty, [](const QString &, QWidget *) -> ExperienceHost * { return nullptr; });
        DetailScreen *screen = buildRick();
        testsupport::ManualAnimationClock clock;
        scroll(screen, clock, {});
        rickPlainScroll = scroll(screen, clock, {});
        rickPlainStill = animate(screen, clock, 1000);
        delete screen;
    }
    DetailScreen *rickScreen = buildRick();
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
            transit.frames.insert(transit.frames.end(), rest.frames.begin(), rest.frames.end());
            check(rickExperience->phase() == RickMortyPhase::themed, "a world is applied after the transit");
            animate(rickScreen, clock, 600);
            scroll(rickScreen, clock, {});
            worlds[w] = scroll(rickScreen, clock, {});
            rickScreen->page()->scrollArea()->verticalScrollBar()->setValue(0);
            animate(rickScreen, clock, 100);
            shot(w == 0 ? "rick-themed-froopyland" : "rick-themed-microverse");
            rickExperience->exit();
            exiting = animate(rickScreen, clock, RickAndMortyExperience::kTransitionMs / 2);
            if (w == 1)
                shot("rick-exit-half");
            rest = animate(rickScreen, clock, RickAndMortyExperience::kTransitionMs / 2 + 100);
            exiting.frames.insert(exiting.frames.end(), rest.frames.begin(), rest.frames.end());
            check(rickExperience->isIdle(), "the exit returns to idle");
        }
        std::printf("detail screen of rick-and-morty at 1280 x 720\n");
        printScene("froopyland scroll", worlds[0], rickPlainScroll);
        printScene("microverse scroll", worlds[1], rickPlainScroll);
        printScene("firing", firing, rickPlainStill);
        printScene("choosing", choosing, rickPlainStill);
        printScene("transit", transit, rickPlainStill);
        printScene("exit", exiting, rickPlainStill);
    }
    delete rickScreen;

    // Harry Potter: the film page plain (its experience hidden), then switched on: scrolled with the 38 s
    // loop running, and the house stage with the wand moved every frame and the house changed halfway.
    const Json potter = Json::parse(
        experienceRecord(QStringLiteral("harry-potter-and-the-goblet-of-fire-2005"), server.url(QStringLiteral("/media"))).dump());
    server.on("GET", QStringLiteral("/api/posts/harry-potter-and-the-goblet-of-fire-2005"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", potter}}.dump())));
    const Resource potterPost = Resource::fromJson(potter);
    Scene potterPlainScroll, potterPlainStill;
    {
        ExperienceRegistration none(ExperienceKind::HarryPotter, [](const QString &, QWidget *) -> ExperienceHost * { return nullptr; });
        DetailScreen *screen = buildOf(potterPost);
        testsupport::ManualAnimationClock clock;
        scroll(screen, clock, {});
        potterPlainScroll = scroll(screen, clock, {});
        potterPlainStill = animate(screen, clock, 1000);
        delete screen;
    }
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
        std::printf("detail screen of harry-potter-and-the-goblet-of-fire-2005 at 1280 x 720\n");
        printScene("house scroll", houseScroll, potterPlainScroll);
        printScene("house stage", stage, potterPlainStill);
    }
    delete potterScreen;
    return broken ? 1 : 0;
}
