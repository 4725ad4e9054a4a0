/*
 * Checks how the last playbacks are put together from the service's watch history, the cached list
 * in the preferences and the local entry in the playback state file. Record readers are tested on
 * plain JSON, the loaders against a TestServer made for each test. The API client, the preferences
 * and the state store outlive a test, so init() empties them. A test then sets local entry, cache
 * and server answers as needed, signs in if it wants the service, and loads.
 */
#include "api_test_support.h"
#include "data/last_playbacks.h"
#include "data/playback_state_store.h"
#include "data/watch_history_records.h"
#include "test_main.h"

Q_DECLARE_METATYPE(Json)

using namespace apitest;
using testsupport::waitTask;

namespace {

PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

void signIn()
{
    // Being signed in is what sends loadLastPlaybacksFromApi() to the server; signed out, it
    // answers from the local entry. init() clears the token again.
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

void setLocal(const Json &lastPlayback)
{
    waitTask(windowsPlaybackStateStore().save({.lastPlayback = lastPlayback}));
}

void setCache(const Json &list)
{
    store()->setString(lastPlaybacksCacheKey(), jsonDump(list));
    QVERIFY(waitTask(store()->flush()));
}

Json cacheJson()
{
    return jsonParse(store()->getString(lastPlaybacksCacheKey()).value_or(QString())).value_or(Json());
}

Json record(qint64 fileId, qint64 position, const char *title = "T")
{
    // The post id is derived from the file id: file 9 belongs to post 59, which the cache
    // comparison in fromTheService() relies on.
    return {{"position", position},
            {"file", {{"id", fileId}, {"quality", "1080"}, {"url", "https://cdn.example/f.mkv"}}},
            {"post", {{"id", 50 + fileId}, {"title", title}, {"slug", "s"}, {"duration", 3600},
                      {"images", Json::array({{{"collection", "post_thumbnail"}, {"url", "https://i/p.jpg"}}})}}}};
}

// A record whose post has neither artwork nor a duration.
Json detailLess(qint64 fileId)
{
    // The shared slug "d" lets the detail requests be counted under one path. No answer is set for
    // it, and the entries must still be listed.
    return {{"position", 5}, {"file", {{"id", fileId}}}, {"post", {{"slug", "d"}, {"title", "D"}}}};
}

QString keys(const QList<LastPlaybackEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << QStringLiteral("%1@%2").arg(e.fileId).arg(e.position);
    return out.join(u',');
}

} // namespace

class LastPlaybacksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void historyReaders_data();
    void historyReaders();
    void fileAndPostOfRecord();
    void progressAndLookup();
    void cachedList_data();
    void cachedList();
    void legacyLastPlaybackIsMovedIntoTheStateFile();
    void signedOutGivesTheLocalEntryWithAPosition();
    void fromTheService();
    void serviceFailing_data();
    void serviceFailing();
    void slowDetailLeavesTheRecordWithout();
private:
    std::unique_ptr<TestServer> m_server;
};

void LastPlaybacksTest::init()
{
    m_server = std::make_unique<TestServer>();
    api().resetForTests(apiBase(*m_server), nullptr, fastTimings());
    waitTask(api().clearToken());
    waitTask(windowsPlaybackStateStore().save({.lastPlayback = Json(nullptr)}));
    QFile::remove(windowsPlaybackStateStore().filePath());
    store()->remove(lastPlaybacksCacheKey());
    store()->remove(legacyLastPlaybackKey());
    QVERIFY(waitTask(store()->flush()));
}

void LastPlaybacksTest::cleanup()
{
    m_server.reset();
}

