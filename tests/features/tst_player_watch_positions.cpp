/*
 * Checks how a playback position is chosen, kept and sent on. Three rule functions are run over
 * fixed tables; after them PlayerWatchPositions works on a state store, a sync queue and a local
 * HTTP server. A test builds its object, drives it with save() or one of the reads, and then looks
 * for the outcome in the store, the older preference keys, the queue, the server's requests or the
 * diagnostics. QtTest runs init() and cleanup() around every test function and data row, so no
 * stored position should carry over. Saves and reads are tasks, and a test must wait for each
 * before it looks at the result.
 */
#include "features/playback/playback_resume.h"
#include "features/playback/player_diagnostics.h"
#include "features/playback/player_watch_positions.h"
#include "player_state_bench.h"
#include "shared/navigation.h"
#include "test_main.h"

using namespace apitest;
using namespace std::chrono_literals;
using playertest::queuedWatchHistory;
using playertest::signIn;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// The order of the arguments changes on the way: resume is second here and last in filmSource().
PlayerSource source(qint64 fileId, qint64 resume = 0, QString url = QStringLiteral("http://h/a.mkv"))
{
    return playertest::filmSource(fileId, std::move(url), resume);
}

// For reading and writing the older keys directly. The tests write through one call and read
// through another, so they rely on each open() reaching the same values.
PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

// Counts every error event, whatever it is about, so an unrelated error also breaks the counts
// expected below.
int watchHistoryErrors(const PlayerDiagnostics &diagnostics)
{
    int count = 0;
    for (const PlayerDiagnosticEvent &event : diagnostics.events()) {
        if (event.kind() == PlayerDiagnosticEventKind::error)
            ++count;
    }
    return count;
}

} // namespace

// QtTest calls the private slots by name: a slot ending in _data fills a table, and the slot
// without that ending runs once per row and reads it with QFETCH.
class PlayerWatchPositionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saveRule_data();
    void saveRule();
    void remoteRule_data();
    void remoteRule();
    void endRule_data();
    void endRule();
    void startPosition_data();
    void startPosition();
    void requestedStartWinsOverStored();
    void legacyPositionIsReadAndMoved();
    void noWatchKeyKeepsNothing();
    void savingWhilePlayingAndPausing();
    void signedInQueuesTheUsersPosition();
    void deferredSyncIsLoggedAndKept();
    void failedStateFileFallsBackAndChainGoesOn();

private:
    // The raw pointers stay owned by the bench, so the result must not outlive cleanup(). Each
    // call builds a new object; what a second one finds for the same file has to come from the
    // stores.
    PlayerWatchPositions positions(PlayerSource s)
    {
        return PlayerWatchPositions(std::move(s), m_diagnostics, {m_state.store.get(), m_state.queue.get()});
    }

    playertest::PlayerStateBench m_state;
    // Shared with the objects under test, so that their events can be read here after a save.
    std::shared_ptr<PlayerDiagnostics> m_diagnostics;
    std::unique_ptr<TestServer> m_server;
};

void PlayerWatchPositionsTest::init()
{
    m_server = std::make_unique<TestServer>();
    api().resetForTests(apiBase(*m_server), nullptr, fastTimings());
    // A QVERIFY that fails in init() makes QtTest skip the test function, so no test runs on a
    // bench that did not open.
    QVERIFY(m_state.open({QStringLiteral("watch_positions_by_file")}));
    m_diagnostics = std::make_shared<PlayerDiagnostics>();
}

// The server goes last, so it still stands while the queue and the store are taken down.
void PlayerWatchPositionsTest::cleanup()
{
    waitTask(api().clearToken());
    m_state.queue.reset();
    m_state.store.reset();
    m_server.reset();
}

// The distance counts in both directions and 5 s is enough: 10 to 15 and 20 to 15 are saved, 10 to
// 14 is not. A last position of -1 means none and is measured as 0, so 5 is saved and 4 is not.
// Force drops the limit but still needs a change.
void PlayerWatchPositionsTest::saveRule_data()
{
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("expected");
    QTest::newRow("4 s moved") << qint64(10) << qint64(14) << false << false;
    QTest::newRow("5 s moved") << qint64(10) << qint64(15) << false << true;
    QTest::newRow("5 s back") << qint64(20) << qint64(15) << false << true;
    QTest::newRow("none saved counts as 0") << qint64(-1) << qint64(5) << false << true;
    QTest::newRow("none saved, 4 s") << qint64(-1) << qint64(4) << false << false;
    QTest::newRow("forced, changed") << qint64(15) << qint64(17) << true << true;
    QTest::newRow("forced, the same") << qint64(17) << qint64(17) << true << false;
    // Second 0 is not saved even by force; savingWhilePlayingAndPausing() shows the same with 17
    // saved before.
    QTest::newRow("forced at 0") << qint64(-1) << qint64(0) << true << false;
}

