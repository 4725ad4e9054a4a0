// The profile pages at 1280 x 720 with every image cached: the edit page's grid of 200 avatars
// scrolled from top to bottom in 120-pixel steps, and the dashboard resized from 1600 to 1024 pixels
// wide in 16 steps; one step per frame, each timed as layout plus paint. In the same run a plain
// QListView in icon mode over the same avatars is scrolled and resized the same way, as the peer;
// our median and worst frame are printed as ratios to its own. Exits non-zero only when the result
// is broken (avatars missing, the wrong number of tiles), never on timing alone.
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/account/profile_cards.h"
#include "features/account/profile_dashboard.h"
#include "features/account/profile_edit_pages.h"
#include "shared/network_image.h"

#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAvatars = 200;
constexpr int kKinds = 24;
constexpr int kStep = 120;
constexpr int kFrameMs = 16;
constexpr int kResizeSteps = 16;

// Hues are 15 degrees apart, so neighbouring kinds differ. The lower ellipse reaches y = 390 in a
// picture 320 high and is cut off at the bottom edge.
QByteArray avatarPng(int kind)
{
    QImage image(320, 320, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(kind * 360 / kKinds, 150, 210));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 190));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(100, 50, 120, 120));
    p.drawEllipse(QRectF(50, 190, 220, 200));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Counts tiles that overlap the scroll viewport but show no picture; a tile without an image
// widget counts too. Both rectangles are in global coordinates, because the tiles sit on the
// scrolled content, whose own coordinates do not move with the viewport.
int missingInView(const AvatarGrid &grid, const QScrollArea &scroll)
{
    int missing = 0;
    const QRect view(scroll.viewport()->mapToGlobal(QPoint(0, 0)), scroll.viewport()->size());
    for (AvatarChoiceTile *tile : grid.tiles()) {
        const QRect box(tile->mapToGlobal(QPoint(0, 0)), tile->size());
        if (!box.intersects(view))
            continue;
        auto *image = tile->findChild<AppNetworkImage *>();
        if (!image || !image->showsImage())
            ++missing;
    }
    return missing;
}

// Builds the peer from the same pictures at the tiles' real size. Rows take their kind by i % 24,
// like the server's handler, so avatar 24 shows picture 0 on both sides. Decoding happens here,
// once per kind, which keeps it out of the timed frames.
QListView *plainListView(const QList<QByteArray> &pngs, int cell, QWidget *parent)
{
    QList<QPixmap> pixmaps;
    for (const QByteArray &bytes : pngs) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setScaledSize(QSize(cell, cell));
        pixmaps << QPixmap::fromImage(reader.read());
    }
    auto *view = new QListView(parent);
    auto *model = new QStandardItemModel(view);  // the view may have no parent: it owns its model
    for (int i = 1; i <= kAvatars; ++i) {
        auto *row = new QStandardItem;
        row->setData(pixmaps[i % kKinds], Qt::DecorationRole);
        row->setEditable(false);
        model->appendRow(row);
    }
    view->setViewMode(QListView::IconMode);
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setIconSize(QSize(cell, cell));
    view->setGridSize(QSize(cell + AvatarGrid::kGap, cell + AvatarGrid::kGap));
    view->setFrameShape(QFrame::NoFrame);
    view->setModel(model);
    return view;
}

// The layout makes the window the child's parent, so deleting the window deletes the child. The
// window itself has no parent; the caller has to own it, as main does with unique_ptr.
QWidget *darkWindow(QWidget *child)
{
    auto *window = new QWidget;
    window->setLayoutDirection(Qt::RightToLeft);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x0f, 0x17, 0x2a));
    window->setPalette(palette);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return window;
}


