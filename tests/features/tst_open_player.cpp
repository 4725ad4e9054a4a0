/*
 * Follows a title, a file or a kept playback entry to the player page: which file is chosen, where
 * its link or local copy comes from, where playback resumes and what is reported when nothing can
 * be played. The page factory set in init returns an empty widget and records each source in
 * m_opened, so the tests inspect what the player was handed. The server supplies history, file
 * lists and links, while the preference store holds downloads, cached entries and the remembered
 * quality. An opening task ends when its player page goes away, so tests pop that page before
 * waiting for the task, and cleanup checks that the launch gate is free.
 */
#include "../data/api_test_support.h"
#include "data/download_manager.h"
#include "data/last_playbacks.h"
#include "data/managed_download_lookup.h"
#include "data/playback_state_store.h"
#include "features/playback/open_player.h"
#include "core/async.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "test_main.h"

#include <QTemporaryDir>

// Lets the data table of playFromLastPosition carry whole Json values in its columns.
Q_DECLARE_METATYPE(Json)

using namespace apitest;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

// Has neither a link nor a local path. That is enough for the launch tests, as the stand-alone
// page plays nothing and the ids are what the log reports.
PlayerSource source(qint64 postId, qint64 fileId)
{
    PlayerSource::Fields fields;
    fields.title = "T";
    fields.postId = postId;
    fields.fileId = fileId;
    return PlayerSource(fields);
}

QByteArray data(const Json &value)
{
    return QByteArray::fromStdString(Json{{"data", value}}.dump());
}

// The subtitle path is derived from the file's path by adding ".srt"; no test writes that subtitle
// file, just the path is compared.
Json downloadItem(const QString &id, const QString &url, const QString &path, const char *state = "completed")
{
    return {{"id", toStd(id)}, {"url", toStd(url)}, {"file_path", toStd(path)}, {"state", state},
            {"subtitle_path", toStd(path + ".srt")}, {"created_at", "2024-01-01T10:00:00.000"}};
}

// The log's playback lines since the cursor, as "LEVEL message".
QStringList playbackLines(const LogCursor &cursor)
{
    QStringList out;
    for (const LogEntry &entry : cursor.entries()) {
        // Keeps the exact comparisons independent of what other parts log in the meantime. The
        // match is case-sensitive, so a message has to contain the word in lower case.
        if (entry.message.contains(QLatin1String("playback")) || entry.message.contains(QLatin1String("player")))
            out << entry.level + QLatin1Char(' ') + entry.message;
    }
    return out;
}

} // namespace

class OpenPlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void onePlayerAtATime();
    void fileWithoutAnyLink();
    void localCopyIsPreferred();
    void deletedDownloadIsPassedOver();
    void playFromLastPosition_data();
    void playFromLastPosition();
    void entryWithoutFileOpensStraight();

private:
    QString snackText() const;
    // Takes the first route and not the top one, so a second launch can start from the home page
    // while a player is already open above it.
    QWidget *home() const { return m_navigator->routes().first()->page(); }
    void signIn();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
    QList<PlayerSource> m_opened;
};

void OpenPlayerTest::init()
{
    // Keeps the message on screen long enough for snackText to find it after the task has ended.
    overlayTimings().snackBarDisplay = std::chrono::seconds(30);
    m_server = std::make_unique<TestServer>();
    api().resetForTests(apiBase(*m_server), nullptr, fastTimings());
    // One fixture object serves all tests and rows, so sources recorded earlier would upset the
    // checks for exactly one opened player.
    m_opened.clear();
    m_navigator = std::make_unique<Navigator>();
    // Set on this navigator before anything is opened, so each launch ends here. The source is
    // stored before the page is made, which lets a test read it as soon as the list grows.
    setPlayerPageFactory(m_navigator.get(), [this](const PlayerSource &source, QWidget *parent) {
        m_opened.append(source);
        auto *page = new QWidget(parent);
        page->setObjectName(QStringLiteral("player"));
        return page;
    });
    m_navigator->resize(900, 700);
    m_navigator->show();
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return new QWidget(n); })));
    // Playback state and preferences outlive a single test, so the local entry, the cached list
    // and the remembered quality are wiped and flushed. Otherwise one row's leftovers could decide
    // the next row's file.
    waitTask(windowsPlaybackStateStore().save({.lastPlayback = Json(nullptr)}));
    store()->remove(lastPlaybacksCacheKey());
    store()->remove(QStringLiteral("playback_quality_by_post_type"));
    QVERIFY(waitTask(store()->flush()));
}

