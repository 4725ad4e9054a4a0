/*
 * Drives a WatchHistorySyncQueue against a real preference store on disk, with a fake service in
 * place of the network and a clock the tests move by hand. An enqueue writes the position to the
 * store; a flush hands the queued items of one user to a send step and removes those that were
 * accepted. The tests look at both ends: what the fake service received and which rows the store
 * holds afterwards. Restarts are imitated by dropping the store and the queue together, and real
 * child processes check that two writers share one store.
 */
#include "data/watch_history_sync_queue.h"
#include "platform/preference_store.h"
#include "child_process.h"
#include "test_main.h"
#include "wait.h"

#include <QCoroSignal>
#include <QFile>
#include <QLockFile>
#include <QProcess>

#include <stdexcept>

Q_DECLARE_METATYPE(Json)

using namespace std::chrono_literals;
using testsupport::announceAndAwaitGo;
using testsupport::expectCleanExit;
using testsupport::expectLine;
using testsupport::startChild;
using testsupport::waitTask;

namespace {

// The sends a fake service received, in order; it answers each with `answer`.
struct FakeService {
    // An item is added before the answer is given, so failed sends are listed too.
    QList<WatchHistorySyncItem> received;
    // The failure tests write FakeService{{}, false}, which depends on the order of these two
    // fields.
    bool answer = true;
};

// A free function, so the coroutine keeps its own copy of the arguments. A lambda that is itself a
// coroutine would keep using its captures after the lambda is gone.
QCoro::Task<bool> answerSend(FakeService *service, WatchHistorySyncItem item)
{
    service->received << item;
    co_return service->answer;
}

// The returned step only calls answerSend and keeps a bare pointer, so the service must outlive
// the flush.
WatchHistorySyncQueue::SendStep sendTo(FakeService *service)
{
    return [service](WatchHistorySyncItem item) { return answerSend(service, item); };
}

// Asked for again at each use, because a restart drops the store and a kept pointer would not
// follow it.
PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

// The stored queue as {user, file, position, revision} rows, in order.
Json storedItems()
{
    // Null means that the key was never written, while a queue that was emptied gives an empty
    // array.
    const auto text = store()->getString(WatchHistorySyncQueue::preferenceKey());
    if (!text)
        return Json();
    const Json stored = jsonParse(*text).value_or(Json());
    Json rows = Json::array();
    // Reducing each item to four values lets a test compare the whole queue, its order and its
    // revisions in one step. Four bare numbers in braces make a JSON array.
    for (const Json &item : jsonAt(stored, "items"))
        rows.push_back({jsonAt(item, "user_id"), jsonAt(item, "file_id"), jsonAt(item, "position"), jsonAt(item, "revision")});
    return rows;
}

void setStored(const QString &text)
{
    store()->setString(WatchHistorySyncQueue::preferenceKey(), text);
    // The text must be on disk before restart() drops the store held in memory, or the new queue
    // would not see it.
    QVERIFY(waitTask(store()->flush()));
}

// --- Second processes, sharing the test's preference store. ---

QCoro::Task<int> enqueueFiles(qint64 firstFile, int count)
{
    WatchHistorySyncQueue queue{WatchHistorySyncQueue::Settings()};
    bool ok = true;
    // The co_await stands left of &&, so the remaining files are still enqueued after one has
    // failed; the other way round, the first failure would skip them.
    for (int i = 0; i < count; ++i)
        ok = co_await queue.enqueue(7, firstFile + i, 10 + i) && ok;
    co_return ok ? 0 : 1;
}

// Takes the first file id and the number of files. What it returns is 0 when all enqueues were
// stored, 1 when one was not, and 3 when the start signal did not come.
int enqueuerChild(const QStringList &arguments)
{
    WatchHistorySyncQueue warmUp{WatchHistorySyncQueue::Settings()};
    waitTask(warmUp.restore());   // loads the store before the start signal
    if (!announceAndAwaitGo("ready"))
        return 3;
    return waitTask(enqueueFiles(arguments.value(0).toLongLong(), arguments.value(1).toInt()), 2min);
}

// Runs while the program's globals are set up, so the child is registered before the test main
// starts.
const bool childrenRegistered = [] {
    testsupport::registerChild("enqueuer", &enqueuerChild);
    return true;
}();

} // namespace

