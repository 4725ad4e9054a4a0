// The collection page over a loopback service: a collection of 1,000 dated titles with posters in a
// 1280 x 720 window, scrolled top to bottom in 120-pixel steps (after a pass that fills the image
// caches), then each sort option chosen in turn, timing from the choice to the first frame that
// shows the new order. In the same run a plain QListView in icon mode behind a
// QSortFilterProxyModel over the same titles scrolls and re-sorts the same way, as the peer. Then a
// notifications tab of 200 followed titles against a plain QListView in list mode. Prints medians,
// worst frames and the ratios to the peers; exits non-zero only when the result is broken (titles
// missing, a wrong order), never on timing alone.
#include "bench_stats.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/collections/collection_detail_screen.h"
#include "features/notifications/notifications_screen.h"
#include "shared/post_grid.h"
#include "shared/poster_card.h"
#include "shared/network_image.h"

#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTimeZone>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Ids run from 1 to this count, so the last title is number 1000, and the page's grid must hold
// exactly this many before anything is timed.
constexpr int kTitles = 1000;
constexpr int kFollowed = 200;
// Poster pictures repeat by id modulo this number. The server route and the peer's model both use
// it, so title 17 shows picture 1 in both views.
constexpr int kPosterKinds = 16;
constexpr int kStep = 120;
// Shortest time one scroll step takes, in milliseconds. runFrame fills whatever the timed work
// leaves of it with event processing.
constexpr int kFrameMs = 16;
// Role under which modelOf stores the date text and by which the proxy sorts. The display text
// holds only title and year, so sorting by it would not order by date.
constexpr int kDateRole = Qt::UserRole + 1;

// Draws one poster picture and returns it as JPEG bytes. The hue depends only on kind, so each run
// serves the same pictures, and the peer's pixmaps come from the same bytes.
QByteArray poster(int kind)
{
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 300, 450);
    // Hues are spread evenly round the colour circle: kind 4 starts at 4 * 360 / 16 = 90 degrees.
    // The second stop lies 60 degrees further and wraps, so kind 15 goes from 337 to 37.
    g.setColorAt(0, QColor::fromHsv((kind * 360 / kPosterKinds) % 360, 170, 200));
    g.setColorAt(1, QColor::fromHsv((kind * 360 / kPosterKinds + 60) % 360, 200, 60));
    p.fillRect(image.rect(), g);
    // Painting has to be finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Gives the creation date of title i as ISO text, or an empty string when i is a multiple of 37,
// which leaves 27 of the 1,000 titles undated.
QString dateOf(int i)
{
    // Scattered dates, a few missing: the local sort has real work.
    if (i % 37 == 0)
        return {};
    // Title 1 gets year 2000 + 19, month 1 + 7 and day 1 + 17, so 2019-08-18 at noon. Days stop at
    // 28 to be valid in February too. With one fixed layout and UTC throughout, comparing the
    // texts also orders them by time.
    return QDateTime(QDate(2000 + (i * 7919) % 25, 1 + (i * 31) % 12, 1 + (i * 17) % 28), QTime(12, 0), QTimeZone::utc())
        .toString(Qt::ISODate);
}

// Builds the service's list in id order. The poster address carries the id, which is how the
// poster route later finds the picture.
Json titles(const TestServer &server, int count)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        const std::string url = server.url(QStringLiteral("/posters/%1.jpg").arg(i)).toString().toStdString();
        // Ratings run from 5.0 to 9.4 and years from 1980 to 2024, both repeating every 45 titles.
        Json json = {{"id", i},
                     {"title", "Title number " + std::to_string(i)},
                     {"imdb_rate", 5.0 + (i % 45) / 10.0},
                     {"release_year", 1980 + i % 45},
                     {"images", Json::array({Json{{"collection", "post_thumbnail"}, {"url", url}}})}};
        // An undated title gets no created_at key at all, rather than an empty one.
        if (const QString date = dateOf(i); !date.isEmpty())
            json["created_at"] = date.toStdString();
        list.push_back(std::move(json));
    }
    return list;
}

// Processes events until kFrameMs have passed since frameStart, which must come from the same
// clock. When the timed work already took longer, say 20 ms, it returns at once without handling
// any event.
void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Moves the view and paints it, returning the cost in milliseconds. repaint() paints before it
// returns, while update() would only queue the work and leave it out of the measurement.
double timeFrame(QAbstractScrollArea *view, int value)
{
    QElapsedTimer work;
    work.start();
    view->verticalScrollBar()->setValue(value);
    view->viewport()->repaint();
    return work.nsecsElapsed() / 1e6;
}

