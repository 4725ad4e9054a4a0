// The search page at 1280 x 720 against a loopback service.
// Paging: 3,000 matching titles in 100 pages of 30, each answered after 30 ms, scrolled down 120
// pixels a frame until the last page is in and shown. A frame is the scroll and repaint plus the
// events handled before the next one (answers read, pages appended), idle time left out. In the same run a plain QListView in icon
// mode over a QStandardItemModel, which appends the same pages fetched the same way, scrolls as
// the peer; our median and worst frame (page-appending frames included) are printed as ratios to
// its own. Also: requests per page, pages in flight at once, and the share of frames with the
// loading cell in view.
// Typing: 12 characters 80 ms apart, then a pause: the searches it starts, how long after the
// last key, and each keystroke's frame.
// Exits non-zero only when the result is broken (a page asked twice or two at once, a search too
// many), never on timing alone.
#include "bench_stats.h"
#include "features/browse/browse_screen.h"

#include "data/api_client.h"
#include "shared/decoded_image_cache.h"
#include "shared/post_grid.h"
#include "shared/poster_card.h"

#include "test_main.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// The titles fill exactly 100 pages, so the last page is as full as the others and cannot be
// recognised as the last by its length. The request count checked at the end relies on this.
constexpr int kTitles = 3000;
constexpr int kPageSize = 30;
constexpr int kPosterKinds = 24;
// With one step per 16 ms frame the page moves about 7,500 pixels a second, fast enough for the
// scroll to put pressure on the paging while each answer takes 30 ms.
constexpr int kStep = 120;
constexpr int kFrameMs = 16;
constexpr std::chrono::milliseconds kAnswerDelay{30};
// Must equal the length of the text typed in main, which is indexed up to this count.
constexpr int kTypedKeys = 12;
constexpr int kKeyGapMs = 80;

// Each kind gets its own hue, 360 / 24 = 15 degrees apart. Kind 20 runs from hue 300 to 360, which
// the remainder turns into 0, as the hue must stay below 360.
QByteArray poster(int kind)
{
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 300, 450);
    g.setColorAt(0, QColor::fromHsv((kind * 360 / kPosterKinds) % 360, 170, 200));
    g.setColorAt(1, QColor::fromHsv((kind * 360 / kPosterKinds + 60) % 360, 200, 60));
    p.fillRect(image.rect(), g);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Page 1 holds ids 1 to 30 and page 100 holds 2971 to 3000. Page 101 would start at 3001, past the
// limit of 3000, so its list is empty, and that is the answer that ends the paging.
Json pageOfTitles(const TestServer &server, int page)
{
    Json list = Json::array();
    for (int id = (page - 1) * kPageSize + 1; id <= std::min(kTitles, page * kPageSize); ++id) {
        // The poster's address repeats every 24 ids, so 3,000 titles share 24 images and the run
        // measures paging and painting more than decoding.
        const std::string url =
            server.url(QStringLiteral("/posters/%1.jpg").arg(id % kPosterKinds)).toString().toStdString();
        list.push_back({{"id", id},
                        {"title", "Title number " + std::to_string(id)},
                        {"imdb_rate", 5.0 + (id % 45) / 10.0},
                        {"release_year", 1980 + id % 45},
                        {"images", Json::array({Json{{"collection", "post_thumbnail"}, {"url", url}}})}});
    }
    return Json{{"data", list}};
}