// Holds a send until it is opened.
class SendGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A signal is not remembered: a coroutine that starts to wait after it was emitted waits on.
    // Tests must therefore see that the wait has begun before they open the gate.
    void opened();
};

namespace {
QCoro::Task<bool> heldSend(SendGate *gate, FakeService *service, WatchHistorySyncItem item)
{
    // Recorded before the wait, so a test can tell from the list that the send is now being held.
    service->received << item;
    co_await qCoro(gate, &SendGate::opened);
    co_return true;
}

// Opens the real store once the gate opens.
QCoro::Task<PreferenceStore *> heldStore(SendGate *gate)
{
    co_await qCoro(gate, &SendGate::opened);
    co_return co_await PreferenceStore::open();
}

// Enqueues a newer position of the same file while its old one is on its way.
QCoro::Task<bool> sendWhileReplaced(WatchHistorySyncQueue *queue, FakeService *service, WatchHistorySyncItem item)
{
    service->received << item;
    // Enqueues from inside a running flush, so enqueue must not wait for that flush to end;
    // otherwise both would hang. A queued 100 becomes 130.
    co_await queue->enqueue(item.userId, item.fileId, item.position + 30);
    co_return true;
}
} // namespace

class WatchHistorySyncQueueTest : public QObject {
    Q_OBJECT

    QDateTime m_now;
    // A pointer, so that a test can destroy the queue or replace it as a new process would.
    std::unique_ptr<WatchHistorySyncQueue> m_queue;

    WatchHistorySyncQueue::Settings settings()
    {
        WatchHistorySyncQueue::Settings settings;
        // The clock reads m_now at each call, so moving m_now moves the queue's time at once,
        // without waiting.
        settings.clock = [this] { return m_now; };
        return settings;
    }

    WatchHistorySyncQueue &queue() { return *m_queue; }
    bool enqueue(qint64 user, qint64 file, qint64 position) { return waitTask(queue().enqueue(user, file, position)); }
    // The result holds two counts: the sends that failed in this flush, then the items still
    // queued, those of other users included.
    WatchHistoryFlushResult flush(FakeService &service, qint64 user = 7)
    {
        return waitTask(queue().flush(sendTo(&service), user));
    }

    // A new process: the store is read again and the queue starts unrestored.
    void restart()
    {
        // The store goes before the new queue is made, so that the queue reads the file and not
        // values left in memory. m_now is kept, since a restart does not turn back time.
        PreferenceStore::resetForTests();
        m_queue = std::make_unique<WatchHistorySyncQueue>(settings());
    }

private Q_SLOTS:
    void init()
    {
        // The store in memory is dropped before its file is removed, so each test begins with
        // neither.
        PreferenceStore::resetForTests();
        // Undoes the timings that the test with the locked store sets, which would otherwise carry
        // over.
        PreferenceStore::setTimings({});
        QFile::remove(PreferenceStore::filePath());
        m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        m_queue = std::make_unique<WatchHistorySyncQueue>(settings());
    }

    void cleanup() { m_queue.reset(); }
    void cleanupTestCase() { PreferenceStore::resetForTests(); }

    // User and file ids must be at least 1 and a position at least 0. Each row breaks one bound by
    // a single step and leaves the other two values valid.
    void invalidArgumentsStoreNothing_data()
    {
        QTest::addColumn<qint64>("user");
        QTest::addColumn<qint64>("file");
        QTest::addColumn<qint64>("position");
        QTest::newRow("user 0") << qint64(0) << qint64(5) << qint64(10);
        QTest::newRow("file 0") << qint64(7) << qint64(0) << qint64(10);
        QTest::newRow("position -1") << qint64(7) << qint64(5) << qint64(-1);
    }

