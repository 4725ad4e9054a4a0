// The player page switching files: another quality, another episode, the next one at the end, and
// the keyboard scope over the page. Real libmpv (software output) on clips served by the test
// server, which stands in for the service with a series of two seasons of three episodes in two
// qualities and a film in two qualities.
#include "features/playback/player_controls.h"
#include "player_screen_bench.h"
#include "shared/overlays.h"
#include "test_main.h"

#include <QElapsedTimer>

#include <QAbstractButton>

using namespace apitest;
using namespace playertest;
using namespace std::chrono;
using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// m_files pairs each record with one of these posts, and postFiles compares against them to pick
// the shape of its answer.
constexpr qint64 kSeries = 202;
constexpr qint64 kFilm = 102;

// Packs season, episode and quality into one readable id: season 1, episode 2 at 720 gives 20000 +
// 100 + 20 + 2 = 20122. Any quality other than 1080 ends in 2. Ids stay distinct while an episode
// number has one digit, and all lie above 20000, which source() uses to tell episodes from films.
qint64 episodeFileId(int season, int episode, int quality)
{
    return 20000 + season * 100 + episode * 10 + (quality == 1080 ? 1 : 2);
}

// Gives an empty string when no option carries the id, for example while no track is selected yet.
// Tests compare labels because the same track has another id in the other clip.
QString labelOf(const QList<PlayerMediaTrackOption> &options, const QString &id)
{
    for (const PlayerMediaTrackOption &option : options) {
        if (option.id == id)
            return option.label;
    }
    return {};
}

// Takes the first option with the label. An empty result means the tracks lack it, so callers
// check it before they dereference.
std::optional<PlayerMediaTrackOption> optionLabelled(const QList<PlayerMediaTrackOption> &options, const QString &label)
{
    for (const PlayerMediaTrackOption &option : options) {
        if (option.label == label)
            return option;
    }
    return std::nullopt;
}

// Counts only recoverable errors of the source category. The cast yields null for events that
// carry other data, which skips them.
int sourceErrors(const PlayerDiagnostics &diagnostics)
{
    int count = 0;
    for (const PlayerDiagnosticEvent &event : diagnostics.events()) {
        const auto *error = dynamic_cast<const PlayerErrorDiagnostic *>(event.data.get());
        if (error && error->recoverable() && error->category() == PlayerDiagnosticErrorCategory::source)
            ++count;
    }
    return count;
}

// Where a key typed now goes: an open pop-up, else the focused widget, else the window.
QWidget *keyTarget(QWidget *window)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    // The window remembers its focus child even while it is not the active window, so this also
    // works when the desktop gives the test no activation.
    QWidget *focus = window->focusWidget();
    return focus ? focus : window;
}

} // namespace

// Each test works on the records, history and server that init() sets up afresh. It opens a page
// on source(), waits with waitSettled() until late answers can no longer move playback, drives the
// session, and then checks the session, the view, the stored positions, the log and the requests
// the server saw.
class PlayerScreenPlaylistTest : public QObject {
    Q_OBJECT

    PlayerScreenBench m_bench;
    // The service's records, by post, and the positions its watch history holds.
    QList<std::pair<qint64, Json>> m_files;
    // The GET handler reads this on each request, so assigning it in the middle of a test changes
    // what the next question is answered.
    Json m_history = Json::array();

    // 1080 files play the clip with its English audio first, 720 ones the same with the Persian
    // audio first, so a track keeps its name across a quality switch but not its id.
    Json fileRecord(qint64 id, int season, int episode, int quality) const
    {
        Json file{{"id", id},
                  {"title", QStringLiteral("File %1").arg(id).toStdString()},
                  {"quality", std::to_string(quality)},
                  {"codec", quality == 1080 ? "x265" : "x264"},
                  {"file_type", "SoftSub"},
                  {"url", m_bench.server->url(quality == 1080 ? "/tracks.mkv" : "/tracks_swapped.mkv").toString().toStdString()},
                  {"subtitle_url", m_bench.server->url("/persian.srt").toString().toStdString()}};
        // Season 0 marks a film, whose record has neither field. postFiles reads the season of
        // every series record without a check, so such a record must not be filed under kSeries.
        if (season > 0) {
            file["season"] = season;
            file["episode"] = episode;
        }
        return file;
    }