// Scrolls both views from top to bottom, a frame of ours then one of the peer at the same offset.
void scrollBoth(QElapsedTimer &clock, QAbstractScrollArea *ours, QAbstractScrollArea *peer, std::vector<double> &frames,
                std::vector<double> &peerFrames)
{
    // Our view sets the length of the pass. The bottom is read once, so the content's height
    // should have settled before the call.
    const int bottom = ours->verticalScrollBar()->maximum();
    // The last step is cut to land exactly on the bottom: with a bottom of 300 the offsets are 0,
    // 120, 240 and 300. A view that cannot scroll still gives one frame, at 0.
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        const qint64 start = clock.elapsed();
        frames.push_back(timeFrame(ours, value));
        // Past its own end the peer would only repaint an unmoved view, so those steps are left
        // out and its frame count may be smaller. Offset 0 still qualifies, so the peer gets at
        // least one frame.
        if (value <= peer->verticalScrollBar()->maximum())
            peerFrames.push_back(timeFrame(peer, value));
        runFrame(clock, start);
        if (value == bottom)
            break;
    }
}

// Sets up the peer list. The view does not own the model, and with a null parent the caller must
// place the view in a window that will.
QListView *plainView(QListView::ViewMode mode, QAbstractItemModel *model, const QSize &icon, const QSize &grid, QWidget *parent)
{
    auto *view = new QListView(parent);
    view->setViewMode(mode);
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    // Lets the view measure one item and use that size for the rest, which holds here because the
    // rows have the same icon size and two lines of text.
    view->setUniformItemSizes(true);
    // Scroll values must be pixels, as scrollBoth gives both views the same offsets.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setIconSize(icon);
    // A default QSize is invalid and means no grid, which the list mode peer relies on.
    if (grid.isValid())
        view->setGridSize(grid);
    view->setSpacing(mode == QListView::ListMode ? 4 : 0);
    view->setFrameShape(QFrame::NoFrame);
    view->setModel(model);
    return view;
}

// Fills a model with one row per title. The parent owns the model, and the model owns its rows.
QStandardItemModel *modelOf(const Json &list, const QList<QByteArray> &posters, const QSize &size, QObject *parent)
{
    QList<QPixmap> pixmaps;
    for (const QByteArray &bytes : posters) {
        // Posters are decoded and scaled here, once per kind, so that the peer's timed frames only
        // draw finished pixmaps.
        QImage image = QImage::fromData(bytes).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixmaps << QPixmap::fromImage(image);
    }
    auto *model = new QStandardItemModel(parent);
    for (const Json &json : list) {
        const Resource item = Resource::fromJson(json);
        auto *row = new QStandardItem(item.title() + u'\n' + QString::number(item.year()));
        // The same modulus as in the poster route, so a title has the same picture in both views.
        row->setData(pixmaps[item.id() % kPosterKinds], Qt::DecorationRole);
        row->setData(item.string("created_at"), kDateRole);
        row->setEditable(false);
        model->appendRow(row);
    }
    return model;
}

// Puts child into a shown 1280 x 720 window that the caller owns. The layout makes child a child
// of the window, so deleting the window deletes it too, and pointers to it must not be used
// afterwards.
QWidget *windowOf(QWidget *child)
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
    window->resize(1280, 720);
    window->show();
    return window;
}

