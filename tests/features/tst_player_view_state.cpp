// The view's state driven by a fake engine on a clock the test moves: throttles, the buffering
// indicator, the judgement of errors, seeks, controls and the wake lock.
#include "core/app_logger.h"
#include "core/signal_wait.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/software_player_view_state.h"
#include "manual_player_view_clock.h"
#include "platform/wake_lock.h"
#include "test_main.h"
#include "wait.h"

#include <QFile>

using namespace std::chrono;
using testsupport::waitUntil;

// The data tables carry both types as columns: the expected state in lifecycleStates and the
// expected fraction in loadingFraction.
Q_DECLARE_METATYPE(AppLifecycleState)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

using ManualClock = ManualPlayerViewClock;

// Seeks either settle at once at their target or wait for the test to let them go.
class FakeEngine : public QObject, public PlayerViewEngine {
    Q_OBJECT
public:
    // Read once, when a seek starts. Clearing it later does not free a seek that already waits;
    // only release() does.
    bool holdSeeks = false;
    QList<milliseconds> seeks;
    int pauses = 0;
    int plays = 0;
    // What completed() answers when the view asks. It is separate from handleCompleted(), so a
    // test that plays out an end of data sets both, and clears both when a seek leaves the end.
    bool endReached = false;

    QCoro::Task<milliseconds> seek(milliseconds target) override
    {
        // Recorded before the wait, so a test can see a held seek as under way while it has not
        // settled.
        seeks.append(target);
        if (holdSeeks)
            co_await waitForSignal(this, &FakeEngine::released);
        // Settles exactly on the target, which lets tests compare the view's position with the
        // sought one without a tolerance.
        co_return target;
    }
    // Only counts the call. Nothing is reported back to the view from here; a test that wants the
    // engine's report calls handlePlaying() itself.
    QCoro::Task<> play() override
    {
        ++plays;
        co_return;
    }
    QCoro::Task<> pause() override
    {
        ++pauses;
        co_return;
    }
    QCoro::Task<> setRate(double) override { co_return; }
    bool completed() const override { return endReached; }
    // Counts the request without ending the held seek, so the test still decides with release()
    // when the old seek returns.
    void abandonSeekWait() override { ++abandonedWaits; }
    int abandonedWaits = 0;

    // Lets the running seek settle.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    // Reaches only a seek that is waiting at that moment. Emitted with none waiting it is lost, so
    // a test with two held seeks waits for the second to be recorded before it releases again.
    void released();
};

// One view with all it depends on, plus counters fed by its signals. The state holds pointers to
// the engine and the lifecycle source and is declared after them: members go in reverse order, so
// it is destroyed first.
struct Harness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    AppLifecycleSource lifecycle;
    FakeEngine engine;
    std::shared_ptr<PlayerDiagnostics> diagnostics = std::make_shared<PlayerDiagnostics>();
    std::unique_ptr<SoftwarePlayerViewState> state;
    int redraws = 0;
    QList<QPair<milliseconds, bool>> reports;
    int completed = 0;
    int exits = 0;
    int userSeeks = 0;

    // The file id marks the log lines of this view. Tests that read the log pass an id of their
    // own; the others share 1.
    explicit Harness(int fileId = 1)
    {
        state = std::make_unique<SoftwarePlayerViewState>(
            &engine, SoftwarePlayerViewState::Context{diagnostics, fileId, {}, clock, &lifecycle});
        QObject::connect(state.get(), &SoftwarePlayerViewState::playbackChanged,
                         [this](milliseconds p, bool playing) { reports.append({p, playing}); });
        QObject::connect(state.get(), &SoftwarePlayerViewState::playbackCompleted, [this] { ++completed; });
        QObject::connect(state.get(), &SoftwarePlayerViewState::exitRequested, [this] { ++exits; });
        QObject::connect(state.get(), &SoftwarePlayerViewState::userSeek, [this] { ++userSeeks; });
        QObject::connect(state.get(), &SoftwarePlayerViewState::redrawRequested, [this] { ++redraws; });
    }

    // Open and playing at `position`, the first frame shown.
    void playAt(milliseconds position, milliseconds duration = seconds(900))
    {
        // With no duration passed the film is 900 s long. Tests of an early end or of clamping
        // pass their own, down to 0 for a duration not known yet.
        state->handleDuration(duration);
        state->finishLoading();
        state->handlePlaying(true);
        state->handleFirstFrame();
        state->handlePosition(position);
    }

    // Moves the clock, then lets the event loop run once, so work that the timers queued is done
    // before the test checks anything.
    void advance(milliseconds by)
    {
        clock->advance(by);
        QCoreApplication::processEvents();
    }

    // Goes through all the diagnostics and skips those that are not errors. The comparison adds 1
    // or 0: true counts the errors noted while they may still pass, false the terminal ones.
    qsizetype errorsRecorded(bool recoverable) const
    {
        qsizetype n = 0;
        for (const auto &event : diagnostics->events())
            if (const auto *error = dynamic_cast<const PlayerErrorDiagnostic *>(event.data.get()))
                n += error->recoverable() == recoverable;
        return n;
    }
};