void OpenPlayerTest::cleanup()
{
    m_navigator.reset();
    // The gate is shared by the whole process and would turn down the next test's launch if it
    // stayed held. Destroying the navigator just before takes any player page with it, which is
    // what lets the gate go.
    QVERIFY(waitUntil([] { return !playerLaunchGate().isHeld(); }));
    waitTask(api().clearToken());
    m_server.reset();
}

// Polls until the label exists, as the message may appear a little later. The text is read as a
// property, so the label's class doesn't matter, and an empty string means that no message came.
QString OpenPlayerTest::snackText() const
{
    QWidget *label = nullptr;
    waitUntil([&] { return (label = m_navigator->window()->findChild<QWidget *>("snack-bar-text")) != nullptr; });
    return label ? label->property("text").toString() : QString();
}

void OpenPlayerTest::signIn()
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

void OpenPlayerTest::onePlayerAtATime()
{
    LogCursor log;
    // The task is kept and not waited for: it stays unfinished while its page is open, and the
    // gate is held for that time.
    auto first = openPlayerScreen(home(), source(1, 2));
    // The refused launch has to finish by itself, without a page. Waiting here would fail if it
    // queued up behind the first one.
    waitTask(openPlayerScreen(home(), source(3, 4)));
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_navigator->depth(), 2);
    const QList<LogEntry> entries = log.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].level, QStringLiteral("WARN"));
    QCOMPARE(entries[0].message, QStringLiteral("duplicate player launch suppressed"));
    // The ids are those of the launch that was refused, 3 and 4, not those of the player already
    // open.
    QCOMPARE(entries[0].data, (Json{{"post_id", 3}, {"file_id", 4}}));

    QVERIFY(m_navigator->pop());
    waitTask(std::move(first));
    QVERIFY(!playerLaunchGate().isHeld());

    auto third = openPlayerScreen(home(), source(5, 6));
    // Two sources in all: those with post ids 1 and 5. The refused launch never got as far as the
    // factory.
    QCOMPARE(m_opened.size(), 2);
    // A player page that goes away without a pop frees the gate too.
    delete m_navigator->topPage();
    waitTask(std::move(third));
    QVERIFY(!playerLaunchGate().isHeld());
}

void OpenPlayerTest::fileWithoutAnyLink()
{
    LogCursor log;
    // The file record has neither an id nor a link, so there is nothing to look up. The request
    // count of 0 below shows that the server isn't even asked.
    waitTask(openPlayerFromFileLink(home(), Resource::fromJson(Json{{"title", "x"}}),
                                    Resource::fromJson(Json{{"id", 7}, {"title", "Film"}})));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(playbackLines(log), (QStringList{"INFO playback requested", "INFO playback source resolved",
                                              "ERROR playback request failed before player opened"}));
    const Json failure = log.entries().last().data;
    QCOMPARE(failure.at("post_id"), Json(7));
    // A missing file id is logged as 0, while the post keeps its own id of 7.
    QCOMPARE(failure.at("file_id"), Json(0));
    QCOMPARE(snackText(), QStringLiteral("لینک پخش دریافت نشد. ممکن است ورود یا اشتراک فعال لازم باشد."));
}

