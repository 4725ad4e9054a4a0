/*
 * Tests the coroutine helpers for delays, shared results, time limits, signal waits and closing,
 * using small coroutines that count their runs or their living frames. Waiting on a task runs the
 * event loop and rethrows the task's failure, so a test can compare a result or expect an
 * exception. The handler for uncaught errors is shared between tests and is cleared after each
 * one. Closing also ends waits begun later, so it is tried in a child process, whose printed line
 * the parent compares.
 */
#include "core/async.h"
#include "core/signal_wait.h"
#include "child_process.h"
#include "test_main.h"
#include "wait.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>

using namespace std::chrono_literals;
using testsupport::waitTask;

namespace {
// A QCoro task starts when it is called, so `runs` goes up at once and a second run would show
// even before it ended.
QCoro::Task<int> valueAfter(int value, std::chrono::milliseconds wait, int *runs = nullptr)
{
    if (runs)
        ++*runs;
    co_await delay(wait);
    co_return value;
}

// The delay lets the awaiters suspend first, so the failure reaches them while they wait.
QCoro::Task<int> failAfter(std::chrono::milliseconds wait)
{
    co_await delay(wait);
    throw std::runtime_error("boom");
}

// Counts the coroutine frames that hold one: a parameter lives as long as its frame.
struct FrameMark {
    static inline int alive = 0;
    FrameMark() { ++alive; }
    // The argument is copied into the frame and the temporary dies after the call, so without
    // counting copies `alive` would drop below the number of living frames.
    FrameMark(const FrameMark &) { ++alive; }
    ~FrameMark() { --alive; }
};

QCoro::Task<int> sleeper(FrameMark, std::chrono::milliseconds wait)
{
    co_await delay(wait);
    co_return 1;
}

QCoro::Task<int> awaiter(FrameMark, SharedFuture<int> future)
{
    co_return co_await future;
}

// The hour is far longer than the child lives, and the timer passed in is never started, so
// closing is what ends this wait.
QCoro::Task<int> signalWaiter(FrameMark, QTimer *sender)
{
    co_await waitForSignal(sender, &QTimer::timeout, 1h);
    co_return 1;
}

// What a run leaves waiting when it ends: a spawned delay, a task its test wait gave up on, a shared
// future with an awaiter, a time limit that passed while the work goes on, a signal that never comes. Closing must free every
// frame, report none of them as a failure, and end a wait begun after it at once.
int closingChild(const QStringList &)
{
    int reports = 0;
    setUncaughtErrorHandler([&](std::exception_ptr) { ++reports; });
    spawn(sleeper(FrameMark(), 1h));
    try {
        waitTask(sleeper(FrameMark(), 1h), 10ms);
    } catch (const testsupport::WaitTimeout &) {
    }
    // Two marks come from here: the shared work's own frame and, below, the frame that awaits it.
    SharedFuture<int> future(sleeper(FrameMark(), 1h));
    spawn(awaiter(FrameMark(), future));
    try {
        // The limit is put on the shared work that is already marked, so this step adds nothing to
        // the count.
        waitTask(withTimeout(future, 5ms));
    } catch (const TimeoutException &) {
    }
    QTimer silent;
    spawn(signalWaiter(FrameMark(), &silent));
    // Five marks: the spawned sleeper, the abandoned one, the shared work, its awaiter and the
    // signal waiter. The count must be read before closing, which takes it to 0.
    const int waiting = FrameMark::alive;
    endPendingWaits();
    bool lateEnded = false;
    // The flag goes in as a parameter, not a capture: parameters live in the coroutine frame,
    // while captures live in the lambda, a temporary that is gone after this statement.
    spawn([](bool *ended) -> QCoro::Task<> {
        try {
            co_await delay(1h);
        } catch (const ClosingException &) {
            *ended = true;
        }
    }(&lateEnded));
    std::printf("%d waiting, %d left, %d reported, late wait %s\n", waiting, FrameMark::alive, reports,
                lateEnded ? "ended" : "pending");
    std::fflush(stdout);
    return 0;
}

const bool kChildRegistered = (testsupport::registerChild("closing", closingChild), true);
} // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function. The handlers refer to locals of the test that
    // set them, so one left in place would write to dead variables.
    void cleanup() { setUncaughtErrorHandler({}); }

    void spawnReportsFailureToLastResortHandler()
    {
        QString seen;
        setUncaughtErrorHandler([&](std::exception_ptr e) { seen = describeException(e); });
        spawn(failAfter(5ms));
        QVERIFY(testsupport::waitUntil([&] { return !seen.isEmpty(); }));
        QCOMPARE(seen, QStringLiteral("boom"));
    }

    void spawnedSuccessIsNotReported()
    {
        int reports = 0;
        bool finished = false;
        setUncaughtErrorHandler([&](std::exception_ptr) { ++reports; });
        spawn([](bool *finished) -> QCoro::Task<> {
            co_await delay(5ms);
            *finished = true;
        }(&finished));
        QVERIFY(testsupport::waitUntil([&] { return finished; }));
        QCOMPARE(reports, 0);
    }

    void sharedFutureRunsOnceForManyAwaiters()
    {
        int runs = 0;
        SharedFuture<int> future(valueAfter(7, 10ms, &runs));
        const SharedFuture<int> copy = future;
        QVERIFY(copy == future);
        // Equality means the same shared work, not the same value: both futures would give 7, yet
        // they differ.
        QVERIFY(!(SharedFuture<int>(valueAfter(7, 1ms)) == future));
        auto await = [](SharedFuture<int> f) -> QCoro::Task<int> { co_return co_await f; };
        // Both awaiters start before the value exists, one of them through the copy, so a single
        // run must wake the two.
        auto first = await(future);
        auto second = await(copy);
        QCOMPARE(waitTask(std::move(first)), 7);
        QCOMPARE(waitTask(std::move(second)), 7);
        // awaiting a completed future answers at once
        QCOMPARE(waitTask(await(future)), 7);
        QCOMPARE(runs, 1);
    }

    void sharedFutureFailureReachesEveryAwaiter()
    {
        SharedFuture<int> future(failAfter(5ms));
        auto await = [](SharedFuture<int> f) -> QCoro::Task<int> { co_return co_await f; };
        auto first = await(future);
        auto second = await(future);
        // The first rethrow must not use up the stored failure, as the second awaiter needs it
        // too.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(std::move(second)));
        QVERIFY(future.hasFailed());
    }

    void withTimeoutFailsWhileTheWorkGoesOn()
    {
        // The work ends only when the test lets it, so the limit is sure to come first.
        bool finished = false;
        QTimer release;
        release.setSingleShot(true);
        auto work = [](QTimer *release, bool *finished) -> QCoro::Task<int> {
            co_await qCoro(release, &QTimer::timeout);
            *finished = true;
            co_return 1;
        };
        QVERIFY_THROWS_EXCEPTION(TimeoutException, waitTask(withTimeout(work(&release, &finished), 10ms)));
        QVERIFY(!finished);
        // The work still holds pointers to `release` and `finished`, so the test must let it end
        // before these locals go. A timeout of 0 fires once the event loop runs inside waitUntil.
        release.start(0);
        QVERIFY(testsupport::waitUntil([&] { return finished; }));
    }

    void withTimeoutPassesResultAndFailureThrough()
    {
        QCOMPARE(waitTask(withTimeout(valueAfter(3, 1ms), 500ms)), 3);
        // The failure comes long before the limit and must keep its own type, not turn into a
        // TimeoutException.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(withTimeout(failAfter(1ms), 500ms)));
        waitTask(withTimeout([]() -> QCoro::Task<> { co_await delay(1ms); }(), 500ms));
    }

    void signalWaitEndsOnTheSignalTheLimitOrTheSenderGone()
    {
        QTimer emitter;
        emitter.setSingleShot(true);
        emitter.start(1ms);
        // True means that the signal came; the limit and a destroyed sender both give false.
        QVERIFY(waitTask(waitForSignal(&emitter, &QTimer::timeout, 10s)));
        QTimer silent;
        QVERIFY(!waitTask(waitForSignal(&silent, &QTimer::timeout, 5ms)));
        auto *doomed = new QTimer;
        auto waiting = waitForSignal(doomed, &QTimer::timeout, 1h);
        // The sender is alive when the wait is made and is deleted by the event loop that waitTask
        // runs. The 10 s limit is far below the wait's own hour, so a wait that missed the
        // deletion would fail with WaitTimeout.
        doomed->deleteLater();
        QVERIFY(!waitTask(std::move(waiting), 10s));
    }

    void closingFreesTheFramesOfPendingWaits()
    {
        QProcess child;
        testsupport::startChild(child, QStringLiteral("closing"));
        testsupport::expectLine(child, "5 waiting, 0 left, 0 reported, late wait ended");
        testsupport::expectCleanExit(child);
    }

    void testWaitRethrowsInsteadOfHanging()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(failAfter(1ms)));
        // A value that never comes in the test's lifetime: the wait's own limit must end it.
        QVERIFY_THROWS_EXCEPTION(testsupport::WaitTimeout, waitTask(valueAfter(1, 1h), 10ms));
    }
};

APP_TEST_MAIN(AsyncTest)
#include "tst_async.moc"