// The log lines that contain the message, as a plain substring. Flushing first matters, as a line
// not yet written would be missed. An unreadable file gives an empty list, so callers check for
// lines before they take the first or last.
QStringList logLines(const QString &message)
{
    testsupport::waitTask(appLogger().flush());
    QFile file(QDir(testsupport::TestEnvironment::current()->logFolder()).filePath(QStringLiteral("corvane.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts).filter(message);
}

} // namespace

// Tests build a Harness of their own, so view state does not pass from one to the next. The log
// file is shared, though, and m_nextFileId hands out ids to tell the lines apart: 500, 501 and so
// on have the same length, so a search for one does not match another.
class PlayerViewStateTest : public QObject {
    Q_OBJECT
    int m_nextFileId = 500;

private Q_SLOTS:
    void positionRedraws_data()
    {
        QTest::addColumn<bool>("controlsShown");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QList<int>>("redrawing");
        // With the controls hidden no position shows on the screen, so not even the first one asks
        // for a redraw.
        QTest::newRow("every 100 ms, controls hidden") << false << QList<int>{0, 100, 200, 300, 400, 500, 600, 700, 800}
                                                       << QList<int>{};
        // Position reports redraw at most once in 400 ms. After the one at 0, those at 100, 200
        // and 300 are too early, 400 is exactly on the limit and counts, and the next is 800.
        QTest::newRow("every 100 ms, controls shown: every fourth")
            << true << QList<int>{0, 100, 200, 300, 400, 500, 600, 700, 800} << QList<int>{0, 400, 800};
        QTest::newRow("399 ms after the last refresh") << true << QList<int>{0, 399} << QList<int>{0};
        QTest::newRow("400 ms after the last refresh") << true << QList<int>{0, 400} << QList<int>{0, 400};
    }

    void positionRedraws()
    {
        QFETCH(bool, controlsShown);
        QFETCH(QList<int>, times);
        QFETCH(QList<int>, redrawing);
        Harness h;
        // Not playing, so the controls stay as they are while the table runs.
        h.state->finishLoading();
        // The controls start visible, so one tap hides them.
        if (!controlsShown)
            h.state->handleTap();
        QCOMPARE(h.state->controlsVisible(), controlsShown);
        QList<int> redrawn;
        for (int t : times) {
            // The times in the table are absolute, so the clock moves by the difference: from 100
            // to 200 it is 100 ms.
            h.advance(milliseconds(t) - h.clock->now());
            // Counted after the clock has moved, so a redraw caused by a timer is not taken for
            // one caused by the position.
            const int before = h.redraws;
            h.state->handlePosition(seconds(20) + milliseconds(t));
            if (h.redraws > before)
                redrawn.append(t);
        }
        QCOMPARE(redrawn, redrawing);
    }

    // At most one position report a second, plus every change of playing and every settled seek.
    void sessionHearsThrottledPositions()
    {
        Harness h;
        h.playAt(seconds(0));
        // Drops the reports made while opening. The second is still counted from them, at clock
        // time 0.
        h.reports.clear();
        // Thirty positions, 100 ms apart in clock and film alike. Those from 100 to 900 fall
        // within a second of the last report, so 1000 is the first to pass, then 2000 and 3000.
        for (int t = 100; t <= 3000; t += 100) {
            h.advance(milliseconds(100));
            h.state->handlePosition(milliseconds(t));
        }
        QList<milliseconds> positions;
        for (const auto &report : h.reports)
            positions.append(report.first);
        QCOMPARE(positions, (QList<milliseconds>{milliseconds(1000), milliseconds(2000), milliseconds(3000)}));

        h.reports.clear();
        h.state->handlePlaying(false);
        h.state->handlePlaying(false);   // the engine's echo of the view's own pause
        h.state->handlePlaying(true);
        // Three calls give two reports, because the repeated false changes nothing. Both carry the
        // last position, 3 s, and neither waits for the one-second limit.
        QCOMPARE(h.reports, (QList<QPair<milliseconds, bool>>{{seconds(3), false}, {seconds(3), true}}));

        h.reports.clear();
        // From 3 s on by 10 s is 13 s. The manual clock has not moved since the last position
        // report, so this one gets through only because a settled seek is not throttled.
        h.state->seek(seconds(10));
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        QCOMPARE(h.reports, (QList<QPair<milliseconds, bool>>{{seconds(13), true}}));
    }

    void bufferingIndicator_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("bufferingFor");
        QTest::addColumn<bool>("shown");
        // A paused view does not show the indicator, even after 5 s of waiting for the cache.
        QTest::newRow("paused, however long") << false << 5000 << false;
        QTest::newRow("playing, 300 ms") << true << 300 << false;
        // The indicator waits 400 ms so that short stalls do not flash it: 399 ms is still hidden,
        // 400 ms shown.
        QTest::newRow("playing, 399 ms") << true << 399 << false;
        QTest::newRow("playing, 400 ms") << true << 400 << true;
    }

    void bufferingIndicator()
    {
        QFETCH(bool, playing);
        QFETCH(int, bufferingFor);
        QFETCH(bool, shown);
        Harness h;
        h.playAt(seconds(30));
        if (!playing)
            h.state->handlePlaying(false);
        // The delay counts from this report, so the clock moves only after it.
        h.state->handlePausedForCache(true);
        h.advance(milliseconds(bufferingFor));
        QCOMPARE(h.state->isBufferingIndicatorShown(), shown);
        QCOMPARE(h.state->loadingLayerShown(), shown);
        // Hiding has no delay: the indicator is gone without the clock moving.
        h.state->handlePausedForCache(false);
        QVERIFY(!h.state->isBufferingIndicatorShown());
    }

    // The first idle report after a pause is the pause itself; later ones are buffering.
    void coreIdleAfterPauseIsNoBuffering()
    {
        Harness h;
        h.playAt(seconds(30));
        h.state->handlePlaying(false);
        h.state->handleCoreIdle(true);
        QVERIFY(!h.state->isBuffering());
        h.state->handlePlaying(true);
        // The idle state has to end before it can begin again. After that the next idle report
        // belongs to a stall and not to the pause.
        h.state->handleCoreIdle(false);
        h.state->handleCoreIdle(true);
        QVERIFY(h.state->isBuffering());
        h.state->handleCoreIdle(false);
        QVERIFY(!h.state->isBuffering());
    }

    void loadingFraction_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<std::optional<double>>("fraction");
        // An empty optional stands for a spinner without a fraction. Both ends of the range give
        // one: 0 and 100 tell the viewer nothing about how far the buffer has come.
        QTest::newRow("0 spins") << 0.0 << false << std::optional<double>();
        QTest::newRow("100 spins") << 100.0 << false << std::optional<double>();
        QTest::newRow("37 shows 0.37") << 37.0 << false << std::optional<double>(0.37);
        QTest::newRow("37 while loading spins") << 37.0 << true << std::optional<double>();
    }

    void loadingFraction()
    {
        QFETCH(double, percent);
        QFETCH(bool, loading);
        QFETCH(std::optional<double>, fraction);
        Harness h;
        // Without playAt() the view has not finished loading, and then even 37 percent gives no
        // fraction.
        if (!loading)
            h.playAt(seconds(10));
        h.state->handleBufferingPercentage(percent);
        QCOMPARE(h.state->loadingFraction(), fraction);
    }

    void terminalAfterStuckPositions()
    {
        const int fileId = m_nextFileId++;
        Harness h(fileId);
        h.playAt(seconds(100));
        // An engine log line of level error takes the same path as handlePlaybackError(): it is
        // pending first and judged later.
        h.state->handleEngineLog(QStringLiteral("vd"), QStringLiteral("error"), QStringLiteral("Error while decoding frame!"));
        QVERIFY(h.state->hasPendingPlaybackError());
        // Playback creeps from 100.0 to 100.4 s, which is short of the 500 ms of progress that
        // would clear the error.
        for (int ms = 100; ms <= 400; ms += 100) {
            h.advance(milliseconds(100));
            h.state->handlePosition(seconds(100) + milliseconds(ms));
        }
        // The loop used up 400 ms of the 5 s since the error. Another 4599 ms makes 4999, one
        // short of the verdict.
        h.advance(milliseconds(5000 - 400 - 1));
        QVERIFY(!h.state->hasTerminalError());
        h.advance(milliseconds(1));
        QVERIFY(h.state->hasTerminalError());
        QVERIFY(!h.state->hasPendingPlaybackError());
        QVERIFY(!h.state->isLoading());
        const QStringList lines = logLines(QStringLiteral("\"file_id\":%1").arg(fileId));
        // The verdict is logged once, with the position in whole seconds. before_first_frame is
        // false since playAt() has shown a frame.
        QCOMPARE(lines.filter(QStringLiteral("software player terminal playback error")).size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("\"position_seconds\":100,\"before_first_frame\":false")),
                 qPrintable(lines.first()));
        QCOMPARE(h.errorsRecorded(false), 1);
    }

    void playingPastTheErrorClearsIt()
    {
        Harness h;
        h.playAt(seconds(100));
        h.state->handlePlaybackError(QStringLiteral("Error while decoding frame!"));
        // 400 ms past the error at 100 s is not enough; the next position, 500 ms past it, clears
        // the error. The clock stands still in between, so progress in the film decides and not
        // time.
        h.state->handlePosition(milliseconds(100400));
        QVERIFY(h.state->hasPendingPlaybackError());
        h.state->handlePosition(milliseconds(100500));
        QVERIFY(!h.state->hasPendingPlaybackError());
        // Twice the 5 s of the judgement: a timer left running after the error was cleared would
        // show here.
        h.advance(seconds(10));
        QVERIFY(!h.state->hasTerminalError());
    }

    // Judged 5 s after the seek settles, against where it settled.
    void errorDuringSeekWaitsForIt()
    {
        const int fileId = m_nextFileId++;
        Harness h(fileId);
        h.engine.holdSeeks = true;
        h.playAt(seconds(100));
        // A relative seek, so its target is 100 + 100 = 200 s. The engine holds it, and the error
        // arrives while it is under way.
        h.state->seek(seconds(100));
        h.state->handlePlaybackError(QStringLiteral("stream: read error"));
        // Longer than the usual 5 s, yet there is no verdict, because the seek has not settled.
        h.advance(seconds(7));
        QVERIFY(h.state->hasPendingPlaybackError());
        QVERIFY(!h.state->hasTerminalError());
        h.engine.release();
        // The wait runs the event loop while the manual clock stands still, so the 4999 ms below
        // count from the moment the seek settled.
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        h.advance(milliseconds(4999));
        QVERIFY(!h.state->hasTerminalError());
        h.advance(milliseconds(1));
        QVERIFY(h.state->hasTerminalError());
        const QStringList lines = logLines(QStringLiteral("\"file_id\":%1").arg(fileId));
        // 200 is where the seek settled; the place the error arrived at was 100.
        QVERIFY2(!lines.isEmpty() && lines.last().contains(QStringLiteral("\"position_seconds\":200")),
                 qPrintable(lines.join('\n')));
    }

    void earlyErrorInTheBackgroundWaitsForTheFront()
    {
        const int fileId = m_nextFileId++;
        Harness h(fileId);
        h.lifecycle.setState(AppLifecycleState::inactive);
        // No playAt() here: the view is still loading and has shown no frame when the error comes.
        h.state->handleEngineLog(QStringLiteral("file"), QStringLiteral("error"), QStringLiteral("Failed to open"));
        h.advance(seconds(20));
        QVERIFY(h.state->hasPendingPlaybackError());
        QVERIFY(h.state->isLoading());
        // The time in the background does not count. After 20 s there, the error gets its full 5 s
        // from the return to the front.
        h.lifecycle.setState(AppLifecycleState::resumed);
        h.advance(milliseconds(4999));
        QVERIFY(!h.state->hasTerminalError());
        h.advance(milliseconds(1));
        QVERIFY(h.state->hasTerminalError());
        const QStringList lines = logLines(QStringLiteral("\"file_id\":%1").arg(fileId));
        QVERIFY2(!lines.isEmpty() && lines.last().contains(QStringLiteral("\"before_first_frame\":true")),
                 qPrintable(lines.join('\n')));
    }

    void onlyTheFirstOfTwoErrorsIsPending()
    {
        Harness h;
        h.playAt(seconds(50));
        h.state->handlePlaybackError(QStringLiteral("first failure"));
        h.state->handlePlaybackError(QStringLiteral("second failure"));
        // Both errors are recorded as recoverable, though only the first is kept for the verdict
        // and gives the panel its text.
        QCOMPARE(h.errorsRecorded(true), 2);
        h.advance(seconds(5));
        QCOMPARE(h.state->terminalErrorText(), QStringLiteral("first failure"));
    }

    void completionClearsTheErrorAndCompletesOnce()
    {
        Harness h;
        // Ten seconds short of the duration, and the end still counts as completion. In
        // endOfDataShortOfTheEndIsAFailure, about 16 s are missing and it does not.
        h.playAt(seconds(890));
        h.state->handlePlaybackError(QStringLiteral("late failure"));
        h.state->handleCompleted(true);
        // The engine leaving its end and reaching it again does not arm a second completion.
        h.state->handleCompleted(false);
        h.state->handleCompleted(true);
        QCOMPARE(h.completed, 1);
        QVERIFY(!h.state->hasPendingPlaybackError());
        h.advance(seconds(6));
        QVERIFY(!h.state->hasTerminalError());
    }

    // libmpv ends a stream whose data stopped short (a cut body, a stall it gave up on) as it ends
    // the file: idle, at its end, paused. Far from the duration that is a failure, judged as any
    // other, and nothing to go on to the next episode from.
    void endOfDataShortOfTheEndIsAFailure()
    {
        const int fileId = m_nextFileId++;
        Harness h(fileId);
        // The data stops at 4.06 s of a film of about 20 s.
        h.playAt(milliseconds(4060), milliseconds(20023));
        h.state->handleCoreIdle(false);
        // What the engine reports as it gives up, in its order.
        h.state->handleCoreIdle(true);
        // Set before the report, so a view that asks completed() while it handles the report gets
        // the same answer.
        h.engine.endReached = true;
        h.state->handleCompleted(true);
        h.state->handlePlaying(false);
        QCOMPARE(h.completed, 0);
        QVERIFY(!h.state->isCompleted());
        // The idle report came while the view was still playing, but once the data has ended it is
        // no longer taken for buffering.
        QVERIFY(!h.state->isBuffering());
        QVERIFY(h.state->hasPendingPlaybackError());
        // The early end is judged like any other error: pending for 5 s from the report, then
        // terminal.
        h.advance(milliseconds(4999));
        QVERIFY(!h.state->hasTerminalError());
        h.advance(milliseconds(1));
        QVERIFY(h.state->hasTerminalError());
        // The verdict must not turn into a completion either, since that is what would lead on to
        // the next episode.
        QCOMPARE(h.completed, 0);
        const QStringList lines = logLines(QStringLiteral("\"file_id\":%1").arg(fileId));
        QCOMPARE(lines.filter(QStringLiteral("software player terminal playback error")).size(), 1);
        // 4060 ms is logged as 4.
        QVERIFY2(lines.first().contains(QStringLiteral("\"position_seconds\":4,\"before_first_frame\":false")),
                 qPrintable(lines.first()));
    }

    // The judgement of an early end is a wait the view shows: the loading layer, from the end of the
    // data to the error panel, and from the end to the place a seek back plays on from.
    void theJudgedEndOfDataShowsTheWait_data()
    {
        QTest::addColumn<bool>("seekBack");
        QTest::newRow("until the error panel") << false;
        QTest::newRow("until a seek back plays on") << true;
    }

    void theJudgedEndOfDataShowsTheWait()
    {
        QFETCH(bool, seekBack);
        Harness h;
        h.playAt(milliseconds(4060), milliseconds(20023));
        h.state->handleCoreIdle(false);
        h.state->handleCoreIdle(true);
        h.engine.endReached = true;
        // Playback has stopped and no more positions arrive to cause a redraw, so the end itself
        // has to ask for one or the layer would not be drawn.
        const int before = h.redraws;
        h.state->handleCompleted(true);
        h.state->handlePlaying(false);
        QVERIFY(h.state->loadingLayerShown());
        QVERIFY(h.redraws > before);
        h.advance(milliseconds(4999));
        QVERIFY(h.state->loadingLayerShown());
        if (!seekBack) {
            h.advance(milliseconds(1));
            QVERIFY(h.state->hasTerminalError());
            QVERIFY(!h.state->loadingLayerShown());
            return;
        }
        // At 4999 ms the verdict is 1 ms away. The seek goes back to 4060 - 3000 = 1060 ms, and
        // the engine then leaves its end.
        h.state->seek(-seconds(3));
        h.engine.endReached = false;
        h.state->handleCompleted(false);
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        // The layer goes as soon as the seek has settled, before playing is reported again.
        QVERIFY(!h.state->loadingLayerShown());
        h.state->handlePlaying(true);
        // 600 ms past the 1060 ms the seek landed on, more than the 500 ms that clear an error.
        // The 6 s that follow would show a verdict still waiting.
        h.state->handlePosition(milliseconds(1660));
        h.advance(seconds(6));
        QVERIFY(!h.state->hasTerminalError());
        QVERIFY(!h.state->loadingLayerShown());
    }

    // A seek back into what was read plays on: the failure is judged against the new place.
    void seekBackAfterTheDataEndedPlaysOn()
    {
        Harness h;
        h.playAt(milliseconds(4060), milliseconds(20023));
        h.engine.endReached = true;
        h.state->handleCompleted(true);
        h.state->handlePlaying(false);
        QVERIFY(h.state->hasPendingPlaybackError());
        // Lands on 1060 ms. The error stays pending through the seek, and its 5 s start again from
        // there.
        h.state->seek(-seconds(3));
        h.engine.endReached = false;
        h.state->handleCompleted(false);
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        h.state->handlePlaying(true);
        h.state->handleCoreIdle(false);
        h.state->handleCoreIdle(true);
        QVERIFY(h.state->isBuffering());   // waiting for data again counts
        h.state->handleCoreIdle(false);
        h.advance(milliseconds(600));
        // 1660 ms is 600 ms on from the landing place, so the failure is cleared before its time
        // is up.
        h.state->handlePosition(milliseconds(1660));
        h.advance(seconds(5));
        QVERIFY(!h.state->hasPendingPlaybackError());
        QVERIFY(!h.state->hasTerminalError());
    }

    // The end the engine reports while a resume seek runs is the seek failing, not the film ending;
    // an end reached by the user's seek is one.
    void endDuringResumeSeekIsNoCompletion()
    {
        Harness h;
        h.state->handleDuration(seconds(900));
        // Until endResumeSeek() an end reported by the engine is ignored. The end stays ignored
        // afterwards, even with the resume position equal to the duration.
        h.state->beginResumeSeek();
        h.state->handleCompleted(true);
        h.state->endResumeSeek(seconds(900));
        QCOMPARE(h.completed, 0);
        QVERIFY(!h.state->isCompleted());
        h.state->finishLoading();
        h.state->handlePlaying(true);
        h.engine.holdSeeks = true;
        // From 900 s this is cut to the duration, 900 s. The seek is held, so the end arrives
        // while a seek is running, as above, but this one is the user's and counts.
        h.state->seek(seconds(20));
        h.state->handleCompleted(true);
        QCOMPARE(h.completed, 1);
        // Lets the held seek run on before the Harness goes.
        h.engine.release();
    }

    // The same warning is recorded once in 2 s; errors are not thinned.
    void engineWarningsAreThinned()
    {
        Harness h;
        const auto warnings = [&h] {
            qsizetype n = 0;
            for (const auto &event : h.diagnostics->events())
                if (const auto *log = dynamic_cast<const PlayerEngineLogDiagnostic *>(event.data.get()))
                    n += log->level() == PlayerDiagnosticLogLevel::warning;
            return n;
        };
        // The ten warnings come at 0 to 900 ms, and only the first is recorded.
        for (int i = 0; i < 10; ++i) {
            h.state->handleEngineLog(QStringLiteral("vo"), QStringLiteral("warn"), QStringLiteral("frame late"));
            h.advance(milliseconds(100));
        }
        QCOMPARE(warnings(), 1);
        // The clock reaches 2000 ms, 2 s after the recorded warning but only 1100 ms after the
        // last one heard. The window thus counts from the recorded one; otherwise a steady stream
        // would be silent for good.
        h.advance(milliseconds(1000));
        h.state->handleEngineLog(QStringLiteral("vo"), QStringLiteral("warn"), QStringLiteral("frame late"));
        QCOMPARE(warnings(), 2);
        h.state->handleEngineLog(QStringLiteral("vo"), QStringLiteral("info"), QStringLiteral("frame late"));
        // Neither line adds a warning: the one above has the level info, and this one is a binding
        // message the view leaves out.
        h.state->handleEngineLog(QStringLiteral("binding"), QStringLiteral("warn"),
                                 QStringLiteral("property not found _setProperty(osc"));
        QCOMPARE(warnings(), 2);
    }

    void relativeSeeks_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("target");
        // 4 - 10 would be -6, which is cut to 0.
        QTest::newRow("back 10 s at 4 s: the start") << 4 << 900 << -10 << 0;
        // 895 + 10 would be 905, which is cut to the duration.
        QTest::newRow("on 10 s, 5 s before the end: the end") << 895 << 900 << 10 << 900;
        // A duration of 0 means unknown. Taken as a bound it would pin each seek to the start.
        QTest::newRow("no duration yet: no upper bound") << 0 << 0 << 10 << 10;
    }

    void relativeSeeks()
    {
        QFETCH(int, position);
        QFETCH(int, duration);
        QFETCH(int, delta);
        QFETCH(int, target);
        Harness h;
        h.playAt(seconds(position), seconds(duration));
        h.state->seek(seconds(delta));
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        QCOMPARE(h.engine.seeks, QList<milliseconds>{seconds(target)});
        QCOMPARE(h.state->position(), seconds(target));
        QCOMPARE(h.userSeeks, 1);
    }

    void deferredSeeksAddUp()
    {
        Harness h;
        h.playAt(seconds(60));
        // Three presses at 0, 50 and 100 ms. There is no advance after the last, so the times
        // below count from it.
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                h.advance(milliseconds(50));
            h.state->seek(seconds(10), true);
        }
        // The view shows the sum, 60 + 3 * 10, at once, while the engine has not been asked for
        // anything yet.
        QCOMPARE(h.state->position(), seconds(90));
        // Each press restarts the 120 ms until the commit. This is 219 ms after the first press
        // and 119 after the last, so nothing is sought; 1 ms later a single seek goes to 90 s.
        h.advance(milliseconds(119));
        QVERIFY(h.engine.seeks.isEmpty());
        h.advance(milliseconds(1));
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        QCOMPARE(h.engine.seeks, QList<milliseconds>{seconds(90)});
    }

    // A target that arrives while the engine still waits for a seek to land ends that wait, and is
    // sought next; a deferred one only once its commit time has passed.
    void newerTargetEndsTheWaitOfTheSeekUnderWay()
    {
        Harness h;
        h.engine.holdSeeks = true;
        h.playAt(seconds(100));
        h.state->seek(seconds(10));
        // Nothing was under way before the seek to 110 s, so there was no wait to end.
        QCOMPARE(h.engine.abandonedWaits, 0);
        h.state->seek(seconds(10), true);
        QCOMPARE(h.engine.abandonedWaits, 0);
        // The deferred target, 120 s, is committed now and ends the wait for 110 s. The fake only
        // counts this, so the first seek goes on until it is released.
        h.advance(milliseconds(120));
        QCOMPARE(h.engine.abandonedWaits, 1);
        // This task finishes although the engine still holds its seek, so seekTo() does not wait
        // for the landing. Its target replaces 120 s, which the engine then is not asked for.
        waitTask(h.state->seekTo(seconds(50)));
        QCOMPARE(h.engine.abandonedWaits, 2);
        h.engine.release();
        QVERIFY(waitUntil([&] { return h.engine.seeks.size() == 2; }));
        QCOMPARE(h.engine.seeks, (QList<milliseconds>{seconds(110), seconds(50)}));
        h.engine.release();
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        QCOMPARE(h.engine.abandonedWaits, 2);
        QCOMPARE(h.state->position(), seconds(50));
    }

    void seeksWhileOneRunsCollapse()
    {
        Harness h;
        h.engine.holdSeeks = true;
        h.playAt(seconds(100));
        h.state->seek(seconds(10));
        // Checked without waiting: a seek that is not deferred reaches the engine within the call.
        QCOMPARE(h.engine.seeks, QList<milliseconds>{seconds(110)});
        // Each further seek adds to the pending target and not to the engine's position: 120, 130,
        // 140. Only the last goes to the engine, once the running seek has settled.
        h.state->seek(seconds(10));
        h.state->seek(seconds(10));
        h.state->seek(seconds(10));
        QCOMPARE(h.engine.seeks.size(), 1);
        // Positions from the engine are not shown while a target is pending.
        h.state->handlePosition(seconds(101));
        QCOMPARE(h.state->position(), seconds(140));
        h.engine.release();
        QVERIFY(waitUntil([&] { return h.engine.seeks.size() == 2; }));
        QCOMPARE(h.engine.seeks.last(), seconds(140));
        h.engine.release();
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        QCOMPARE(h.engine.seeks.size(), 2);
        QCOMPARE(h.state->position(), seconds(140));
    }

    void back_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QList<bool>>("visibleAfter");   // after each back
        QTest::addColumn<QList<int>>("exitsAfter");
        // The first back only hides the controls; the second finds nothing to hide and asks to
        // exit.
        QTest::newRow("visible controls hide, then back exits") << false << QList<bool>{false, false} << QList<int>{0, 1};
        // With the error panel up the controls stay, and the first back already exits.
        QTest::newRow("the terminal panel exits at once") << true << QList<bool>{true} << QList<int>{1};
    }

    void back()
    {
        QFETCH(bool, terminal);
        QFETCH(QList<bool>, visibleAfter);
        QFETCH(QList<int>, exitsAfter);
        Harness h;
        h.playAt(seconds(10));
        if (terminal)
            h.state->fail(QStringLiteral("software player media open failed"), std::make_exception_ptr(std::runtime_error("x")));
        QVERIFY(h.state->controlsVisible());
        // The two lists run in step: entry i holds what must be true after back number i + 1.
        for (int i = 0; i < visibleAfter.size(); ++i) {
            h.state->handleKeyboardCommand(PlayerKeyboardCommand::back);
            QCOMPARE(h.state->controlsVisible(), visibleAfter[i]);
            QCOMPARE(h.exits, exitsAfter[i]);
        }
    }

    void controlsHideAfterFourSeconds()
    {
        Harness h;
        h.playAt(seconds(10));
        // The view takes itself as paused without the engine's report, as the fake sends none.
        waitTask(h.state->togglePlayback());
        QVERIFY(!h.state->isPlaying());
        QCOMPARE(h.engine.pauses, 1);
        h.advance(seconds(30));
        QVERIFY2(h.state->controlsVisible(), "pausing hid the controls");
        // Playing again starts a full 4 s, however long the pause was.
        waitTask(h.state->togglePlayback());
        h.advance(milliseconds(3999));
        QVERIFY(h.state->controlsVisible());
        h.advance(milliseconds(1));
        QVERIFY(!h.state->controlsVisible());
    }

    void openPopupHoldsTheControls()
    {
        Harness h;
        h.playAt(seconds(10));
        // One of the four seconds passes before the popup opens. Closing it starts all four again
        // and not the remaining three.
        h.advance(seconds(1));
        h.state->setControlsPopupOpen(true);
        h.advance(seconds(20));
        QVERIFY(h.state->controlsVisible());
        h.state->setControlsPopupOpen(false);
        h.advance(milliseconds(3999));
        QVERIFY(h.state->controlsVisible());
        h.advance(milliseconds(1));
        QVERIFY(!h.state->controlsVisible());
    }

    void pointerActivityIsThinned()
    {
        Harness h;
        h.playAt(seconds(10));
        h.advance(seconds(4));
        QVERIFY(!h.state->controlsVisible());
        h.state->handlePointerActivity();
        QVERIFY(h.state->controlsVisible());
        // A move 100 ms later is not handled, so it does not push the hiding back.
        h.advance(milliseconds(100));
        h.state->handlePointerActivity();
        // 100 + 3900 is 4 s after the first move. Had the second been handled, the controls would
        // stay for another 100 ms.
        h.advance(milliseconds(3900));
        QVERIFY(!h.state->controlsVisible());
    }

    void doubleTapSeeksByHalf_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("target");
        // The middle of a view 800 wide is 400. The right half goes on 10 s from 60 s, the left
        // goes back 10 s.
        QTest::newRow("the middle counts as right") << 400.0 << 70;
        QTest::newRow("just left of the middle") << 399.9 << 50;
    }

    void doubleTapSeeksByHalf()
    {
        QFETCH(double, x);
        QFETCH(int, target);
        Harness h;
        h.playAt(seconds(60));
        h.state->handleDoubleTap(x, 800);
        QVERIFY(waitUntil([&] { return !h.state->isSeekPending(); }));
        QCOMPARE(h.engine.seeks, QList<milliseconds>{seconds(target)});
    }

    void tapTogglesTheControls()
    {
        Harness h;
        h.playAt(seconds(10));
        h.state->handleTap();
        QVERIFY(!h.state->controlsVisible());
        h.state->handleTap();
        QVERIFY(h.state->controlsVisible());
        // Controls brought back by a tap hide again after the same 4 s.
        h.advance(seconds(4));
        QVERIFY(!h.state->controlsVisible());
    }

    // Held while playing; let go on pause, at the end, on failure and at disposal.
    void wakeLockFollowsPlaying()
    {
        QList<QString> calls;
        Harness h;
        // The recorder is shared by all wake locks, so calls from others are filtered out. It
        // holds references to locals of this test, which is why it is taken off at the end.
        DisplayWakeLock::setCallRecorderForTesting([&](const DisplayWakeLock *lock, const QString &call) {
            if (lock == &h.state->wakeLock())
                calls.append(call);
        });
        h.playAt(seconds(10));
        QVERIFY(h.state->wakeLock().isHeld());
        h.state->handlePlaying(false);
        QVERIFY(!h.state->wakeLock().isHeld());
        h.state->handlePlaying(true);
        h.state->handlePosition(seconds(900));
        h.state->handleCompleted(true);
        QVERIFY(!h.state->wakeLock().isHeld());
        // Each change makes one call: hold on playing, release on pause, hold on playing again,
        // release at the end.
        QCOMPARE(calls, (QList<QString>{"hold", "release", "hold", "release"}));
        DisplayWakeLock::setCallRecorderForTesting({});
    }

    // Going to the background while playing pauses, and nothing plays on return.
    void backgroundPausesPlayback()
    {
        Harness h;
        h.playAt(seconds(10));
        h.lifecycle.setState(AppLifecycleState::paused);
        // Pausing goes through the engine's task, so the view may need the event loop before it
        // shows as paused.
        QVERIFY(waitUntil([&] { return !h.state->isPlaying(); }));
        QCOMPARE(h.engine.pauses, 1);
        h.lifecycle.setState(AppLifecycleState::resumed);
        // Gives a play that was queued on return the chance to run, so that the 0 below means
        // something.
        QCoreApplication::processEvents();
        QCOMPARE(h.engine.plays, 0);
        // The pause is not put down to the user, who did not ask for it.
        QVERIFY(!h.state->isPausedByUser());
    }

    void lifecycleStates_data()
    {
        QTest::addColumn<Qt::ApplicationState>("qt");
        QTest::addColumn<AppLifecycleState>("expected");
        // The names do not match one to one: Qt's active is resumed here, and its suspended is
        // paused.
        QTest::newRow("active") << Qt::ApplicationActive << AppLifecycleState::resumed;
        QTest::newRow("inactive") << Qt::ApplicationInactive << AppLifecycleState::inactive;
        QTest::newRow("hidden") << Qt::ApplicationHidden << AppLifecycleState::hidden;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << AppLifecycleState::paused;
    }

    void lifecycleStates()
    {
        QFETCH(Qt::ApplicationState, qt);
        QFETCH(AppLifecycleState, expected);
        QCOMPARE(appLifecycleStateOf(qt), expected);
    }

    void disposalStopsEverything()
    {
        Harness h;
        h.playAt(seconds(10));
        h.state->handlePlaybackError(QStringLiteral("failure"));
        h.state->dispose();
        QVERIFY(!h.state->wakeLock().isHeld());
        QVERIFY(!h.state->hasPendingPlaybackError());
        const int redraws = h.redraws;
        // Longer than the 5 s of the pending error and the 4 s of the controls. If either timer
        // outlived dispose(), the checks below would see a verdict or hidden controls.
        h.advance(seconds(10));
        // A late position from the engine must not cause a redraw after disposal.
        h.state->handlePosition(seconds(20));
        QCOMPARE(h.redraws, redraws);
        QVERIFY(!h.state->hasTerminalError());
        QVERIFY(h.state->controlsVisible());
    }

private:
    // Lets the tests pass a task as it is returned. It has to be moved on, as a QCoro task cannot
    // be copied.
    static void waitTask(QCoro::Task<> &&task) { testsupport::waitTask(std::move(task)); }
};

APP_TEST_MAIN(PlayerViewStateTest)
#include "tst_player_view_state.moc"