void OpenPlayerTest::localCopyIsPreferred()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("film.mkv");
    QFile file(path);
    // The file is created but left empty: the lookup needs it to exist and doesn't mind its size.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString url = QStringLiteral("https://cdn.example/42.mkv");
    // The list has to be stored and flushed before restore() reads it, or the download would be
    // unknown when the player is opened.
    store()->setString(QStringLiteral("managed_downloads"), jsonDump(Json::array({downloadItem("d1", url, path)})));
    QVERIFY(waitTask(store()->flush()));
    waitTask(downloads().restore());
    // The file is opened by id alone, so its link comes from this answer. It equals the link of
    // the stored download, and that is how the local copy is found.
    m_server->on("GET", "/api/user/files/42",
                 TestResponse::json(data({{"id", 42}, {"quality", "1080"}, {"url", toStd(url)}})));

    auto opened = openPlayerFromFileLink(home(), Resource::fromJson(Json{{"id", 42}}),
                                         Resource::fromJson(Json{{"id", 7}, {"title", "Film"}, {"type", "tv_show"}}),
                                         {}, -5);
    QVERIFY(waitUntil([&] { return m_opened.size() == 1; }));
    const PlayerSource &played = m_opened.first();
    // The link is kept next to the local path, so the source still knows where the file came from.
    QCOMPARE(played.url(), url);
    QCOMPARE(played.localPath(), path);
    QCOMPARE(played.subtitlePath(), path + ".srt");
    // The quality "1080" becomes Persian digits followed by p, and the second part marks offline
    // playback. The characters U+2068 and U+2069 isolate each part, so text of mixed direction
    // keeps its order.
    QCOMPARE(played.subtitle(), QStringLiteral("\u2068۱۰۸۰p\u2069 • \u2068پخش آفلاین\u2069"));
    // The call passed a resume position of -5, which is raised to 0.
    QCOMPARE(played.resumePosition(), 0);
    QCOMPARE(played.postType(), QStringLiteral("tv_show"));
    QCOMPARE(played.fileId(), 42);
    QCOMPARE(played.playlist().size(), 1);
    QCOMPARE(played.playlist().first().url(), url);
    QVERIFY(m_navigator->pop());
    waitTask(std::move(opened));
}

void OpenPlayerTest::deletedDownloadIsPassedOver()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.mkv");
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString url = QStringLiteral("https://cdn.example/a.mkv");
    // Four entries each fail one condition: "gone" has no file on disk, "other" has a different
    // link, "folder" points to a directory and "running" isn't completed. They stand before
    // "found", so dropping any of these checks would return a wrong entry.
    QList<ManagedDownloadPtr> items{
        ManagedDownload::fromJson(downloadItem("gone", url, dir.filePath("gone.mkv"))),
        ManagedDownload::fromJson(downloadItem("other", url + "?x", kept)),
        ManagedDownload::fromJson(downloadItem("folder", url, dir.path())),
        ManagedDownload::fromJson(downloadItem("running", url, kept, "downloading")),
        ManagedDownload::fromJson(downloadItem("found", url, kept)),
    };
    const ManagedDownloadPtr found = waitTask(completedDownloadForUrl(url, items));
    QVERIFY(found);
    QCOMPARE(found->id(), QStringLiteral("found"));
    // A blank link must match nothing and give null.
    QVERIFY(!waitTask(completedDownloadForUrl(QStringLiteral("  "), items)));
}

void OpenPlayerTest::playFromLastPosition_data()
{
    QTest::addColumn<int>("historyStatus");
    QTest::addColumn<Json>("history");
    QTest::addColumn<Json>("local");
    QTest::addColumn<Json>("cache");
    QTest::addColumn<QString>("expected");   // "file@position", else the snack bar's text
    QTest::addColumn<Json>("files");
    const Json none = Json(nullptr);
    const Json files = Json::array({{{"id", 11}, {"quality", "1080"}, {"url", "https://h/11"}},
                                    {{"id", 12}, {"quality", "720"}, {"url", "https://h/12"}}});
    // The first record is for title 7 but has file id 0, and the second belongs to title 9. The
    // third names title 7 and file 8 through flat keys instead of nested objects, so playback
    // starts at 8@33.
    QTest::newRow("the later record of the title with a file")
        << 200
        << Json::array({{{"post", {{"id", 7}}}, {"file", {{"id", 0}}}, {"position", 10}},
                        {{"post", {{"id", 9}}}, {"file", {{"id", 3}}}, {"position", 20}},
                        {{"post_id", 7}, {"file_id", 8}, {"position", 33}}})
        << none << Json::array() << QStringLiteral("8@33") << files;
    // With the history unavailable the kept entries decide. The local one has file 3 at position 0
    // and the cached one file 5 at 120, so the entry with real progress wins and gives 5@120.
    QTest::newRow("history failing: a cached entry beats a local one at 0")
        << 500 << Json::array() << Json{{"title", "Film"}, {"post_id", 7}, {"file_id", 3}, {"position", 0}}
        << Json::array({{{"title", "Film"}, {"post_id", 7}, {"file_id", 5}, {"position", 120}, {"file", {{"id", 5}}}}})
        << QStringLiteral("5@120") << files;
    // File 11 comes first in the list, but the remembered quality is 720, so file 12 is chosen and
    // starts at 0.
    QTest::newRow("no record: the file of the remembered quality")
        << 200 << Json::array() << none << Json::array() << QStringLiteral("12@0") << files;
    // An id of 0 doesn't make a playable file even though it has a link, so the list counts as
    // empty and the user gets a message.
    QTest::newRow("no file to play") << 200 << Json::array() << none << Json::array()
                                     << QStringLiteral("فایلی برای پخش این عنوان وجود ندارد.")
                                     << Json::array({{{"id", 0}, {"url", "https://h/0"}}});
    // A failing history isn't the same as an empty one. With no kept entry to fall back on, the
    // server's own message is shown, although the title has files that could be played.
    QTest::newRow("history failing, nothing kept") << 503 << Json::array() << none << Json::array()
                                                   << QStringLiteral("busy") << files;
}

