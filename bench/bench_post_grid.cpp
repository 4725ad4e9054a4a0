// A grid of 1,000 titles with posters from a loopback server, in a 1280 x 720 window, scrolled from
// top to bottom in 120-pixel steps, one step per frame. A first pass fills the disk cache; the
// second is timed: layout plus paint of the viewport per frame. In the same timed pass, frame by
// frame, a plain QListView in icon mode scrolls over the same posters and titles in a window of the
// same size, as the peer; our median and worst frame are printed as ratios to its own. Also prints
// the decoded-image cache's use and the number of card widgets. Exits non-zero only when the
// result is broken (images missing, downloads repeated, limits or card count exceeded), never on
// timing alone.
#include "bench_stats.h"
#include "shared/decoded_image_cache.h"
#include "shared/image_file_cache.h"
#include "shared/network_image.h"
#include "shared/post_grid.h"
#include "shared/poster_card.h"

#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTitles = 1000;
// Title i gets picture i % 24 from the server and in the peer's rows, so both views scroll past
// the same posters. Title 24 gets kind 0 and title 25 gets kind 1.
constexpr int kPosterKinds = 24;
constexpr int kStep = 120;
constexpr int kFrameMs = 16;
constexpr int kMaximumImages = 280;
constexpr qint64 kMaximumBytes = 100'663'296;

// Paints one JPEG in memory. Hues lie 15 degrees apart (24 kinds around 360) and the lower colour
// is 60 degrees further on, wrapped: kind 23 runs from 345 to 45. The number drawn is kind + 1.
// Drawing text needs the application object, so main calls this after creating it.
QByteArray poster(int kind)
{
    QImage image(600, 900, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 900);
    g.setColorAt(0, QColor::fromHsv((kind * 360 / kPosterKinds) % 360, 170, 200));
    g.setColorAt(1, QColor::fromHsv((kind * 360 / kPosterKinds + 60) % 360, 200, 60));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 255, 200));
    QFont f;
    f.setPixelSize(160);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(kind + 1));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Builds the records that the grid and later the peer both show. Ids start at 1; the ratings
// written run from 5.0 to 9.4 and the years from 1980 to 2024, both repeating after 45 titles.
QList<Resource> titles(const TestServer &server)
{
    QList<Resource> list;
    for (int i = 1; i <= kTitles; ++i) {
        // With a distinct URL per title, although there are just 24 pictures, the check at the end
        // can expect 1,000 requests rather than 24.
        const std::string url = server.url(QStringLiteral("/posters/%1.jpg").arg(i)).toString().toStdString();
        Json json = {{"id", i},
                     {"title", "Title number " + std::to_string(i)},
                     {"imdb_rate", 5.0 + (i % 45) / 10.0},
                     {"release_year", 1980 + i % 45},
                     {"flags", {{"is_subtitled", i % 2 == 0}, {"is_dubbed", i % 3 == 0}}},
                     {"images", Json::array({Json{{"collection", "post_thumbnail"}, {"url", url}}})}};
        list << Resource::fromJson(json);
    }
    return list;
}

// Hands the rest of the frame to the event loop. The timed work counts towards the 16 ms: 5 ms of
// work leaves about 11 for events, while 16 ms or more leaves the loop unentered, and queued
// events wait for a later frame.
void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Counts the cards that overlap the viewport and have their picture. visibleCardsInView applies
// the same overlap test without the picture, so equal results mean that loading is done for this
// scroll position.
int shownImages(const PostGrid &grid)
{
    int shown = 0;
    const QRect view = grid.viewport()->rect();
    for (PosterCard *card : grid.visibleCards()) {
        if (card->geometry().intersects(view) && card->poster()->showsImage())
            ++shown;
    }
    return shown;
}

int visibleCardsInView(const PostGrid &grid)
{
    int count = 0;
    for (PosterCard *card : grid.visibleCards())
        count += card->geometry().intersects(grid.viewport()->rect()) ? 1 : 0;
    return count;
}