    // Points into m_files, so a test can edit what the service will answer. The pointer is null
    // for an unknown id and must not be kept across a change to the list.
    Json *record(qint64 id)
    {
        for (auto &[post, file] : m_files) {
            if (file.at("id").get<qint64>() == id)
                return &file;
        }
        return nullptr;
    }

    // Builds the answer from m_files at the time of the request, so a record edited before the
    // page asks is served as edited.
    TestResponse postFiles(qint64 post) const
    {
        // A film's files go out as one flat array, while a series is an object of seasons that
        // each hold their own array.
        if (post == kFilm) {
            Json files = Json::array();
            for (const auto &[owner, file] : m_files) {
                if (owner == kFilm)
                    files.push_back(file);
            }
            return TestResponse::json(QByteArray::fromStdString(Json{{"data", files}}.dump()));
        }
        // Every post other than the film gets the series, whatever its id.
        Json seasons = Json::object();
        for (const auto &[owner, file] : m_files) {
            if (owner != kSeries)
                continue;
            // Season 2 is filed under "season_2", and its first file creates the group. Later
            // files are appended, so within a season they keep the order of m_files.
            const std::string key = "season_" + std::to_string(file.at("season").get<int>());
            if (!seasons.contains(key))
                seasons[key] = {{"title", key}, {"files", Json::array()}};
            seasons[key]["files"].push_back(file);
        }
        return TestResponse::json(QByteArray::fromStdString(Json{{"data", seasons}}.dump()));
    }

    // The id must be in m_files, since the record is dereferenced unchecked. The source carries
    // the same record the server hands out for that id, so page and service start out agreeing.
    PlayerSource source(qint64 fileId)
    {
        const Json *file = record(fileId);
        // Film ids are 10201 and 10202, while the lowest episode id is 20111, so the bound
        // separates them without a lookup.
        const bool film = fileId < 20000;
        PlayerSource::Fields fields;
        fields.title = film ? QStringLiteral("Desert Lights") : QStringLiteral("Glass City");
        fields.url = QString::fromStdString(file->at("url").get<std::string>());
        fields.subtitleUrl = QString::fromStdString(file->at("subtitle_url").get<std::string>());
        fields.postId = film ? kFilm : kSeries;
        fields.fileId = fileId;
        fields.postType = film ? QStringLiteral("movie") : QStringLiteral("tv_show");
        fields.file = Resource::fromJson(*file);
        return PlayerSource(fields);
    }

    // Playing, its playlist loaded and its server resume answered: nothing moves it any more.
    static bool waitSettled(PlayerScreen *page, qsizetype playlistSize)
    {
        // The playlist size tells that the whole list has arrived: 2 seasons of 3 episodes in 2
        // qualities make 12, and the film has 2. The resume answer is part of the condition
        // because a late one could still seek under a test that compares positions.
        PlaybackSession *state = page->session();
        return waitViewReady(page, [&] {
            return state->content() == PlaybackSession::Content::playing &&
                   state->source().playlist().size() == playlistSize && state->remoteResume().isDone();
        });
    }

    // The positions of `fileId` posted to the watch history, in the order they came.
    QList<qint64> positionsPosted(qint64 fileId) const
    {
        QList<qint64> posted;
        for (const TestRequest &request : m_bench.server->requests(QStringLiteral("/api/user/watch-history"))) {
            const Json body = jsonParse(request.body).value_or(Json());
            // The same path also serves the GET that reads the history, so the method is checked
            // as well as the file.
            if (request.method == "POST" && jsonAt(body, "file_id") == Json(fileId))
                posted << jsonAt(body, "position").get<qint64>();
        }
        return posted;
    }

    std::optional<qint64> stored(qint64 fileId)
    {
        // The key has to match the one store() writes, "file:20111" for the first episode at 1080.
        return m_bench.storedPosition(QStringLiteral("file:%1").arg(fileId));
    }