// Waits without measuring, for the gaps between keys. Events are handled all the while, so timers
// started by a key can fire on time.
void runUntil(QElapsedTimer &clock, qint64 until)
{
    while (clock.elapsed() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Runs the event loop until `until`; answers the time spent handling events (answers, appends,
// decoded posters), not the idle time between them.
double busyUntil(QElapsedTimer &clock, qint64 until)
{
    // A round is counted in full even if it runs past `until`, so a slow append shows up whole in
    // its frame. If the scroll alone has used up the frame, the loop does not run, and the waiting
    // events fall to a later frame.
    double busy = 0;
    QElapsedTimer work;
    while (clock.elapsed() < until) {
        work.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        busy += work.nsecsElapsed() / 1e6;
        // The short sleep lies outside the timed stretch and keeps the loop from spinning when
        // there is nothing to do.
        QThread::usleep(300);
    }
    return busy;
}

// Setting the value runs the scroll bar's connected slots at once, so the view's own reaction and
// any page request it starts are in the time. The repaint is immediate too, not left for the event
// loop.
double timeFrame(QAbstractScrollArea *view, int value)
{
    QElapsedTimer work;
    work.start();
    view->verticalScrollBar()->setValue(value);
    view->viewport()->repaint();
    return work.nsecsElapsed() / 1e6;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x0f, 0x17, 0x2a));
    return palette;
}

// What one scroll through all pages yields, in the same form for our grid and the peer. Each frame
// lands in one of the two worst values, depending on whether the title count changed during it.
struct PassResult {
    std::vector<double> frames;
    // Stays 0 for the peer, which has no loading cell.
    int loadingCellFrames = 0;
    double worstAppending = 0;   // the worst frame in which a page was appended
    double worstOther = 0;
};

// Scrolls down a frame at a time until `done` holds at the bottom.
template<typename Done, typename LoadingInView, typename Count>
PassResult scrollPass(QElapsedTimer &clock, QAbstractScrollArea *view, Done done, LoadingInView loadingInView,
                      Count count)
{
    PassResult result;
    int value = 0;
    // The limit only ends a pass whose paging never finishes; the checks in main then find the
    // missing titles for ours.
    for (int frame = 0; frame < 20000; ++frame) {
        const qint64 start = clock.elapsed();
        QScrollBar *bar = view->verticalScrollBar();
        // The maximum is read again each frame, because appended pages raise it. At value 1000
        // with a maximum of 1050 the view stops at 1050, and once a page has raised the maximum it
        // goes on to 1170.
        value = std::min(bar->maximum(), value + kStep);
        // Taken before the scroll and compared after the events, so an append in either part marks
        // the frame as an appending one.
        const int before = count();
        const double scroll = timeFrame(view, value);
        result.loadingCellFrames += loadingInView() ? 1 : 0;
        // The frame's end is fixed from its start, so the time the scroll took is taken out of the
        // time left for events.
        const double frameMs = scroll + busyUntil(clock, start + kFrameMs);
        result.frames.push_back(frameMs);
        double &worst = count() != before ? result.worstAppending : result.worstOther;
        worst = std::max(worst, frameMs);
        // Being done is not enough: the last page may have just arrived below the view. The
        // maximum is read after the events, so the pass goes on until those rows have been
        // scrolled through as well.
        if (done() && value >= view->verticalScrollBar()->maximum())
            break;
    }
    return result;
}

// The peer's own paging: the same pages through a plain network manager, appended to the model.
class PeerPager : public QObject {
public:
    // Asks for the first page straight away. The server is kept by reference and the model and
    // view by pointer, so all three must outlive the pager.
    PeerPager(const TestServer &server, QStandardItemModel *model, QListView *view, const QList<QPixmap> &pixmaps)
        : m_server(server), m_model(model), m_view(view), m_pixmaps(pixmaps)
    {
        // Later pages are asked for only when the scroll value changes. A page's arrival starts no
        // request itself; the next scroll step does.
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeFetch(); });
        fetch();
    }
    // The last page counts only once its reply has been handled, so a request still on its way
    // keeps the pass going.
    bool finished() const { return m_page >= kTitles / kPageSize && !m_reply; }