void PlayerWatchPositionsTest::saveRule()
{
    QFETCH(qint64, last);
    QFETCH(qint64, position);
    QFETCH(bool, force);
    QFETCH(bool, expected);
    QCOMPARE(shouldSaveWatchPosition(last, position, force), expected);
}

// A position from elsewhere must be more than 2 s ahead: 42 - 40 = 2 is ignored, 43 - 40 = 3 is
// applied. One that lies behind never pulls playback back, and with fixed set even 50 s ahead is
// ignored.
void PlayerWatchPositionsTest::remoteRule_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1 s ahead") << 40 << 41 << false << false;
    QTest::newRow("2 s ahead") << 40 << 42 << false << false;
    QTest::newRow("3 s ahead") << 40 << 43 << false << true;
    QTest::newRow("behind") << 40 << 20 << false << false;
    QTest::newRow("after a user seek") << 40 << 90 << true << false;
}

void PlayerWatchPositionsTest::remoteRule()
{
    QFETCH(int, current);
    QFETCH(int, target);
    QFETCH(bool, fixed);
    QFETCH(bool, expected);
    QCOMPARE(shouldApplyRemotePlaybackResume(std::chrono::seconds(current), std::chrono::seconds(target), fixed), expected);
}

// Exactly 10 s short still counts as a normal end: 20000 - 10000 = 10000 ms is fine, 20000 - 9999
// = 10001 ms is early. Running past the duration, as 20039 of 20023, is normal too. With a
// duration of 0 there is nothing to compare with, so the answer is false.
void PlayerWatchPositionsTest::endRule_data()
{
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("reachedMs");
    QTest::addColumn<bool>("early");
    QTest::newRow("at the end") << 20023 << 20039 << false;
    QTest::newRow("a frame short of it") << 100000 << 99800 << false;
    QTest::newRow("10 s short: the credits") << 20000 << 10000 << false;
    QTest::newRow("more than 10 s short") << 20000 << 9999 << true;
    QTest::newRow("a body cut at a quarter") << 20023 << 4060 << true;
    QTest::newRow("before any picture") << 20023 << 0 << true;
    QTest::newRow("no duration known") << 0 << 4060 << false;
}

void PlayerWatchPositionsTest::endRule()
{
    QFETCH(int, durationMs);
    QFETCH(int, reachedMs);
    QFETCH(bool, early);
    QCOMPARE(playbackEndedEarly(std::chrono::milliseconds(durationMs), std::chrono::milliseconds(reachedMs)), early);
}

// The stored 120 beats the source's 30, and the source's 300 counts when nothing is stored. Four
// seconds are too few to resume from. With a known duration, 95 of 100 s starts over while 89 of
// 100 s resumes; a duration of 0 sets no such limit.
void PlayerWatchPositionsTest::startPosition_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("resume");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("expected");
    QTest::newRow("stored 4, source 3") << qint64(4) << qint64(3) << 0 << 0;
    QTest::newRow("stored 120, source 30") << qint64(120) << qint64(30) << 0 << 120;
    QTest::newRow("stored 0, source 300") << qint64(0) << qint64(300) << 0 << 300;
    QTest::newRow("95 of 100 s") << qint64(95) << qint64(0) << 100 << 0;
    QTest::newRow("89 of 100 s") << qint64(89) << qint64(0) << 100 << 89;
}

void PlayerWatchPositionsTest::startPosition()
{
    QFETCH(qint64, stored);
    QFETCH(qint64, resume);
    QFETCH(int, duration);
    QFETCH(int, expected);
    // A row with 0 leaves the file without any entry, as if it had never been played.
    if (stored > 0)
        m_state.storePosition(QStringLiteral("file:5"), stored);
    auto p = positions(source(5, resume));
    QCOMPARE(waitTask(p.localResumePosition(std::chrono::seconds(duration))), std::chrono::milliseconds(std::chrono::seconds(expected)));
    // The resumed position also becomes the last saved one, so the first save while playing is
    // measured from there. A start at 0 leaves it at -1.
    QCOMPARE(p.lastSavedSeconds(), expected > 0 ? qint64(expected) : qint64(-1));
}

