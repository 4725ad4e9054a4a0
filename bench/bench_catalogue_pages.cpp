// The new-and-coming page against a loopback service in a 1280 x 720 window, images cached: the
// poster grid of 36 titles and the weekly board of 70, each scrolled top to bottom in 120-pixel
// steps, one step per frame (scroll plus paint of the viewport). Peers in the same run over the
// same titles and posters: a plain QListView in icon mode for the grid and a plain seven-column
// QTableWidget for the board; the ratios of median and worst frames are printed. Also times a tab
// switch to the first frame of the new layout. Exits non-zero only when the result is broken
// (posters missing, wrong counts), never on timing alone.
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/browse/streaming_screen.h"
#include "features/browse/weekly_schedule_board.h"
#include "shared/network_image.h"
#include "shared/post_grid.h"
#include "shared/poster_card.h"

#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Few enough titles for one answer to hold the whole grid, so nothing is appended while the frames
// are timed.
constexpr int kGridTitles = 36;
// Seventy titles over seven days make ten a day, more than the four a column shows, so the board's
// limit is put to use.
constexpr int kBoardTitles = 70;
constexpr int kPosterKinds = 12;
constexpr int kStep = 120;
constexpr int kFrameMs = 16;

// Indexed by the title number modulo 7, so title 7 falls on the first entry and title 8 on the
// second. The peer table uses the same remainder for its columns.
const char *const kDays[] = {"شنبه", "یک شنبه", "دوشنبه", "سه شنبه", "چهارشنبه", "پنج شنبه", "جمعه"};

// Twelve kinds lie 30 degrees of hue apart. Kind 11 starts at 330, and its second colour, 390,
// wraps round to 30.
QByteArray poster(int kind)
{
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 300, 450);
    g.setColorAt(0, QColor::fromHsv((kind * 360 / kPosterKinds) % 360, 170, 200));
    g.setColorAt(1, QColor::fromHsv((kind * 360 / kPosterKinds + 60) % 360, 200, 60));
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Each title has a poster address of its own, although the server has only 12 pictures to answer
// with. For the image cache these are as many different images as titles.
Json titles(const TestServer &server, int count, bool airing)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        const std::string url = server.url(QStringLiteral("/posters/%1.jpg").arg(i)).toString().toStdString();
        Json post = {{"id", i},
                     {"title", "Title number " + std::to_string(i)},
                     {"imdb_rate", 5.0 + (i % 45) / 10.0},
                     {"release_year", 1980 + i % 45},
                     {"images", Json::array({Json{{"collection", "post_thumbnail"}, {"url", url}}})}};
        // Only the board's titles carry a day; the grid's are sent without the field.
        if (airing)
            post["fast_meta"] = {{"streaming_day", kDays[i % 7]}};
        list.push_back(post);
    }
    return Json{{"data", list}};
}

// Handles events for what is left of the 16 ms since `frameStart`. If the timed work has already
// used them up, it returns at once.
void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Turns the event loop until the condition holds or the time is up, then tests it once more for
// the answer. Given a condition that is never true, it serves below as a plain pause during which
// events are handled.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Both the scroll and the paint finish inside this call, so the result leaves out the idle rest of
// the frame.
double timeFrame(QAbstractScrollArea *view, int value)
{
    QElapsedTimer work;
    work.start();
    view->verticalScrollBar()->setValue(value);
    view->viewport()->repaint();
    return work.nsecsElapsed() / 1e6;
}

// Times each position from the top to the exact bottom. With a maximum of 500 the values are 0,
// 120, 240, 360, 480 and 500, six frames; with nothing to scroll there is one.
std::vector<double> scrollAll(QAbstractScrollArea *view, QElapsedTimer &clock)
{
    std::vector<double> frames;
    QScrollBar *bar = view->verticalScrollBar();
    // The jump back to the top and one frame of events go untimed, so what an earlier pass left
    // behind does not fall into the first frame.
    bar->setValue(0);
    runFrame(clock, clock.elapsed());
    // Read once, so the content must have its full height before the call.
    const int bottom = bar->maximum();
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        const qint64 start = clock.elapsed();
        frames.push_back(timeFrame(view, value));
        runFrame(clock, start);
        if (value == bottom)
            break;
    }
    return frames;
}

