// Resident memory over ten enter-and-leave cycles of each of the eight experiences, each on its
// title's real detail screen at 1280 x 720, offscreen, with the stand-in service's sample record and
// its images warm. A cycle runs the experience as a user does: its sequence (the lab's drops, the
// vault's code, the orbits, the fog, the die, the egg, the portals, the house stage), a look at the
// themed page scrolled down and back, then its way out to the plain page; the animation clock moves
// by hand at 30 frames a second, layers handed to deleteLater go as the event loop would let them, and
// the plain page shows for a second before the next entry. The allocator is set up as the
// application's start sets it up.
// The Rick and Morty cycle visits both worlds, the Harry Potter one all three houses.
// Prints per experience the resident memory after every cycle, after the first and the tenth, the
// growth between them and whether it stays within 20 MB; then what giving the allocator's free memory
// back (malloc_trim) would take off at the end of the tenth, to tell memory held from memory kept by
// the allocator. Exits non-zero only when the result is broken (no experience, a sequence that does
// not reach its themed page or does not return), never on the figures alone.
// With BENCH_ONLY=NAME[,NAME...] it cycles only the named experiences (money-heist, silo, ...), and
// with BENCH_CYCLES=N it runs N cycles instead of ten.
#include "bench_detail_pictures.h"
#include "bench_fonts.h"
#include "data/api_client.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/harry_potter/harry_potter_stage.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/open_detail_look.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/stranger_things/stranger_things_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/memory_release.h"
#include "shared/network_image.h"

#include "experiences.h"
#include "manual_animation_clock.h"
#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kBoundMb = 20;
constexpr qint64 kFrameMs = 33;

bool wanted(const char *name)
{
    const char *only = std::getenv("BENCH_ONLY");
    return !only || !*only || QString::fromLatin1(only).split(u',').contains(QLatin1String(name));
}

int cycleCount()
{
    const char *count = std::getenv("BENCH_CYCLES");
    const int n = count ? std::atoi(count) : 0;
    return n > 1 ? n : 10;
}

// The process's resident memory in MB.
double residentMb()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// What one frame of the running application does between two vsyncs: posted events, the widgets
// deleted later, layout, and a paint of the screen.
class Frames {
public:
    explicit Frames(QWidget *screen) : m_screen(screen) {}
    void run(qint64 ms, const std::function<void(int)> &everyFrame = {})
    {
        int frame = 0;
        for (qint64 passed = 0; passed < ms; passed += kFrameMs, ++frame) {
            if (everyFrame)
                everyFrame(frame);
            m_clock.advance(kFrameMs, kFrameMs);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            m_screen->repaint();
        }
    }
    // Down to the bottom and back up, 240 px a frame.
    void scroll(DetailScreen *screen)
    {
        QScrollBar *bar = screen->page()->scrollArea()->verticalScrollBar();
        std::vector<int> values;
        for (int v = 240; v < bar->maximum(); v += 240)
            values.push_back(v);
        values.push_back(bar->maximum());
        for (int v = bar->maximum() - 240; v > 0; v -= 240)
            values.push_back(v);
        values.push_back(0);
        run(qint64(values.size()) * kFrameMs, [&](int frame) { bar->setValue(values[std::size_t(frame)]); });
    }

private:
    QWidget *m_screen;
    testsupport::ManualAnimationClock m_clock;
};

using Check = std::function<void(bool, const char *)>;

struct Experience {
    const char *name;
    const char *slug;
    // One enter-and-leave cycle on the screen; tells `check` when it never got themed or back.
    std::function<void(DetailScreen *, Frames &, const Check &)> cycle;
};

template<typename T>
T *experienceOf(DetailScreen *screen)
{
    return screen->findChild<T *>();
}