private:
    void maybeFetch()
    {
        // The distance from the bottom is the screen's own constant, so the peer starts its
        // requests as early as ours does. The null test keeps it to one request at a time.
        const QScrollBar *bar = m_view->verticalScrollBar();
        if (!m_reply && m_page < kTitles / kPageSize && bar->value() >= bar->maximum() - BrowseScreen::kTitlesPrefetch)
            fetch();
    }
    void fetch()
    {
        // The page count is of pages received, hence the one added. The `peer` mark lets the
        // server's log tell these requests from ours, which go to the same path.
        const QUrl url = m_server.url(QStringLiteral("/api/posts?page=%1&per_page=30&peer=1").arg(m_page + 1));
        m_reply = m_network.get(QNetworkRequest(url));
        connect(m_reply, &QNetworkReply::finished, this, [this] {
            const Json answer = Json::parse(m_reply->readAll().toStdString(), nullptr, false);
            // The reply is deleted later because this code runs inside its own signal. The pointer
            // is cleared and the page counted before the rows go in, so the pager already stands
            // ready for the next page.
            m_reply->deleteLater();
            m_reply = nullptr;
            ++m_page;
            for (const Json &item : answer["data"]) {
                const Resource title = Resource::fromJson(item);
                // Title 7 reads "Title number 7" with "5.7  1987" on the line below, from 5.0 + 7
                // / 10 and 1980 + 7.
                auto *row = new QStandardItem(title.title() + u'\n' + QString::number(title.rating(), 'f', 1) +
                                              QStringLiteral("  ") + QString::number(title.year()));
                // Uses the same remainder as the poster addresses, so each title carries the same
                // picture here as in our grid. The pixmaps are already scaled, so no decoding
                // falls into the peer's frames.
                row->setData(m_pixmaps[title.id() % kPosterKinds], Qt::DecorationRole);
                row->setEditable(false);
                m_model->appendRow(row);
            }
        });
    }

    const TestServer &m_server;
    QStandardItemModel *m_model;
    QListView *m_view;
    QList<QPixmap> m_pixmaps;
    QNetworkAccessManager m_network;
    // Null whenever no request is under way; both the one-at-a-time rule and finished() read it.
    QNetworkReply *m_reply = nullptr;
    int m_page = 0;
};

} // namespace