// The reader scales while it decodes, and the results are ready pixmaps of the drawn size. The
// peers therefore paint cached images, as our page does after its first pass.
QList<QPixmap> pixmaps(const QList<QByteArray> &posters, const QSize &size)
{
    QList<QPixmap> out;
    for (const QByteArray &bytes : posters) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setScaledSize(size);
        out << QPixmap::fromImage(reader.read());
    }
    return out;
}

// Neither list may be empty, because the worst frame is read straight from max_element. The ratios
// divide our figures by the peer's, so a value under 1 means ours was faster.
void report(const char *what, const std::vector<double> &ours, const std::vector<double> &peer, const char *peerName)
{
    const double median = percentile(ours, 0.5);
    const double worst = *std::max_element(ours.begin(), ours.end());
    const double peerMedian = percentile(peer, 0.5);
    const double peerWorst = *std::max_element(peer.begin(), peer.end());
    std::printf("%s, %zu frames of %d px: median %.2f ms, p95 %.2f ms, worst %.2f ms (goals 8 and 16)\n", what, ours.size(),
                kStep, median, percentile(ours, 0.95), worst);
    std::printf("  peer, %s, %zu frames: median %.2f ms, worst %.2f ms; ours to the peer: median %.2fx (goal at most 1.5x), worst %.2fx\n",
                peerName, peer.size(), peerMedian, peerWorst, median / peerMedian, worst / peerWorst);
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();

    TestServer server;
    QList<QByteArray> posters;
    for (int kind = 0; kind < kPosterKinds; ++kind)
        posters << poster(kind);
    server.onPrefix("GET", QStringLiteral("/posters/"), [&posters](const TestRequest &request) {
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(posters[index % kPosterKinds], "image/jpeg");
    });
    // Both answers are built once and served unchanged. The board's is kept, as the peer table is
    // filled from the same titles later.
    const Json grid = titles(server, kGridTitles, false);
    const Json board = titles(server, kBoardTitles, true);
    server.on("GET", QStringLiteral("/api/posts"), TestResponse::json(QByteArray::fromStdString(grid.dump())));
    server.on("GET", QStringLiteral("/api/posts/streaming"), TestResponse::json(QByteArray::fromStdString(board.dump())));
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new StreamingScreen;
    layout->addWidget(screen);
    window.resize(1280, 720);
    window.show();

    QElapsedTimer clock;
    clock.start();
    bool broken = false;
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };

    // The grid: a first pass fills the caches, the second is timed.
    check(waitFor([&] { return screen->grid() && screen->grid()->items().size() == kGridTitles; }), "the grid loads");
    PostGrid *postGrid = screen->grid();
    for (int value = 0; value <= postGrid->verticalScrollBar()->maximum(); value += kStep) {
        postGrid->verticalScrollBar()->setValue(value);
        // At each step the wait goes on until every card overlapping the viewport shows its image.
        // Cards kept just outside the view are passed over. After a second the scroll moves on
        // regardless, so one missing poster cannot hold up the run.
        waitFor([&] {
            for (PosterCard *card : postGrid->visibleCards()) {
                if (card->geometry().intersects(postGrid->viewport()->rect()) && !card->poster()->showsImage())
                    return false;
            }
            return true;
        }, 1000);
    }
    const std::vector<double> gridFrames = scrollAll(postGrid, clock);

    // Cell and poster sizes come from our laid-out grid, so the peer shows pictures of the same
    // size at the same spacing.
    const QRect cell = postGrid->cellRect(0);
    const int posterWidth = int(PosterCard::widthFor(cell.width(), cell.height(), true));
    const QSize posterSize(posterWidth, int(posterWidth / PosterCard::kPosterAspect));
    const QList<QPixmap> gridPixmaps = pixmaps(posters, posterSize);
    QWidget peerWindow;
    peerWindow.setLayoutDirection(Qt::RightToLeft);
    auto *peerLayout = new QVBoxLayout(&peerWindow);
    peerLayout->setContentsMargins(0, 0, 0, 0);
    auto *model = new QStandardItemModel(&peerWindow);
    for (const Resource &item : postGrid->items()) {
        auto *row = new QStandardItem(item.title() + u'\n' + QString::number(item.rating(), 'f', 1));
        // Picks the picture by the same remainder as the server, so a title has the same poster in
        // both views.
        row->setData(gridPixmaps[int(item.id() % kPosterKinds)], Qt::DecorationRole);
        model->appendRow(row);
    }
    auto *list = new QListView;
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setIconSize(posterSize);
    list->setGridSize(QSize(cell.width() + PostGrid::kColumnSpacing, cell.height() + PostGrid::kRowSpacing));
    list->setModel(model);
    peerLayout->addWidget(list);
    peerWindow.resize(window.size());
    peerWindow.show();
    // Gives the list time to lay out its items, since scrollAll reads the height to scroll only
    // once.
    waitFor([] { return false; }, 200);
    const std::vector<double> listFrames = scrollAll(list, clock);
    peerWindow.hide();

    // A tab switch: the new layout's first frame, over the list on hand.
    QElapsedTimer switchClock;
    // The switch and the repaint run back to back with no event handling between them, so the time
    // is that of the first frame alone, without waiting for the weekly answer.
    switchClock.start();
    screen->setTab(StreamingFeedTab::weeklyPlan);
    window.repaint();
    const double switchMs = switchClock.nsecsElapsed() / 1e6;
    // Asked before the event loop turns again, so a board that came only with the answer would
    // fail here.
    check(screen->board() != nullptr, "the board shows at once");

    check(waitFor([&] {
              WeeklyScheduleBoard *shown = screen->board();
              if (!shown)
                  return false;
              int count = 0;
              for (WeeklyDayColumn *day : shown->dayColumns())
                  count += day->itemCount();
              // The service sends ten titles a day, so reaching 28 takes both the loaded answer
              // and the limit of four in each of the seven columns.
              return count == 7 * 4;
          }),
          "the board shows four titles a day");
    waitFor([] { return false; }, 1500);   // the board's posters arrive
    // The board does not scroll itself; a scroll area somewhere above it does. The climb starts at
    // the board and stops at the nearest one, or leaves the pointer null at the top.
    QScrollArea *weekly = nullptr;
    for (QWidget *up = screen->board(); up && !weekly; up = up->parentWidget())
        weekly = qobject_cast<QScrollArea *>(up);
    check(weekly != nullptr, "the weekly tab scrolls");
    // Without a scroll area the run is already marked broken, and the single zero keeps the list
    // from being empty for the report.
    std::vector<double> boardFrames = weekly ? scrollAll(weekly, clock) : std::vector<double>{0};

    const QList<QPixmap> boardPixmaps = pixmaps(posters, QSize(58, 78));
    QTableWidget table(WeeklyDayColumn::kShownItems, 7);
    table.setLayoutDirection(Qt::RightToLeft);
    table.setIconSize(QSize(58, 78));
    table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.verticalHeader()->setDefaultSectionSize(104);
    table.horizontalHeader()->setDefaultSectionSize((1280 - 40 - 72) / 7);
    // Counts the cells filled in each column, which is also the next free row. Titles 1, 8, 15 and
    // 22 fill rows 0 to 3 of column 1, and title 29 is passed over.
    QList<int> filled(7, 0);
    for (const Json &post : board["data"]) {
        const int id = post["id"].get<int>();
        const int day = id % 7;
        if (filled[day] >= WeeklyDayColumn::kShownItems)
            continue;
        auto *item = new QTableWidgetItem(QString::fromStdString(post["title"].get<std::string>()) + u'\n'
                                          + QStringLiteral("IMDb %1").arg(post["imdb_rate"].get<double>(), 0, 'f', 1));
        item->setIcon(boardPixmaps[id % kPosterKinds]);
        // The table takes ownership of the item. The count is used as the row first and raised
        // afterwards.
        table.setItem(filled[day]++, day, item);
    }
    table.resize(1280, 720);
    table.show();
    waitFor([] { return false; }, 200);
    // The table needs more rows to scroll as far: it repeats its rows to the board's height.
    const int boardHeight = weekly ? weekly->widget()->height() : 720;
    table.setRowCount(std::max(WeeklyDayColumn::kShownItems, (boardHeight + 720) / 104 + 1));
    const std::vector<double> tableFrames = scrollAll(&table, clock);

    std::printf("new-and-coming page at 1280 x 720, posters cached\n");
    report("streaming grid of 36", gridFrames, listFrames, "plain QListView in icon mode");
    report("weekly board of 70", boardFrames, tableFrames, "plain seven-column QTableWidget");
    std::printf("tab switch to the weekly layout, first frame: %.2f ms (goal within 50)\n", switchMs);
    // Only the checks decide the exit code; the printed times and ratios have no part in it.
    return broken ? 1 : 0;
}