void LastPlaybacksTest::historyReaders_data()
{
    QTest::addColumn<Json>("recordJson");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("h:mm:ss") << Json{{"duration", "1:30:00"}} << qint64(0) << qint64(5400);
    QTest::newRow("m:ss") << Json{{"duration", "45:10"}} << qint64(0) << qint64(2710);
    // A duration of 0 counts as unknown, so the next key is tried; 95.6 is rounded to 96, not cut.
    QTest::newRow("a zero duration falls through to the runtime")
        << Json{{"duration", 0}, {"runtime", 95.6}} << qint64(0) << qint64(96);
    QTest::newRow("nested media summary after the flat keys")
        << Json{{"media_summary", {{"duration_seconds", "600"}}}} << qint64(0) << qint64(600);
    // Unlike a duration, a position of 0 is a real answer, and the 300 in the other key must not
    // replace it.
    QTest::newRow("a position of 0 wins over played seconds")
        << Json{{"position", 0}, {"played_seconds", 300}} << qint64(0) << qint64(0);
    QTest::newRow("a position as text") << Json{{"position_seconds", " 42 "}} << qint64(42) << qint64(0);
    QTest::newRow("a position that does not read gives the next key")
        << Json{{"position", "soon"}, {"current_time", 12.5}} << qint64(13) << qint64(0);
}

void LastPlaybacksTest::historyReaders()
{
    QFETCH(Json, recordJson);
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    const Resource record = Resource::fromJson(recordJson);
    QCOMPARE(watchHistoryPositionSeconds(record), position);
    QCOMPARE(watchHistoryDurationSeconds(record, Resource(), Resource()), duration);
}

void LastPlaybacksTest::fileAndPostOfRecord()
{
    // The flat "file_id" beats the id inside "product_file", even as text: the file gets id 9
    // instead of 1 but keeps its nested quality. The post is built from flat keys, its slug
    // trimmed.
    const Resource flat = Resource::fromJson(Json{{"product_file", {{"id", 1}, {"quality", "720"}}},
                                                  {"file_id", "9"}, {"post_id", 4}, {"post_slug", " x "},
                                                  {"title", "Flat"}});
    QCOMPARE(watchHistoryFile(flat).id(), 9);
    QCOMPARE(watchHistoryFile(flat).string("quality"), QStringLiteral("720"));
    const Resource post = watchHistoryPost(flat);
    QCOMPARE(post.id(), 4);
    QCOMPARE(post.slug(), QStringLiteral("x"));
    QCOMPARE(post.title(), QStringLiteral("Flat"));
    const Resource nested = Resource::fromJson(Json{{"file", {{"id", 2}, {"post", {{"id", 8}}}}}});
    QCOMPARE(watchHistoryPost(nested).id(), 8);
    // Each part stands between U+2068 and U+2069, which isolate its text direction, so Persian and
    // Latin text keep their order around the bullets. The bare quality 720 gains a "p".
    QCOMPARE(lastPlaybackMetadata(Resource::fromJson(Json{{"season", 2}, {"episode", " 3 "}, {"quality", "720"}})),
             QStringLiteral("\u2068فصل ۲\u2069 • \u2068قسمت ۳\u2069 • \u2068۷۲۰p\u2069"));
}

void LastPlaybacksTest::progressAndLookup()
{
    LastPlaybackEntry entry;
    entry.title = "A";
    entry.position = 30;
    QCOMPARE(entry.progress(), 0.0);
    entry.position = 90;
    entry.duration = 60;
    QCOMPARE(entry.progress(), 1.0);
    entry.postId = 0;
    entry.fileId = 3;
    // A post id of 0 stands for no post: the entry holds 0 as well, yet asking for 0 must not
    // match it.
    QVERIFY(!lastPlaybackEntryForPost({entry}, 0));
    entry.postId = 7;
    LastPlaybackEntry atStart = entry;
    atStart.position = 0;
    // atStart comes first and has the same post, but an entry at position 0 is passed over for the
    // one at 90.
    QCOMPARE(lastPlaybackEntryForPost({atStart, entry}, 7)->position, 90);
}

void LastPlaybacksTest::cachedList_data()
{
    QTest::addColumn<Json>("stored");
    QTest::addColumn<QString>("expected");
    const Json good{{"title", "A"}, {"file_id", 5}, {"position", 600.4}, {"post_id", 2}};
    QTest::newRow("entries without a title or a file are dropped")
        << Json::array({good, {{"title", ""}, {"file_id", 6}}, {{"title", "B"}, {"file_id", 0}}, 3})
        << QStringLiteral("5@600");
    // A wrongly typed post id is treated more strictly than an empty title: it costs the whole
    // list, including the good entry.
    QTest::newRow("a post id in text empties the list")
        << Json::array({good, {{"title", "B"}, {"file_id", 7}, {"post_id", "7"}}}) << QString();
    QTest::newRow("not a list") << Json{{"title", "A"}} << QString();
}