const std::vector<Experience> &experiences()
{
    static const std::vector<Experience> all = {
        {"breaking-bad", "breaking-bad", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *lab = experienceOf<BreakingBadExperience>(screen);
             lab->toggle();
             frames.run(300);
             frames.run(1500, [&](int frame) {
                 if (!lab->lab())
                     return;
                 if (frame == 0)
                     lab->lab()->add(LabDrop::blue);
                 else if (frame == 15)
                     lab->lab()->add(LabDrop::yellow);
                 else if (frame == 30)
                     lab->lab()->add(LabDrop::clear);
             });
             check(lab->completed() && DetailLook::of(screen->page()->hero()).name == QLatin1String("lab"),
                   "the solved lab themes the breaking bad page");
             frames.run(6200);
             frames.scroll(screen);
             lab->toggle();
             frames.run(900);
             check(lab->isIdle(), "the ventilation returns the breaking bad page");
         }},
        {"harry-potter", "harry-potter-and-the-goblet-of-fire-2005", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *wizard = experienceOf<HarryPotterExperience>(screen);
             wizard->toggle();
             frames.run(600);
             check(DetailLook::of(screen->page()->hero()).name.startsWith(QLatin1String("wizard-")),
                   "the harry potter page takes a house look");
             frames.scroll(screen);
             for (WizardHouse house : {WizardHouse::Hufflepuff, WizardHouse::Slytherin, WizardHouse::Gryffindor}) {
                 frames.run(1000, [&](int frame) {
                     if (wizard->houseStage())
                         wizard->houseStage()->movePointer(QPointF(200 + 18 * frame, 300 + 6 * (frame % 20)));
                 });
                 wizard->selectHouse(house);
                 frames.run(600);
             }
             wizard->toggle();
             frames.run(700);
             check(wizard->isIdle(), "the harry potter page returns");
         }},
        {"stranger-things", "stranger-things", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *stranger = experienceOf<StrangerThingsExperience>(screen);
             stranger->toggle();
             frames.run(StrangerThingsExperience::kEntryMs + 100);
             check(stranger->phase() == UpsideDownPhase::Opened, "the throw opens the upside down");
             QScrollBar *bar = screen->page()->scrollArea()->verticalScrollBar();
             frames.run(1200, [&](int frame) { bar->setSliderPosition(std::min(bar->maximum(), 240 * frame)); });
             frames.run(1200, [&](int frame) { bar->setSliderPosition(std::max(0, bar->maximum() - 240 * frame)); });
             stranger->exit();
             frames.run(StrangerThingsExperience::kReturnMs + 200);
             check(stranger->isIdle(), "the return ends upright");
         }},
        {"house-of-the-dragon", "house-of-the-dragon", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *dragon = experienceOf<HouseOfDragonExperience>(screen);
             dragon->hatch();
             frames.run(HouseOfDragonExperience::kHatchMs + 100);
             check(dragon->phase() == DragonExperiencePhase::forged, "the hatch forges the page");
             frames.run(600);
             frames.scroll(screen);
             dragon->coolFire();
             frames.run(HouseOfDragonExperience::kCoolingMs + 200);
             check(dragon->isIdle(), "the cooling returns the dragon page");
         }},
        {"silo", "silo", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *silo = experienceOf<SiloExperience>(screen);
             const QSizeF size(screen->size());
             silo->toggle();
             frames.run(300);
             for (int i = 0; i < 800 && !silo->isRevealed(); ++i) {
                 silo->wipeAt(QPointF((i % 20) * 0.05 + 0.025, 0.03 + (i / 20) * 0.05), size);
                 if (i % 20 == 19)
                     frames.run(kFrameMs);
             }
             check(silo->isRevealed(), "wiping the window reveals the silo page");
             frames.run(SiloExperience::kRevealMs + 600);
             frames.scroll(screen);
             silo->exit();
             frames.run(SiloExperience::kHatchMs + 200);
             check(silo->isIdle(), "the hatch ends the silo experience");
         }},
        {"interstellar", "interstellar", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *stellar = experienceOf<InterstellarExperience>(screen);
             stellar->startAlignment();
             frames.run(800);
             for (int turn = 0; turn < InterstellarExperience::kStartOffset; ++turn) {
                 stellar->rotateOrbit(-1);
                 frames.run(400);
             }
             stellar->passThrough();
             frames.run(InterstellarExperience::kTransitMs + 100);
             check(stellar->phase() == InterstellarPhase::themed, "the transit themes the interstellar page");
             frames.run(600);
             frames.scroll(screen);
             stellar->exit();
             frames.run(InterstellarExperience::kExitMs + 200);
             check(stellar->isIdle(), "the exit pulse returns the interstellar page");
         }},
        {"money-heist", "money-heist-2017", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *heist = experienceOf<MoneyHeistExperience>(screen);
             heist->start();
             frames.run(600);
             for (int i = 0; i < 3; ++i) {
                 while (heist->ringValues()[std::size_t(i)] != MoneyHeistExperience::kPlan[std::size_t(i)]) {
                     heist->adjustRing(i, +1);
                     frames.run(kFrameMs * 3);
                 }
             }
             heist->tryOpen();
             frames.run(MoneyHeistExperience::kOpenMs + 100);
             check(heist->phase() == MoneyHeistPhase::themed, "the right code opens the vault");
             frames.run(600);
             frames.scroll(screen);
             heist->exit();
             frames.run(MoneyHeistExperience::kExitMs + 200);
             check(heist->isIdle(), "the sweep returns the money heist page");
         }},
        {"rick-and-morty", "rick-and-morty", [](DetailScreen *screen, Frames &frames, const Check &check) {
             auto *rick = experienceOf<RickAndMortyExperience>(screen);
             for (int w = 0; w < 2; ++w) {
                 rick->openPortals();
                 frames.run(RickAndMortyExperience::kFiringMs);
                 rick->selectPortal(w);
                 frames.run(1500);
                 rick->chooseWorld(rickMortyWorldAt(w));
                 frames.run(RickAndMortyExperience::kTransitionMs + 100);
                 check(rick->phase() == RickMortyPhase::themed, "a world themes the rick and morty page");
                 frames.run(600);
                 frames.scroll(screen);
                 rick->exit();
                 frames.run(RickAndMortyExperience::kTransitionMs + 200);
                 check(rick->isIdle(), "the exit returns the rick and morty page");
             }
         }},
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    setUpAsTheClient(app);
    // As the application's start does.
    mapLargeBlocksApart();
    installThemedPieces();

    TestServer server;
    const QByteArray cover = picture({1920, 1080}, 30), poster = picture({600, 900}, 90);
    server.onPrefix("GET", QStringLiteral("/media/covers/"), [&](const TestRequest &) { return TestResponse::ok(cover, "image/jpeg"); });
    server.onPrefix("GET", QStringLiteral("/media/posters/"), [&](const TestRequest &) { return TestResponse::ok(poster, "image/jpeg"); });
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 720);
    window.show();

    const int cycles = cycleCount();
    std::printf("%d logical cores; %d enter-and-leave cycles of each experience, resident memory in MB\n",
                QThread::idealThreadCount(), cycles);
    bool broken = false;
    struct Row {
        const char *name;
        double first, last;
        double trimmedOff;
    };
    std::vector<Row> rows;
    for (const Experience &experience : experiences()) {
        if (!wanted(experience.name))
            continue;
        const QString slug = QString::fromLatin1(experience.slug);
        const Json record = Json::parse(experienceRecord(slug, server.url(QStringLiteral("/media"))).dump());
        server.on("GET", QStringLiteral("/api/posts/") + slug, TestResponse::json(QByteArray::fromStdString(Json{{"data", record}}.dump())));
        auto *screen = new DetailScreen(Resource::fromJson(record));
        layout->addWidget(screen);
        QElapsedTimer wait;
        wait.start();
        while (!imagesShown(screen->page()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        bool ok = imagesShown(screen->page()) && screen->findChild<ExperienceHost *>() != nullptr;
        const Check check = [&ok, &experience](bool good, const char *what) {
            if (!good && ok)
                std::printf("BROKEN: %s: %s\n", experience.name, what);
            ok = ok && good;
        };
        if (!ok)
            std::printf("BROKEN: %s: the page shows its images inside its experience\n", experience.name);
        std::vector<double> after;
        {
            Frames frames(screen);
            for (int cycle = 0; cycle < cycles && ok; ++cycle) {
                experience.cycle(screen, frames, check);
                // The plain page a moment before the next entry: the theme blends out meanwhile.
                frames.run(1000);
                after.push_back(residentMb());
            }
        }
        broken = broken || !ok;
        if (after.size() == std::size_t(cycles)) {
            const double before = residentMb();
            malloc_trim(0);
            rows.push_back({experience.name, after.front(), after.back(), before - residentMb()});
            std::printf("%-20s after each cycle:", experience.name);
            for (double mb : after)
                std::printf(" %.1f", mb);
            std::printf("\n");
        }
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const std::string last = "after " + std::to_string(cycles);
    std::printf("%-20s %12s %12s %8s %10s %18s\n", "experience", "after 1", last.c_str(), "growth", "within 20", "trim would free");
    for (const Row &row : rows)
        std::printf("%-20s %9.1f MB %9.1f MB %5.1f MB %10s %15.1f MB\n", row.name, row.first, row.last, row.last - row.first,
                    row.last - row.first <= kBoundMb ? "yes" : "NO", row.trimmedOff);
    return broken ? 1 : 0;
}