// The peer: the toolkit's own icon view over the same posters (decoded once per kind at the card's
// poster size, as a plain model would hold them) and the same two lines of text per title.
QListView *plainListView(const QList<QByteArray> &posters, const QList<Resource> &items, const QSize &posterSize,
                         const QSize &cellPitch, QWidget *parent)
{
    // QPixmap copies share their data, so the 1,000 items hold 24 decoded pictures between them
    // and scrolling the peer involves no decoding.
    QList<QPixmap> pixmaps;
    for (const QByteArray &bytes : posters) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setScaledSize(posterSize);
        pixmaps << QPixmap::fromImage(reader.read());
    }
    // setModel does not take ownership, so the model needs a parent of its own to be deleted along
    // with the peer window.
    auto *model = new QStandardItemModel(parent);
    for (const Resource &item : items) {
        auto *row = new QStandardItem(item.title() + u'\n' + QString::number(item.rating(), 'f', 1) + QStringLiteral("  ")
                                      + QString::number(item.year()));
        row->setData(pixmaps[(item.id()) % kPosterKinds], Qt::DecorationRole);
        row->setEditable(false);
        model->appendRow(row);
    }
    auto *view = new QListView(parent);
    view->setViewMode(QListView::IconMode);
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    view->setUniformItemSizes(true);
    // Scroll values become pixels, as the step of 120 assumes, instead of item positions.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setIconSize(posterSize);
    view->setGridSize(cellPitch);
    view->setFrameShape(QFrame::NoFrame);
    view->setModel(model);
    return view;
}

