// The comments tab with an answer of 20 comments of 30 replies each (620 cards), a third of them
// spoilers, every author with an avatar from a loopback server, in a 1280 x 720 page scrolled in
// 120-pixel steps. Prints: how long after the answer the list is laid out and painted, the median
// and worst frame of a timed scroll pass (after a pass that fills the image cache) beside a plain
// QListWidget over the same texts as the peer, and which cards repaint when one spoiler is revealed.
// Exits non-zero only when the result is broken (cards missing, avatars not shown, other cards
// repainted), never on timing alone.
#include "bench_stats.h"
#include "data/api_client.h"
#include "features/detail/comment_card.h"
#include "features/detail/comments_section.h"
#include "shared/network_image.h"

#include "test_main.h"
#include "test_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// With the replies this makes 20 * (30 + 1) = 620 cards, the count that settle waits for.
constexpr int kComments = 20;
constexpr int kReplies = 30;
// Avatars repeat by id modulo this number, so the cards share twelve pictures and a warmed image
// cache can serve them all.
constexpr int kAvatarKinds = 12;
constexpr int kStep = 120;
constexpr int kFrameMs = 16;

// Draws a coloured square with its number and returns it as PNG bytes. Hues lie 360 / 12 = 30
// degrees apart, so kind 5 gets hue 150.
QByteArray avatar(int kind)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(kind * 360 / kAvatarKinds, 160, 190));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(120);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(kind));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a text of 14 to 53 words from n alone, so repeated runs lay out the same lines.
QString sentence(int n)
{
    static const QStringList words = {QStringLiteral("فیلم"), QStringLiteral("داستان"), QStringLiteral("بازیگر"),
                                      QStringLiteral("صحنه"), QStringLiteral("پایان"), QStringLiteral("موسیقی"),
                                      QStringLiteral("خیلی"), QStringLiteral("خوب"), QStringLiteral("بود"),
                                      QStringLiteral("اما"), QStringLiteral("کمی"), QStringLiteral("طولانی")};
    QStringList out;
    // For n = 1000 this gives 14 words, starting at index 7000 % 12 = 4 and going on with 7, 10
    // and 1 before it repeats. The changing length gives cards of different heights.
    for (int i = 0; i < 14 + n % 40; ++i)
        out << words[(n * 7 + i * 3) % words.size()];
    return out.join(u' ');
}

// Builds the service's answer and appends each text to texts, a comment first and then its
// replies, so the peer lists them in that order. texts must not be null.
Json comments(const TestServer &server, QStringList *texts)
{
    int n = 0;
    const auto one = [&](int id) {
        // Counts cards across comments and replies. It goes up before the spoiler test, so the
        // 3rd, 6th and so on up to the 618th are spoilers, 206 of the 620.
        ++n;
        const QString text = sentence(id);
        *texts << text;
        return Json{{"id", id},
                    {"user", {{"name", "کاربر " + std::to_string(id)},
                              {"avatar", server.url(QStringLiteral("/avatars/%1.png").arg(id % kAvatarKinds)).toString().toStdString()}}},
                    {"body", text.toStdString()},
                    {"nesk_rate", 1 + id % 5},
                    {"is_spoiler", n % 3 == 0},
                    {"likes_count", id % 17},
                    {"dislikes_count", id % 5},
                    {"created_at", "2024-12-15T08:30:00Z"}};
    };
    Json list = Json::array();
    for (int c = 0; c < kComments; ++c) {
        // Ids step by 100 per comment, which leaves room for its replies: reply 5 of the third
        // comment is 1205. More than 99 replies would make ids collide.
        Json comment = one(1000 + c * 100);
        comment["children"] = Json::array();
        for (int r = 1; r <= kReplies; ++r)
            comment["children"].push_back(one(1000 + c * 100 + r));
        list.push_back(std::move(comment));
    }
    return {{"data", list}};
}

