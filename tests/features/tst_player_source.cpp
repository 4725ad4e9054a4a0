/*
 * Checks how a request to play something becomes a PlayerSource, and how playlists, labels and
 * merged file data are derived from JSON records. Requests arrive as program arguments, either
 * naming a file or holding the JSON itself, and are loaded through a task that waitTask() runs to
 * its end. The playlist of a post is fetched through the shared api(), which the test first points
 * at a local TestServer. summary() and ids() flatten the results into one string, so a data row
 * can state the whole expected outcome.
 */
#include "data/api_client.h"
#include "features/playback/player_source.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Lets Json travel through QVariant, which addColumn and QFETCH need for the file column of
// playlistLabel.
Q_DECLARE_METATYPE(Json)

using testsupport::waitTask;

namespace {

// The source's fields that the argument cases look at.
QString summary(const std::optional<PlayerSource> &source)
{
    // A missing source reads "none"; otherwise the fields are joined with bars. With an empty
    // playlist two bars meet, as in "A|12|95|movie||no file".
    if (!source)
        return QStringLiteral("none");
    QStringList playlist;
    for (const PlayerPlaylistItem &item : source->playlist())
        playlist << QStringLiteral("%1:%2").arg(item.fileId()).arg(item.url());
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(source->title())
        .arg(source->postId())
        .arg(source->resumePosition())
        .arg(source->postType(), playlist.join(u' '), source->file() ? QStringLiteral("file") : QStringLiteral("no file"));
}

// Order and duplicates stay visible in the result, so the comparison covers both.
QString ids(const QList<PlayerPlaylistItem> &items)
{
    QStringList out;
    for (const PlayerPlaylistItem &item : items)
        out << QStringLiteral("%1=%2").arg(item.fileId()).arg(item.url());
    return out.join(u',');
}

// The post id is text and the position has a fraction on purpose: they are expected as 12 and 95.
// No post type is given, and "movie" is expected in its place.
const char kRequest[] = R"({"window":"player","source":{"title":"A","post_id":"12","resume_position":95.9}})";

} // namespace

class PlayerSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arguments_data();
    void arguments();
    void deviceGivesNoneAtOnce();
    void windowJsonTypes();
    void copyWithKeepsTheTitleAndArtwork();
    void playlistLabel_data();
    void playlistLabel();
    void playlistForPost_data();
    void playlistForPost();
    void subtitleAndMerge();
};

// A request file is removed only once it has yielded a source: both rows that read one expect it
// gone. In the rows that give "none" the file has to stay, because it may be something other than
// a request.
void PlayerSourceTest::arguments_data()
{
    // "{file}" stands for a file holding `content` (none when content is null); "{dir}" for a folder.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("fileRemains");
    QTest::newRow("file with blanks around its path, read and deleted")
        << QStringLiteral("--player-source-file=  {file}  ") << QByteArray(kRequest)
        << QStringLiteral("A|12|95|movie||no file") << false;
    QTest::newRow("the other prefix")
        << QStringLiteral("tarnel-player-source-file={file}") << QByteArray(kRequest)
        << QStringLiteral("A|12|95|movie||no file") << false;
    QTest::newRow("bare prefix") << QStringLiteral("--player-source-file=") << QByteArray() << QStringLiteral("none") << true;
    QTest::newRow("a file holding no request stays")
        << QStringLiteral("--player-source-file={file}") << QByteArray(R"({"window":"main","source":{}})")
        << QStringLiteral("none") << true;
    // The argument names a file beside the one written, so the load finds nothing and the existing
    // file must be left in place.
    QTest::newRow("a missing file") << QStringLiteral("--player-source-file={file}.gone") << QByteArray("x")
                                    << QStringLiteral("none") << true;
    QTest::newRow("a folder is left alone") << QStringLiteral("--player-source-file={dir}") << QByteArray()
                                            << QStringLiteral("none") << true;
    QTest::newRow("inline request") << QString::fromUtf8(kRequest) << QByteArray()
                                    << QStringLiteral("A|12|95|movie||no file") << true;
    QTest::newRow("inline window main")
        << QStringLiteral(R"({"window":"main","source":{"title":"A"}})") << QByteArray() << QStringLiteral("none") << true;
    QTest::newRow("a plain path is not read") << QStringLiteral("{file}") << QByteArray(kRequest)
                                              << QStringLiteral("none") << true;
    QTest::newRow("a switch") << QStringLiteral("--fullscreen") << QByteArray() << QStringLiteral("none") << true;
    // The entry 5 is not a record and is dropped. The entry with only a url is kept, with id 0 and
    // the number 7 turned into text, which gives "3:u 0:7".
    QTest::newRow("mixed playlist")
        << QStringLiteral(R"({"window":"player","source":{"title":"B","file":{"id":3},)"
                          R"("playlist":[{"file":{"id":3},"url":"u"},5,{"url":7}]}})")
        << QByteArray() << QStringLiteral("B|0|0|movie|3:u 0:7|file") << true;
}

void PlayerSourceTest::arguments()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(bool, fileRemains);
    QTemporaryDir dir;
    // The blank inside the name shows that trimming touches only the ends of the path.
    const QString path = dir.filePath(QStringLiteral("request file.json"));
    {
        // The file is created for each row, with no bytes where content is null, so fileRemains
        // has something to look at even if the argument does not mention it. The inner scope
        // closes the file, so its content is written out before the load starts.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    argument.replace(QStringLiteral("{file}"), path).replace(QStringLiteral("{dir}"), dir.filePath("folder"));
    const auto source = waitTask(loadPlayerSourceFromEntrypointArguments({QStringLiteral("tarnel"), argument}));
    QCOMPARE(summary(source), expected);
    QCOMPARE(QFile::exists(path), fileRemains);
    // Holds for all rows: no argument, not even one that names the folder, may remove it.
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
}

