// The detail page of the stand-in service's richest film at 1280 x 720, its cover and poster served
// from a loopback server. A first page fills the disk cache; then a new screen is built and laid out
// (timed), and its page scrolled from top to bottom and back, 120 pixels a frame (setting the offset
// plus the paint of the viewport, timed). As the peer, a plain QScrollArea over a picture of the same
// page scrolls the same way in a window of the same size; the ratios are printed. Exits non-zero
// only when the result is broken (images missing, the header not collapsing, requests repeated),
// never on timing alone. With --screenshot PREFIX it also leaves pictures of both titles in the
// narrow layout (560 x 700), for a person to look at.
#include "bench_detail_pictures.h"
#include "bench_fonts.h"
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "shared/network_image.h"

#include "detail.h"
#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kStep = 120;
constexpr int kFrameMs = 16;
constexpr int kRoundTrips = 6;
constexpr int kBuilds = 9;

void settle(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Offsets from the top to the bottom and back, `trips` times.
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

std::vector<double> scrollFrames(QAbstractScrollArea *view, const std::vector<int> &values, QElapsedTimer &clock)
{
    std::vector<double> frames;
    for (int value : values) {
        const qint64 frameStart = clock.elapsed();
        QElapsedTimer work;
        work.start();
        view->verticalScrollBar()->setValue(value);
        view->viewport()->repaint();
        frames.push_back(work.nsecsElapsed() / 1e6);
        settle(clock, frameStart);
    }
    return frames;
}

QCoro::Task<> noRefresh()
{
    co_return;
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

    TestServer server;
    const QByteArray cover = picture({1920, 1080}, 200), poster = picture({600, 900}, 20);
    server.onPrefix("GET", QStringLiteral("/media/covers/"), [&](const TestRequest &) { return TestResponse::ok(cover, "image/jpeg"); });
    server.onPrefix("GET", QStringLiteral("/media/posters/"), [&](const TestRequest &) { return TestResponse::ok(poster, "image/jpeg"); });
    SampleDetail detail(server.url(QStringLiteral("/media")));
    const Json full = Json::parse(detail.fullRecord(QStringLiteral("silent-harbor")).dump());
    server.on("GET", QStringLiteral("/api/posts/silent-harbor"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", full}}.dump())));
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    const Resource post = Resource::fromJson(full);

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 720);
    window.show();
    QElapsedTimer clock;
    clock.start();

    // Warm: the images reach the disk cache and are decoded once.
    {
        auto *warm = new DetailScreen(post);
        layout->addWidget(warm);
        const qint64 start = clock.elapsed();
        while (!(warm->page() && imagesShown(warm->page())) && clock.elapsed() - start < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!warm->page() || !imagesShown(warm->page())) {
            std::printf("BROKEN: the warm-up page never showed its images\n");
            return 1;
        }
        delete warm;
    }
    const int imageRequests = server.requests(QStringLiteral("/media/covers/101.png")).size() +
        server.requests(QStringLiteral("/media/posters/101.png")).size();

    // Build and lay out, several times; the last screen stays for the scrolling.
    std::vector<double> builds;
    DetailScreen *screen = nullptr;
    for (int i = 0; i < kBuilds; ++i) {
        delete screen;
        QCoreApplication::processEvents();
        QElapsedTimer work;
        work.start();
        screen = new DetailScreen(post);
        layout->addWidget(screen);
        layout->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen->repaint();
        builds.push_back(work.nsecsElapsed() / 1e6);
        settle(clock, clock.elapsed());
    }
    PostDetailPage *page = screen->page();
    const qint64 waitStart = clock.elapsed();
    while (!imagesShown(page) && clock.elapsed() - waitStart < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool shown = imagesShown(page);

    QScrollArea *scroll = page->scrollArea();
    const int bottom = scroll->verticalScrollBar()->maximum();
    const std::vector<int> values = offsets(bottom, kRoundTrips);
    settle(clock, clock.elapsed());
    bool collapsedSeen = false;
    QObject::connect(page->headerState(), &DetailHeaderProgress::collapsedChanged, page,
                     [&collapsedSeen](bool collapsed) { collapsedSeen |= collapsed; });
    const std::vector<double> frames = scrollFrames(scroll, values, clock);

    // The peer: a plain scroll area over a picture of the same page.
    QWidget peerWindow;
    auto *peerLayout = new QVBoxLayout(&peerWindow);
    peerLayout->setContentsMargins(0, 0, 0, 0);
    auto *peer = new QScrollArea;
    peer->setFrameShape(QFrame::NoFrame);
    auto *label = new QLabel;
    label->setPixmap(scroll->widget()->grab());
    peer->setWidget(label);
    peerLayout->addWidget(peer);
    peerWindow.resize(window.size());
    peerWindow.show();
    QCoreApplication::processEvents();
    const std::vector<double> peerFrames = scrollFrames(peer, offsets(peer->verticalScrollBar()->maximum(), kRoundTrips), clock);

    const double buildMedian = percentile(builds, 0.5);
    const double buildWorst = *std::max_element(builds.begin(), builds.end());
    const double median = percentile(frames, 0.5);
    const double worst = *std::max_element(frames.begin(), frames.end());
    const double peerMedian = percentile(peerFrames, 0.5);
    const double peerWorst = *std::max_element(peerFrames.begin(), peerFrames.end());
    std::printf("detail page of silent-harbor at 1280 x 720, %d logical cores\n", QThread::idealThreadCount());
    std::printf("build + layout + first paint, %d screens: median %.2f ms, worst %.2f ms (goal under 40)\n", kBuilds,
                buildMedian, buildWorst);
    std::printf("scroll, %zu frames of %d px over 0..%d: median %.2f ms, p95 %.2f ms, worst %.2f ms (goals 8 and 16)\n",
                frames.size(), kStep, bottom, median, percentile(frames, 0.95), worst);
    std::printf("peer, plain QScrollArea over a picture of the page: median %.2f ms, worst %.2f ms\n", peerMedian,
                peerWorst);
    std::printf("ours to the peer: median %.2fx, worst %.2fx\n", median / peerMedian, worst / peerWorst);
    std::printf("image downloads: %d\n", imageRequests);

    if (!screenshots.isEmpty()) {
        for (const char *slug : {"silent-harbor", "north-station"}) {
            QWidget narrow;
            narrow.setLayoutDirection(Qt::RightToLeft);
            auto *narrowLayout = new QVBoxLayout(&narrow);
            narrowLayout->setContentsMargins(0, 0, 0, 0);
            auto *shown = new PostDetailPage(Resource::fromJson(Json::parse(detail.fullRecord(QString::fromLatin1(slug)).dump())),
                                             noRefresh);
            narrowLayout->addWidget(shown);
            narrow.resize(560, 700);
            narrow.show();
            const qint64 start = clock.elapsed();
            while (!imagesShown(shown) && clock.elapsed() - start < 3000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            settle(clock, clock.elapsed());
            narrow.grab().save(screenshots + QLatin1String(slug) + QStringLiteral("-560x700.png"));
        }
    }

    bool broken = false;
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };
    check(shown, "the built page shows its cover and poster");
    check(bottom > 2 * kStep, "the page scrolls");
    check(collapsedSeen, "the header collapses while scrolling");
    check(imageRequests <= 2, "each image is downloaded once");
    return broken ? 1 : 0;
}