void PlayerWatchPositionsTest::requestedStartWinsOverStored()
{
    m_state.storePosition(QStringLiteral("file:5"), 600);
    auto p = positions(source(5));
    // An explicit 0 is a request and not the lack of one, so it has to hide the stored 600 s.
    p.requestStartPosition(0ms);   // the next episode starts at the beginning
    QCOMPARE(waitTask(p.localResumePosition(0ms)), 0ms);
    p.requestStartPosition(42'500ms);   // a quality switch keeps the old position
    QCOMPARE(waitTask(p.localResumePosition(0ms)), 42'500ms);
    // Playback resumes to the millisecond, but the last saved position is kept in whole seconds:
    // 42'500 ms is cut to 42.
    QCOMPARE(p.lastSavedSeconds(), 42);
    // Taken once: the next start reads the stored position again.
    QCOMPARE(waitTask(p.localResumePosition(0ms)), 600'000ms);
}

void PlayerWatchPositionsTest::legacyPositionIsReadAndMoved()
{
    // The older key holds one JSON object for all files, and its values may be numbers or text:
    // 77.6 is rounded to 78, "31" is read as 31.
    store()->setString(QStringLiteral("watch_positions_by_file"), QStringLiteral(R"({"file:5": 77.6, "file:6": "31"})"));
    QVERIFY(waitTask(store()->flush()));
    QCOMPARE(waitTask(positions(source(5)).localWatchPosition()), 78);
    QCOMPARE(waitTask(positions(source(6)).localWatchPosition()), 31);
    // Reading alone moved the position into the state store; nothing was saved in between.
    QCOMPARE(m_state.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(78));
    // Unreadable text counts as no position. File 7 is asked for because file 5 is by now answered
    // from the state store.
    store()->setString(QStringLiteral("watch_positions_by_file"), QStringLiteral("not json"));
    QCOMPARE(waitTask(positions(source(7)).localWatchPosition()), 0);
}

void PlayerWatchPositionsTest::noWatchKeyKeepsNothing()
{
    // With neither a file id nor an address there is no key to store under, yet the source's own
    // 300 s still decides the start.
    auto p = positions(source(0, 300, QString()));
    QVERIFY(p.watchKey().isEmpty());
    QCOMPARE(waitTask(p.localResumePosition(0ms)), 300'000ms);
    // 310 s is forced and far from 300 s, so the save rule would let it through; the missing key
    // is what stops it.
    waitTask(p.save(310s, true));
    QCOMPARE(waitTask(m_state.store->lastPlayback()), std::optional<Json>());
}

void PlayerWatchPositionsTest::savingWhilePlayingAndPausing()
{
    auto p = positions(source(5));
    p.setLastSavedSeconds(10);
    // The counter is not reset between tests, so it is compared with its value at the start.
    const int revision = lastPlaybackRevision().value();
    // Positions are cut to whole seconds before the rule: 14'900 ms is 14, only 4 s from 10.
    // Rounding would make it 15 and save it.
    waitTask(p.save(14'900ms));
    QCOMPARE(m_state.storedPosition(QStringLiteral("file:5")), std::optional<qint64>());
    waitTask(p.save(15'200ms));
    QCOMPARE(m_state.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(15));
    // A save while playing leaves the revision alone; a forced one that stores something raises it
    // by one.
    QCOMPARE(lastPlaybackRevision().value(), revision);
    waitTask(p.save(17s, true));   // a pause
    QCOMPARE(m_state.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(17));
    QCOMPARE(lastPlaybackRevision().value(), revision + 1);
    waitTask(p.save(17'400ms, true));   // paused again at the same second
    QCOMPARE(lastPlaybackRevision().value(), revision + 1);
    // 900 ms is second 0, so this save must not wipe the stored 17.
    waitTask(p.save(900ms, true));
    QCOMPARE(m_state.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(17));

    const Json last = waitTask(m_state.store->lastPlayback()).value_or(Json());
    QCOMPARE(last.at("file_id"), Json(5));
    QCOMPARE(last.at("position"), Json(17));
    QCOMPARE(last.at("duration"), Json(0));
    // Signed out: nothing went to the service or the queue.
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_state.queue->isEmpty());
}

void PlayerWatchPositionsTest::signedInQueuesTheUsersPosition()
{
    // Holding the answer keeps the entry in the queue long enough to look at it.
    m_server->on("POST", "/api/user/watch-history", TestResponse::hold());
    signIn();
    // Done after the sign-in, so the empty queue is due to the file id and not to a missing user.
    auto zero = positions(source(0));
    waitTask(zero.save(30s, true));   // file id 0: locally only
    QVERIFY(m_state.queue->isEmpty());

    auto p = positions(source(5));
    waitTask(p.save(40s, true));
    QVERIFY(m_server->waitForRequests(1));
    const Json body = Json::parse(m_server->lastRequest().body.toStdString());
    QCOMPARE(body, (Json{{"file_id", 5}, {"position", 40}, {"user_id", 3}}));
    const Json queued = queuedWatchHistory();
    QCOMPARE(queued.size(), size_t(1));
    QCOMPARE(queued[0].value("user_id", 0), 3);
    QCOMPARE(queued[0].value("file_id", 0), 5);
    QCOMPARE(queued[0].value("position", 0), 40);
    // The entry leaves the queue on the service's answer and not already when it is sent.
    m_server->answerHeld(TestResponse::json(R"({"message":"ok"})"));
    QVERIFY(waitUntil([this] { return m_state.queue->isEmpty(); }));
}

void PlayerWatchPositionsTest::deferredSyncIsLoggedAndKept()
{
    m_server->on("POST", "/api/user/watch-history", TestResponse::json(R"({"message":"Server Error"})", 500));
    signIn();
    LogCursor log;
    auto p = positions(source(5));
    waitTask(p.save(40s, true));
    QVERIFY(waitUntil([&] { return !log.entries(QStringLiteral("watch history sync deferred")).isEmpty(); }));
    // A retry may log the same line again, so each entry found is checked.
    for (const LogEntry &entry : log.entries(QStringLiteral("watch history sync deferred"))) {
        QCOMPARE(entry.level, QStringLiteral("WARN"));
        QCOMPARE(entry.data.at("failed"), Json(1));
        QCOMPARE(entry.data.at("remaining"), Json(1));
        QVERIFY(entry.data.at("retry_after_seconds").get<int>() > 0);
    }
    QVERIFY(!m_state.queue->isEmpty());
}

void PlayerWatchPositionsTest::failedStateFileFallsBackAndChainGoesOn()
{
    // A state file whose folder cannot hold it: every write fails over to the older keys.
    PlaybackStateFileStore broken(PlaybackStateFileStore::Settings{[] { return QString(); }});
    // Built by hand because it needs the broken store. That store is declared first and so
    // outlives this object.
    PlayerWatchPositions p(source(5), m_diagnostics, {&broken, m_state.queue.get()});
    waitTask(p.save(20s, true));
    waitTask(p.save(30s, true));
    const Json legacy = jsonParse(store()->getString(QStringLiteral("watch_positions_by_file")).value_or(QString()).toUtf8())
                            .value_or(Json());
    QCOMPARE(legacy.value("file:5", 0), 30);
    const Json last = jsonParse(store()->getString(QStringLiteral("last_playback_item")).value_or(QString()).toUtf8())
                          .value_or(Json());
    QCOMPARE(last.value("position", 0), 30);
    // Falling back is no error as long as the older keys take the position.
    QCOMPARE(watchHistoryErrors(*m_diagnostics), 0);

    // Text that is not JSON under the older key fails the write; the next one still runs.
    store()->setString(QStringLiteral("watch_positions_by_file"), QStringLiteral("{broken"));
    // The failure does not come out of save(); it shows as one error event.
    waitTask(p.save(40s, true));
    QCOMPARE(watchHistoryErrors(*m_diagnostics), 1);
    // Left in place, the broken text would fail the next write as well.
    store()->remove(QStringLiteral("watch_positions_by_file"));
    waitTask(p.save(50s, true));
    const Json after = jsonParse(store()->getString(QStringLiteral("watch_positions_by_file")).value_or(QString()).toUtf8())
                           .value_or(Json());
    QCOMPARE(after.value("file:5", 0), 50);
    QCOMPARE(watchHistoryErrors(*m_diagnostics), 1);
}

// The class has Q_OBJECT in a .cpp file, so moc's output has to be included after it.
APP_TEST_MAIN(PlayerWatchPositionsTest)
#include "tst_player_watch_positions.moc"