    void store(qint64 fileId, qint64 seconds)
    {
        // Called before the page is pushed or the switch is made, so that the position is there
        // when the file opens.
        m_bench.storePosition(QStringLiteral("file:%1").arg(fileId), seconds);
    }

    // Searches the playlist the session holds at this moment. The tests call it after
    // waitSettled(), because they dereference the result without checking and the list loads late.
    std::optional<PlayerPlaylistItem> item(PlaybackSession *state, qint64 fileId) const
    {
        for (const PlayerPlaylistItem &entry : state->source().playlist()) {
            if (entry.fileId() == fileId)
                return entry;
        }
        return std::nullopt;
    }

    // The switch has replaced the view and the new one plays from where it was told to.
    static bool waitSwitched(PlayerScreen *page, qint64 fileId)
    {
        // Asks for the new id, the end of the switch and the resume answer together, so that a
        // caller reading positions next does not race an answer still on its way.
        PlaybackSession *state = page->session();
        return waitViewReady(page, [&] {
            return state->currentFileId() == fileId && !state->switchInProgress() && state->remoteResume().isDone();
        });
    }

private Q_SLOTS:
    void initTestCase() { PlayerScreenBench::initTestCase(); }

    void init()
    {
        // The server has to run before the records are made, because fileRecord() builds their
        // links from its address. A text that is not empty fails the test here, before any page is
        // opened.
        const QString unread = m_bench.startServer({"tracks.mkv", "tracks_swapped.mkv", "persian.srt"});
        QVERIFY2(unread.isEmpty(), qPrintable(unread));
        m_files.clear();
        for (int season = 1; season <= 2; ++season) {
            for (int episode = 1; episode <= 3; ++episode) {
                // The 1080 file of each episode comes before its 720 one, and postFiles keeps that
                // order. qualitySwitchKeepsPlaceAndTracks expects the 1080 file first among the
                // quality options.
                for (int quality : {1080, 720})
                    m_files.append(std::pair(kSeries, fileRecord(episodeFileId(season, episode, quality), season, episode, quality)));
            }
        }
        m_files.append(std::pair(kFilm, fileRecord(10201, 0, 0, 1080)));
        m_files.append(std::pair(kFilm, fileRecord(10202, 0, 0, 720)));
        m_history = Json::array();
        // Split at the slashes, "/api/user/posts/202" has an empty piece 0, so the post id is
        // piece 4.
        m_bench.server->onPrefix("GET", QStringLiteral("/api/user/posts/"), [this](const TestRequest &request) {
            return postFiles(request.path.section(u'/', 4, 4).toLongLong());
        });
        // Looks the record up on each request, so a link a test erases is missing from the answer.
        // An id not in m_files gets a 404.
        m_bench.server->onPrefix("GET", QStringLiteral("/api/user/files/"), [this](const TestRequest &request) {
            const Json *file = record(request.path.section(u'/', -1).toLongLong());
            return file ? TestResponse::json(QByteArray::fromStdString(Json{{"data", *file}}.dump()))
                        : TestResponse::json(R"({"message":"Not found"})", 404);
        });
        // Captures the fixture rather than the array, so a history set during a test is seen.
        m_bench.server->on("GET", QStringLiteral("/api/user/watch-history"), [this](const TestRequest &) {
            return TestResponse::json(QByteArray::fromStdString(Json{{"data", m_history}}.dump()));
        });
        // The answer is fixed and stores nothing in m_history. positionsPosted() reads the posted
        // places back from the server's list of requests.
        m_bench.server->on("POST", QStringLiteral("/api/user/watch-history"), TestResponse::json(R"({"message":"ok"})"));

        signIn();
        QVERIFY(m_bench.start());
    }

    void cleanup()
    {
        // The bench is a member and outlives each test. The fault failedSwitch sets is taken out
        // here, which also happens when a check ended that test early.
        m_bench.itemSwitchFault = {};
        m_bench.finish();
    }