void OpenPlayerTest::playFromLastPosition()
{
    QFETCH(int, historyStatus);
    QFETCH(Json, history);
    QFETCH(Json, local);
    QFETCH(Json, cache);
    QFETCH(QString, expected);
    QFETCH(Json, files);
    signIn();
    m_server->on("GET", "/api/user/watch-history",
                 historyStatus == 200 ? TestResponse::json(data(history))
                                      : TestResponse::json(R"({"message":"busy"})", historyStatus));
    // The kept entries and the quality are stored before the call, and the flush is waited for, so
    // each row's choice is made from its own data.
    waitTask(windowsPlaybackStateStore().save({.lastPlayback = local}));
    store()->setString(lastPlaybacksCacheKey(), jsonDump(cache));
    // The title opened below has no type, yet the quality stored under movie is the one applied.
    // It is written with Persian digits and still has to match the file's "720".
    store()->setString(QStringLiteral("playback_quality_by_post_type"), QStringLiteral(R"({"movie":"۷۲۰p"})"));
    QVERIFY(waitTask(store()->flush()));
    m_server->on("GET", "/api/user/posts/7/files",
                 TestResponse::json(data(files)));
    m_server->setFallback([](const TestRequest &request) {
        const QString id = request.path.section(u'/', -1);
        return TestResponse::json(data({{"id", id.toInt()}, {"url", toStd("https://h/" + id)}}));
    });

    LogCursor log;
    auto played = playPostFromLastPosition(home(), Resource::fromJson(Json{{"id", 7}, {"title", "Film"}}));
    // An expected text with @ means that a player opens, and its file and position are compared;
    // any other text is the message shown instead.
    if (expected.contains(u'@')) {
        QVERIFY(waitUntil([&] { return m_opened.size() == 1; }));
        QCOMPARE(QStringLiteral("%1@%2").arg(m_opened[0].fileId()).arg(m_opened[0].resumePosition()), expected);
        QVERIFY(m_navigator->pop());
        waitTask(std::move(played));
        return;
    }
    // Without a player page there is nothing to pop, so the task has to end on its own once the
    // message has been issued.
    waitTask(std::move(played));
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(playbackLines(log), QStringList{"ERROR playback selection failed"});
    QCOMPARE(snackText(), expected);
}

void OpenPlayerTest::entryWithoutFileOpensStraight()
{
    LastPlaybackEntry entry;
    entry.title = "Local";
    entry.localPath = "/videos/a.mkv";
    entry.position = 75;
    auto opened = openLastPlayback(home(), entry);
    // Checked right after the call without waiting: the entry already has a local path and no file
    // id, so nothing has to be fetched first.
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0].localPath(), entry.localPath);
    QCOMPARE(m_opened[0].resumePosition(), 75);
    // No file was looked up, so there is no playlist either, unlike localCopyIsPreferred, where
    // the file from the server makes a playlist of one.
    QVERIFY(m_opened[0].playlist().isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_navigator->pop());
    waitTask(std::move(opened));
}

APP_TEST_MAIN(OpenPlayerTest)
#include "tst_open_player.moc"