void PlayerSourceTest::deviceGivesNoneAtOnce()
{
    // Would never end if read to its end.
    QVERIFY(!waitTask(loadPlayerSourceFromEntrypointArguments({QStringLiteral("--player-source-file=/dev/zero")})));
    QVERIFY(QFileInfo::exists(QStringLiteral("/dev/zero")));
    QVERIFY(!waitTask(loadPlayerSourceFromEntrypointArguments({})));
}

// Fields of the wrong type are converted or dropped, not refused. The number 7 becomes the text
// "7", null an empty text, "12.5" gives 0 because it is not a whole number, and -3.9 loses its
// fraction and gives -3. A file that is text counts as none, and a playlist that is an object as
// empty.
void PlayerSourceTest::windowJsonTypes()
{
    const PlayerSource source = PlayerSource::fromWindowJson(
        Json{{"title", 7}, {"url", nullptr}, {"post_id", "12.5"}, {"file_id", -3.9}, {"post_type", "tv_show"},
             {"file", "not a record"}, {"playlist", {{"a", 1}}}});
    QCOMPARE(source.title(), QStringLiteral("7"));
    QCOMPARE(source.url(), QString());
    QCOMPARE(source.postId(), 0);
    QCOMPARE(source.fileId(), -3);
    QCOMPARE(source.postType(), QStringLiteral("tv_show"));
    QVERIFY(!source.file());
    QVERIFY(source.playlist().isEmpty());
}

void PlayerSourceTest::copyWithKeepsTheTitleAndArtwork()
{
    PlayerSource::Fields fields;
    fields.title = "T";
    fields.poster = "p";
    fields.url = "old";
    fields.resumePosition = 40;
    // Only url and file id are named here; the fields left out of the initializer have to keep the
    // values of the source being copied.
    const PlayerSource copy = PlayerSource(fields).copyWith({.url = QStringLiteral("new"), .fileId = 9});
    QCOMPARE(copy.title(), QStringLiteral("T"));
    QCOMPARE(copy.poster(), QStringLiteral("p"));
    QCOMPARE(copy.url(), QStringLiteral("new"));
    QCOMPARE(copy.fileId(), 9);
    QCOMPARE(copy.resumePosition(), 40);
}

// The quality is written in Persian digits with a "p", the codec in lower case. A codec of blanks
// counts as absent and lets encode take its place; with none of them a general word is used.
void PlayerSourceTest::playlistLabel_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("label");
    QTest::newRow("quality and codec") << Json{{"quality", 720}, {"codec", "HEVC"}} << QStringLiteral("۷۲۰p hevc");
    QTest::newRow("encode when no codec") << Json{{"codec", " "}, {"encode", "X265"}} << QStringLiteral("x265");
    QTest::newRow("neither") << Json::object() << QStringLiteral("کیفیت");
}

void PlayerSourceTest::playlistLabel()
{
    QFETCH(Json, file);
    QFETCH(QString, label);
    QCOMPARE(PlayerPlaylistItem(Resource::fromJson(file), {}).label(), label);
}

void PlayerSourceTest::playlistForPost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the title's files, the current one last")
        << 200 << QStringLiteral("5=https://h/5.mkv,7=https://h/7.mkv,9=https://current");
    QTest::newRow("service failure: the current file alone") << 500 << QStringLiteral("9=https://current");
}

void PlayerSourceTest::playlistForPost()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    TestServer server;
    // Has to run before the playlist is requested, since the shared client would otherwise use
    // another base address.
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    Json files = Json::array();
    // The 0 stands for a file without a usable id and the second 5 for a duplicate. Both are to be
    // left out, so the four records yield 5 and 7, in the order received.
    for (int id : {5, 0, 7, 5})
        files.push_back({{"id", id}, {"quality", "720"}, {"url", "https://h/" + std::to_string(id) + ".mkv"}});
    // The body is the same for both statuses. With 500 its files must be ignored, and only the
    // current file remains.
    server.on("GET", "/api/user/posts/1/files",
              TestResponse::json(QByteArray::fromStdString(Json{{"data", files}}.dump()), status));
    // File 9 is not in the service's list, so it is appended. Its own url is replaced by the one
    // passed as the last argument.
    const auto items = waitTask(playerPlaylistForPost(Resource::fromJson(Json{{"id", 1}}),
                                                      Resource::fromJson(Json{{"id", 9}, {"url", "https://old"}}),
                                                      QStringLiteral("https://current")));
    QCOMPARE(ids(items), expected);
}

void PlayerSourceTest::subtitleAndMerge()
{
    // An empty episode falls back to episode_index, here 4. Each part is wrapped in Unicode
    // isolates (U+2068 and U+2069), so that Persian words and Latin letters cannot reorder each
    // other across the dot.
    QCOMPARE(playerSubtitleForFile(Resource::fromJson(Json{{"episode", ""}, {"episode_index", 4}, {"quality", "1080"}})),
             QStringLiteral("\u2068قسمت ۴\u2069 • \u2068۱۰۸۰p\u2069"));
    QCOMPARE(playerSubtitleForFile(Resource()), QString());
    // Values in the second record win only if they say something: the blank url does not replace
    // the known one, the new title does, and the null size is not added at all.
    const Resource merged = mergeFileData(Resource::fromJson(Json{{"id", 1}, {"url", "https://k"}, {"title", "old"}}),
                                          Resource::fromJson(Json{{"url", " "}, {"title", "new"}, {"size", nullptr}}));
    QCOMPARE(merged.json(), (Json{{"id", 1}, {"url", "https://k"}, {"title", "new"}}));
}

APP_TEST_MAIN(PlayerSourceTest)
#include "tst_player_source.moc"