void LastPlaybacksTest::cachedList()
{
    QFETCH(Json, stored);
    QFETCH(QString, expected);
    setCache(stored);
    QCOMPARE(keys(waitTask(loadCachedApiLastPlaybacks())), expected);
}

void LastPlaybacksTest::legacyLastPlaybackIsMovedIntoTheStateFile()
{
    store()->setString(legacyLastPlaybackKey(),
                       QStringLiteral(R"({"title":" Old ","file_id":4,"position":12.6,"local_path":"/x.mkv"})"));
    QVERIFY(waitTask(store()->flush()));
    // init() left no local entry, so this one comes from the old preference key. Loading it also
    // writes it to the state store, with the title trimmed and 12.6 rounded to 13.
    const auto entry = waitTask(loadLastPlayback());
    QVERIFY(entry);
    QCOMPARE(entry->title, QStringLiteral("Old"));
    QCOMPARE(entry->position, 13);
    QCOMPARE(entry->localPath, QStringLiteral("/x.mkv"));
    const auto stored = waitTask(windowsPlaybackStateStore().lastPlayback());
    QVERIFY(stored);
    QCOMPARE(stored->at("title"), Json("Old"));
    QCOMPARE(stored->at("file"), Json(nullptr));

    // A stored entry is read strictly: a position given as text makes it unreadable, while
    // historyReaders() expects text to work in a history record.
    setLocal(Json{{"title", "X"}, {"position", "12"}});
    QVERIFY(!waitTask(loadLastPlayback()));
}

void LastPlaybacksTest::signedOutGivesTheLocalEntryWithAPosition()
{
    // At position 0 there is nothing to resume, so the entry is left out; at 40 it is listed.
    // Neither load may send a request.
    setLocal(Json{{"title", "Local"}, {"file_id", 3}, {"position", 0}});
    QVERIFY(waitTask(loadLastPlaybacksFromApi()).isEmpty());
    setLocal(Json{{"title", "Local"}, {"file_id", 3}, {"position", 40}});
    QCOMPARE(keys(waitTask(loadLastPlaybacksFromApi())), QStringLiteral("3@40"));
    QCOMPARE(m_server->requestCount(), 0);
}