// Both lists need at least one entry, since their maximum is dereferenced. The ratios divide by at
// least 0.001 ms: a peer time of 0 against 2 ms of ours prints 2000x instead of dividing by zero.
void print(const char *what, const std::vector<double> &ours, const std::vector<double> &peer)
{
    const double median = percentile(ours, 0.5);
    const double worst = *std::max_element(ours.begin(), ours.end());
    const double peerMedian = percentile(peer, 0.5);
    const double peerWorst = *std::max_element(peer.begin(), peer.end());
    std::printf("%s: %zu frames, median %.2f ms, worst %.2f ms (goals 8 and 16); plain QListView median %.2f ms, "
                "worst %.2f ms; ratio median %.2fx, worst %.2fx (goal: median at most 1.5x)\n",
                what, ours.size(), median, worst, peerMedian, peerWorst, median / std::max(peerMedian, 1e-3),
                worst / std::max(peerWorst, 1e-3));
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();

    TestServer server;
    QList<QByteArray> pngs;
    for (int kind = 0; kind < kKinds; ++kind)
        pngs << avatarPng(kind);
    server.onPrefix("GET", QStringLiteral("/avatars/"), [&pngs](const TestRequest &request) {
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(pngs[index % kKinds], "image/png");
    });
    Json list = Json::array();
    for (int i = 1; i <= kAvatars; ++i)
        list.push_back({{"id", i},
                        {"title", "avatar " + std::to_string(i)},
                        {"url", server.url(QStringLiteral("/avatars/%1.png").arg(i)).toString().toStdString()}});
    // Registered, like the pictures, before the page is created, so that an answer is ready when
    // the page asks for its avatars.
    server.on("GET", QStringLiteral("/api/user/avatars"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", list}}.dump())));
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));

    QElapsedTimer clock;
    clock.start();
    int failures = 0;

    // The edit page's avatar grid.
    auto *page = new EditProfilePage(Json{{"name", "Sara"}, {"avatar_id", 3}}, {});
    // Owns the page as well. Being declared after the server and the application, it is destroyed
    // before them.
    std::unique_ptr<QWidget> window(darkWindow(page));
    window->resize(1280, 720);
    window->show();
    // The list arrives through the event loop, so the grid can appear only while events run. The
    // 10 seconds count from the clock's start.
    while (!page->avatarGrid() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    AvatarGrid *grid = page->avatarGrid();
    auto *scroll = page->findChild<QScrollArea *>();
    // The null tests come first, so tiles() is not reached without a grid. Past this point there
    // are exactly 200 tiles, which the later front() depends on.
    if (!grid || !scroll || int(grid->tiles().size()) != kAvatars) {
        std::printf("avatar grid missing or incomplete\n");
        return 1;
    }
    QScrollBar *bar = scroll->verticalScrollBar();
    // Lets pending layout work run before the scroll range is read; the loops below end on exact
    // equality with bottom.
    QCoreApplication::processEvents();
    const int bottom = bar->maximum();
    int missing = 0;
    // Fill the caches: each step waits (up to a second) for the tiles in view to show their pictures.
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        bar->setValue(value);
        const qint64 start = clock.elapsed();
        while (missingInView(*grid, *scroll) > 0 && clock.elapsed() - start < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // What is still absent after the wait is added per step, so a tile that stays empty over
        // several steps counts several times.
        missing += missingInView(*grid, *scroll);
        if (value == bottom)
            break;
    }
    const int cell = grid->tiles().front()->width();
    auto *peer = plainListView(pngs, cell, nullptr);
    std::unique_ptr<QWidget> peerWindow(darkWindow(peer));
    peerWindow->resize(window->size());
    peerWindow->show();
    QCoreApplication::processEvents();

    // Moving the bar scrolls at once and repaint() paints before returning, so both costs fall
    // inside the timer rather than in the event loop afterwards.
    const auto timeScroll = [](QAbstractScrollArea *view, int value) {
        QElapsedTimer work;
        work.start();
        view->verticalScrollBar()->setValue(value);
        view->viewport()->repaint();
        return work.nsecsElapsed() / 1e6;
    };
    std::vector<double> scrollFrames, peerScrollFrames;
    bar->setValue(0);
    peer->verticalScrollBar()->setValue(0);
    runFrame(clock, clock.elapsed());
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        const qint64 frameStart = clock.elapsed();
        scrollFrames.push_back(timeScroll(scroll, value));
        // The peer's range may be shorter, so its offset is held at its own end: with a maximum of
        // 900, offset 960 paints it at 900. The two lists stay equally long, but such frames
        // repaint the peer without moving it.
        peerScrollFrames.push_back(timeScroll(peer, std::min(value, peer->verticalScrollBar()->maximum())));
        runFrame(clock, frameStart);
        if (value == bottom)
            break;
    }

    // The dashboard resized from 1600 to 1024 pixels wide.
    auto *dashboard = new ProfileDashboard(
        Resource::fromJson(Json{{"user",
                                 {{"name", "Sara"},
                                  {"email", "sara@corvane.test"},
                                  {"avatar", {{"url", server.url(QStringLiteral("/avatars/3.png")).toString().toStdString()}}},
                                  {"subscription_expire_at", "2030-01-01"}}}}),
        {}, {});
    std::unique_ptr<QWidget> dashboardWindow(darkWindow(dashboard));
    dashboardWindow->resize(1600, 720);
    dashboardWindow->show();
    // A fresh start time: the clock has been running since before the first page, so its total
    // could already exceed the 2 seconds.
    const qint64 settle = clock.elapsed();
    while ((!dashboard->avatarImage() || !dashboard->avatarImage()->showsImage()) && clock.elapsed() - settle < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!dashboard->avatarImage() || !dashboard->avatarImage()->showsImage())
        ++missing;
    // Brings the peer to the starting width outside the timer, so that its first step shrinks by
    // 36 pixels like ours.
    peerWindow->resize(1600, 720);
    QCoreApplication::processEvents();
    // A resize can post layout requests for nested widgets. Sending them here, for all receivers
    // (null), puts the relayout inside the measurement and before the paint; otherwise it would
    // run untimed in the following runFrame, and repaint() would show the old arrangement.
    const auto timeResize = [](QWidget *top, int width) {
        QElapsedTimer work;
        work.start();
        top->resize(width, 720);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        top->repaint();
        return work.nsecsElapsed() / 1e6;
    };
    std::vector<double> resizeFrames, peerResizeFrames;
    for (int step = 1; step <= kResizeSteps; ++step) {
        // Multiplied before dividing, so the steps come out whole: step 1 gives 1600 - 576 / 16 =
        // 1564, step 2 gives 1528, and step 16 ends on 1024.
        const int width = 1600 - (1600 - 1024) * step / kResizeSteps;
        const qint64 frameStart = clock.elapsed();
        resizeFrames.push_back(timeResize(dashboardWindow.get(), width));
        peerResizeFrames.push_back(timeResize(peerWindow.get(), width));
        runFrame(clock, frameStart);
    }
    // Read after the last step, at a width of 1024: the dashboard is expected to have two columns
    // there.
    if (dashboard->grid()->columns() != 2)
        ++failures;

    std::printf("profile pages: %d avatars in %d columns (%d px tiles), %d px steps; dashboard %d resize steps\n",
                kAvatars, grid->columns(), cell, kStep, kResizeSteps);
    print("avatar grid scroll", scrollFrames, peerScrollFrames);
    print("dashboard resize", resizeFrames, peerResizeFrames);
    std::printf("avatars missing in view after loading: %d\n", missing);
    return missing == 0 && failures == 0 ? 0 : 1;
}