    void invalidArgumentsStoreNothing()
    {
        QFETCH(qint64, user);
        QFETCH(qint64, file);
        QFETCH(qint64, position);
        QVERIFY(!enqueue(user, file, position));
        QVERIFY(queue().isEmpty());
        // Not even an empty queue may be written for a refused item.
        QVERIFY(!store()->contains(WatchHistorySyncQueue::preferenceKey()));
    }

    // The queue holds one item for each user and file. A replacement moves to the end with a new
    // revision: 100 got 1, file 99 got 2, and 130 gets 3, so file 99 is now in front.
    void aNewerPositionReplacesTheQueuedOneAtTheEnd()
    {
        QVERIFY(enqueue(7, 1234, 100));
        QVERIFY(enqueue(7, 99, 5));
        QVERIFY(enqueue(7, 1234, 130));
        QCOMPARE(storedItems(), (Json{{7, 99, 5, 2}, {7, 1234, 130, 3}}));
        const auto text = store()->getString(WatchHistorySyncQueue::preferenceKey());
        QCOMPARE(jsonAt(jsonParse(*text).value(), "version"), Json(1));

        QVERIFY(enqueue(7, 99, 5));   // the same position again changes nothing
        QCOMPARE(storedItems(), (Json{{7, 99, 5, 2}, {7, 1234, 130, 3}}));
    }

    // The position last sent is remembered for each file, so enqueuing it again succeeds without
    // queuing anything.
    void thePositionLastSentIsNotQueuedAgain()
    {
        FakeService service;
        QVERIFY(enqueue(7, 1234, 130));
        QCOMPARE(flush(service), (WatchHistoryFlushResult{0, 0}));
        QCOMPARE(service.received, (QList<WatchHistorySyncItem>{{7, 1234, 130}}));
        QCOMPARE(storedItems(), Json::array());

        // Nothing is queued and no revision is used up, which is why 160 gets revision 2 below.
        QVERIFY(enqueue(7, 1234, 130));
        QVERIFY(queue().isEmpty());
        QVERIFY(enqueue(7, 1234, 160));
        QVERIFY(enqueue(7, 1234, 130));   // 160 is newer than what it would replace
        QCOMPARE(storedItems(), (Json{{7, 1234, 160, 2}}));
    }

    // At most 100 keys are kept. Files 1 to 101 get revisions 1 to 101, and the last one pushes
    // out file 1, so the list now starts with file 2.
    void the101stKeyDropsTheOldest()
    {
        for (qint64 file = 1; file <= 101; ++file)
            QVERIFY(enqueue(7, file, 1));
        const Json items = storedItems();
        QCOMPARE(items.size(), size_t(100));
        QCOMPARE(items.front(), (Json{7, 2, 1, 2}));
        QCOMPARE(items.back(), (Json{7, 101, 1, 101}));
    }

    // While 100 (revision 1) is on its way, 130 is queued as revision 2. The finished send may
    // settle only what it carried, so 130 stays and the result is one item left. It is not sent in
    // the same flush either: a second send would have queued 160.
    void anItemEnqueuedAgainDuringItsSendStays()
    {
        QVERIFY(enqueue(7, 1234, 100));
        FakeService service;
        WatchHistorySyncQueue *q = m_queue.get();
        const auto send = [q, &service](WatchHistorySyncItem item) { return sendWhileReplaced(q, &service, item); };
        QCOMPARE(waitTask(queue().flush(send, 7)), (WatchHistoryFlushResult{0, 1}));
        QCOMPARE(storedItems(), (Json{{7, 1234, 130, 2}}));
        // 100 was not recorded as sent: queuing it again replaces 130.
        QVERIFY(enqueue(7, 1234, 100));
        QCOMPARE(storedItems(), (Json{{7, 1234, 100, 3}}));
    }

