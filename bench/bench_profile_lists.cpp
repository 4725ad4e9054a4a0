// The profile's watch history (300 rows) and the plans page (30 ticket cards) at 1280 x 720 with
// every image cached, each scrolled from top to bottom in 120-pixel steps, one step per frame, each
// timed as scroll plus paint. In the same run a plain QListView in list mode over the same titles,
// thumbnails and subtitle texts is scrolled the same way, as the peer; our median and worst frame
// are printed as ratios to its own. Exits non-zero only when the result is broken (rows or cards
// missing, thumbnails not shown), never on timing alone.
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/account/profile_result_lists.h"
#include "features/account/subscription_plans_page.h"
#include "shared/network_image.h"
#include "shared/resource_tile.h"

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

constexpr int kRows = 300;
constexpr int kPlans = 30;
// The 300 rows share 24 pictures, but their URLs differ, so loading still involves 300 addresses.
constexpr int kKinds = 24;
constexpr int kStep = 120;
constexpr int kFrameMs = 16;

QByteArray posterPng(int kind)
{
    QImage image(240, 360, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(kind * 360 / kKinds, 160, 200));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(40, 80, 160, 160));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs events until 16 ms have passed since frameStart, timed work included. After two scrolls of
// 6 ms, about 4 ms remain; past 16 ms the body is skipped and events wait for a later frame.
void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Adding the child to the layout gives it to the window, which then deletes it. The returned
// window has no parent, so the caller must own it.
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

// Tiles are compared in global coordinates, because they sit on content that slides under the
// viewport. Tiles outside it are skipped: a picture not yet loaded there is no failure. A tile
// with no poster widget counts as missing.
int missingInView(const QList<ResourceTile *> &tiles, const QScrollArea &scroll)
{
    int missing = 0;
    const QRect view(scroll.viewport()->mapToGlobal(QPoint(0, 0)), scroll.viewport()->size());
    for (ResourceTile *tile : tiles) {
        if (!QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size()).intersects(view))
            continue;
        if (!tile->poster() || !tile->poster()->showsImage())
            ++missing;
    }
    return missing;
}

// The peer: the same texts (and thumbnails, when given) in a plain list view.
QListView *plainListView(const QStringList &texts, const QList<QPixmap> &thumbnails, int rowHeight)
{
    // Created without a parent and handed to the view further down, since setModel does not take
    // ownership. The view thus owns its model, and the two can be moved into a window as one
    // piece.
    auto *model = new QStandardItemModel;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *row = new QStandardItem(texts[i]);
        // An empty list means rows of text alone, as for the plans; the test also keeps i % size
        // from dividing by zero.
        if (!thumbnails.isEmpty())
            row->setData(thumbnails[i % thumbnails.size()], Qt::DecorationRole);
        // The peer's rows get the measured height of our rows or cards, so that a row costs both
        // sides a similar area to paint.
        row->setSizeHint(QSize(0, rowHeight));
        row->setEditable(false);
        model->appendRow(row);
    }
    auto *view = new QListView;
    model->setParent(view);
    view->setViewMode(QListView::ListMode);
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setIconSize(QSize(44, 58));
    view->setSpacing(4);
    view->setFrameShape(QFrame::NoFrame);
    view->setModel(model);
    return view;
}

double timeScroll(QAbstractScrollArea *view, int value)
{
    QElapsedTimer work;
    work.start();
    view->verticalScrollBar()->setValue(value);
    view->viewport()->repaint();
    return work.nsecsElapsed() / 1e6;
}

// Drives both views over our range, one offset per frame, and appends one time to each list, so
// the lists grow equally. When the peer's range is shorter, it stays at its end and is repainted
// there.
void scrollBoth(QElapsedTimer &clock, QAbstractScrollArea *ours, QAbstractScrollArea *peer, std::vector<double> &frames,
                std::vector<double> &peerFrames)
{
    const int bottom = ours->verticalScrollBar()->maximum();
    ours->verticalScrollBar()->setValue(0);
    peer->verticalScrollBar()->setValue(0);
    runFrame(clock, clock.elapsed());
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        const qint64 frameStart = clock.elapsed();
        frames.push_back(timeScroll(ours, value));
        peerFrames.push_back(timeScroll(peer, std::min(value, peer->verticalScrollBar()->maximum())));
        runFrame(clock, frameStart);
        // Tested after the work, so a view with nothing to scroll (bottom 0) still yields one
        // frame, and print() has an entry to take the maximum of.
        if (value == bottom)
            break;
    }
}

