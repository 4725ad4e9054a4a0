// The pure rules over the engine's reports: the error judgement, the log limiter and filters, and
// the session rules the view shares.
#include "features/playback/player_engine_events.h"
#include "features/playback/player_session_rules.h"
#include "test_main.h"

using namespace std::chrono;
using Disposition = SoftwarePlaybackErrorDisposition;

// Types used as test columns below have to be known to Qt's metatype system, or addColumn and
// QFETCH cannot carry them.
Q_DECLARE_METATYPE(SoftwarePlaybackErrorFacts)
Q_DECLARE_METATYPE(SoftwarePlaybackErrorDisposition)
Q_DECLARE_METATYPE(PlayerDiagnosticLogLevel)
Q_DECLARE_METATYPE(std::optional<milliseconds>)

namespace {

// Facts of an error after the first frame at 100 s while playing in front, changed by `edit`.
template<typename Edit>
SoftwarePlaybackErrorFacts after(Edit edit)
{
    // The position is 400 ms past the error, just short of the 500 ms that count as recovery.
    // Unedited, these facts give terminal, so a different result in a row comes from its edit.
    SoftwarePlaybackErrorFacts f;
    f.firstFrameRendered = true;
    f.errorPosition = seconds(100);
    f.position = milliseconds(100400);
    edit(f);
    return f;
}

template<typename Edit>
SoftwarePlaybackErrorFacts before(Edit edit)
{
    // For an error that came before any frame. Left unedited this is terminal as well, so each
    // early row shows what its single change does.
    SoftwarePlaybackErrorFacts f;
    f.errorBeforeFirstFrame = true;
    edit(f);
    return f;
}

} // namespace

class PlayerEngineEventsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows also fix which fact wins when several hold. Completion comes first. An early error
    // is then recovered by a frame, and a later one by playing past it, unless a seek is involved.
    // After that the background, a pause or buffering means waiting, and what remains is terminal.
    void disposition_data()
    {
        QTest::addColumn<SoftwarePlaybackErrorFacts>("facts");
        QTest::addColumn<Disposition>("expected");
        const auto none = [](SoftwarePlaybackErrorFacts &) {};
        QTest::newRow("completed wins over everything") << after([](auto &f) { f.completed = true; f.seekPending = true; })
                                                        << Disposition::recovered;
        QTest::newRow("completed before the first frame") << before([](auto &f) { f.completed = true; }) << Disposition::recovered;
        QTest::newRow("early: a frame came since") << before([](auto &f) { f.firstFrameRendered = true; }) << Disposition::recovered;
        QTest::newRow("early: in the background") << before([](auto &f) { f.applicationActive = false; }) << Disposition::wait;
        QTest::newRow("early: paused by the user") << before([](auto &f) { f.pausedByUser = true; }) << Disposition::wait;
        QTest::newRow("early: buffering") << before([](auto &f) { f.buffering = true; }) << Disposition::wait;
        QTest::newRow("early: a seek pending") << before([](auto &f) { f.seekPending = true; }) << Disposition::wait;
        QTest::newRow("early: right after a user seek") << before([](auto &f) { f.bufferingFollowsUserSeek = true; })
                                                        << Disposition::wait;
        QTest::newRow("early: nothing else") << before(none) << Disposition::terminal;
        // At 200 s the position is far past the error at 100 s, but while a seek is pending that
        // does not prove that playback got there by itself. The seek must therefore be checked
        // before the progress.
        QTest::newRow("later: a seek pending, though played past") << after([](auto &f) {
            f.seekPending = true;
            f.position = seconds(200);
        }) << Disposition::wait;
        QTest::newRow("later: right after a user seek") << after([](auto &f) { f.bufferingFollowsUserSeek = true; })
                                                        << Disposition::wait;
        // The margin is inclusive: 100500 - 100000 = 500 ms is enough.
        QTest::newRow("later: 500 ms past the error") << after([](auto &f) { f.position = milliseconds(100500); })
                                                      << Disposition::recovered;
        // Progress is checked before the background; in the other order this row would give wait.
        QTest::newRow("later: played past, in the background") << after([](auto &f) {
            f.position = milliseconds(100500);
            f.applicationActive = false;
        }) << Disposition::recovered;
        QTest::newRow("later: in the background") << after([](auto &f) { f.applicationActive = false; }) << Disposition::wait;
        QTest::newRow("later: paused by the user") << after([](auto &f) { f.pausedByUser = true; }) << Disposition::wait;
        QTest::newRow("later: buffering") << after([](auto &f) { f.buffering = true; }) << Disposition::wait;
        QTest::newRow("later: stuck 400 ms past") << after(none) << Disposition::terminal;
        // The distance is signed: 90 s is 10 s before the error, and its absolute value would
        // wrongly look like progress.
        QTest::newRow("later: behind the error") << after([](auto &f) { f.position = seconds(90); }) << Disposition::terminal;
    }

    void disposition()
    {
        QFETCH(SoftwarePlaybackErrorFacts, facts);
        QFETCH(Disposition, expected);
        QCOMPARE(softwarePlaybackErrorDisposition(facts), expected);
    }

    // One key through per 2 s, without the repeats moving the mark; the 33rd key pushes the first out.
    void limiterThinsRepeatsAndForgetsTheOldest()
    {
        // The loop covers 0 to 900 ms, and just the line at 0 passes. The next one passes at
        // exactly 2000 ms; had the refused repeats moved the mark, it would have to wait until
        // 2900.
        PlayerEngineLogRateLimiter limiter;
        int passed = 0;
        for (int i = 0; i < 10; ++i)
            passed += limiter.shouldRecord(milliseconds(i * 100), QStringLiteral("warn|vo|late"));
        QCOMPARE(passed, 1);
        QVERIFY(!limiter.shouldRecord(milliseconds(1999), QStringLiteral("warn|vo|late")));
        QVERIFY(limiter.shouldRecord(milliseconds(2000), QStringLiteral("warn|vo|late")));

        PlayerEngineLogRateLimiter keys;
        for (int i = 0; i < PlayerEngineLogRateLimiter::kMaxKeys + 1; ++i)
            QVERIFY(keys.shouldRecord(milliseconds(10), QString::number(i)));
        QCOMPARE(keys.keyCount(), PlayerEngineLogRateLimiter::kMaxKeys);
        // Asking for "0" stores it again, and with the table full this pushes out "1", by now the
        // oldest. The next check therefore uses "2", the oldest key that must still be held.
        QVERIFY2(keys.shouldRecord(milliseconds(10), QStringLiteral("0")), "the oldest key is still held");
        QVERIFY2(!keys.shouldRecord(milliseconds(10), QStringLiteral("2")), "a newer key was dropped");
    }

    void limiterClock_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("passes");
        // With -50 taken as 0, only 1999 ms have passed and the line is refused. Unclamped, the
        // gap would be 2049 ms and the line would pass.
        QTest::newRow("a negative time counts as 0") << -50 << 1999 << false;
        // The gap is -1000 ms. It lets the line through; otherwise the key would stay silent until
        // the clock reached 7000 again.
        QTest::newRow("a clock that went back") << 5000 << 4000 << true;
    }

    void limiterClock()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, passes);
        PlayerEngineLogRateLimiter limiter;
        QVERIFY(limiter.shouldRecord(milliseconds(first), QStringLiteral("k")));
        QCOMPARE(limiter.shouldRecord(milliseconds(second), QStringLiteral("k")), passes);
    }

    // Case and surrounding spaces do not matter, as " FATAL " and "Warning" show. A level with no
    // match of its own, here v, falls back to info.
    void levels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<PlayerDiagnosticLogLevel>("expected");
        QTest::newRow("fatal") << " FATAL " << PlayerDiagnosticLogLevel::error;
        QTest::newRow("error") << "error" << PlayerDiagnosticLogLevel::error;
        QTest::newRow("warn") << "warn" << PlayerDiagnosticLogLevel::warning;
        QTest::newRow("warning") << "Warning" << PlayerDiagnosticLogLevel::warning;
        QTest::newRow("debug") << "debug" << PlayerDiagnosticLogLevel::debug;
        QTest::newRow("trace") << "trace" << PlayerDiagnosticLogLevel::trace;
        QTest::newRow("v") << "v" << PlayerDiagnosticLogLevel::info;
    }

    void levels()
    {
        QFETCH(QString, level);
        QFETCH(PlayerDiagnosticLogLevel, expected);
        QCOMPARE(playerEngineDiagnosticLevel(level), expected);
    }

    // Each line is judged by two independent rules: whether it is harmless noise, and whether it
    // reports a playback failure. Several rows are neither.
    void lineKinds_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("benign");
        QTest::addColumn<bool>("playbackError");
        QTest::newRow("the binding's osc attempt") << " Binding " << "warn"
                                                   << "Property not found: _setProperty(osc, no)" << true << false;
        // The text alone is not enough: the same message from another prefix is not benign. The
        // next row shows the reverse, the right prefix with a different property.
        QTest::newRow("osc text from libmpv") << "cplayer" << "warn" << "property not found _setproperty(osc" << false << false;
        QTest::newRow("another binding failure") << "binding" << "warn" << "property not found: title" << false << false;
        QTest::newRow("decoder error") << "vd" << "error" << "Error while decoding frame!" << false << true;
        QTest::newRow("file error") << "file" << "error" << "Cannot open file" << false << true;
        QTest::newRow("audio decoder error") << "ad" << "error" << "bad packet" << false << true;
        QTest::newRow("core error") << "cplayer" << "error" << "Failed to recognize file format." << false << true;
        QTest::newRow("stream error") << "stream" << "error" << "Failed to open http://x" << false << true;
        // Errors from ffmpeg count by their text: a refused connection is a playback error, while
        // the HTTP 404 in the next row is not. For vd, file, ad, cplayer and stream the rows
        // expect an error whatever the wording.
        QTest::newRow("network failure") << "ffmpeg" << "error" << "tcp: Connection refused" << false << true;
        QTest::newRow("other ffmpeg error") << "ffmpeg" << "error" << "http: HTTP error 404" << false << false;
        QTest::newRow("a warning of the decoder") << "vd" << "warn" << "late" << false << false;
        QTest::newRow("a renderer error") << "vo" << "error" << "lost context" << false << false;
    }

    void lineKinds()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, level);
        QFETCH(QString, text);
        QFETCH(bool, benign);
        QFETCH(bool, playbackError);
        QCOMPARE(isBenignPlayerEngineLog(prefix, text), benign);
        QCOMPARE(isPlayerEngineError(prefix, level, text), playbackError);
    }

    // Both rules look at the time since the last event, but in opposite ways. Buffering follows a
    // seek while the gap is from 0 to 2000 ms, both included. Pointer activity is skipped while
    // the gap is from 0 to 119 ms.
    void sessionRules_data()
    {
        QTest::addColumn<int>("now");
        QTest::addColumn<std::optional<milliseconds>>("last");
        QTest::addColumn<bool>("followsSeek");
        QTest::addColumn<bool>("pointer");
        QTest::newRow("nothing before") << 1000 << std::optional<milliseconds>() << false << true;
        QTest::newRow("at the same moment") << 1000 << std::optional(milliseconds(1000)) << true << false;
        QTest::newRow("119 ms later") << 1119 << std::optional(milliseconds(1000)) << true << false;
        QTest::newRow("120 ms later") << 1120 << std::optional(milliseconds(1000)) << true << true;
        QTest::newRow("2 s later") << 3000 << std::optional(milliseconds(1000)) << true << true;
        QTest::newRow("2001 ms later") << 3001 << std::optional(milliseconds(1000)) << false << true;
        // A negative gap lies outside both windows: buffering is not blamed on the seek, and the
        // pointer activity is handled.
        QTest::newRow("the clock went back") << 900 << std::optional(milliseconds(1000)) << false << true;
    }

    void sessionRules()
    {
        QFETCH(int, now);
        QFETCH(std::optional<milliseconds>, last);
        QFETCH(bool, followsSeek);
        QFETCH(bool, pointer);
        QCOMPARE(playerBufferingFollowsUserSeek(milliseconds(now), last), followsSeek);
        QCOMPARE(shouldProcessPlayerPointerActivity(milliseconds(now), last), pointer);
    }

    void bufferAhead()
    {
        QCOMPARE(playerBufferAhead(seconds(40), seconds(25)), seconds(15));
        // The result never goes below zero: 20 s - 25 s would be -5 s.
        QCOMPARE(playerBufferAhead(seconds(20), seconds(25)), milliseconds::zero());
    }
};

APP_TEST_MAIN(PlayerEngineEventsTest)
#include "tst_player_engine_events.moc"