// The passes run in a fixed order: our paging, the peer's, then the typing. All of them add to the
// same request logs, so each part is told apart by the log's size before or after it, and the peer
// also by its mark.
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
        // For /posters/7.jpg the last path part is "7.jpg" and the piece before the dot gives 7.
        const int index = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
        return TestResponse::ok(posters[index % kPosterKinds], "image/jpeg");
    });
    QElapsedTimer clock;
    clock.start();
    // One request for titles: the page, the time on the shared clock, and whether the peer sent
    // it.
    struct Asked {
        int page;
        qint64 at;
        bool peer;
    };
    std::vector<Asked> asked;
    server.on("GET", QStringLiteral("/api/posts"), [&](const TestRequest &request) {
        const int page = request.queryValue(QStringLiteral("page")).toInt();
        asked.push_back({page, clock.elapsed(), request.hasQuery(QStringLiteral("peer"))});
        TestResponse response = TestResponse::json(QByteArray::fromStdString(pageOfTitles(server, page).dump()));
        // The delay applies to ours and the peer alike, as both are answered by this handler. The
        // time is logged on arrival, before the delay.
        response.headDelay = kAnswerDelay;
        return response;
    });
    std::vector<qint64> castAsked;
    server.on("GET", QStringLiteral("/api/posts/filters/cast"), [&](const TestRequest &) {
        castAsked.push_back(clock.elapsed());
        TestResponse response = TestResponse::json(R"({"data":[]})");
        response.headDelay = kAnswerDelay;
        return response;
    });
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    // Set before the first screen exists, so the limits hold from the first poster on.
    DecodedImageCache::setLimits(280, 100'663'296);

    // Paging, ours.
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.setPalette(darkPalette());
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    BrowseArguments arguments;
    arguments.initialType = QStringLiteral("movie");
    auto *screen = new BrowseScreen(arguments);
    layout->addWidget(screen);
    window.resize(1280, 720);
    window.show();
    // The first page is loaded before the pass, so its wait is not among the frames.
    while (screen->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    PostGrid *grid = screen->scaffold()->postResults()->grid();
    // A footer that exists but lies below the visible part does not count; its rectangle has to
    // overlap the viewport's.
    const auto loadingInView = [grid] {
        QWidget *footer = grid->footer();
        return footer && footer->isVisible() && footer->geometry().intersects(grid->viewport()->rect());
    };
    // The pass ends when the screen expects no more pages and none is loading, which takes the
    // empty answer after page 100.
    const PassResult ours = scrollPass(
        clock, grid, [&] { return !screen->hasMore() && !screen->isLoadingMore(); }, loadingInView,
        [&] { return int(screen->posts().size()); });

    // Marks where our requests end in the log. It is read before the peer starts, so the loop
    // below leaves the peer's requests out.
    const size_t oursEnd = asked.size();
    int ourRequests = 0;
    int overlapping = 0;
    std::vector<int> pages;
    for (size_t i = 0; i < oursEnd; ++i) {
        if (asked[i].peer)
            continue;
        ++ourRequests;
        pages.push_back(asked[i].page);
        // A page asked before the previous one could have been answered was in flight beside it.
        if (i > 0 && asked[i].at - asked[i - 1].at < kAnswerDelay.count())
            ++overlapping;
    }
    // Sorting brings a page asked twice next to its double, where adjacent_find sees it: 1, 2, 3,
    // 2 becomes 1, 2, 2, 3. The original order is not needed after this.
    std::vector<int> sortedPages = pages;
    std::sort(sortedPages.begin(), sortedPages.end());
    const bool eachPageOnce = std::adjacent_find(sortedPages.begin(), sortedPages.end()) == sortedPages.end();

    // Paging, the peer.
    const QRect cell = grid->cellRect(0);
    const double rowPitch = cell.height() + PostGrid::kRowSpacing;
    const int posterWidth = int(PosterCard::widthFor(cell.width(), cell.height(), true));
    QList<QPixmap> pixmaps;
    for (const QByteArray &bytes : posters) {
        QImage image = QImage::fromData(bytes).scaled(posterWidth, int(posterWidth / PosterCard::kPosterAspect));
        pixmaps << QPixmap::fromImage(image);
    }
    QWidget peerWindow;
    peerWindow.setLayoutDirection(Qt::RightToLeft);
    peerWindow.setPalette(darkPalette());
    auto *peerLayout = new QVBoxLayout(&peerWindow);
    peerLayout->setContentsMargins(0, 0, 0, 0);
    auto *model = new QStandardItemModel(&peerWindow);
    auto *peer = new QListView;
    peer->setViewMode(QListView::IconMode);
    peer->setMovement(QListView::Static);
    peer->setResizeMode(QListView::Adjust);
    peer->setUniformItemSizes(true);
    peer->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    peer->setIconSize(QSize(posterWidth, int(posterWidth / PosterCard::kPosterAspect)));
    peer->setGridSize(QSize(cell.width() + PostGrid::kColumnSpacing, int(rowPitch)));
    peer->setFrameShape(QFrame::NoFrame);
    peer->setModel(model);
    peerLayout->addWidget(peer);
    peerWindow.resize(1280, 720);
    peerWindow.show();
    // The view must have its model and window first, since the constructor starts loading.
    // Declared after them, the pager is also destroyed before them.
    PeerPager pager(server, model, peer, pixmaps);
    while (model->rowCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const PassResult theirs = scrollPass(
        clock, peer, [&] { return pager.finished(); }, [] { return false; }, [&] { return model->rowCount(); });
    // Both windows are hidden so that their painting does not add to the keystroke frames.
    peerWindow.hide();
    window.hide();

    // Typing.
    QWidget typingWindow;
    typingWindow.setLayoutDirection(Qt::RightToLeft);
    auto *typingLayout = new QVBoxLayout(&typingWindow);
    typingLayout->setContentsMargins(0, 0, 0, 0);
    auto *typing = new BrowseScreen(BrowseArguments{});
    typingLayout->addWidget(typing);
    typingWindow.resize(1280, 720);
    typingWindow.show();
    while (typing->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The screen's opening requests are already in the logs; these sizes let only those that
    // follow count as caused by the typing.
    const size_t postsBefore = asked.size();
    const size_t castBefore = castAsked.size();
    std::vector<double> keyFrames;
    const QString text = QStringLiteral("north statio");
    qint64 lastKey = 0;
    for (int i = 0; i < kTypedKeys; ++i) {
        const qint64 start = clock.elapsed();
        QElapsedTimer work;
        work.start();
        // The key and the paint of what it changed (the field, the clear button).
        QTest::keyClicks(typing->scaffold()->queryField(), text.mid(i, 1));
        QCoreApplication::processEvents();
        keyFrames.push_back(work.nsecsElapsed() / 1e6);
        // The key's time is its start, so the delays below include the handling of the last key.
        lastKey = start;
        runUntil(clock, start + kKeyGapMs);
    }
    // Waiting 1.5 seconds, well past the 300 ms the check asks for, gives an extra search time to
    // show up in the count.
    runUntil(clock, lastKey + 1500);
    const int typedSearches = int(asked.size() - postsBefore);
    const int typedCast = int(castAsked.size() - castBefore);
    // The first new log entry is the search, if there is one. Without any, -1 is printed, and it
    // also fails the check for at least 300 ms.
    const qint64 searchAfter = typedSearches > 0 ? asked[postsBefore].at - lastKey : -1;
    const qint64 castAfter = typedCast > 0 ? castAsked[castBefore] - lastKey : -1;

    const double median = percentile(ours.frames, 0.5);
    const double worst = *std::max_element(ours.frames.begin(), ours.frames.end());
    const double peerMedian = percentile(theirs.frames, 0.5);
    const double peerWorst = *std::max_element(theirs.frames.begin(), theirs.frames.end());
    const double loadingShare = 100.0 * ours.loadingCellFrames / double(ours.frames.size());
    std::printf("browse paging: %d titles in %d pages of %d, answers after %lld ms, %d columns, %zu frames of %d px\n",
                kTitles, kTitles / kPageSize, kPageSize, qlonglong(kAnswerDelay.count()), grid->columns(),
                ours.frames.size(), kStep);
    std::printf("frame (scroll, appends included): median %.2f ms, p95 %.2f ms, worst %.2f ms (goals 8 and 16)\n",
                median, percentile(ours.frames, 0.95), worst);
    std::printf("peer, plain QListView in icon mode appending the same pages, %zu frames: median %.2f ms, p95 %.2f ms, "
                "worst %.2f ms\n",
                theirs.frames.size(), peerMedian, percentile(theirs.frames, 0.95), peerWorst);
    std::printf("ours to the peer: median %.2fx (goal at most 1.5x), worst %.2fx\n", median / peerMedian,
                worst / peerWorst);
    std::printf("worst frame with a page appended: ours %.2f ms, peer %.2f ms; without: ours %.2f ms, peer %.2f ms\n",
                ours.worstAppending, theirs.worstAppending, ours.worstOther, theirs.worstOther);
    std::printf("page requests: %d for %d pages and the empty one after them, each page once: %s, asked while another "
                "was in flight: %d\n",
                ourRequests, kTitles / kPageSize, eachPageOnce ? "yes" : "no", overlapping);
    std::printf("loading cell in view: %d of %zu frames (%.2f %%, goal under 5 %%)\n", ours.loadingCellFrames,
                ours.frames.size(), loadingShare);
    std::printf("titles shown: %lld\n", qlonglong(screen->posts().size()));
    std::printf("typing %d keys %d ms apart: %d title searches (%lld ms after the last key), %d actor searches (%lld ms)\n",
                kTypedKeys, kKeyGapMs, typedSearches, qlonglong(searchAfter), typedCast, qlonglong(castAfter));
    std::printf("keystroke frames: median %.2f ms, worst %.2f ms (goal under 16)\n", percentile(keyFrames, 0.5),
                *std::max_element(keyFrames.begin(), keyFrames.end()));

    // The checks come after the printing, so a broken run still shows the figures that explain it.
    bool broken = false;
    const auto check = [&broken](bool ok, const char *what) {
        if (!ok) {
            std::printf("BROKEN: %s\n", what);
            broken = true;
        }
    };
    // A full last page means more may follow: the empty page after it ends the paging.
    check(ourRequests == kTitles / kPageSize + 1, "one request per page");
    check(eachPageOnce, "no page asked twice");
    check(overlapping == 0, "never two pages in flight");
    check(screen->posts().size() == kTitles, "every title appended");
    check(typedSearches == 1 && typedCast == 1, "one title and one actor search for the typing");
    check(searchAfter >= 300 && castAfter >= 300, "the searches wait for the pause");
    return broken ? 1 : 0;
}