void print(const char *what, const std::vector<double> &ours, const std::vector<double> &peer, double goal)
{
    const double median = percentile(ours, 0.5);
    const double worst = *std::max_element(ours.begin(), ours.end());
    const double peerMedian = percentile(peer, 0.5);
    const double peerWorst = *std::max_element(peer.begin(), peer.end());
    std::printf("%s: %zu frames, median %.2f ms, worst %.2f ms (goals 8 and 16); plain QListView median %.2f ms, "
                "worst %.2f ms; ratio median %.2fx, worst %.2fx (goal: median at most %.1fx)\n",
                what, ours.size(), median, worst, peerMedian, peerWorst, median / std::max(peerMedian, 1e-3),
                worst / std::max(peerWorst, 1e-3), goal);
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
        pngs << posterPng(kind);
    server.onPrefix("GET", QStringLiteral("/posters/"), [&pngs](const TestRequest &request) {
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(pngs[index % kKinds], "image/png");
    });
    Json history = Json::array();
    // Varies the rows: positions step by 97 and wrap at 4000 (row 41 has 3977, row 42 has 74),
    // quality alternates, and the episode is 0 in each twelfth row. File ids start at 1001, so
    // they do not overlap the post ids.
    for (int i = 1; i <= kRows; ++i) {
        const std::string poster = server.url(QStringLiteral("/posters/%1.png").arg(i)).toString().toStdString();
        history.push_back({{"id", i},
                           {"position", (i * 97) % 4000},
                           {"file", {{"id", 1000 + i}, {"quality", i % 2 ? "1080" : "720"}, {"episode", i % 12}}},
                           {"post",
                            {{"id", i},
                             {"title", "Title number " + std::to_string(i)},
                             {"images", Json::array({{{"collection", "post_thumbnail"}, {"url", poster}}})}}}});
    }
    server.on("GET", QStringLiteral("/api/user/watch-history"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", history}}.dump())));
    Json plans = Json::array();
    // The discount is non-zero where i is divisible by 3, which makes ten of the 30, so the scroll
    // passes plans with and without one. The largest price, 30,000,005, still fits an int.
    for (int i = 1; i <= kPlans; ++i)
        plans.push_back({{"id", i},
                         {"title", "VIP " + std::to_string(i)},
                         {"currency", "IRR"},
                         {"price", 1000000 * i + 5},
                         {"validity_days", 30 * i},
                         {"discount_toman", i % 3 ? "0" : "20000"},
                         {"description", "دسترسی ویژه به همه عنوان‌ها با کیفیت کامل."}});
    server.on("GET", QStringLiteral("/api/user/subscriptions"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", plans}}.dump())));
    // Has to precede the pages, so that their requests reach the loopback server.
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));

    QElapsedTimer clock;
    clock.start();
    int failures = 0;

    // The watch history.
    auto *list = new ProfileActionResultsPage(
        QStringLiteral("تاریخچه تماشا"), AppIcon::History, [] { return api().watchHistory(false, 1, kRows); },
        []() -> QCoro::Task<std::optional<ResourceList>> { co_return std::nullopt; },
        [](QWidget *, const Resource &record) -> QWidget * { return new WatchHistoryTile(record); });
    std::unique_ptr<QWidget> window(darkWindow(list));
    window->resize(1280, 720);
    window->show();
    while (list->findChildren<WatchHistoryTile *>().size() < kRows && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Kept as plain pointers for the rest of the history part, so the page must not rebuild its
    // rows meanwhile. The test below wants exactly 300: an extra tile of the base type fails it
    // too.
    const QList<ResourceTile *> tiles = list->findChildren<ResourceTile *>();
    auto *scroll = list->findChild<QScrollArea *>("profile-results-list");
    if (tiles.size() != kRows || !scroll) {
        std::printf("watch history missing or incomplete (%lld rows)\n", qlonglong(tiles.size()));
        return 1;
    }
    QCoreApplication::processEvents();
    QScrollBar *bar = scroll->verticalScrollBar();
    const int bottom = bar->maximum();
    int missing = 0;
    // Fill the caches: each step waits (up to a second) for the rows in view to show their pictures.
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        bar->setValue(value);
        const qint64 start = clock.elapsed();
        while (missingInView(tiles, *scroll) > 0 && clock.elapsed() - start < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        missing += missingInView(tiles, *scroll);
        if (value == bottom)
            break;
    }
    // Copied from the finished tiles, so the peer is given the very strings that ours report.
    QStringList texts;
    for (ResourceTile *tile : tiles)
        texts << tile->titleText() + QLatin1Char('\n') + tile->subtitleText();
    QList<QPixmap> thumbnails;
    for (const QByteArray &bytes : pngs) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setScaledSize(QSize(44, 58));
        thumbnails << QPixmap::fromImage(reader.read());
    }
    const int rowHeight = tiles.front()->height();
    std::unique_ptr<QListView> peer(plainListView(texts, thumbnails, rowHeight));
    // release() gives up ownership because the layout makes the window the view's parent; with two
    // owners it would be deleted twice. The pointer is then found again through the window.
    std::unique_ptr<QWidget> peerWindow(darkWindow(peer.release()));
    auto *peerView = peerWindow->findChild<QListView *>();
    peerWindow->resize(window->size());
    peerWindow->show();
    QCoreApplication::processEvents();
    std::vector<double> listFrames, peerListFrames;
    scrollBoth(clock, scroll, peerView, listFrames, peerListFrames);

    // The plans page.
    auto *plansPage = new SubscriptionPlansPage;
    std::unique_ptr<QWidget> plansWindow(darkWindow(plansPage));
    plansWindow->resize(1280, 720);
    plansWindow->show();
    // The clock started before the watch history, so this limit includes that part: if it took 12
    // seconds, 8 remain here.
    while (plansPage->cards().size() < kPlans && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto *plansScroll = plansPage->findChild<QScrollArea *>("subscription-plans-list");
    if (plansPage->cards().size() != kPlans || !plansScroll) {
        std::printf("plans missing or incomplete (%lld cards)\n", qlonglong(plansPage->cards().size()));
        return 1;
    }
    QCoreApplication::processEvents();
    QStringList planTexts;
    for (SubscriptionPlanCard *card : plansPage->cards())
        planTexts << card->plan().title() + QLatin1Char('\n') + card->priceText();
    const int cardHeight = plansPage->cards().front()->height();
    // No pictures are passed, so the rows hold title and price alone, at a card's height. The peer
    // has one plan per row against several columns in ours; the scroll follows our range, so the
    // peer need not reach its own end.
    std::unique_ptr<QWidget> plansPeerWindow(darkWindow(plainListView(planTexts, {}, cardHeight)));
    auto *plansPeer = plansPeerWindow->findChild<QListView *>();
    plansPeerWindow->resize(plansWindow->size());
    plansPeerWindow->show();
    QCoreApplication::processEvents();
    std::vector<double> cardFrames, peerCardFrames;
    scrollBoth(clock, plansScroll, plansPeer, cardFrames, peerCardFrames);
    const int columns = plansPage->findChild<PlanGrid *>()->columns();
    // At a width of 1280 the plans are expected in three columns; with another number the frames
    // would have measured a different layout, so the run fails.
    if (columns != 3)
        ++failures;

    std::printf("profile lists: %d watch-history rows (%d px), %d plan cards in %d columns (%d px), %d px steps\n", kRows,
                rowHeight, kPlans, columns, cardHeight, kStep);
    print("watch history scroll", listFrames, peerListFrames, 1.5);
    print("plan cards scroll", cardFrames, peerCardFrames, 2.0);
    std::printf("thumbnails missing in view after loading: %d\n", missing);
    // Missing thumbnails and a wrong column count decide the exit code here; missing rows or cards
    // have already returned 1 above.
    return missing == 0 && failures == 0 ? 0 : 1;
}