    // The other quality of the episode: the place and the chosen tracks stay, and the service is
    // not asked where the old file was.
    void qualitySwitchKeepsPlaceAndTracks()
    {
        const qint64 from = episodeFileId(1, 1, 1080), to = episodeFileId(1, 1, 720);
        // A start at 6 s gives a place clearly away from 0, so a switch that lost it would show.
        store(from, 6);
        PlayerScreen *page = m_bench.push(source(from));
        PlaybackSession *state = page->session();
        QVERIFY(waitSettled(page, 12));
        QCOMPARE(state->qualityOptions().size(), 2);
        QCOMPARE(state->qualityOptions().first().fileId(), from);

        // The guarded pointer turns null when the view is destroyed, which is how the test later
        // tells a replaced view from a reused one.
        QPointer<SoftwarePlayerView> old = page->view();
        // The tracks are known only some time after playback starts, and the choices below need
        // both audio tracks and a subtitle already selected.
        QVERIFY(waitUntil([&] { return old->audioTrackOptions().size() == 2 && !old->selectedSubtitleTrackId().isEmpty(); }));
        const std::optional<PlayerMediaTrackOption> persian = optionLabelled(old->audioTrackOptions(), QStringLiteral("فارسی"));
        const std::optional<PlayerMediaTrackOption> embedded =
            optionLabelled(old->subtitleTrackOptions(), QStringLiteral("Persian subtitle"));
        QVERIFY(persian && embedded);
        // The embedded subtitle must not be the one already selected, or picking it would prove
        // nothing about keeping a choice.
        QVERIFY(labelOf(old->subtitleTrackOptions(), old->selectedSubtitleTrackId()) != embedded->label);
        waitTask(old->selectAudioTrack(*persian));
        waitTask(old->selectSubtitleTrack(*embedded));
        // Paused so that the position read next stays still and can serve as the exact reference
        // for the stored place and for the new view.
        waitTask(old->pauseForExit());
        QVERIFY(waitUntil([&] { return !state->softwarePlaying(); }));
        const milliseconds position = state->softwarePosition();
        // Started from 6 s; one second is allowed for a seek that lands early.
        QVERIFY(position >= 5s);
        // Were the old file's own place asked for and taken, playback would jump ahead.
        m_history = Json::array({Json{{"file_id", from}, {"position", 15}}});

        // Taken after the first view has started, as the check below expects exactly one
        // initialization, the one the switch causes.
        LogCursor log;
        QElapsedTimer sinceSwitch;
        sinceSwitch.start();
        // The true marks a switch of quality and goes with the reason "quality_switch" in the log.
        // Switches of episode leave it out and log "playlist_switch".
        waitTask(state->playItem(*item(state, to), true));
        QVERIFY(waitSwitched(page, to));
        // The new view is ready and the service has answered for the new file.
        QVERIFY(waitUntil([&] {
            return !log.entries(QStringLiteral("player initialization completed")).isEmpty() && state->remoteResume().isDone();
        }));
        QVERIFY(waitUntil([&] { return !old; }));   // replaced, not reused
        // Places are stored in whole seconds and the cast truncates, so a pause at 6.8 s is
        // expected as 6.
        QCOMPARE(stored(from), std::optional<qint64>(duration_cast<seconds>(position).count()));
        const QList<LogEntry> started = log.entries(QStringLiteral("player initialization started"));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().data.at("reason"), Json("quality_switch"));
        QCOMPARE(started.first().data.at("file_id"), Json(to));
        QVERIFY(!state->requestedResumePosition());
        SoftwarePlayerView *view = page->view();
        // It went on from the old place at rate 1; the service's 15 s would lie beyond that.
        const milliseconds played(sinceSwitch.elapsed());
        // With a pause at 6.2 s and a check 1 s after the switch, the view may stand between 5.2 s
        // and 7.7 s. The bound grows with the measured time, so a slow machine does not fail it.
        QVERIFY(view->position() >= position - 1s);
        QVERIFY2(view->position() <= position + played + 500ms,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(view->position().count()).arg(played.count())));
        // The new file lists its tracks late and the choices are applied after that, so the labels
        // are polled instead of read once.
        QVERIFY(waitUntil([&] {
            return labelOf(view->audioTrackOptions(), view->selectedAudioTrackId()) == persian->label &&
                   labelOf(view->subtitleTrackOptions(), view->selectedSubtitleTrackId()) == embedded->label;
        }));
        QVERIFY(view->selectedAudioTrackId() != persian->id);   // found by its name in the other file
        QCOMPARE(state->source().resumePosition(), duration_cast<seconds>(position).count());
    }

    // The quality that plays does nothing; a second choice while a switch runs is dropped.
    void switchRequestsDropped()
    {
        const qint64 from = episodeFileId(1, 1, 1080), to = episodeFileId(1, 1, 720);
        PlayerScreen *page = m_bench.push(source(from));
        PlaybackSession *state = page->session();
        QVERIFY(waitSettled(page, 12));
        SoftwarePlayerView *view = page->view();
        // An unchanged epoch together with the same view shows that choosing the current file
        // started no new playback.
        const int epoch = state->epoch();

        waitTask(state->playItem(*item(state, from), true));
        QCOMPARE(state->epoch(), epoch);
        QCOMPARE(page->view(), view);
        QVERIFY(!state->switchInProgress());
        // The choice was dropped before the file's link was asked for, not after an answer came.
        QVERIFY(m_bench.server->requests(QStringLiteral("/api/user/files/%1").arg(from)).isEmpty());

        // Holding the answer keeps the first switch in progress for as long as the test needs to
        // send the other two requests.
        m_bench.server->on("GET", QStringLiteral("/api/user/files/%1").arg(to), TestResponse::hold());
        // Spawned, because waiting for it here would never end: the test itself releases the
        // answer further down.
        spawn(state->playItem(*item(state, to), true));
        // Only once the request has arrived is the switch certain to be under way when the next
        // choices come.
        QVERIFY(waitUntil([&] { return m_bench.server->heldCount() == 1; }));
        spawn(state->playItem(*item(state, to), true));
        spawn(state->playItem(*state->nearEpisode(1)));
        QVERIFY(m_bench.server->answerHeld(TestResponse::json(QByteArray::fromStdString(Json{{"data", *record(to)}}.dump()))));
        QVERIFY(waitSwitched(page, to));
        // One request for the 720 file means the repeated choice was dropped, and none for 20121
        // means the same for the next episode.
        QCOMPARE(m_bench.server->requests(QStringLiteral("/api/user/files/%1").arg(to)).size(), 1);
        QVERIFY(m_bench.server->requests(QStringLiteral("/api/user/files/%1").arg(episodeFileId(1, 2, 1080))).isEmpty());
    }

    // The next episode at the quality that plays, from its stored place, with the track choices gone.
    void episodeSwitch()
    {
        const qint64 from = episodeFileId(1, 1, 720), to = episodeFileId(1, 2, 720);
        store(to, 7);
        PlayerScreen *page = m_bench.push(source(from));
        PlaybackSession *state = page->session();
        QVERIFY(waitSettled(page, 12));
        // The first episode has nothing before it. The next one is expected at the playing
        // quality: 20112 leads to 20122, not to 20121.
        QVERIFY(!state->nearEpisode(-1));
        QCOMPARE(state->nearEpisode(1)->fileId(), to);
        SoftwarePlayerView *old = page->view();
        QVERIFY(waitUntil([&] { return old->audioTrackOptions().size() == 2; }));
        const QString initial = labelOf(old->audioTrackOptions(), old->selectedAudioTrackId());
        // Picks whichever of the two audio names is not playing, so the choice is a real change
        // whatever the player selected by itself.
        const std::optional<PlayerMediaTrackOption> other = optionLabelled(
            old->audioTrackOptions(), initial == QStringLiteral("فارسی") ? QStringLiteral("انگلیسی") : QStringLiteral("فارسی"));
        QVERIFY(other);
        waitTask(old->selectAudioTrack(*other));
        QCOMPARE(state->preferredAudioOption(), other);
        // Lets playback get past 2 s, so that the place saved on leaving cannot be mistaken for an
        // untouched start.
        QVERIFY(waitUntil([&] { return state->softwarePosition() >= 2s; }));

        LogCursor log;
        waitTask(state->playItem(*state->nearEpisode(1)));
        QVERIFY(waitSwitched(page, to));
        // The file left goes to the service once more, where its state file leaves it.
        const qint64 left = stored(from).value_or(-1);
        QVERIFY(left >= 2);
        // The post may arrive after the switch is done, hence the wait. While nothing has been
        // posted the index is -1 and value() falls back to -1, which never equals a place of at
        // least 2.
        QVERIFY(waitUntil([&] { return positionsPosted(from).value(positionsPosted(from).size() - 1, -1) == left; }));
        QCOMPARE(positionsPosted(from).count(left), 1);
        const QList<LogEntry> started = log.entries(QStringLiteral("player initialization started"));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().data.at("reason"), Json("playlist_switch"));
        // Unlike a switch of quality, a new episode must not inherit the choices made for the old
        // one.
        QVERIFY(!state->preferredAudioOption() && !state->preferredSubtitleOption() && !state->pickedSubtitle());
        SoftwarePlayerView *view = page->view();
        // The stored place was 7 s, less one second for the seek.
        QVERIFY(view->position() >= 6s);
        // Both episodes play the same 720 clip, so without a carried choice the audio has to come
        // back to the label it first had.
        QVERIFY(waitUntil([&] { return labelOf(view->audioTrackOptions(), view->selectedAudioTrackId()) == initial; }));
        QCOMPARE(state->nearEpisode(-1)->fileId(), from);
        QVERIFY(state->source().subtitle().startsWith(QStringLiteral("\u2068قسمت ۲\u2069 • ")));   // the new file heads the top bar
    }

    // A switch that fails: before the loading state the old playback stays, after it the error state.
    void failedSwitch_data()
    {
        QTest::addColumn<bool>("afterLoading");
        QTest::newRow("the link resolves blank") << false;
        QTest::newRow("a failure once loading shows") << true;
    }

    void failedSwitch()
    {
        QFETCH(bool, afterLoading);
        const qint64 from = episodeFileId(1, 1, 1080), to = episodeFileId(1, 1, 720);
        // The injected fault throws once the switch has reached the loading state. Erasing the
        // link makes the service answer for the file without one, which stops the switch earlier.
        // It is done before the page opens, and the file that plays has its own record.
        if (afterLoading)
            m_bench.itemSwitchFault = [] { throw std::runtime_error("engine refused the file"); };
        else
            record(to)->erase("url");
        QList<QUrl> handed;
        UrlLauncher::setOpenerForTests([&handed](const QUrl &link) {
            handed.append(link);
            return true;
        });
        PlayerScreen *page = m_bench.push(source(from));
        PlaybackSession *state = page->session();
        QVERIFY(waitSettled(page, 12));
        SoftwarePlayerView *old = page->view();
        waitTask(state->playItem(*item(state, to), true));
        QVERIFY(!state->switchInProgress());
        QCOMPARE(state->currentFileId(), from);
        QCOMPARE(sourceErrors(*state->diagnostics()), 1);
        if (!afterLoading) {
            QCOMPARE(state->content(), PlaybackSession::Content::playing);
            // The very same view must still be there and usable, not a new one opened on the old
            // file.
            QCOMPARE(page->view(), old);
            QVERIFY(!old->isDisposed());
            QVERIFY(waitUntil([&] { return snackText(m_bench.navigator.get()) == QStringLiteral("لینک پخش دریافت نشد."); }));
            return;
        }
        QCOMPARE(state->content(), PlaybackSession::Content::error);
        QVERIFY(!page->view());
        QVERIFY(state->errorText().contains(QStringLiteral("engine refused the file")));
        QVERIFY(waitUntil([&] { return snackText(m_bench.navigator.get()) == state->errorText(); }));
        auto *error = page->findChild<QWidget *>(QStringLiteral("player-screen-error"));
        QVERIFY(error && error->isVisible());
        auto *external = error->findChild<QAbstractButton *>(QStringLiteral("player-external-player"));
        QVERIFY(external);
        external->click();
        QVERIFY(waitUntil([&] { return handed.size() == 1; }));
        // The failed switch leaves the session on the file it came from, so the external player
        // gets that file's link.
        QCOMPARE(handed.first(), QUrl(state->source().url()));
        auto *back = error->findChild<QAbstractButton *>(QStringLiteral("player-loading-back"));
        QVERIFY(back);
        // Guarded before the click, since going back destroys the page and a plain pointer could
        // not show that.
        QPointer<PlayerScreen> guarded(page);
        back->click();
        QVERIFY(m_bench.waitUntilPopped(guarded));
    }

    // The end of a file saves its place; the next episode, if any, starts from its beginning at the
    // same quality, whatever was stored for it.
    void endOfPlayback_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("next");   // 0: none
        // This row also crosses a season: after 20132, the last episode of season 1, comes 20212,
        // the first of season 2, at the same quality.
        QTest::newRow("an episode: the next one from 0") << episodeFileId(1, 3, 720) << episodeFileId(2, 1, 720);
        QTest::newRow("the last episode stays") << episodeFileId(2, 3, 1080) << qint64(0);
        QTest::newRow("a film stays") << qint64(10201) << qint64(0);
    }

    void endOfPlayback()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, next);
        // A stored place that the switch has to ignore. Without it, a start at 0 would prove
        // nothing.
        if (next)
            store(next, 9);
        PlayerScreen *page = m_bench.push(source(from));
        PlaybackSession *state = page->session();
        QVERIFY(waitSettled(page, from < 20000 ? 2 : 12));
        QCOMPARE(state->nearEpisode(1).has_value(), next != 0);
        SoftwarePlayerView *old = page->view();
        // Held still, so only the end's own save writes.
        waitTask(old->pauseForExit());
        QVERIFY(waitUntil([&] { return !state->softwarePlaying(); }));
        // The engine may still report the frame it paused on; from here the test alone says where it is.
        QObject::disconnect(old->state(), &SoftwarePlayerViewState::playbackChanged, state, nullptr);
        // Reports 17 s, paused, as the engine would. This is the place the end must save, and it
        // is far from the start of the clip where the view really stands.
        state->onSoftwarePlaybackChanged(17s, false);
        const int epoch = state->epoch();

        LogCursor log;
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        // Called directly, so the test need not play a clip through to its end.
        waitTask(state->handlePlaybackCompleted());
        QVERIFY(!state->completionInProgress());
        QCOMPARE(stored(from), std::optional<qint64>(17));
        // With nothing to follow, the place is still saved, but the view stays and no player is
        // started.
        if (!next) {
            QCOMPARE(state->epoch(), epoch);
            QCOMPARE(page->view(), old);
            QVERIFY(log.entries(QStringLiteral("player initialization started")).isEmpty());
            return;
        }
        QVERIFY(waitSwitched(page, next));
        QCOMPARE(log.entries(QStringLiteral("player initialization started")).first().data.at("reason"), Json("playlist_switch"));
        QVERIFY(state->positionFixed());
        // From the beginning at rate 1, not from the stored 9 s.
        const milliseconds played(sinceEnd.elapsed());
        // Checked 3 s after the end, the view may stand at 3.5 s at most, while a start from the
        // stored place would already be at 9 s or more.
        QVERIFY2(page->view()->position() <= played + 500ms,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(page->view()->position().count()).arg(played.count())));
        // The stored place is passed over, not erased.
        QCOMPARE(stored(next), std::optional<qint64>(9));
    }

    // Keys reach the player only while nothing is open above it.
    void keysUnderMenusAndDialogs_data()
    {
        QTest::addColumn<QString>("above");
        QTest::addColumn<bool>("standalone");
        QTest::newRow("nothing: the keys act") << "" << false;
        QTest::newRow("a dialog") << "dialog" << false;
        QTest::newRow("a sheet") << "sheet" << false;
        QTest::newRow("the quality menu") << "menu" << false;
        QTest::newRow("another route") << "route" << false;
        QTest::newRow("stand-alone window: the keys act") << "" << true;
        QTest::newRow("stand-alone window, a dialog") << "dialog" << true;
    }

    void keysUnderMenusAndDialogs()
    {
        QFETCH(QString, above);
        QFETCH(bool, standalone);
        std::unique_ptr<PlayerScreen> window;
        PlayerScreen *page = nullptr;
        if (standalone) {
            window = std::make_unique<PlayerScreen>(source(episodeFileId(1, 1, 1080)), true, nullptr, m_bench.timings(), m_bench.environment());
            page = window.get();
            // A stand-alone page is its own window, so the test has to show it and wait until it
            // is active before it sends keys.
            page->resize(800, 500);
            page->show();
            page->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(page));
        } else {
            page = m_bench.push(source(episodeFileId(1, 1, 1080)));
        }
        PlaybackSession *state = page->session();
        QVERIFY(waitSettled(page, 12));
        // Keys go to the focus widget, so the view must have the focus first. Otherwise a key
        // could miss the player even with nothing open above it.
        QVERIFY(waitUntil([&] { return page->window()->focusWidget() == page->view(); }));

        if (above == QLatin1String("dialog") || above == QLatin1String("sheet")) {
            // The content accepts focus, so keyTarget() can find it inside the overlay and the
            // keys go there instead of to the page.
            auto builder = [](QWidget *) -> QWidget * {
                auto *content = new QLabel(QStringLiteral("dialog"));
                content->setFocusPolicy(Qt::StrongFocus);
                return content;
            };
            // Not dismissible: Escape is not the dialog's either, so it would reach the page.
            spawn(above == QLatin1String("dialog") ? showAppDialog(page, builder, false) : showModalBottomSheet(page, builder, false));
            QVERIFY(isModalOverlayOpen(page));
        } else if (above == QLatin1String("menu")) {
            PlayerControls *controls = page->view()->controls();
            QVERIFY(controls);
            controls->openQualityMenu();
            // The menu is a pop-up window that may appear a moment later. Until then keyTarget()
            // would still pick the player.
            QVERIFY(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        } else if (above == QLatin1String("route")) {
            spawn(m_bench.navigator->push(fastRoute([](Navigator *parent) {
                auto *cover = new QWidget(parent);
                cover->setFocusPolicy(Qt::StrongFocus);
                return cover;
            })));
            QVERIFY(m_bench.navigator->topPage() != page);
            // The cover lies in the same window as the player, so it is given the focus explicitly
            // to become the target of the keys.
            m_bench.navigator->topPage()->setFocus();
        }

        const bool acts = above.isEmpty();
        QWidget *top = page->window();
        // In this order the keys toggle full screen, lower the volume from 1.0 to 0.9, hide the
        // subtitles and add 0.5 s of subtitle delay. The target is looked up again for each key,
        // as the one before may have moved the focus.
        for (int key : {Qt::Key_F, Qt::Key_Down, Qt::Key_S, Qt::Key_BracketRight})
            QTest::keyClick(keyTarget(top), Qt::Key(key));
        QCOMPARE(state->isFullScreen(), acts);
        QCOMPARE(state->volume(), acts ? 0.9 : 1.0);
        QCOMPARE(state->subtitlesVisible(), !acts);
        QCOMPARE(state->subtitleDelaySeconds(), acts ? 0.5 : 0.0);
        // The Escape check needs something open above the page, so the rows where the keys act end
        // here.
        if (acts)
            return;
        // Escape belongs to what is open: the player's back would hide its controls first.
        page->view()->handleKeyboardCommand(PlayerKeyboardCommand::showControls);
        // The controls have to be visible before Escape is pressed, or their staying visible
        // afterwards would show nothing.
        QVERIFY(page->view()->controlsVisible());
        QTest::keyClick(keyTarget(top), Qt::Key_Escape);
        QVERIFY(page->view()->controlsVisible());
        // Closes a menu that is still open, so it does not stay above the pages of later rows.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
};

APP_TEST_MAIN(PlayerScreenPlaylistTest)
#include "tst_player_screen_playlist.moc"
