// The player page with its session: real libmpv (software output) on clips served by the test
// server where playback matters, the session's own operations elsewhere; session time on a manual
// clock, the window on a recorder.
#include "features/playback/player_controls.h"
#include "features/playback/player_controls_p.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_volume_indicator.h"
#include "player_screen_bench.h"
#include "test_main.h"
#include "wrapped_mpv.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>
#include <cstring>

// The command is a table column in several tests, and QVariant can carry it only as a metatype.
Q_DECLARE_METATYPE(PlayerKeyboardCommand)

using namespace apitest;
using namespace playertest;
using namespace std::chrono;
using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Gives the entry only when exactly one was logged: none and two both come back empty, so checking
// the result also catches a message logged twice.
std::optional<LogEntry> onlyEntry(const LogCursor &log, const QString &message)
{
    const QList<LogEntry> found = log.entries(message);
    return found.size() == 1 ? std::optional(found.first()) : std::nullopt;
}

// `sendEvent` delivers before it returns, so a caller may check the page's reaction on its next
// line. The point stays the same on repeated calls; a move counts as activity even so.
void moveMouse(QWidget *widget)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), widget->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The process's libmpv, except that a pause, once armed, gets no answer until it is let go: the one
// queue every engine call waits on stands still behind it.
struct StalledPause {
    // The table the replacement forwards to. `library()` has to run before a call can arrive,
    // which is why the test asks for the library's functions before it opens a page.
    static inline const MpvClientFunctions *engine = nullptr;
    // Atomic because the test sets it while engine calls, which must be able to block without
    // blocking the test, read it elsewhere.
    static inline std::atomic<bool> armed{false};
    static inline QSemaphore held{0};

    static int setPropertyString(mpv_handle *handle, const char *name, const char *value)
    {
        // Only a pause to "yes" is caught; resuming and other properties pass straight through.
        if (armed && std::strcmp(name, "pause") == 0 && std::strcmp(value, "yes") == 0) {
            // Disarmed before blocking: a later pause is not held as well, and the test can read
            // the change to false as proof that the pause arrived.
            armed = false;
            held.acquire();
        }
        // Once let go, the held pause still reaches the real engine, so its state is not left out
        // of step with what was asked.
        return engine->setPropertyString(handle, name, value);
    }

    static MpvLibrary *library()
    {
        // A function-local static: the wrapped library is built on the first call and shared by
        // later rows, so the switches above must be reset by whoever changes them.
        static MpvLibrary *wrapped = testsupport::wrappedMpvLibrary(engine, [](MpvClientFunctions &f) {
            f.setPropertyString = &StalledPause::setPropertyString;
        });
        return wrapped;
    }
};

// The process's libmpv with an unsteady pause: while `echoLost` is set no change of "pause" reaches
// the player, as when libmpv has not yet reported the play that the pause undoes (it reports a
// value only when it differs from the one it reported last); the next `refusals` pauses fail.
struct UnsteadyPause {
    static inline const MpvClientFunctions *engine = nullptr;
    static inline std::atomic<bool> echoLost{false};
    static inline std::atomic<int> refusals{0};

    static int setPropertyString(mpv_handle *handle, const char *name, const char *value)
    {
        // A refused pause does not reach the engine, so playback really goes on. The countdown
        // also tells the test how many pauses were asked: starting from 2, it is 0 only after two
        // attempts.
        if (std::strcmp(name, "pause") == 0 && std::strcmp(value, "yes") == 0 && refusals > 0) {
            --refusals;
            return MPV_ERROR_PROPERTY_UNAVAILABLE;
        }
        return engine->setPropertyString(handle, name, value);
    }

    static mpv_event *waitEvent(mpv_handle *handle, double timeout)
    {
        // A swallowed event must not be returned as something else, so the wait starts again with
        // the full timeout. A timeout yields an event that is no property change, which ends the
        // loop.
        for (;;) {
            mpv_event *event = engine->waitEvent(handle, timeout);
            // The event id is tested first because `data` points to a property only for property
            // changes; for other events it has another type or is null.
            const bool pauseChange = event->event_id == MPV_EVENT_PROPERTY_CHANGE &&
                                     std::strcmp(static_cast<mpv_event_property *>(event->data)->name, "pause") == 0;
            if (!echoLost || !pauseChange)
                return event;
        }
    }

    static MpvLibrary *library()
    {
        static MpvLibrary *wrapped = testsupport::wrappedMpvLibrary(engine, [](MpvClientFunctions &f) {
            f.setPropertyString = &UnsteadyPause::setPropertyString;
            f.waitEvent = &UnsteadyPause::waitEvent;
        });
        return wrapped;
    }
};

// Counts metrics entries that carry a UI frame time. Metrics are also recorded for other reasons,
// such as copying the diagnostics, so counting every metrics entry would say nothing about frame
// timings.
int metricsWithFrameTimes(const PlayerDiagnostics &diagnostics)
{
    int count = 0;
    for (const PlayerDiagnosticEvent &event : diagnostics.events()) {
        // The cast gives null for events of another kind, which are skipped.
        const auto *metrics = dynamic_cast<const PlayerMetricsDiagnostic *>(event.data.get());
        if (metrics && metrics->values().uiFrameTimeMs)
            ++count;
    }
    return count;
}

} // namespace

// Qt Test runs `init()` and `cleanup()` around each data row, so a row starts with its own server
// and a freshly started bench. The wrapped engine libraries are static and outlive the rows; tests
// that use their switches put them back through a scope guard, which runs even when a failed check
// returns early.
class PlayerScreenTest : public QObject {
    Q_OBJECT

    PlayerScreenBench m_bench;

    // A page with no parent and no navigator, owned by the caller. The flag is true for such a
    // window, while the page that `sessionLogs()` builds for a route gets false. Left unshown, it
    // produces no paints of its own.
    std::unique_ptr<PlayerScreen> standalone(PlayerSource source, bool shown, PlayerScreenTimings given)
    {
        auto page = std::make_unique<PlayerScreen>(std::move(source), true, nullptr, given, m_bench.environment());
        page->resize(640, 360);
        if (shown)
            page->show();
        return page;
    }

    // Film 5 without a link, as a stand-alone window (held in `window`) or pushed on the navigator.
    QPointer<PlayerScreen> openFilm(bool standaloneWindow, const PlayerScreenTimings &given,
                                    std::unique_ptr<PlayerScreen> &window)
    {
        // The navigator owns a pushed page, so `window` stays empty and the returned pointer turns
        // null once the page is deleted.
        if (!standaloneWindow)
            return m_bench.push(filmSource(5, QString()), given);
        window = standalone(filmSource(5, QString()), true, given);
        return window.get();
    }

    // Waits for the session to become active, which needs no playing clip; tests that feed
    // positions by hand wait for this, since a report before it would come while the start
    // position is still being settled.
    static bool waitActive(PlayerScreen *page)
    {
        return waitUntil([page] { return page->session()->trackAwareActive(); }, 10s);
    }

    // Needs a clip that really plays. `also` adds a condition to the same wait, for instance that
    // the session has heard of the playing too.
    static bool waitPlaying(PlayerScreen *page, const std::function<bool()> &also = [] { return true; })
    {
        return waitViewReady(page, also);
    }

private Q_SLOTS:
    void initTestCase() { PlayerScreenBench::initTestCase(); }

    void init()
    {
        // An empty text means the clips are being served. Otherwise the text becomes the failure
        // message, so the cause shows up here and not as a playback timeout later.
        const QString unread = m_bench.startServer({"clip.mkv", "long.mkv", "hundred.mkv"});
        QVERIFY2(unread.isEmpty(), qPrintable(unread));
        QVERIFY(m_bench.start());
    }