void LastPlaybacksTest::fromTheService()
{
    setLocal(Json{{"title", "Unknown to the service"}, {"file_id", 77}, {"position", 40}});
    // Fourteen records give twelve entries: file 9 is listed once, with the position of its first
    // record, file 4 falls out because its position is 0, and file 11 and the ten from 20 to 29
    // stay.
    Json records = Json::array({record(9, 100), record(9, 200), record(4, 0)});
    // Lacking artwork: its detail is fetched.
    records.push_back({{"position", 30}, {"file_id", 11}, {"post_slug", "bare"}, {"post_title", "Bare"}});
    for (int i = 0; i != 10; ++i)
        records.push_back(detailLess(20 + i));
    m_server->on("GET", "/api/user/watch-history", TestResponse::json(QByteArray::fromStdString(
                                                      Json{{"data", records}}.dump())));
    m_server->on("GET", "/api/posts/bare",
                 TestResponse::json(R"({"data":{"id":60,"title":"Bare Full","post_type":"tv_show",)"
                                    R"("images":[{"collection":"post_cover","url":"https://i/c.jpg"}]}})"));
    signIn();
    const QList<LastPlaybackEntry> entries = waitTask(loadLastPlaybacksFromApi());
    QCOMPARE(keys(entries).section(u',', 0, 2), QStringLiteral("9@100,11@30,20@5"));
    QCOMPARE(entries.size(), 12);
    QVERIFY(std::none_of(entries.begin(), entries.end(), [](const LastPlaybackEntry &e) { return e.fileId == 77; }));
    QCOMPARE(entries[0].title, QStringLiteral("T"));
    QCOMPARE(entries[0].subtitle, QStringLiteral("۱۰۸۰p"));
    QCOMPARE(entries[0].url, QStringLiteral("https://cdn.example/f.mkv"));
    QCOMPARE(entries[0].poster, QStringLiteral("https://i/p.jpg"));
    QCOMPARE(entries[0].duration, 3600);
    QCOMPARE(entries[1].title, QStringLiteral("Bare Full"));
    QCOMPARE(entries[1].postType, QStringLiteral("tv_show"));
    QCOMPARE(entries[1].cover, QStringLiteral("https://i/c.jpg"));

    const QList<TestRequest> history = m_server->requests("/api/user/watch-history");
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0].queryValue("per_page"), QStringLiteral("20"));
    QCOMPARE(history[0].header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(history[0].header("Pragma"), QByteArray("no-cache"));
    // Of the first 8 records only "bare" and the 4 "d" records lack something.
    QCOMPARE(m_server->requests("/api/posts/bare").size(), 1);
    // These are files 20 to 23, the fifth to eighth record. Sharing a slug does not merge their
    // requests, and files 24 to 29 go without a detail.
    QCOMPARE(m_server->requests("/api/posts/d").size(), 4);

    // The cache holds the finished entries, without duplicates. The stream URL is kept neither in
    // the entry nor in its "file"; the thumbnail serves as poster and cover, and the post type the
    // record lacked has become "movie".
    const Json cached = cacheJson();
    QCOMPARE(cached.size(), 12u);
    QCOMPARE(cached[0], (Json{{"title", "T"}, {"subtitle", "۱۰۸۰p"}, {"poster", "https://i/p.jpg"},
                              {"cover", "https://i/p.jpg"}, {"post_id", 59}, {"file_id", 9},
                              {"post_type", "movie"}, {"position", 100}, {"duration", 3600},
                              {"file", {{"id", 9}, {"quality", "1080"}}}}));
}

void LastPlaybacksTest::serviceFailing_data()
{
    QTest::addColumn<Json>("cache");
    QTest::addColumn<Json>("local");
    QTest::addColumn<QString>("expected");
    // Entries are matched by file id, so the local one is dropped as a duplicate although its 700
    // is further on than 600.
    QTest::newRow("the cached entry wins over the local one of its file")
        << Json::array({{{"title", "C"}, {"file_id", 5}, {"position", 600}}})
        << Json{{"title", "L"}, {"file_id", 5}, {"position", 700}} << QStringLiteral("5@600");
    // The missing file id reads as 0 and does not rule the local entry out, whereas a cached entry
    // with file 0 is dropped.
    QTest::newRow("no cache: the local entry without a file")
        << Json::array() << Json{{"title", "L"}, {"post_id", 3}, {"position", 70}} << QStringLiteral("0@70");
}

void LastPlaybacksTest::serviceFailing()
{
    QFETCH(Json, cache);
    QFETCH(Json, local);
    QFETCH(QString, expected);
    setCache(cache);
    setLocal(local);
    m_server->on("GET", "/api/user/watch-history", TestResponse::withStatus(500));
    signIn();
    QCOMPARE(keys(waitTask(loadLastPlaybacksFromApi())), expected);
}

void LastPlaybacksTest::slowDetailLeavesTheRecordWithout()
{
    m_server->on("GET", "/api/user/watch-history",
                 TestResponse::json(R"({"data":[{"position":9,"file_id":3,"post_slug":"slow","title":"Own"}]})"));
    m_server->on("GET", "/api/posts/slow", TestResponse::hold());
    signIn();
    // The detail request gets no answer, so the load has to give up on it after 50 ms and keep the
    // record's own title.
    const auto entries = waitTask(loadLastPlaybacksFromApi({.detailTimeout = std::chrono::milliseconds(50)}));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].title, QStringLiteral("Own"));
    // Ends the held request while the server still exists, before cleanup() destroys it.
    m_server->closeAllConnections();
}

// The Q_OBJECT class is declared in a source file, so its moc output is included after it; without
// that its meta-object would be undefined at link time.
APP_TEST_MAIN(LastPlaybacksTest)
#include "tst_last_playbacks.moc"