    // Restoring keeps the valid items in their stored order and drops the bad ones singly. The
    // next revision is one above the highest that was kept, or 1 when nothing was.
    void restoreReadsWhatIsValid_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Json>("restored");
        QTest::addColumn<int>("nextRevision");
        // The order is that of the list, not of the revisions; the next revision is 9 + 1 = 10.
        QTest::newRow("revisions 4 and 9")
            << R"({"version":1,"items":[{"user_id":7,"file_id":1,"position":5,"revision":9},)"
               R"({"user_id":7,"file_id":2,"position":6,"revision":4}]})"
            << Json{{7, 1, 5, 9}, {7, 2, 6, 4}} << 10;
        QTest::newRow("a revision 0 loses only its item")
            << R"({"version":1,"items":[{"user_id":7,"file_id":1,"position":5,"revision":0},)"
               R"({"user_id":7,"file_id":2,"position":6,"revision":3}]})"
            << Json{{7, 2, 6, 3}} << 4;
        // Only the first item is valid. The revisions 5 and 6 belong to dropped items and do not
        // count, so the next one is 2 + 1 = 3. A position of 0 is allowed.
        QTest::newRow("integer texts count, a real or a negative position does not")
            << R"({"version":1,"items":[{"user_id":"7","file_id":" 3 ","position":"0","revision":"2"},)"
               R"({"user_id":7,"file_id":4,"position":12.0,"revision":5},)"
               R"({"user_id":7,"file_id":5,"position":-1,"revision":6},"x"]})"
            << Json{{7, 3, 0, 2}} << 3;
        // The key keeps the place of its later item, so file 2 now comes first; the next revision
        // is 4 + 1 = 5.
        QTest::newRow("a later item of a key replaces the earlier")
            << R"({"version":1,"items":[{"user_id":7,"file_id":1,"position":5,"revision":2},)"
               R"({"user_id":7,"file_id":2,"position":6,"revision":3},{"user_id":7,"file_id":1,"position":9,"revision":4}]})"
            << Json{{7, 2, 6, 3}, {7, 1, 9, 4}} << 5;
        QTest::newRow("version 2 is ignored")
            << R"({"version":2,"items":[{"user_id":7,"file_id":1,"position":5,"revision":9}]})" << Json::array() << 1;
        QTest::newRow("items that are no list") << R"({"version":1,"items":{}})" << Json::array() << 1;
        // The text is cut off in the middle, so it does not parse and the queue starts empty.
        QTest::newRow("not JSON") << R"({"version":1,"items":[)" << Json::array() << 1;
    }

    void restoreReadsWhatIsValid()
    {
        QFETCH(QString, stored);
        QFETCH(Json, restored);
        QFETCH(int, nextRevision);
        setStored(stored);
        restart();
        QCOMPARE(waitTask(queue().restore()), int(restored.size()));
        QVERIFY(enqueue(8, 1, 1));   // a new key goes last with the next revision
        // Copied with = on purpose: with braces, Json would wrap the list in another list.
        Json expected = restored;
        expected.push_back({8, 1, 1, nextRevision});
        QCOMPARE(storedItems(), expected);
        // Reading the store again must not double the items; the answer is the number held now,
        // the new one included.
        QCOMPARE(waitTask(queue().restore()), int(expected.size()));   // restored once only
    }

    // Only one flush runs at a time. A second call joins the first: its own user and send step are
    // ignored, and both callers get the same result.
    void aFlushWhileAnotherRunsSharesItsResult()
    {
        QVERIFY(enqueue(7, 1, 10));
        QVERIFY(enqueue(8, 2, 20));
        SendGate gate;
        FakeService service;
        // The task starts running when it is made, so this flush is already under way when the
        // second one is asked for.
        auto first = queue().flush([&gate, &service](WatchHistorySyncItem item) { return heldSend(&gate, &service, item); }, 7);
        FakeService other;
        auto second = queue().flush(sendTo(&other), 8);
        // The gate may open only once the send is waiting on it, or the signal would be lost.
        QVERIFY(testsupport::waitUntil([&] { return !service.received.isEmpty(); }));
        Q_EMIT gate.opened();
        const WatchHistoryFlushResult result = waitTask(std::move(first));
        // No failure, and one item left: that of user 8, whom the joined flush did not serve.
        QCOMPARE(result, (WatchHistoryFlushResult{0, 1}));
        QCOMPARE(waitTask(std::move(second)), result);
        QCOMPARE(service.received, (QList<WatchHistorySyncItem>{{7, 1, 10}}));
        QVERIFY(other.received.isEmpty());
        QCOMPARE(storedItems(), (Json{{8, 2, 20, 2}}));
    }

    // A failed send does not stop the flush: both items are tried, both fail, and both stay
    // queued.
    void aFailedSendStaysQueuedAcrossRestarts()
    {
        QVERIFY(enqueue(7, 1, 10));
        QVERIFY(enqueue(7, 2, 20));
        FakeService failing{{}, false};
        QCOMPARE(flush(failing), (WatchHistoryFlushResult{2, 2}));
        QCOMPARE(failing.received.size(), 2);

        restart();
        QCOMPARE(waitTask(queue().restore()), 2);
        FakeService service;
        QCOMPARE(flush(service), (WatchHistoryFlushResult{0, 0}));   // a new process is not backing off
        QCOMPARE(service.received, (QList<WatchHistorySyncItem>{{7, 1, 10}, {7, 2, 20}}));
        // Restarting again shows that the removal after the successful sends reached the disk too.
        restart();
        QCOMPARE(waitTask(queue().restore()), 0);
    }

    // The wait doubles with each failed flush, from 30 seconds up to 300: after 240 it would be
    // 480, so it is held at 300.
    void failuresBackOffTwiceAsLongUpToTheLimit()
    {
        QVERIFY(enqueue(7, 1, 10));
        QVERIFY(enqueue(7, 2, 20));
        FakeService failing{{}, false};
        for (const int seconds : {30, 60, 120, 240, 300, 300}) {
            failing.received.clear();
            QCOMPARE(flush(failing), (WatchHistoryFlushResult{2, 2}));
            QCOMPARE(failing.received.size(), 2);
            QCOMPARE(queue().retryAfter(), std::chrono::milliseconds(std::chrono::seconds(seconds)));
            QVERIFY(queue().isBackingOff());

            // During the back-off nothing is sent and nothing changes.
            m_now = m_now.addSecs(seconds - 1);
            failing.received.clear();
            // No failure is counted, since nothing was tried, yet both items are reported as
            // queued. If this call counted as a failure, the next wait would be too long.
            QCOMPARE(flush(failing), (WatchHistoryFlushResult{0, 2}));
            QVERIFY(failing.received.isEmpty());
            QCOMPARE(queue().retryAfter(), 1000ms);
            // At the exact end the back-off is over, so the flush at the top of the next round is
            // a real one.
            m_now = m_now.addSecs(1);
            QVERIFY(!queue().isBackingOff());
        }
        FakeService service;
        QCOMPARE(flush(service), (WatchHistoryFlushResult{0, 0}));
        // A successful flush clears the wait.
        QCOMPARE(queue().retryAfter(), 0ms);
        QVERIFY(queue().isEmpty());
    }

    void aStoreThatCannotBeWrittenLosesNothing()
    {
        PreferenceStore::setTimings({50ms, 30s});
        // Opens the store while the lock is still free, so that it is the later writes that meet
        // the lock.
        store();
        // This must be the same lock file the store uses. A second QLockFile on that path cannot
        // take the lock even within one process, so it can play another process.
        QLockFile otherProcess(PreferenceStore::filePath() + QStringLiteral(".lock"));
        QVERIFY(otherProcess.tryLock(0));
        QVERIFY(!enqueue(7, 1, 10));   // kept here, not stored
        FakeService service;
        QCOMPARE(flush(service), (WatchHistoryFlushResult{0, 1}));   // sent, but not settled
        QCOMPARE(service.received.size(), 1);

        otherProcess.unlock();
        // The first send could not be recorded, so the same position goes out twice. The service
        // must accept repeats: the queue prefers sending again to losing an item.
        QCOMPARE(flush(service), (WatchHistoryFlushResult{0, 0}));   // still queued: sent again
        QCOMPARE(service.received.size(), 2);
        QCOMPARE(storedItems(), Json::array());
    }

    void aStoreThatCannotBeOpenedFailsSoftly()
    {
        WatchHistorySyncQueue::Settings broken = settings();
        // The lambda has no co_ keyword, so it is a plain function that throws at the call, before
        // there is any task to await.
        broken.store = []() -> QCoro::Task<PreferenceStore *> { throw std::runtime_error("no store"); };
        WatchHistorySyncQueue queue(broken);
        QCOMPARE(waitTask(queue.restore()), 0);
        QVERIFY(!waitTask(queue.enqueue(7, 1, 10)));
        QVERIFY(!queue.isEmpty());   // kept in memory
        FakeService service;
        // The item is sent first and the error comes out afterwards, when the result would have to
        // be stored. restore and enqueue above report the same fault by their return value
        // instead.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(queue.flush(sendTo(&service), 7)));
        QCOMPARE(service.received.size(), 1);
        QVERIFY(!queue.isEmpty());
    }

    // Destroys the queue while an enqueue waits for the store and a flush has been started behind
    // it. Both must still finish, so they cannot depend on the queue object being alive.
    void operationsUnderWayOutliveTheQueue()
    {
        SendGate storeGate;
        WatchHistorySyncQueue::Settings held = settings();
        // Neither operation can get at the store until storeGate opens, which leaves both under
        // way when the queue is destroyed.
        held.store = [&storeGate] { return heldStore(&storeGate); };
        auto queue = std::make_unique<WatchHistorySyncQueue>(held);
        auto enqueued = queue->enqueue(7, 1, 10);
        SendGate sendGate;
        FakeService service;
        // The lambda refers to local variables, so sendGate and service are declared before the
        // task and live until it ends.
        auto flushed = queue->flush([&](WatchHistorySyncItem item) { return heldSend(&sendGate, &service, item); }, 7);
        queue.reset();
        Q_EMIT storeGate.opened();
        QVERIFY(waitTask(std::move(enqueued)));
        QVERIFY(testsupport::waitUntil([&] { return service.received.size() == 1; }));
        Q_EMIT sendGate.opened();
        QCOMPARE(waitTask(std::move(flushed)), (WatchHistoryFlushResult{0, 0}));
        QCOMPARE(storedItems(), Json::array());   // sent and settled in the store
    }

    // Two real processes add 25 files each to the same store. If one wrote back a list it had read
    // earlier, it would erase items of the other or give a revision twice.
    void twoProcessesEnqueueingAtOnceKeepBoth()
    {
        const int count = 25;
        QProcess left;
        QProcess right;
        // The ranges start at 1000 and 2000, so the keys never meet and a missing one is a lost
        // write, not a replacement.
        for (auto [process, first] : {std::pair{&left, 1000}, std::pair{&right, 2000}})
            startChild(*process, QStringLiteral("enqueuer"), {QString::number(first), QString::number(count)});
        // Both children have to be ready before either gets its signal, so that their writes
        // overlap.
        for (QProcess *process : {&left, &right})
            expectLine(*process, "ready");
        left.write("go\n");
        right.write("go\n");
        expectCleanExit(left);
        expectCleanExit(right);

        // The children wrote the file, so this process has to read it anew. Their 50 items stay
        // below the limit of 100.
        restart();
        QCOMPARE(waitTask(queue().restore()), 2 * count);
        const Json items = storedItems();
        QSet<qint64> revisions;
        for (const Json &row : items)
            revisions.insert(row[3].get<qint64>());
        QCOMPARE(revisions.size(), 2 * count);   // unique across both processes

        FakeService service;
        QCOMPARE(flush(service), (WatchHistoryFlushResult{0, 0}));
        QSet<qint64> files;
        for (const auto &item : service.received) {
            // Each child gave its i-th file the position 10 + i, and i is the file id modulo 1000:
            // file 2003 must have position 13.
            QCOMPARE(item.position, 10 + item.fileId % 1000);
            files.insert(item.fileId);
        }
        QCOMPARE(files.size(), 2 * count);
        QVERIFY(files.contains(1000) && files.contains(2000 + count - 1));
    }
};

APP_TEST_MAIN(WatchHistorySyncQueueTest)
#include "tst_watch_history_sync_queue.moc"