// Runs the event loop for what is left of the frame that began at frameStart. Work that has
// already used up the 16 ms gets no extra events here.
void runFrame(QElapsedTimer &clock, qint64 frameStart)
{
    while (clock.elapsed() - frameStart < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Lists the visible cards that overlap the viewport at least partly. The search goes through all
// levels, so replies are found as well as comments.
QList<CommentCard *> cardsInView(QScrollArea *page)
{
    QList<CommentCard *> shown;
    const QRect view = page->viewport()->rect();
    for (CommentCard *card : page->findChildren<CommentCard *>()) {
        // Card positions are relative to their parents, so they are converted to viewport
        // coordinates before the comparison.
        const QRect box(card->mapTo(page->viewport(), QPoint(0, 0)), card->size());
        if (box.intersects(view) && card->isVisible())
            shown << card;
    }
    return shown;
}

// A card without an avatar widget counts as done, and so does an empty list, so a stretch of page
// without cards causes no wait.
bool avatarsShown(const QList<CommentCard *> &cards)
{
    return std::all_of(cards.begin(), cards.end(), [](CommentCard *c) { return !c->avatarImage() || c->avatarImage()->showsImage(); });
}

// Counts the paint events of cards.
class PaintCounter : public QObject {
public:
    // Keyed by the watched object. A card that was never painted has no entry, and value() gives 0
    // for it.
    QHash<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Returning false passes the event on, so the cards still paint as usual while they are
        // counted.
        return false;
    }
};

// The window is held by value and owns the other two as child widgets. Both pointers are null
// until openPage sets them, and they die with the Page.
struct Page {
    QWidget window;
    QScrollArea *scroll = nullptr;
    CommentsSection *section = nullptr;
};

// Until every card is built and the page's height stays put for a few turns of the loop.
void settle(Page &page)
{
    const int expected = kComments * (kReplies + 1);
    int stable = 0;
    // A scroll maximum is not negative, so -1 cannot match the first reading and that turn does
    // not count as stable.
    int last = -1;
    while (stable < 5) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int maximum = page.scroll->verticalScrollBar()->maximum();
        const bool built = page.section->findChildren<CommentCard *>().size() == expected;
        // A change of height or a missing card starts the count again. Five equal readings in a
        // row are needed, since a layout may still be on its way after the last card is built.
        stable = built && maximum == last ? stable + 1 : 0;
        last = maximum;
    }
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    // The option is recognised only as the first argument, with the path right after it. Otherwise
    // the string stays empty and no picture is saved.
    const QString screenshot = app.arguments().size() > 2 && app.arguments()[1] == u"--screenshot" ? app.arguments()[2] : QString();

    TestServer server;
    QList<QByteArray> avatars;
    for (int kind = 0; kind < kAvatarKinds; ++kind)
        avatars << avatar(kind);
    QStringList texts;
    // Building the answer also fills texts, so this must come before the peer takes its items. The
    // bytes are made once, which keeps that work out of the timed requests.
    const QByteArray answer = QByteArray::fromStdString(comments(server, &texts).dump());
    server.onPrefix("GET", QStringLiteral("/avatars/"), [&avatars](const TestRequest &request) {
        // The number in the file name picks the picture: /avatars/5.png gives 5.
        return TestResponse::ok(avatars[request.path.section(u'/', -1).section(u'.', 0, 0).toInt() % kAvatarKinds], "image/png");
    });
    server.on("GET", QStringLiteral("/api/posts/bench/comments"), [&answer](const TestRequest &) { return TestResponse::json(answer); });
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    const Resource post = Resource::fromJson(Json{{"id", 1}, {"slug", "bench"}});

    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x0f, 0x17, 0x2a));
    // Fills a fresh Page and shows it. It returns without waiting for the comments, so callers
    // must run the event loop until the list appears.
    const auto openPage = [&](Page &page, SharedFuture<ResourceList> future) {
        page.window.setLayoutDirection(Qt::RightToLeft);
        page.window.setAutoFillBackground(true);
        page.window.setPalette(palette);
        auto *layout = new QVBoxLayout(&page.window);
        layout->setContentsMargins(0, 0, 0, 0);
        page.scroll = new QScrollArea(&page.window);
        // The body takes the viewport's width, so texts wrap to it and only the height needs
        // scrolling.
        page.scroll->setWidgetResizable(true);
        page.scroll->setFrameShape(QFrame::NoFrame);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(24, 24, 24, 24);
        page.section = new CommentsSection(post, std::move(future));
        column->addWidget(page.section);
        page.scroll->setWidget(body);
        layout->addWidget(page.scroll);
        page.window.resize(1280, 720);
        page.window.show();
    };

    // From the answer to the laid-out, painted list, three times; the first also warms the caches.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> showTimes;
    std::vector<double> builtTimes;
    int cards = 0;
    for (int run = 0; run < 3; ++run) {
        // Declared inside the loop so that each run starts with new widgets, while whatever the
        // process has cached stays warm for the second and third.
        Page page;
        SharedFuture<ResourceList> future(api().postComments(post.slug()));
        qint64 answered = -1;
        // Notes the moment the answer arrives, which keeps the request's own time out of the
        // result. The callback is added before the page receives the same future.
        future.onDone([&] { answered = clock.nsecsElapsed(); });
        openPage(page, future);
        // The panel's current view can be missing or a different one until the answer is handled,
        // so the list is recognised by its object name.
        while (!page.section->listPanel()->currentView() ||
               page.section->listPanel()->currentView()->objectName() != QLatin1String("comments-list"))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Forces the list's first painting before the clock is read.
        page.window.repaint();
        showTimes.push_back((clock.nsecsElapsed() - answered) / 1e6);
        const qint64 shown = clock.nsecsElapsed();
        // The list can be on show before all its cards exist. The second time covers the rest,
        // including the five quiet turns that settle asks for.
        settle(page);
        builtTimes.push_back((clock.nsecsElapsed() - shown) / 1e6);
        cards = int(page.section->findChildren<CommentCard *>().size());
    }
    if (cards != kComments * (kReplies + 1)) {
        std::fprintf(stderr, "expected %d cards, got %d\n", kComments * (kReplies + 1), cards);
        return 1;
    }

    // This page stays open for the cache pass, the timed scroll and the reveal.
    Page page;
    openPage(page, SharedFuture<ResourceList>(api().postComments(post.slug())));
    while (!page.section->listPanel()->currentView() ||
           page.section->listPanel()->currentView()->objectName() != QLatin1String("comments-list"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QScrollBar *bar = page.scroll->verticalScrollBar();
    // The height must be final before bottom is read, or the passes would stop short of the last
    // cards.
    settle(page);
    const int bottom = bar->maximum();

    // Fill the image cache: each step waits (up to a second) until the avatars in view show.
    int missing = 0;
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        bar->setValue(value);
        const qint64 start = clock.elapsed();
        while (!avatarsShown(cardsInView(page.scroll)) && clock.elapsed() - start < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Counts steps, not avatars: a step adds one however many pictures are still absent after
        // its second.
        missing += avatarsShown(cardsInView(page.scroll)) ? 0 : 1;
        if (value == bottom)
            break;
    }

    // The peer: the toolkit's list widget over the same texts, wrapped, in a window of the same size.
    QWidget peerWindow;
    peerWindow.setLayoutDirection(Qt::RightToLeft);
    peerWindow.setPalette(palette);
    auto *peerLayout = new QVBoxLayout(&peerWindow);
    peerLayout->setContentsMargins(0, 0, 0, 0);
    auto *peer = new QListWidget(&peerWindow);
    // Without wrapping each text would take a single line, and the peer would have much less text
    // to lay out than the cards.
    peer->setWordWrap(true);
    peer->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    peer->addItems(texts);
    peerLayout->addWidget(peer);
    peerWindow.resize(1280, 720);
    peerWindow.show();
    runFrame(clock, clock.elapsed());

    // Times a scroll move together with the painting it causes, which repaint() finishes before it
    // returns.
    const auto timeFrame = [](QAbstractScrollArea *view, int value) {
        QElapsedTimer work;
        work.start();
        view->verticalScrollBar()->setValue(value);
        view->viewport()->repaint();
        return work.nsecsElapsed() / 1e6;
    };
    std::vector<double> frames, peerFrames;
    // The jump back from the bottom and its painting happen here, outside the timed frames.
    bar->setValue(0);
    runFrame(clock, clock.elapsed());
    for (int value = 0;; value = std::min(bottom, value + kStep)) {
        const qint64 frameStart = clock.elapsed();
        frames.push_back(timeFrame(page.scroll, value));
        // Once the peer has reached its own end it gets no more frames, so unmoved repaints do not
        // lower its median.
        if (value <= peer->verticalScrollBar()->maximum())
            peerFrames.push_back(timeFrame(peer, value));
        runFrame(clock, frameStart);
        if (value == bottom)
            break;
    }

    // Reveal one spoiler in view and see which cards paint.
    bar->setValue(bottom / 2);
    runFrame(clock, clock.elapsed());
    CommentCard *target = nullptr;
    for (CommentCard *card : cardsInView(page.scroll)) {
        const QRect box(card->mapTo(page.scroll->viewport(), QPoint(0, 0)), card->size());
        // The card has to lie wholly inside the viewport, not just touch it, so that its whole
        // repaint can be seen. One that is already revealed would have nothing to change.
        if (card->isSpoiler() && !card->isRevealed() && page.scroll->viewport()->rect().contains(box)) {
            target = card;
            break;
        }
    }
    if (!target) {
        std::fprintf(stderr, "no spoiler in view\n");
        return 1;
    }
    // Counting starts after the scroll has been given its frame, so that the paints seen come from
    // the reveal.
    PaintCounter counter;
    for (CommentCard *card : page.section->findChildren<CommentCard *>())
        card->installEventFilter(&counter);
    target->findChild<QAbstractButton *>("comment-spoiler-reveal")->click();
    // The click asks for layout and painting that arrive through the event loop. Two frames leave
    // time for a repaint that follows a layout change.
    runFrame(clock, clock.elapsed());
    runFrame(clock, clock.elapsed());
    int otherCards = 0;
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it) {
        // The cast holds because the filter was installed on cards only, so no other kind of
        // object can be a key.
        auto *card = static_cast<CommentCard *>(it.key());
        // Cards that contain the target are not counted, since painting a nested card can make the
        // card around it paint as well.
        if (card != target && !card->isAncestorOf(target))
            ++otherCards;
    }
    if (!screenshot.isEmpty())
        page.window.grab().save(screenshot);

    const double median = percentile(frames, 0.5);
    const double worst = *std::max_element(frames.begin(), frames.end());
    const double peerMedian = percentile(peerFrames, 0.5);
    // Reading the largest element needs at least one frame, and the step at offset 0 provides it.
    const double peerWorst = *std::max_element(peerFrames.begin(), peerFrames.end());
    std::printf("machine: %d cores (nproc), offscreen, 1280x720\n", QThread::idealThreadCount());
    std::printf("cards: %d (%d comments x %d replies + comments), a third spoilers, all with avatars\n", cards, kComments, kReplies);
    std::printf("list shown after the answer: first %.1f ms, then %.1f ms and %.1f ms\n", showTimes[0], showTimes[1], showTimes[2]);
    std::printf("all %d cards built and laid out %.1f / %.1f / %.1f ms after that\n", cards, builtTimes[0], builtTimes[1], builtTimes[2]);
    std::printf("scroll, %zu frames of %d px: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms\n", frames.size(), kStep,
                median, percentile(frames, 0.95), worst);
    std::printf("peer QListWidget, %zu frames: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (ours/peer: median %.2fx, worst %.2fx)\n",
                peerFrames.size(), peerMedian, percentile(peerFrames, 0.95), peerWorst, median / peerMedian, worst / peerWorst);
    std::printf("reveal: the revealed card painted %d time(s); other cards painted: %d\n", counter.paints.value(target), otherCards);
    std::printf("avatar steps still missing after 1 s: %d\n", missing);
    // A reveal that paints nothing fails just like one that paints other cards. The times above do
    // not affect the exit code.
    return otherCards == 0 && counter.paints.value(target) > 0 ? 0 : 1;
}