    void cleanup() { m_bench.finish(); }

    // Where playback starts: the stored position or the source's, then the view's end rule.
    void startPositions_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("resume");
        QTest::addColumn<int>("expected");
        // The stored 4 comes before the source's 3, yet is too early to be worth resuming, so
        // playback starts at 0 and does not fall back to 3.
        QTest::newRow("stored 4, source 3: the beginning") << "long.mkv" << qint64(4) << qint64(3) << 0;
        QTest::newRow("stored 120, source 30") << "long.mkv" << qint64(120) << qint64(30) << 120;
        QTest::newRow("stored 0, source 300") << "long.mkv" << qint64(0) << qint64(300) << 300;
        // This row and the next stand on both sides of the end rule: 95 of 100 s is close enough
        // to the end to start over, 89 of 100 s is still resumed.
        QTest::newRow("95 of a 100 s clip: the beginning") << "hundred.mkv" << qint64(95) << qint64(0) << 0;
        QTest::newRow("89 of a 100 s clip") << "hundred.mkv" << qint64(89) << qint64(0) << 89;
    }

    void startPositions()
    {
        QFETCH(QString, clip);
        QFETCH(qint64, stored);
        QFETCH(qint64, resume);
        QFETCH(int, expected);
        // Stored before the push, because the page reads it while starting. For 0 nothing is
        // written at all, so that row tests a title without a record.
        if (stored > 0)
            m_bench.storePosition(QStringLiteral("file:5"), stored);
        // Started before the push, so the measured time can't be shorter than the time the clip
        // has been playing.
        QElapsedTimer sincePush;
        sincePush.start();
        PlayerScreen *page = m_bench.push(filmSource(5, m_bench.server->url(QLatin1Char('/') + clip).toString(), resume));
        QVERIFY(waitPlaying(page));
        // Read before the elapsed time for the same reason: the other order could make the
        // position look too far on.
        const milliseconds position = page->view()->position();
        // Played at rate 1 from where it started: no further on than the time since the push.
        const milliseconds played(sincePush.elapsed());
        // With an expected 120 and 2000 ms elapsed, positions from 119.5 s to 122.5 s pass. The
        // lower slack covers a seek that lands a little early.
        QVERIFY2(position >= seconds(expected) - 500ms && position <= seconds(expected) + played + 500ms,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(position.count()).arg(played.count())));
    }

    // A finished download plays from its file: the stream is never asked for.
    void offlineFilePlaysWithoutStream()
    {
        PlayerSource::Fields fields;
        fields.title = QStringLiteral("Film");
        // The link leads to the same clip on the test server, so a page that streamed instead of
        // reading the file would play just as well and be noticed only by its request.
        fields.url = m_bench.server->url(QStringLiteral("/clip.mkv")).toString();
        // The blanks around the path must be dropped before the file is looked up.
        fields.localPath = QStringLiteral("  ") + fixture(QStringLiteral("clip.mkv")) + QStringLiteral(" ");
        fields.fileId = 5;
        PlayerScreen *page = m_bench.push(PlayerSource(fields));
        QVERIFY(page->session()->isOffline());
        QVERIFY(waitPlaying(page));
        // Moving past 300 ms shows that the file is being played, so the check for no requests
        // comes after the time at which a stream would have been asked for.
        QVERIFY(waitUntil([&] { return page->view()->position() > 300ms; }, 10s));
        QVERIFY(m_bench.server->requests(QStringLiteral("/clip.mkv")).isEmpty());
        QVERIFY(page->view()->controlsValues().offline);
    }

    void emptyWatchKeyStartsFromSourceResume()
    {
        PlayerScreen *page = m_bench.push(filmSource(0, QString(), 300));
        // File id 0 together with an empty link gives nothing to name a stored position by.
        QVERIFY(page->session()->watchPositionKeyForCurrentFile().isEmpty());
        QVERIFY(waitActive(page));
        // With no key there is no stored position to prefer, so the source's 300 s is used
        // unchanged.
        QCOMPARE(page->session()->softwarePosition(), 300s);
        page->session()->onSoftwarePlaybackChanged(310s, false);
        // Even a forced save, at a position 10 s further on, must write nothing when there is no
        // key to write it under.
        waitTask(page->session()->saveCurrentWatchPosition(true));
        QCOMPARE(waitTask(m_bench.store->lastPlayback()), std::optional<Json>());
    }

    // The service's position when the view is ready: only ahead by more than 2 s, never after a seek.
    void serverResume_data()
    {
        QTest::addColumn<int>("ahead");   // whole seconds past the second playback stands in
        QTest::addColumn<bool>("userSeek");
        QTest::addColumn<bool>("applied");
        QTest::newRow("1 s ahead") << 1 << false << false;
        QTest::newRow("3 s ahead") << 3 << false << true;
        QTest::newRow("behind") << -20 << false << false;
        QTest::newRow("after a user seek") << 50 << true << false;
    }

    void serverResume()
    {
        QFETCH(int, ahead);
        QFETCH(bool, userSeek);
        QFETCH(bool, applied);
        signIn();
        m_bench.storePosition(QStringLiteral("file:5"), 40);
        // The request is held, so the test can first let playback begin and then choose an answer
        // relative to where it stands.
        m_bench.server->on("GET", "/api/user/watch-history", TestResponse::hold());
        PlayerScreen *page = m_bench.push(filmSource(5, m_bench.server->url(QStringLiteral("/long.mkv")).toString()));
        PlaybackSession *state = page->session();
        // The view must be ready before the answer comes, as the position is applied to a running
        // view.
        QVERIFY(waitPlaying(page));
        QVERIFY(waitUntil([&] { return m_bench.server->heldCount() == 1; }));
        // Held still, so the position the answer is measured against stays where playback began.
        waitTask(page->view()->pauseForExit());
        QVERIFY(!state->softwarePlaying());
        QVERIFY(state->softwarePosition() >= 40s);
        // The fraction is cut off, so the real lead is a little smaller than `ahead`. Standing at
        // 40.9 s, 3 ahead means 43, a lead of 2.1 s and still over the limit; 1 ahead means 41, a
        // lead of 0.1 s.
        const int server = int(duration_cast<seconds>(state->softwarePosition()).count()) + ahead;
        // Marked before the answer is let go: the user has chosen a place by then, and even a lead
        // of 50 s must not move playback.
        if (userSeek)
            state->markUserSeek();
        const Json history{{"data", Json::array({Json{{"file_id", 5}, {"position", server}}})}};
        QVERIFY(m_bench.server->answerHeld(TestResponse::json(QByteArray::fromStdString(history.dump()))));
        QVERIFY(waitUntil([&] { return state->remoteResume().isDone(); }));
        QCOMPARE(state->requestedResumePosition(), applied ? std::optional<milliseconds>(seconds(server)) : std::nullopt);
        // An applied position also counts as saved, so playback there is not saved again as
        // progress. Otherwise the mark stays at the stored 40.
        QCOMPARE(state->positions().lastSavedSeconds(), applied ? qint64(server) : qint64(40));
        if (applied)
            QVERIFY(waitUntil([&] { return page->view()->position() >= seconds(server) - 500ms; }, 15s));
    }

    // The pause before leaving is seen at once, whether or not the engine reports it; one the
    // engine refuses is asked again, and logged when refused again.
    void pauseBeforeLeaving_data()
    {
        QTest::addColumn<bool>("echoLost");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("paused");
        QTest::newRow("reported by the engine") << false << 0 << true;
        // No report will arrive, so the session has to take the pause as done from the successful
        // call itself.
        QTest::newRow("never reported by the engine") << true << 0 << true;
        QTest::newRow("refused once: asked again") << false << 1 << true;
        // Two refusals use up the first attempt and the repeat: the session goes on saying that it
        // plays, and one log entry is written.
        QTest::newRow("refused twice: logged") << false << 2 << false;
    }

    void pauseBeforeLeaving()
    {
        QFETCH(bool, echoLost);
        QFETCH(int, refusals);
        QFETCH(bool, paused);
        // Builds the wrapper before the bench is pointed at it, and stops here when libmpv could
        // not be loaded.
        QVERIFY(UnsteadyPause::library()->functions());
        m_bench.engineLibrary = UnsteadyPause::library();
        // The switches are static, so a value left behind would disturb the next row.
        const auto steady = qScopeGuard([] {
            UnsteadyPause::echoLost = false;
            UnsteadyPause::refusals = 0;
        });
        PlayerScreen *page = m_bench.push(filmSource(5, m_bench.server->url(QStringLiteral("/long.mkv")).toString()));
        PlaybackSession *state = page->session();
        // Waits until the session itself reports playing; otherwise "not playing" after the pause
        // could hold without the pause having done anything.
        QVERIFY(waitPlaying(page, [&] { return state->softwarePlaying(); }));
        // Set only now, so the pauses and reports of the start are not affected.
        UnsteadyPause::echoLost = echoLost;
        UnsteadyPause::refusals = refusals;
        LogCursor log;
        waitTask(page->view()->pauseForExit());
        QCOMPARE(state->softwarePlaying(), !paused);
        QCOMPARE(log.entries(QStringLiteral("player pause before leaving failed")).size(), paused ? 0 : 1);
        // Shows that each refusal was used: with 2 the pause was asked twice, with 1 the repeat
        // got through.
        QCOMPARE(UnsteadyPause::refusals.load(), 0);
    }

    // The save rule through the page: moving, pausing, paused reports, the lifecycle.
    void savingWhilePlayingAndAtForcedPoints()
    {
        // No link, so no engine reports interfere and the positions are those fed in below.
        PlayerScreen *page = m_bench.push(filmSource(5, QString()));
        PlaybackSession *state = page->session();
        QVERIFY(waitActive(page));
        // A known starting mark for the distance rule: the reports at 14 s and 15.2 s are measured
        // from 10.
        state->positions().setLastSavedSeconds(10);
        const int revision = lastPlaybackRevision().value();

        // 14 - 10 = 4 s is too little to save while playing; the next report, 5.2 s from the mark,
        // is enough and is stored as whole seconds, 15.
        state->onSoftwarePlaybackChanged(14s, true);
        QCOMPARE(state->positions().lastSavedSeconds(), qint64(10));
        state->onSoftwarePlaybackChanged(15'200ms, true);
        QCOMPARE(state->positions().lastSavedSeconds(), qint64(15));
        QVERIFY(waitUntil([&] { return m_bench.storedPosition(QStringLiteral("file:5")) == 15; }));
        // A save made on the way does not raise the last-playback revision; only the forced saves
        // below do.
        QCOMPARE(lastPlaybackRevision().value(), revision);

        state->onSoftwarePlaybackChanged(17s, false);
        // A pause saves whatever the distance: 17 is just 2 s past the 15 saved before. Repeated
        // at the same position, it neither writes nor raises the revision.
        state->onSoftwareExplicitPause();
        QCOMPARE(lastPlaybackRevision().value(), revision + 1);
        QVERIFY(waitUntil([&] { return m_bench.storedPosition(QStringLiteral("file:5")) == 17; }));
        state->onSoftwareExplicitPause();
        QCOMPARE(lastPlaybackRevision().value(), revision + 1);

        // Paused, no distance saves; below a second nothing is ever saved.
        state->onSoftwarePlaybackChanged(40s, false);
        QCOMPARE(state->positions().lastSavedSeconds(), qint64(17));
        // 900 ms is under a second, so even the explicit pause, which otherwise forces a save,
        // leaves 17 in place.
        state->onSoftwarePlaybackChanged(900ms, false);
        state->onSoftwareExplicitPause();
        QCOMPARE(state->positions().lastSavedSeconds(), qint64(17));

        // Another window takes the focus: the changed position is saved, an unchanged one is not.
        state->onSoftwarePlaybackChanged(23s, false);
        // Losing the focus is a forced point as well. Going hidden afterwards finds the position
        // still at 23 and leaves the revision at +2.
        m_bench.lifecycle->setState(AppLifecycleState::inactive);
        QCOMPARE(lastPlaybackRevision().value(), revision + 2);
        QVERIFY(waitUntil([&] { return m_bench.storedPosition(QStringLiteral("file:5")) == 23; }));
        m_bench.lifecycle->setState(AppLifecycleState::resumed);
        m_bench.lifecycle->setState(AppLifecycleState::hidden);
        QCOMPARE(lastPlaybackRevision().value(), revision + 2);
    }

    // Which saved positions reach the watch history, and what a failing one leaves.
    void watchHistorySync_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("fileId");
        QTest::addColumn<int>("status");
        QTest::newRow("signed out: local only") << false << qint64(5) << 200;
        QTest::newRow("file id 0: local only") << true << qint64(0) << 200;
        QTest::newRow("signed in: the user's position") << true << qint64(5) << 200;
        QTest::newRow("failing POST: deferred, kept") << true << qint64(5) << 500;
    }

    void watchHistorySync()
    {
        QFETCH(bool, signedIn);
        QFETCH(qint64, fileId);
        QFETCH(int, status);
        // The answer is set up before the save, since the session sends as soon as it has
        // something to send.
        m_bench.server->on("POST", "/api/user/watch-history",
                     TestResponse::json(status == 200 ? R"({"message":"ok"})" : R"({"message":"Server Error"})", status));
        if (signedIn)
            signIn();
        LogCursor log;
        // A link the view refuses: nothing plays, the watch key is the link's.
        PlayerScreen *page = m_bench.push(filmSource(fileId, QStringLiteral("smb://share/film.mkv")));
        PlaybackSession *state = page->session();
        QVERIFY(waitActive(page));
        state->onSoftwarePlaybackChanged(40s, false);
        waitTask(state->saveCurrentWatchPosition(true));
        // The local position is written in every row: neither being signed out nor a failing
        // service may cost it.
        QCOMPARE(m_bench.storedPosition(state->watchPositionKeyForCurrentFile()), std::optional<qint64>(40));
        // Both are needed: a position without a user or without a real file id can't be filed by
        // the service.
        const bool sent = signedIn && fileId > 0;
        if (!sent) {
            // When nothing is to be sent, nothing may be queued either, or it would go out at a
            // later sign-in.
            QVERIFY(m_bench.server->requests(QStringLiteral("/api/user/watch-history")).isEmpty());
            QVERIFY(m_bench.queue->isEmpty());
            return;
        }
        QVERIFY(waitUntil([&] { return !m_bench.server->requests(QStringLiteral("/api/user/watch-history")).isEmpty(); }));
        // The user id is part of the entry, so a queued position stays tied to the user who made
        // it. The whole object is compared, so an extra field fails too.
        QCOMPARE(bodyJson(m_bench.server->requests(QStringLiteral("/api/user/watch-history")).first()),
                 (Json{{"file_id", 5}, {"position", 40}, {"user_id", 3}}));
        if (status == 200) {
            // The entry leaves the queue after the answer, which comes later than the request seen
            // above, hence the wait.
            QVERIFY(waitUntil([&] { return m_bench.queue->isEmpty(); }));
            return;
        }
        QVERIFY(waitUntil([&] { return onlyEntry(log, QStringLiteral("watch history sync deferred")).has_value(); }));
        const LogEntry entry = *onlyEntry(log, QStringLiteral("watch history sync deferred"));
        QCOMPARE(entry.level, QStringLiteral("WARN"));
        // One position failed and the same one is still queued, so both counts are 1.
        QCOMPARE(entry.data.at("failed"), Json(1));
        QCOMPARE(entry.data.at("remaining"), Json(1));
        QVERIFY(entry.data.at("retry_after_seconds").get<int>() > 0);
        QVERIFY(!m_bench.queue->isEmpty());
    }

    // The start, ready and disposal entries with their fields; one engine word in both.
    void sessionLogs()
    {
        LogCursor log;
        QElapsedTimer sincePush;
        sincePush.start();
        QPointer<PlayerScreen> page = m_bench.push(filmSource(7, m_bench.server->url(QStringLiteral("/clip.mkv")).toString()));
        QVERIFY(waitPlaying(page));
        const qint64 untilPlaying = sincePush.elapsed();
        const auto started = onlyEntry(log, QStringLiteral("player initialization started"));
        QVERIFY(started);
        // Compared as a whole, so an added or dropped field shows up here. The entry has no
        // back-end, as none has been chosen at this point.
        QCOMPARE(started->data, (Json{{"post_id", 9}, {"file_id", 7}, {"offline", false}, {"platform", "windows"},
                                      {"epoch", 1}, {"reason", "initial"}}));
        const auto completed = onlyEntry(log, QStringLiteral("player initialization completed"));
        QVERIFY(completed);
        QCOMPARE(completed->data.at("backend"), Json("libmpv"));
        QCOMPARE(completed->data.at("epoch"), Json(1));
        QCOMPARE(completed->data.at("reason"), Json("initial"));
        QCOMPARE(completed->data.at("duration_seconds"), Json(20));
        QCOMPARE(completed->data.at("file_id"), Json(7));
        // The initialisation ran within the push and the first playing frame the test waited for.
        QVERIFY(completed->data.at("elapsed_ms").is_number_integer());
        // Bounded by the test's own measurement, as real time has no fixed value: the
        // initialisation lies inside the span from the push to the first playing frame.
        const qint64 initialization = completed->data.at("elapsed_ms").get<qint64>();
        QVERIFY2(initialization >= 0 && initialization <= untilPlaying,
                 qPrintable(QStringLiteral("%1 of %2 ms").arg(initialization).arg(untilPlaying)));

        // The picture's frames are timed as they reach the screen: render and paint of one frame,
        // which took some time and all happened since the push.
        QSignalSpy frames(page->view()->videoOutput(), &MpvVideoOutput::frameTimed);
        QVERIFY(frames.wait(60000));
        const double raster = frames.first().first().toDouble();
        QVERIFY2(raster > 0 && raster <= double(sincePush.elapsed()), qPrintable(QString::number(raster)));

        // Deleting the page writes the disposal entry synchronously; no event loop runs before the
        // check.
        delete page.data();
        const auto disposed = onlyEntry(log, QStringLiteral("player disposed"));
        QVERIFY(disposed);
        QCOMPARE(disposed->data.at("backend"), Json("libmpv"));
        // The view was ready, so this is the end of a running session, the opposite of the early
        // case further down.
        QCOMPARE(disposed->data.at("initializing"), Json(false));
        QCOMPARE(disposed->data.at("file_id"), Json(7));
        QVERIFY(disposed->data.at("position_seconds").is_number_integer());
        QVERIFY(disposed->data.at("session_elapsed_ms").is_number_integer());

        // A page gone before its view: the default back-end's name, still loading. Its stored position
        // is held on the worker until the page is gone, so the view cannot come first however the
        // threads run.
        LogCursor early;
        // Declared before the store that uses it, so it is destroyed after the store. It starts
        // without permits, so the first read blocks.
        QSemaphore held;
        PlaybackStateFileStore slowStore({[&held] {
            held.acquire();
            return QString();
        }});
        PlayerScreenEnvironment environment = m_bench.environment();
        environment.store = &slowStore;
        spawn(m_bench.navigator->push(fastRoute([environment](Navigator *parent) {
            return new PlayerScreen(filmSource(8, QString()), false, parent, PlayerScreenBench::timings(), environment);
        })));
        // Deleted directly and not popped: a pop would let events run and give the start a chance
        // to get further.
        delete qobject_cast<PlayerScreen *>(m_bench.navigator->topPage());
        held.release(1000);   // the read, and any write the page's end asked for
        const auto gone = onlyEntry(early, QStringLiteral("player disposed"));
        QVERIFY(gone);
        // No view has been created, so the name can't come from a running engine, and it differs
        // from the libmpv of the first page.
        QCOMPARE(gone->data.at("backend"), Json("mdk"));
        QCOMPARE(gone->data.at("initializing"), Json(true));
    }

    void subtitlePairWritesDebounced()
    {
        QPointer<PlayerScreen> page = m_bench.push(filmSource(5, QString()));
        PlaybackSession *state = page->session();
        // The stored settings must have come in first, so the changes below build on them and are
        // not overwritten by them.
        QVERIFY(waitUntil([&] { return state->subtitleSettingsRestore().isDone(); }));
        // Futures are compared by identity: the same future means that no new write has been
        // chained.
        const SharedFuture<void> before = state->subtitleSaveChain();
        // Every change restarts the delay. The last one is made 50 ms before the loop ends, so 50
        // + 299 = 349 ms pass without a write and the 350th starts it. Counted from the first
        // change, the write would have come earlier.
        for (int i = 0; i < 5; ++i) {
            state->changeSubtitleSize(2);
            m_bench.clock->advance(50ms);
        }
        m_bench.clock->advance(299ms);
        QVERIFY(state->subtitleSaveChain() == before);
        m_bench.clock->advance(1ms);
        const SharedFuture<void> written = state->subtitleSaveChain();
        QVERIFY(!(written == before));
        m_bench.clock->advance(2s);
        QVERIFY(state->subtitleSaveChain() == written);   // one write for the burst
        QVERIFY(waitUntil([&] { return written.isDone(); }));
        // Five steps of 2 from a size of 28 give 38; the single write holds the final value.
        QCOMPARE(waitTask(m_bench.store->subtitleSettings()), std::optional(PlayerSubtitleSettings(38, 0)));

        // Leaving right after a change: written before the route goes out.
        state->changeSubtitlePosition(16);
        bool writtenBeforePop = false;
        // Looks at the chain at the moment the route starts to leave. It has to be a new write and
        // already finished; checking after the pop would also accept a write that came too late.
        connect(m_bench.navigator->topRoute(), &Route::statusChanged, this, [&](Route::Status status) {
            if (status == Route::Status::Leaving && page)
                writtenBeforePop = !(page->session()->subtitleSaveChain() == written) && page->session()->subtitleSaveChain().isDone();
        });
        spawn(state->exitPlayer());
        QVERIFY(m_bench.waitUntilPopped(page));
        QVERIFY(writtenBeforePop);
        QCOMPARE(waitTask(m_bench.store->subtitleSettings()), std::optional(PlayerSubtitleSettings(38, 16)));
    }

    // Each adjustment within its bounds, its hint, and whether it is written.
    void adjustments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("start");
        QTest::addColumn<PlayerKeyboardCommand>("command");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("hint");
        // 47 + 2 = 49 is cut to the upper bound 48. The value still changed, so it is written.
        QTest::newRow("size 47 + 2") << "size" << 47.0 << PlayerKeyboardCommand::subtitleSizeUp << 48.0 << true
                                    << QStringLiteral("زیرنویس ۴۸");
        // Already at the bound: the hint shows the value again, but nothing changed and nothing is
        // written.
        QTest::newRow("size 48 + 2 stays") << "size" << 48.0 << PlayerKeyboardCommand::subtitleSizeUp << 48.0 << false
                                          << QStringLiteral("زیرنویس ۴۸");
        QTest::newRow("size 18 - 2 stays") << "size" << 18.0 << PlayerKeyboardCommand::subtitleSizeDown << 18.0 << false
                                          << QStringLiteral("زیرنویس ۱۸");
        QTest::newRow("offset 150 + 16") << "offset" << 150.0 << PlayerKeyboardCommand::subtitlePositionUp << 160.0 << true
                                        << QStringLiteral("موقعیت زیرنویس ۱۶۰");
        // -64 - 16 = -80 is cut to -72. The offset's bounds are not symmetric: upwards it ends at
        // 160.
        QTest::newRow("offset -64 - 16") << "offset" << -64.0 << PlayerKeyboardCommand::subtitlePositionDown << -72.0
                                        << true << QStringLiteral("موقعیت زیرنویس -۷۲");
        // 9.8 + 0.5 = 10.3 is cut to 10. The delay changes here too, but it is not part of the
        // stored settings, so no write follows.
        QTest::newRow("delay 9.8 + 0.5") << "delay" << 9.8 << PlayerKeyboardCommand::subtitleShiftForward << 10.0 << false
                                        << QStringLiteral("زمان زیرنویس 10.0s");
        QTest::newRow("delay -10 - 0.5 stays") << "delay" << -10.0 << PlayerKeyboardCommand::subtitleShiftBack << -10.0
                                              << false << QStringLiteral("زمان زیرنویس -10.0s");
        // 0.95 + 0.1 is cut to 1. The empty hint means that the volume shows on its own indicator
        // and not in the hint label.
        QTest::newRow("volume 0.95 + 0.1") << "volume" << 0.95 << PlayerKeyboardCommand::volumeUp << 1.0 << false
                                          << QString();
        QTest::newRow("volume 0.05 - 0.1") << "volume" << 0.05 << PlayerKeyboardCommand::volumeDown << 0.0 << false
                                          << QString();
    }

    void adjustments()
    {
        QFETCH(QString, kind);
        QFETCH(double, start);
        QFETCH(PlayerKeyboardCommand, command);
        QFETCH(double, expected);
        QFETCH(bool, written);
        QFETCH(QString, hint);
        auto page = standalone(filmSource(5, QString()), true, m_bench.timings());
        PlaybackSession *state = page->session();
        // Otherwise the restored settings could arrive after the start value and replace it.
        QVERIFY(waitUntil([&] { return state->subtitleSettingsRestore().isDone(); }));
        PlayerSubtitleAppearanceController &appearance = state->subtitleAppearance();
        const auto value = [&] {
            if (kind == QLatin1String("size"))
                return appearance.fontSize();
            if (kind == QLatin1String("offset"))
                return appearance.verticalOffset();
            return kind == QLatin1String("delay") ? state->subtitleDelaySeconds() : state->volume();
        };
        // The start values are set without the keyboard command, so the hint and the write checked
        // below come from the command. The delay has no setter here: shifting a fresh session,
        // which stands at 0, by `start` has the same effect.
        if (kind == QLatin1String("size"))
            appearance.setFontSize(start);
        else if (kind == QLatin1String("offset"))
            appearance.setVerticalOffset(start);
        else if (kind == QLatin1String("delay"))
            state->shiftSubtitles(start);
        else
            state->setVolume(start);
        // Taken after the start value is in place, since setting the volume may itself raise the
        // revision.
        const int revision = state->volumeRevision();
        const SharedFuture<void> before = state->subtitleSaveChain();

        page->performPlayerKeyboardCommand(command);
        // Compared with a tolerance because steps such as 0.5 or 0.1 are added in floating point.
        QVERIFY(std::abs(value() - expected) < 1e-9);
        if (!hint.isEmpty()) {
            QCOMPARE(page->hintLabel()->text(), hint);
            QVERIFY(page->hintLabel()->isVisible());
        }
        if (kind == QLatin1String("volume")) {
            QCOMPARE(state->volumeRevision(), revision + 1);
            QVERIFY(page->volumeIndicator()->isShowing());
            QCOMPARE(page->volumeIndicator()->volume(), expected);
        }
        // Long enough both for the hint to hide and for the delayed write to start (350 ms), so
        // one step of the clock settles the two checks that follow.
        m_bench.clock->advance(900ms);
        QVERIFY(!page->hintLabel()->isVisible());
        QCOMPARE(!(state->subtitleSaveChain() == before), written);
    }

    void exitLeavesFullScreenFirst()
    {
        QPointer<PlayerScreen> page = m_bench.push(filmSource(5, QString()));
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::toggleFullscreen);
        // Three places have to agree on full screen: the window, the shared flag and the session.
        QVERIFY(m_bench.window->fullScreen);
        QVERIFY(desktopPlayerFullscreen().value());
        QVERIFY(page->session()->isFullScreen());
        bool windowedBeforePop = false;
        // The order matters to the user: the page below must not appear in a full-screen window,
        // so both the window and the flag are read as the leaving begins.
        connect(m_bench.navigator->topRoute(), &Route::statusChanged, this, [&](Route::Status status) {
            if (status == Route::Status::Leaving)
                windowedBeforePop = !m_bench.window->fullScreen && !desktopPlayerFullscreen().value();
        });
        spawn(page->session()->exitPlayer());
        QVERIFY(m_bench.waitUntilPopped(page));
        QVERIFY(windowedBeforePop);
        // Exactly one switch each way: neither the pop nor the page's end asks for windowed mode a
        // second time.
        QCOMPARE(m_bench.window->calls.filter(QStringLiteral("fullScreen")), (QStringList{"fullScreen on", "fullScreen off"}));
    }

    // An exit whose page cannot be popped (another page came over it meanwhile) gives up: the page
    // plays on, saves its positions again and can be left again.
    void anExitThatCannotPopPlaysOnAndSavesAgain()
    {
        QPointer<PlayerScreen> page = m_bench.push(filmSource(5, QString()));
        PlaybackSession *state = page->session();
        QVERIFY(waitActive(page));
        spawn(m_bench.navigator->push(fastRoute([](Navigator *parent) { return new QWidget(parent); })));
        // Three pages: the bench's first one, the player and the one that now covers it.
        QCOMPARE(m_bench.navigator->depth(), 3);
        state->onSoftwarePlaybackChanged(12s, true);
        QVERIFY(waitUntil([&] { return m_bench.storedPosition(QStringLiteral("file:5")) == 12; }));
        // The request is what can be observed here: the session asks for the pop, but the
        // navigator's top is another page, so nothing is popped.
        QSignalSpy popAsked(state, &PlaybackSession::popRequested);
        spawn(state->exitPlayer());
        QVERIFY(waitUntil([&] { return popAsked.count() == 1; }));
        QVERIFY(page);
        QCOMPARE(m_bench.navigator->depth(), 3);
        // Back to refusing a plain pop: the exit has been given up, and a later back goes through
        // the session again.
        QVERIFY(!state->canPop());

        // An exit stops the saving while it runs. 30 s is well past the 12 saved before, so it
        // must be saved now, which shows that saving was taken up again.
        state->onSoftwarePlaybackChanged(30s, true);
        QCOMPARE(state->positions().lastSavedSeconds(), qint64(30));
        QVERIFY(waitUntil([&] { return m_bench.storedPosition(QStringLiteral("file:5")) == 30; }));

        // With the cover gone the player is on top again, and the same call that failed before now
        // leaves.
        QVERIFY(m_bench.navigator->pop());
        QVERIFY(waitUntil([&] { return m_bench.navigator->topPage() == page; }));
        spawn(state->exitPlayer());
        QVERIFY(m_bench.waitUntilPopped(page));
    }

    // Pointer activity is thinned while the cursor shows; the cursor hides after a quiet spell.
    void pointerActivityAndCursor_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("hide");
        QTest::newRow("the default timings") << 120 << 5000;
        QTest::newRow("injected timings") << 40 << 300;
    }

    void pointerActivityAndCursor()
    {
        QFETCH(int, interval);
        QFETCH(int, hide);
        // Both durations are taken from the timings, so the steps below are computed from them and
        // hold for either row.
        PlayerScreenTimings given = m_bench.timings();
        given.pointerActivityInterval = milliseconds(interval);
        given.cursorHide = milliseconds(hide);
        auto page = standalone(filmSource(5, QString()), true, given);
        PlaybackSession *state = page->session();
        moveMouse(page.get());
        // The manual clock starts at 0, so the first move is recorded as 0 ms.
        QCOMPARE(state->lastPointerActivity(), std::optional(0ms));
        // 120 - 20 = 100 ms lies within the interval, so the move is dropped; 30 ms later, at 130,
        // one is taken. With 40 ms the same steps fall at 20 and 50.
        m_bench.clock->advance(milliseconds(interval - 20));
        moveMouse(page.get());
        QCOMPARE(state->lastPointerActivity(), std::optional(0ms));   // within the interval: once
        m_bench.clock->advance(30ms);
        moveMouse(page.get());
        const milliseconds last = milliseconds(interval + 10);
        QCOMPARE(state->lastPointerActivity(), std::optional(last));

        // The quiet spell counts from the last recorded move: one millisecond short of it the
        // cursor is still there.
        m_bench.clock->advance(milliseconds(hide) - 1ms);
        QVERIFY(state->cursorVisible());
        QCOMPARE(page->cursor().shape(), Qt::ArrowCursor);
        m_bench.clock->advance(1ms);
        QVERIFY(!state->cursorVisible());
        QCOMPARE(page->cursor().shape(), Qt::BlankCursor);
        moveMouse(page.get());   // at once, however soon
        QVERIFY(state->cursorVisible());
        QCOMPARE(page->cursor().shape(), Qt::ArrowCursor);
    }

    // Back while no view shows: loading needs two, the error state leaves on the first.
    void backWithoutView_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("loading: the second back leaves") << false;
        QTest::newRow("error: the first back leaves") << true;
    }

    void backWithoutView()
    {
        QFETCH(bool, error);
        // Still loading right after the push: the local resume has not answered yet.
        QPointer<PlayerScreen> page = m_bench.push(filmSource(5, QString()));
        PlaybackSession *state = page->session();
        // No event loop runs between the push and here, so the store's answer can't have been
        // delivered yet.
        QCOMPARE(state->content(), PlaybackSession::Content::loading);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("player-screen-loading"))->isVisible());
        if (error) {
            // Puts the session into its error state directly, without needing a link that fails.
            state->showItemSwitchFailure(QStringLiteral("لینک پخش دریافت نشد."));
            QVERIFY(page->findChild<QWidget *>(QStringLiteral("player-screen-error"))->isVisible());
        }
        QVERIFY(!m_bench.navigator->pop());   // the route refuses and hands it to the session
        if (!error) {
            // The first back is used up by hiding the page's controls, and the page stays.
            QVERIFY(page && !state->pageControlsVisible() && !state->canPop());
            QCOMPARE(m_bench.navigator->topPage(), page.data());
            // The second back comes as a key press, so Escape is shown to take the same way as the
            // navigator's back.
            QTest::keyClick(page.data(), Qt::Key_Escape);
        }
        QVERIFY(m_bench.waitUntilPopped(page));
    }

    // Without a view the seeks and showing the controls only bring the page's own controls flag back.
    void dispatchWithoutView_data()
    {
        QTest::addColumn<PlayerKeyboardCommand>("command");
        QTest::addColumn<bool>("controlsVisible");
        QTest::newRow("seek back") << PlayerKeyboardCommand::seekBack << true;
        QTest::newRow("seek forward") << PlayerKeyboardCommand::seekForward << true;
        QTest::newRow("show controls") << PlayerKeyboardCommand::showControls << true;
        QTest::newRow("play or pause: nothing") << PlayerKeyboardCommand::togglePlayback << false;
    }

    void dispatchWithoutView()
    {
        QFETCH(PlayerKeyboardCommand, command);
        QFETCH(bool, controlsVisible);
        PlayerScreen *page = m_bench.push(filmSource(5, QString()));
        PlaybackSession *state = page->session();
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::back);   // still loading: clears the flag
        QVERIFY(!state->pageControlsVisible());
        page->performPlayerKeyboardCommand(command);
        // Starting from a cleared flag makes the difference visible: seeking and showing the
        // controls set it, while play or pause has no view to act on and leaves it.
        QCOMPARE(state->pageControlsVisible(), controlsVisible);
        // One back was given in total, and while loading one is not enough to leave.
        QCOMPARE(m_bench.navigator->topPage(), page);
    }

    // With the view, playback, seeks and back go to it; back first hides its controls.
    void dispatchToView()
    {
        QPointer<PlayerScreen> page = m_bench.push(filmSource(5, m_bench.server->url(QStringLiteral("/long.mkv")).toString()));
        QVERIFY(waitPlaying(page));
        SoftwarePlayerView *view = page->view();
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::togglePlayback);
        // Paused before the position is read: it stands still from here, so a gain of 9 s can only
        // come from the seek.
        QVERIFY(waitUntil([&] { return !view->isPlaying(); }));
        const milliseconds before = view->position();
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::seekForward);
        QVERIFY(waitUntil([&] { return view->position() >= before + 9s; }, 10s));
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::showControls);
        QVERIFY(view->controlsVisible());
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::back);
        // The first back is spent on the visible controls; the page must still be on top before
        // the second one leaves.
        QVERIFY(!view->controlsVisible());
        QCOMPARE(m_bench.navigator->topPage(), page.data());
        page->performPlayerKeyboardCommand(PlayerKeyboardCommand::back);
        QVERIFY(m_bench.waitUntilPopped(page));
    }

    // A window closed while a title plays (its button, or a close request of the system): the
    // position is saved and sent to the service before the window goes, once however often the
    // close is asked; a service that never answers holds the close only for its bound, and the
    // position waits in the queue for the next session. The stand-alone window is destroyed, the
    // main window closed; full screen is left while the window still stands, and the page going
    // afterwards touches the window no more.
    void closingTheWindowSendsTheLastPosition_data()
    {
        QTest::addColumn<bool>("standaloneWindow");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("answered");
        QTest::newRow("stand-alone window, the service answers") << true << false << true;
        QTest::newRow("stand-alone window in full screen, the service answers") << true << true << true;
        QTest::newRow("stand-alone window, the service never answers") << true << false << false;
        QTest::newRow("main window, the service answers") << false << false << true;
        QTest::newRow("main window in full screen, the service answers") << false << true << true;
        QTest::newRow("main window, the service never answers") << false << false << false;
    }

    void closingTheWindowSendsTheLastPosition()
    {
        QFETCH(bool, standaloneWindow);
        QFETCH(bool, fullScreen);
        QFETCH(bool, answered);
        // Only a token is stored, so the user id 3 in the sent position has to come from the
        // profile answer on the next line.
        waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}}}}));
        m_bench.server->on("GET", "/api/user/me", TestResponse::json(R"({"data":{"id":3}})"));
        // Held, so the close can be observed while it is under way.
        m_bench.server->on("POST", "/api/user/watch-history", TestResponse::hold());
        PlayerScreenTimings given = m_bench.timings();
        // A minute is longer than the test waits, so in the answered rows the window can go only
        // because of the answer. In the others 300 ms has to end the wait.
        given.windowCloseHandOff = answered ? 60s : 300ms;
        std::unique_ptr<PlayerScreen> window;
        QPointer<PlayerScreen> page = openFilm(standaloneWindow, given, window);
        QVERIFY(waitActive(page));
        // The window hands its close to the page only while this is on; without it the window
        // would go before the position was sent.
        QVERIFY(m_bench.window->preventClose);
        if (fullScreen)
            page->performPlayerKeyboardCommand(PlayerKeyboardCommand::toggleFullscreen);
        QCOMPARE(m_bench.window->fullScreen, fullScreen);
        page->session()->onSoftwarePlaybackChanged(12s, false);
        // Asked twice in a row: the second request finds a close already running and must not send
        // or close again.
        m_bench.window->emitEvent(WindowEvent::Close);
        m_bench.window->emitEvent(WindowEvent::Close);
        QVERIFY(waitUntil([&] { return m_bench.server->heldCount() == 1; }));
        const QList<TestRequest> posts = m_bench.server->requests(QStringLiteral("/api/user/watch-history"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(jsonParse(posts[0].body).value_or(Json()), (Json{{"file_id", 5}, {"position", 12}, {"user_id", 3}}));
        // Already stored while the answer is still open, so the position survives even if the
        // service is never reached.
        QCOMPARE(m_bench.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(12));
        const QString goes = standaloneWindow ? QStringLiteral("destroy") : QStringLiteral("close");
        if (answered) {
            // The window must still stand here: it goes after the answer, not after the request
            // was sent.
            QVERIFY(!m_bench.window->calls.contains(goes));
            QVERIFY(m_bench.server->answerHeld(TestResponse::json(R"({"data":{}})")));
        }
        QVERIFY(waitUntil([&] { return m_bench.window->calls.contains(goes); }));
        QCOMPARE(m_bench.window->calls.count(goes), 1);
        QVERIFY(!m_bench.window->preventClose);
        QVERIFY(!m_bench.window->fullScreen);
        const QStringList calls = m_bench.window->calls;
        // The hold is taken off before the window is told to go, and not put on again in between;
        // otherwise the window would hand the close back to the page.
        QVERIFY(calls.lastIndexOf(QStringLiteral("preventClose off")) < calls.indexOf(goes));
        const QStringList fullScreenCalls = fullScreen ? QStringList{"fullScreen on", "fullScreen off"} : QStringList();
        QCOMPARE(calls.filter(QStringLiteral("fullScreen")), fullScreenCalls);
        // Sent, it leaves the queue; unanswered, it waits there for the next session.
        QCOMPARE(m_bench.queue->isEmpty(), answered);
        // A close asked after the window has been told to go adds no second call.
        m_bench.window->emitEvent(WindowEvent::Close);
        QCOMPARE(m_bench.window->calls.count(goes), 1);
        // The engine's report of where it came to stand arrives after the close has saved: the page
        // going saves nothing more, so the state file keeps what the service was sent.
        page->session()->onSoftwarePlaybackChanged(13s, false);
        // The window has gone, or is going: the page's end leaves it alone.
        if (standaloneWindow)
            window.reset();
        else
            delete page.data();
        // Compared with the calls noted before: the page's end changes neither full screen nor the
        // close hold of a window that may no longer exist.
        QCOMPARE(m_bench.window->calls, calls);
        QCOMPARE(m_bench.server->requests(QStringLiteral("/api/user/watch-history")).size(), 1);
        // Still 12 and not the 13 reported since, so the stored position and the one the service
        // holds agree.
        QCOMPARE(m_bench.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(12));
    }

    // Once the player has left the main window, nothing holds its close.
    void mainWindowClosesFreelyOnceThePlayerLeft()
    {
        QPointer<PlayerScreen> page = m_bench.push(filmSource(5, QString()));
        QVERIFY(waitActive(page));
        QVERIFY(m_bench.window->preventClose);
        spawn(page->session()->exitPlayer());
        QVERIFY(m_bench.waitUntilPopped(page));
        // A popped page is deleted a little later, and the hold may last as long as the page does,
        // so the check waits until it is gone.
        QVERIFY(waitUntil([&] { return page.isNull(); }));
        QVERIFY(!m_bench.window->preventClose);
    }

    // The engine's pause never answers: leaving is bounded, saves the position, and the page pops or
    // the stand-alone window closes, once.
    void leavingWithAStalledPause_data()
    {
        QTest::addColumn<bool>("standaloneWindow");
        QTest::newRow("a pushed page") << false;
        QTest::newRow("a stand-alone window") << true;
    }

    void leavingWithAStalledPause()
    {
        QFETCH(bool, standaloneWindow);
        // Fills in the table that the stalled call forwards to, before a page can reach it.
        QVERIFY(StalledPause::library()->functions());
        m_bench.engineLibrary = StalledPause::library();
        // Lets the engine's queue move again so the bench can finish. It is declared before
        // `window`, so it runs after a stand-alone page has been destroyed: the page's own end
        // also has to manage while the pause is stalled.
        const auto letGo = qScopeGuard([] {
            StalledPause::armed = false;
            StalledPause::held.release();
        });
        PlayerScreenTimings given = m_bench.timings();
        // The bound on the wait for the pause; the engine will not answer, so leaving depends on
        // it.
        given.leavePause = 200ms;
        std::unique_ptr<PlayerScreen> window;
        QPointer<PlayerScreen> page = openFilm(standaloneWindow, given, window);
        QVERIFY(waitActive(page));
        // Without a view no pause would be sent and the test would pass without testing the stall.
        QVERIFY(page->view());
        page->session()->onSoftwarePlaybackChanged(12s, false);
        // Armed after the start, so a pause belonging to the opening of the page is not the one
        // that is caught.
        StalledPause::armed = true;
        if (standaloneWindow) {
            m_bench.window->emitEvent(WindowEvent::Close);
            m_bench.window->emitEvent(WindowEvent::Close);
            QVERIFY(waitUntil([&] { return m_bench.window->destroyed; }));
            QCOMPARE(m_bench.window->calls.count(QStringLiteral("destroy")), 1);
        } else {
            spawn(page->session()->exitPlayer());
            QVERIFY(m_bench.waitUntilPopped(page));
        }
        // The pause did reach the engine, and is still unanswered.
        QVERIFY(waitUntil([] { return !StalledPause::armed; }));
        // The saved position is the session's last known one, so it doesn't depend on the engine's
        // answer.
        QCOMPARE(m_bench.storedPosition(QStringLiteral("file:5")), std::optional<qint64>(12));
    }

    void externalPlayer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("a web link is handed over") << "http://127.0.0.1:1/film.mkv" << true << QString();
        QTest::newRow("another scheme finds no player")
            << "smb://share/film.mkv" << false << QStringLiteral("هیچ پخش‌کننده‌ای برای باز کردن این فایل پیدا نشد.");
        // A link that the system could open, but it is refused by its scheme: only web links are
        // handed over.
        QTest::newRow("a file link finds no player")
            << "file:///etc/passwd" << false << QStringLiteral("هیچ پخش‌کننده‌ای برای باز کردن این فایل پیدا نشد.");
        // Without a scheme it is no usable address, so the message is about the link and not about
        // a player that was not found.
        QTest::newRow("no scheme") << "film.mkv" << false << QStringLiteral("نشانی فایل پخش معتبر نیست.");
    }

    void externalPlayer()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        QList<QUrl> handed;
        // Takes the place of the system's opener: it records the link and reports success, so no
        // program is started.
        UrlLauncher::setOpenerForTests([&handed](const QUrl &link) {
            handed.append(link);
            return true;
        });
        PlayerScreen *page = m_bench.push(filmSource(5, url));
        waitTask(page->session()->openExternalPlayer());
        // Compares the whole list, so a link handed over twice fails and a refused one must not
        // have been handed over at all.
        QCOMPARE(handed, opened ? QList<QUrl>{QUrl(url)} : QList<QUrl>());
        QCOMPARE(page->session()->externalPlayerOpened(), opened);
        if (!opened)
            QVERIFY(waitUntil([&] { return snackText(m_bench.navigator.get()) == message; }));
    }

    // A piece of the page repaints for the change it shows, not for every change of the session: the
    // volume indicator, on show throughout, over a page that stays loading (its store never answers).
    void piecesRepaintForWhatTheyShow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("repaints");
        QTest::newRow("the cursor hides") << "cursor hides" << false;
        QTest::newRow("the cursor shows again") << "cursor shows" << false;
        QTest::newRow("full screen") << "full screen" << false;
        QTest::newRow("subtitles hidden") << "subtitles" << false;
        QTest::newRow("the volume changes") << "volume" << true;
    }

    void piecesRepaintForWhatTheyShow()
    {
        QFETCH(QString, change);
        QFETCH(bool, repaints);
        QSemaphore held;
        // The read blocks until it is let go, so the page can't leave its loading state during the
        // test and repaint for that.
        PlaybackStateFileStore slowStore({[&held] {
            held.acquire();
            return QString();
        }});
        // Declared before the page, so it runs after the page is gone and before the store is
        // destroyed, which keeps a blocked read from outliving the store.
        const auto release = qScopeGuard([&held] { held.release(1000); });
        PlayerScreenTimings given = m_bench.timings();
        // Far longer than the steps of the clock below, or the indicator would hide during the
        // cursor rows and its repaint would be counted.
        given.volumeIndicator = 10min;
        PlayerScreenEnvironment environment = m_bench.environment();
        environment.store = &slowStore;
        auto page = std::make_unique<PlayerScreen>(filmSource(5, QString()), true, nullptr, given, environment);
        page->resize(640, 360);
        page->show();
        // A window that is not exposed gets no paint events, and the rows expecting none would
        // pass for nothing.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        PlaybackSession *state = page->session();
        PlayerVolumeIndicator *indicator = page->volumeIndicator();
        // An animation would go on painting by itself and hide what the change causes.
        indicator->setReducedMotion(true);
        state->setVolume(0.5);
        QVERIFY(indicator->isShowing());
        // A hint stacked above the indicator, clear of its panel: raising the indicator again would
        // repaint it.
        state->showHint(QStringLiteral("زیرنویس ۴۰"));
        QVERIFY(page->hintLabel()->isVisible());
        // The hiding belongs to the preparation of this row, so it is done before the counting
        // starts.
        if (change == QLatin1String("cursor shows")) {
            m_bench.clock->advance(given.cursorHide);
            QVERIFY(!state->cursorVisible());
        }
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        // An event filter sees only the object it is installed on, so the children need it too: a
        // repaint of the number or the bar alone would be missed otherwise.
        indicator->panel()->installEventFilter(&counter);
        for (QWidget *child : indicator->panel()->findChildren<QWidget *>())
            child->installEventFilter(&counter);
        // Everything asked for so far is painted, and what a paint asks for next (the panel's blurred
        // backdrop is built after its first paint), until a round paints the panel no more.
        const auto flush = [] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        // Ten rounds are the limit; a panel that still paints after them fails the check below and
        // not the row's own.
        for (int round = 0; round < 10; ++round) {
            counter.paints = 0;
            flush();
            if (counter.paints == 0)
                break;
        }
        QCOMPARE(counter.paints, 0);

        // From here the counter stands at 0, so a paint counted after this comes from the one
        // change made below.
        if (change == QLatin1String("cursor hides")) {
            m_bench.clock->advance(given.cursorHide);
            QVERIFY(!state->cursorVisible());
        } else if (change == QLatin1String("cursor shows")) {
            moveMouse(page.get());
            QVERIFY(state->cursorVisible());
        } else if (change == QLatin1String("full screen")) {
            state->toggleFullScreen();
            QVERIFY(state->isFullScreen());
        } else if (change == QLatin1String("subtitles")) {
            state->toggleSubtitles();
            QVERIFY(!state->subtitlesVisible());
        } else {
            state->setVolume(0.8);
        }
        flush();
        // The page is still loading, so a change of content can't have caused a repaint.
        QCOMPARE(state->content(), PlaybackSession::Content::loading);
        QCOMPARE(counter.paints > 0, repaints);
    }

    void copyDiagnostics()
    {
        PlayerScreen *page = m_bench.push(filmSource(5, QString()));
        PlaybackSession *state = page->session();
        waitTask(state->copyPlaybackDiagnostics());
        // The export is taken again after the copy, so copying must not record anything more once
        // the text has been made.
        QCOMPARE(QGuiApplication::clipboard()->text(), state->diagnostics()->exportText());
        // Copying records fresh metrics first, which makes them the last event and part of the
        // copied text.
        const auto *metrics = dynamic_cast<const PlayerMetricsDiagnostic *>(state->diagnostics()->events().back().data.get());
        QVERIFY(metrics);
        QCOMPARE(metrics->values().playbackRate, std::optional(1.0));
        QCOMPARE(metrics->values().displayRefreshRateHz, std::optional(state->displayRefreshRateHertz()));
        QVERIFY(waitUntil([&] { return snackText(m_bench.navigator.get()) == QStringLiteral("گزارش ایمن پخش در حافظه کپی شد."); }));
    }

    // Frame timings become a metrics entry only when the aggregator gives a snapshot.
    void frameTimings()
    {
        auto page = standalone(filmSource(5, QString()), false, m_bench.timings());   // not shown: no paints of its own
        PlaybackSession *state = page->session();
        const PlayerDiagnostics &diagnostics = *state->diagnostics();
        // Each pair is one frame's UI and raster time in milliseconds. No time has passed yet, so
        // they are collected and no entry is written.
        state->recordFrameTimings({{5, 3}, {40, 2}});
        QCOMPARE(metricsWithFrameTimes(diagnostics), 0);
        // After 2.1 s a snapshot is due, but it is the next batch that brings it out, not the
        // clock by itself.
        m_bench.clock->advance(2100ms);
        state->recordFrameTimings({{1, 1}});
        QCOMPARE(metricsWithFrameTimes(diagnostics), 1);
        const auto *metrics = dynamic_cast<const PlayerMetricsDiagnostic *>(diagnostics.events().back().data.get());
        // The largest UI time of the span, from the second frame; the raster time of 3 comes from
        // the first, so each maximum is taken on its own and not from one slow frame.
        QCOMPARE(metrics->values().uiFrameTimeMs, std::optional(40.0));
        QCOMPARE(metrics->values().rasterFrameTimeMs, std::optional(3.0));
        // The time one refresh leaves for a frame: about 16.7 ms at 60 Hz.
        QCOMPARE(metrics->values().frameBudgetMs, std::optional(1000.0 / state->displayRefreshRateHertz()));
        // The snapshot started a new span, so a batch right after it is collected again and the
        // count stays at 1.
        state->recordFrameTimings({{1, 1}});
        QCOMPARE(metricsWithFrameTimes(diagnostics), 1);
    }
};

APP_TEST_MAIN(PlayerScreenTest)
#include "tst_player_screen.moc"