// Reads this process's resident size from procfs: "VmRSS:   51234 kB" loses its label, is trimmed
// and split at the space, giving 51234. Returns -1 where the file or the line does not exist.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    const QString screenshot = app.arguments().size() > 2 && app.arguments()[1] == u"--screenshot" ? app.arguments()[2] : QString();

    TestServer server;
    QList<QByteArray> posters;
    for (int kind = 0; kind < kPosterKinds; ++kind)
        posters << poster(kind);
    // Serves /posters/25.jpg by taking the last path part, cutting it at the dot and using 25 % 24
    // = 1. The list is captured by reference, so it has to stay filled while requests come in.
    server.onPrefix("GET", QStringLiteral("/posters/"), [&posters](const TestRequest &request) {
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(posters[index % kPosterKinds], "image/jpeg");
    });

    DecodedImageCache::setLimits(kMaximumImages, kMaximumBytes);

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x0f, 0x17, 0x2a));
    window.setPalette(palette);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new PostGrid(titles(server), nullptr, &window);
    layout->addWidget(grid);
    window.resize(1280, 720);
    window.show();

    QElapsedTimer clock;
    clock.start();
    QScrollBar *bar = grid->verticalScrollBar();
    // Read once, after show() has laid out the window. Both scrolling loops stop when value equals
    // it, so the range must stay fixed for the whole run.
    const int bottom = bar->maximum();
    int cardsMost = 0;
    int missing = 0;

    // Fill the disk cache: each step waits (up to a second) until the cards in view show their posters.
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        // The offset is clamped, and the exit test comes after the work, so the top and the exact
        // bottom are both visited. A bottom of 1,000 gives 0, 120 and so on up to 960, then 1,000:
        // ten steps.
        bar->setValue(value);
        const qint64 start = clock.elapsed();
        // Replies and pictures arrive through the event loop, so waiting means running it. On
        // timeout the shortfall is added to missing below and the pass goes on.
        while (shownImages(*grid) < visibleCardsInView(*grid) && clock.elapsed() - start < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        missing += visibleCardsInView(*grid) - shownImages(*grid);
        cardsMost = std::max(cardsMost, grid->cardCount());
        if (value == bottom)
            break;
    }
    const int downloads = server.requestCount();
    if (!screenshot.isEmpty())
        grid->grab().save(screenshot);

    const int columns = grid->columns();
    // This takes the cell numbered columns as the first of the second row, so the difference in
    // tops is a card's height plus the row gap.
    const double rowPitch = grid->cellRect(columns).top() - grid->cellRect(0).top();
    const QRect cell = grid->cellRect(0);
    const int posterWidth = int(PosterCard::widthFor(cell.width(), cell.height(), true));
    QWidget peerWindow;
    peerWindow.setLayoutDirection(Qt::RightToLeft);
    peerWindow.setPalette(palette);
    auto *peerLayout = new QVBoxLayout(&peerWindow);
    peerLayout->setContentsMargins(0, 0, 0, 0);
    QListView *peer = plainListView(posters, grid->items(), QSize(posterWidth, int(posterWidth / PosterCard::kPosterAspect)),
                                    QSize(cell.width() + PostGrid::kColumnSpacing, int(rowPitch)), &peerWindow);
    peerLayout->addWidget(peer);
    peerWindow.resize(window.size());
    peerWindow.show();
    QScrollBar *peerBar = peer->verticalScrollBar();

    // The timed pass: each step is a frame of ours, then one of the peer at the same offset.
    bar->setValue(0);
    peerBar->setValue(0);
    // One untimed frame lets the jump back to the top and the peer's first paint run before
    // measuring starts.
    runFrame(clock, clock.elapsed());
    std::vector<double> frames;
    std::vector<double> peerFrames;
    // setValue scrolls at once through the bar's signal, and repaint() paints before it returns,
    // where update() would leave the painting to the event loop, outside the timer. Nanoseconds /
    // 1e6 gives milliseconds.
    const auto timeFrame = [](QAbstractScrollArea *view, int value) {
        QElapsedTimer work;
        work.start();
        view->verticalScrollBar()->setValue(value);
        view->viewport()->repaint();
        return work.nsecsElapsed() / 1e6;
    };
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        const qint64 frameStart = clock.elapsed();
        frames.push_back(timeFrame(grid, value));
        cardsMost = std::max(cardsMost, grid->cardCount());
        // When the peer's content is shorter, offsets past its end are skipped, so it may have
        // fewer frames than ours. Offset 0 passes the test, so the list has an entry before its
        // maximum is taken.
        if (value <= peerBar->maximum())
            peerFrames.push_back(timeFrame(peer, value));
        runFrame(clock, frameStart);
        if (value == bottom)
            break;
    }
    const int secondPassRequests = server.requestCount() - downloads;

    const double median = percentile(frames, 0.5);
    const double worst = *std::max_element(frames.begin(), frames.end());
    const double peerMedian = percentile(peerFrames, 0.5);
    const double peerWorst = *std::max_element(peerFrames.begin(), peerFrames.end());
    // Rows that fit in the viewport plus the kept margin above and below, plus 3 more, times the
    // columns, then half as many again. For 7 rows of 5 columns: 35 x 3 / 2 = 52, rounded down.
    const int cardBound = int((grid->viewport()->height() + 2 * PostGrid::kKeptBeyondView) / rowPitch + 3) * columns * 3 / 2;

    std::printf("post grid: %d titles, %d columns, %zu frames of %d px\n", kTitles, columns, frames.size(), kStep);
    std::printf("frame (layout + paint of the viewport): median %.2f ms, p95 %.2f ms, worst %.2f ms (goals 8 and 16)\n",
                median, percentile(frames, 0.95), worst);
    std::printf("peer, plain QListView in icon mode, %zu frames: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                peerFrames.size(), peerMedian, percentile(peerFrames, 0.95), peerWorst);
    std::printf("ours to the peer: median %.2fx (goal at most 1.5x), worst %.2fx\n", median / peerMedian,
                worst / peerWorst);
    std::printf("downloads: %d for %d posters; during the timed pass: %d\n", downloads, kTitles, secondPassRequests);
    std::printf("decoded-image cache: %d images, %lld bytes (limits %d, %lld)\n", DecodedImageCache::imageCount(),
                qlonglong(DecodedImageCache::byteCount()), kMaximumImages, qlonglong(kMaximumBytes));
    std::printf("card widgets: now %d, at most %d (bound %d); posters missing after waiting: %d\n",
                grid->cardCount(), cardsMost, cardBound, missing);
    std::printf("resident memory: %lld KiB\n", qlonglong(residentKiB()));

    bool broken = false;
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };
    check(downloads == kTitles, "each poster downloaded exactly once");
    check(secondPassRequests == 0, "no downloads once cached");
    check(missing == 0, "every card in view shows its poster");
    // Looks at the cache as it stands after the timed pass, not at its peak.
    check(DecodedImageCache::imageCount() <= kMaximumImages && DecodedImageCache::byteCount() <= kMaximumBytes,
          "decoded-image cache within its limits");
    check(cardsMost <= cardBound, "card widgets bounded by the kept range");
    return broken ? 1 : 0;
}