// Prints one comparison. Both lists need at least one frame, because the largest element is read
// without a check. Ratios are ours over the peer's: medians of 3 ms and 2 ms print as 1.50x.
void report(const char *what, const std::vector<double> &ours, const std::vector<double> &peer)
{
    const double median = percentile(ours, 0.5), worst = *std::max_element(ours.begin(), ours.end());
    const double peerMedian = percentile(peer, 0.5), peerWorst = *std::max_element(peer.begin(), peer.end());
    std::printf("%s: %zu frames, median %.2f ms, worst %.2f ms (goals 8 and 16); peer %zu frames, median %.2f ms, "
                "worst %.2f ms; ratio median %.2fx (goal at most 1.5x), worst %.2fx\n",
                what, ours.size(), median, worst, peer.size(), peerMedian, peerWorst, median / peerMedian, worst / peerWorst);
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
        // Takes the number out of the file name: /posters/17.jpg gives "17.jpg", then 17, and 17 %
        // 16 picks picture 1.
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(posters[index % kPosterKinds], "image/jpeg");
    });
    const Json all = titles(server, kTitles);
    server.on("GET", QStringLiteral("/api/collections/big"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", {{"id", 1}, {"slug", "big"}, {"title", "Big"}}}}.dump())));
    // The service answers the same titles whatever the sort; the page orders them itself.
    server.on("GET", QStringLiteral("/api/collections/big/posts"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", all}}.dump())));
    server.on("GET", QStringLiteral("/api/user/posts/followed"),
              TestResponse::json(QByteArray::fromStdString(Json{{"data", titles(server, kFollowed)}}.dump())));
    // Requests must point at the loopback server before a screen that loads data is created.
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    testsupport::waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));

    // Collects failures that still let the later measurements run. It decides the exit code at the
    // end.
    bool broken = false;
    QElapsedTimer clock;
    clock.start();

    // The collection page.
    auto *screen = new CollectionDetailScreen(Resource::fromJson(Json{{"id", 1}, {"slug", "big"}}));
    std::unique_ptr<QWidget> window(windowOf(screen));
    testsupport::waitUntil([&] { return screen->findChild<PostGrid *>("collection-grid") != nullptr; }, std::chrono::seconds(30));
    PostGrid *grid = screen->findChild<PostGrid *>("collection-grid");
    // A wait that timed out shows up here as a null grid. With a wrong number of titles the
    // timings would mean nothing, so the run stops.
    if (!grid || grid->items().size() != kTitles) {
        std::printf("BROKEN: the grid does not hold the %d titles\n", kTitles);
        return 1;
    }
    // Fill the caches: each step waits until its posters show (at most a second).
    for (int value = 0;; value = std::min(grid->verticalScrollBar()->maximum(), value + kStep)) {
        grid->verticalScrollBar()->setValue(value);
        const qint64 start = clock.elapsed();
        while (clock.elapsed() - start < 1000) {
            // Within this loop the name hides the Json list declared above. Cards outside the
            // viewport are skipped, so a step waits only for posters that can be seen.
            bool all = true;
            for (PosterCard *card : grid->visibleCards())
                all = all && (!card->geometry().intersects(grid->viewport()->rect()) || card->poster()->showsImage());
            if (all)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (value == grid->verticalScrollBar()->maximum())
            break;
    }

    // The poster size comes from the page's own first cell, so that the peer draws pictures of the
    // same size.
    const QRect cell = grid->cellRect(0);
    const int posterWidth = int(PosterCard::widthFor(cell.width(), cell.height(), true));
    const QSize posterSize(posterWidth, int(posterWidth / PosterCard::kPosterAspect));
    QStandardItemModel *model = modelOf(all, posters, posterSize, &app);
    auto *proxy = new QSortFilterProxyModel(&app);
    proxy->setSourceModel(model);
    proxy->setSortRole(kDateRole);
    // The cell at index columns() is the first of the second row, so the difference of the tops is
    // the row height with its spacing. Giving the peer this pitch keeps its rows level with ours.
    const double rowPitch = grid->cellRect(grid->columns()).top() - cell.top();
    QListView *peer = plainView(QListView::IconMode, proxy, posterSize, QSize(cell.width() + PostGrid::kColumnSpacing, int(rowPitch)), nullptr);
    std::unique_ptr<QWidget> peerWindow(windowOf(peer));
    QCoreApplication::processEvents();

    // The cache pass ended at the bottom. Going back now keeps that long jump out of the first
    // timed frame.
    grid->verticalScrollBar()->setValue(0);
    std::vector<double> frames, peerFrames;
    scrollBoth(clock, grid, peer, frames, peerFrames);
    report("collection, 1,000 titles scrolled", frames, peerFrames);

    // Each sort in turn, newest, oldest and back to the service's order: from the choice to the
    // first frame that paints the new order.
    std::vector<double> sortFirst, peerSortFirst;
    for (int option : {0, 1, 2}) {
        // The expected order is worked out apart from the page, from the same titles, and before
        // the clock starts.
        const ResourceList expected = applyCollectionSort(resourceList(all), collectionSortOptions()[option]);
        QElapsedTimer work;
        work.start();
        screen->selectSort(option);
        PostGrid *shown = nullptr;
        testsupport::waitUntil(
            [&] {
                // The grid is looked up again on each poll, so the check does not depend on the
                // page keeping the same object through a sort.
                shown = screen->findChild<PostGrid *>("collection-grid");
                return shown && !shown->items().isEmpty() && shown->items().first() == expected.first() &&
                       shown->items().last() == expected.last();
            },
            std::chrono::seconds(10));
        // The poll compares just the first and last titles to stay cheap. The whole order is
        // checked once here.
        if (!shown || shown->items() != expected) {
            std::printf("BROKEN: the order after sort option %d is wrong\n", option);
            broken = true;
            continue;
        }
        // Painting at once makes the measured time end with the new order drawn, not merely set.
        shown->viewport()->repaint();
        sortFirst.push_back(work.nsecsElapsed() / 1e6);
        work.restart();
        // Sorting by column -1 puts the proxy back into its source model's order, which is the
        // order the service sent.
        if (option == 2)
            proxy->sort(-1);
        else
            proxy->sort(0, option == 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
        peer->viewport()->repaint();
        peerSortFirst.push_back(work.nsecsElapsed() / 1e6);
        runFrame(clock, clock.elapsed());
    }
    // The pointer from before the sorts may no longer be the grid on show.
    grid = screen->findChild<PostGrid *>("collection-grid");
    for (int option : {0, 1, 2})
        std::printf("sort \"%s\": first frame %.2f ms (goal 50; request, local sort and grid), peer re-sort %.2f ms\n",
                    collectionSortOptions()[option].label.toUtf8().constData(), sortFirst.size() > size_t(option) ? sortFirst[option] : -1.0,
                    peerSortFirst.size() > size_t(option) ? peerSortFirst[option] : -1.0);
    std::vector<double> afterFrames, peerAfterFrames;
    if (grid) {
        grid->verticalScrollBar()->setValue(0);
        peer->verticalScrollBar()->setValue(0);
        scrollBoth(clock, grid, peer, afterFrames, peerAfterFrames);
        report("collection after the sorts, scrolled again", afterFrames, peerAfterFrames);
    }
    // Deletes both windows with their contents before the next measurement, so screen, grid and
    // peer must not be used from here on.
    window.reset();
    peerWindow.reset();

    // A notifications tab of 200 titles.
    auto *tab = new FollowedPostsNotificationTab(true);
    std::unique_ptr<QWidget> tabWindow(windowOf(tab));
    testsupport::waitUntil([&] { return tab->findChild<QScrollArea *>("followed-posts-list") != nullptr; }, std::chrono::seconds(30));
    auto *list = tab->findChild<QScrollArea *>("followed-posts-list");
    if (!list) {
        std::printf("BROKEN: the notifications tab shows no list\n");
        return 1;
    }
    QCoreApplication::processEvents();
    // Warm the row posters.
    for (int value = 0;; value = std::min(list->verticalScrollBar()->maximum(), value + kStep)) {
        list->verticalScrollBar()->setValue(value);
        const qint64 start = clock.elapsed();
        // Unlike the collection's warm-up, this one gives each step a fixed 60 ms and does not ask
        // whether the posters show.
        while (clock.elapsed() - start < 60)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (value == list->verticalScrollBar()->maximum())
            break;
    }
    // No proxy is needed here, since this list is scrolled but not sorted again.
    QStandardItemModel *followedModel = modelOf(titles(server, kFollowed), posters, QSize(48, 72), &app);
    QListView *listPeer = plainView(QListView::ListMode, followedModel, QSize(48, 72), QSize(), nullptr);
    std::unique_ptr<QWidget> listPeerWindow(windowOf(listPeer));
    QCoreApplication::processEvents();
    std::vector<double> tabFrames, tabPeerFrames;
    list->verticalScrollBar()->setValue(0);
    scrollBoth(clock, list, listPeer, tabFrames, tabPeerFrames);
    report("notifications tab, 200 titles scrolled", tabFrames, tabPeerFrames);
    // The peer's full content height is its largest scroll offset plus one viewport, which can be
    // set beside the height of our list's inner widget.
    std::printf("rows: %d; list height %d px, peer %d px\n", int(tab->findChildren<QWidget *>("followed-post-tile").size()),
                list->widget()->height(), listPeer->verticalScrollBar()->maximum() + listPeer->viewport()->height());
    // The tab must hold a tile for each followed title, including those scrolled out of view.
    if (tab->findChildren<QWidget *>("followed-post-tile").size() != kFollowed) {
        std::printf("BROKEN: the tab does not show the %d titles\n", kFollowed);
        broken = true;
    }
    return broken ? 1 : 0;
}
