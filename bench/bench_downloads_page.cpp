// The downloads page over 500 items, four of them downloading, in a 1280 x 720 window. Two kinds of
// notification are timed as the manager sends them: a state change announced by the manager (an item
// completing, then running again), measured from the signal to the laid-out and painted window; and
// a progress tick of the four running items, as every 250 ms, measured the same way. During the
// ticks it counts layout requests of the list and which cards painted. Exits non-zero only when the
// result is broken (a tick relaid the list, painted a card of another item, or a card was rebuilt),
// never on timing alone.
#include "download_test_access.h"
#include "data/download_manager.h"
#include "features/downloads/downloads_screen.h"
#include "features/downloads/downloads_screen_p.h"
#include "platform/preference_store.h"

#include "test_main.h"
#include "wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kItems = 500;
constexpr int kRunning = 4;
constexpr int kRounds = 60;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

class Counter : public QObject {
public:
    QEvent::Type type;
    int count = 0;
    explicit Counter(QEvent::Type t) : type(t) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }
};

// What a frame does after a notification: pending layouts, then painting the window.
void frame(QWidget &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();

    Json list = Json::array();
    const char *states[] = {"completed", "paused", "failed", "canceled", "queued"};
    for (int i = 0; i < kItems; ++i) {
        const std::string id = std::to_string(1000000 + kItems - i);
        list.push_back(Json{{"id", id}, {"title", "عنوان نمونه " + id}, {"subtitle", "1080p"},
                            {"url", "http://127.0.0.1:9/f" + id}, {"state", i < kRunning ? "queued" : states[i % 5]},
                            {"received_bytes", (i * 7919) % (64 << 20)}, {"total_bytes", 64 << 20},
                            {"created_at", "2026-01-01T10:00:00.000"}});
    }
    PreferenceStore *store = testsupport::waitTask(PreferenceStore::open());
    store->setString(QStringLiteral("managed_downloads"), QString::fromStdString(list.dump()));
    store->setBool(QStringLiteral("download_queue_paused"), true);
    testsupport::waitTask(store->flush());
    testsupport::waitTask(downloads().restore());
    QList<ManagedDownloadPtr> running = downloads().items().mid(0, kRunning);
    for (const auto &item : running)
        itemFields(item).state = DownloadState::downloading;
    Q_EMIT downloads().changed();

    DownloadsScreen screen(false);
    screen.setLayoutDirection(Qt::RightToLeft);
    screen.resize(1280, 720);
    screen.show();
    frame(screen);
    QCoreApplication::processEvents();
    frame(screen);

    const auto cards = screen.findChildren<downloadspage::Card *>();
    const QList<QPointer<downloadspage::Card>> before(cards.begin(), cards.end());
    bool broken = false;

    // State notifications: the newest running item completes, then runs again.
    std::vector<double> stateFrames;
    std::vector<double> rebuildTimes;   // the page's own handling, before layout and paint
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        auto &f = itemFields(running.first());
        f.state = round % 2 == 0 ? DownloadState::completed : DownloadState::downloading;
        timer.start();
        Q_EMIT downloads().changed();
        rebuildTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        frame(screen);
        stateFrames.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The frame must already hold the new heights: each card starts where the one above ends.
        for (int i = 1; i < cards.size() && !broken; ++i) {
            if (cards[i]->y() != cards[i - 1]->geometry().bottom() + 1 + downloadspage::CardColumn::kSpacing
                || cards[i - 1]->height() != cards[i - 1]->heightForWidth(cards[i - 1]->width())) {
                std::printf("BROKEN: the frame after a state change left card %d out of place (%d after %d+%d; hfw %d)\n", i, cards[i]->y(), cards[i - 1]->y(), cards[i - 1]->height(), cards[i - 1]->heightForWidth(cards[i - 1]->width()));
                broken = true;
            }
        }
    }
    itemFields(running.first()).state = DownloadState::downloading;
    Q_EMIT downloads().changed();
    frame(screen);

    // Progress ticks of the four running items.
    Counter layouts(QEvent::LayoutRequest);
    screen.list()->widget()->installEventFilter(&layouts);
    std::vector<Counter *> paints;
    for (auto *card : cards) {
        auto *counter = new Counter(QEvent::Paint);
        counter->setParent(card);
        card->installEventFilter(counter);
        for (auto *child : card->findChildren<QWidget *>())
            child->installEventFilter(counter);
        paints.push_back(counter);
    }
    std::vector<double> tickFrames;
    for (int round = 0; round < kRounds; ++round) {
        for (auto *counter : paints)
            counter->count = 0;
        timer.start();
        for (const auto &item : running) {
            auto &f = itemFields(item);
            f.receivedBytes = std::min<qint64>(f.totalBytes - 1, f.receivedBytes + 400 * 1024);
            f.speedBytesPerSecond = 1600 * 1024 + round;
            Q_EMIT item->changed();
        }
        frame(screen);
        tickFrames.push_back(double(timer.nsecsElapsed()) / 1e6);
        for (int i = 0; i < cards.size(); ++i) {
            const bool isRunning = running.contains(cards[i]->item());
            if (!isRunning && paints[size_t(i)]->count > 0) {
                std::printf("BROKEN: a tick painted the card of a %s item\n",
                            qPrintable(downloadStateName(cards[i]->item()->state())));
                broken = true;
                break;
            }
        }
        if (broken)
            break;
    }
    const auto after = screen.findChildren<downloadspage::Card *>();
    int rebuilt = 0;
    for (const auto &card : before)
        rebuilt += card ? 0 : 1;

    std::printf("downloads page: %d items, %d downloading, %lld cards, %d rounds; nproc %d\n", kItems, kRunning,
                qlonglong(cards.size()), kRounds, QThread::idealThreadCount());
    std::printf("state notification to painted window: median %.2f ms, worst %.2f ms (goals under 16 and 50)\n",
                percentile(stateFrames, 0.5), *std::max_element(stateFrames.begin(), stateFrames.end()));
    std::printf("  of which the page's handling of the signal: median %.2f ms\n", percentile(rebuildTimes, 0.5));
    std::printf("progress tick of %d items to painted window: median %.2f ms, worst %.2f ms\n", kRunning,
                percentile(tickFrames, 0.5), *std::max_element(tickFrames.begin(), tickFrames.end()));
    std::printf("layout requests of the list during ticks: %d; cards rebuilt: %d of %lld\n", layouts.count, rebuilt,
                qlonglong(before.size()));
    if (layouts.count > 0) {
        std::printf("BROKEN: progress relaid the list\n");
        broken = true;
    }
    if (rebuilt > 0 || after.size() != cards.size()) {
        std::printf("BROKEN: cards were rebuilt\n");
        broken = true;
    }
    return broken ? 1 : 0;
}
