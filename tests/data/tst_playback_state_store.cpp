/*
 * Tests the store that keeps watch positions, the last playback and the subtitle settings in one
 * JSON file. Most tests write raw bytes or call save(), then compare the file itself and what the
 * store reads back from it. Two tests start child processes through functions registered by name
 * near the top: "burst" saves until it is killed, "members" saves a fixed number of positions next
 * to a second writer. The parent follows them over their standard streams and then inspects the
 * shared file. Each test and data row gets its own folder and store from init().
 */
#include "data/playback_state_store.h"
#include "platform/known_folders.h"
#include "child_process.h"
#include "log_since.h"
#include "test_files.h"
#include "test_main.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

using namespace std::chrono_literals;
using testsupport::announceAndAwaitGo;
using testsupport::expectCleanExit;
using testsupport::expectLine;
using testsupport::fileBytes;
using testsupport::startChild;
using testsupport::waitTask;
using testsupport::writeFileBytes;

namespace {

QString stateFolder(const QString &name)
{
    return testsupport::TestEnvironment::current()->root() + QStringLiteral("/state/") + name;
}

// The store asks a function for its folder. The lambda holds a copy of the name, so it stays valid
// after this call returns.
PlaybackStateFileStore::Settings inFolder(const QString &folder)
{
    return {[folder] { return folder; }};
}

Json fileJson(const QString &path)
{
    return jsonParse(fileBytes(path)).value_or(Json());
}

// --- Second processes; the folder comes as an argument. ---

// A whole state: the position under the key and the one inside the last playback come from one save.
Json burstPlayback(qint64 round)
{
    // The long title makes each write more than 20,000 bytes, so a file cut off in the middle
    // would show as undecodable.
    return {{"title", std::string(20000, 'x')}, {"file_id", 1}, {"position", round}};
}

// The folder is taken by value: the copy lives in the coroutine frame, while a reference could
// dangle after a suspension.
QCoro::Task<int> saveBurst(QString folder)
{
    PlaybackStateFileStore store(inFolder(folder));
    for (qint64 round = 1; round < 1000000; ++round) {
        // Named: GCC 12 mishandles aggregate temporaries inside co_await expressions.
        PlaybackStateFileStore::Changes changes{.watchKey = QStringLiteral("file:1"), .position = round,
                                                .lastPlayback = burstPlayback(round)};
        co_await store.save(std::move(changes));
        std::printf("%lld\n", static_cast<long long>(round));
        // Standard output is buffered when it goes to a pipe; without the flush the parent would
        // not see the rounds as they finish. A printed round is one whose save has completed.
        std::fflush(stdout);
    }
    co_return 0;
}

int burstChild(const QStringList &arguments)
{
    return waitTask(saveBurst(arguments.value(0)), 10min);
}

// Saves `count` positions under keys from `first` on; with "settings", a subtitle setting each time too.
QCoro::Task<int> saveMembers(QString folder, int first, int count, bool settings)
{
    PlaybackStateFileStore store(inFolder(folder));
    for (int i = 0; i < count; ++i) {
        PlaybackStateFileStore::Changes changes{.watchKey = QStringLiteral("file:%1").arg(first + i), .position = i};
        // Sizes run from 20 to 39 and offsets from 0 to 39, inside the bounds that
        // subtitleSettingsAreStoredClamped() shows, so the values reach the file unchanged.
        if (settings)
            changes.subtitleSettings = PlayerSubtitleSettings(20 + i % 20, i);
        co_await store.save(std::move(changes));
    }
    co_return 0;
}

int membersChild(const QStringList &arguments)
{
    // Waits until the parent has seen both writers ready, so that their saves overlap; exit code 3
    // tells that no go came.
    if (!announceAndAwaitGo("ready"))
        return 3;
    return waitTask(saveMembers(arguments.value(0), arguments.value(1).toInt(), arguments.value(2).toInt(),
                                arguments.value(3) == QLatin1String("settings")),
                    2min);
}

// The lambda runs while the program's globals are initialized, so the names are known before
// main() has to look up a child. The constant itself just gives the call a place.
const bool childrenRegistered = [] {
    testsupport::registerChild("burst", &burstChild);
    testsupport::registerChild("members", &membersChild);
    return true;
}();

} // namespace

class PlaybackStateStoreTest : public QObject {
    Q_OBJECT

    int m_case = 0;
    QString m_folder;
    std::unique_ptr<PlaybackStateFileStore> m_store;

    QString path() const { return m_store->filePath(); }

private Q_SLOTS:
    void init()
    {
        // init() runs for each data row too, so the counter gives each row a fresh path. Neither
        // folder level exists yet, which leaves creating them to the store.
        m_folder = stateFolder(QStringLiteral("case%1/nested").arg(++m_case));
        m_store = std::make_unique<PlaybackStateFileStore>(inFolder(m_folder));
    }

    void cleanup() { m_store.reset(); }

    void watchKey_data()
    {
        QTest::addColumn<qint64>("fileId");
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file id wins") << qint64(12) << "/a.mkv" << "https://h/a.mkv" << "file:12";
        QTest::newRow("a trimmed local path, padded") << qint64(0) << " ab " << "https://h/a.mkv" << "local:YWI=";
        // The id -3 is not usable and the path is empty, so the URL counts. Its UTF-8 bytes DB B7
        // 3E 3F encode to "27c-Pw=="; the standard alphabet would have "+" in place of "-".
        QTest::newRow("the URL-safe alphabet")
            << qint64(-3) << "" << QString::fromUtf8("\u06f7>?") << "url:27c-Pw==";
        QTest::newRow("a blank path falls to the URL") << qint64(0) << "  " << "abc" << "url:YWJj";
        QTest::newRow("nothing keeps no position") << qint64(0) << " " << "" << "";
    }

    void watchKey()
    {
        QFETCH(qint64, fileId);
        QFETCH(QString, localPath);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(playbackWatchKey(fileId, localPath, url), expected);
    }

    void firstSaveCreatesTheFolderAndHoldsOnlyThatPosition()
    {
        QVERIFY(!QDir(m_folder).exists());
        waitTask(m_store->save({.watchKey = QStringLiteral("file:12"), .position = 300}));
        // Compared as bytes: the JSON is compact, and members that were not given are absent
        // rather than null.
        QCOMPARE(fileBytes(path()), QByteArray(R"({"watch_positions":{"file:12":300}})"));
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("file:12"))), std::optional<qint64>(300));

        // A key without a position and a position under an empty key both store nothing, and
        // neither may disturb the 300 already there.
        waitTask(m_store->save({.watchKey = QStringLiteral("file:12")}));
        waitTask(m_store->save({.watchKey = QStringLiteral(""), .position = 5}));
        QCOMPARE(fileBytes(path()), QByteArray(R"({"watch_positions":{"file:12":300}})"));
    }

#ifndef Q_OS_WIN
    // Positions and the last title say what the user watched: the file is its owner's alone, from the
    // first save on, and an older file left readable by others is narrowed by the next save.
    void fileIsOwnerOnly()
    {
        constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // On Unix Qt reports the current user's rights a second time through the User flags. They
        // are masked out, so that the comparison covers owner, group and others.
        const auto mode = [this] {
            return QFile::permissions(path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        waitTask(m_store->save({.watchKey = QStringLiteral("file:1"), .position = 10}));
        QCOMPARE(mode(), kOwnerOnly);
        waitTask(m_store->save({.watchKey = QStringLiteral("file:1"), .position = 20}));
        QCOMPARE(mode(), kOwnerOnly);

        constexpr auto kWide = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path(), kWide));
        // A read leaves the wide permissions as they are; it takes a save to narrow them.
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("file:1"))), std::optional<qint64>(20));
        QCOMPARE(mode(), kWide);
        waitTask(m_store->save({.watchKey = QStringLiteral("file:1"), .position = 30}));
        QCOMPARE(mode(), kOwnerOnly);
    }
#endif

    void unknownMembersSurvive()
    {
        // Positions are merged key by key, and even "x", whose value is no position, is kept. The
        // last playback is replaced as a whole, so nothing of the old one shows through.
        writeFileBytes(path(), R"({"future":{"a":[1,2]},"watch_positions":{"file:1":5,"x":"y"},"last_playback":{"title":"old"}})");
        waitTask(m_store->save({.watchKey = QStringLiteral("file:2"), .position = 7,
                                .lastPlayback = Json{{"title", "تازه"}, {"position", 7}}}));
        QCOMPARE(fileJson(path()), (Json{{"future", {{"a", {1, 2}}}},
                                         {"watch_positions", {{"file:1", 5}, {"x", "y"}, {"file:2", 7}}},
                                         {"last_playback", {{"title", "تازه"}, {"position", 7}}}}));
        QCOMPARE(waitTask(m_store->lastPlayback()), std::optional<Json>(Json{{"title", "تازه"}, {"position", 7}}));
    }

    void unusableContentReadsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("setAside");   // a blank file holds nothing to keep
        QTest::newRow("not JSON") << QByteArray("{\"watch_positions\":{\"file:1\":") << true;
        QTest::newRow("a JSON array") << QByteArray(R"([{"last_playback":{"title":"a"}}])") << true;
        QTest::newRow("blank") << QByteArray(" \n") << false;
        QTest::newRow("a text") << QByteArray(R"("last_playback")") << true;
    }

    void unusableContentReadsEmpty()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, setAside);
        writeFileBytes(path(), content);
        QFile::remove(path() + QStringLiteral(".corrupt.bak"));
        const testsupport::LogSince log;
        QCOMPARE(waitTask(m_store->lastPlayback()), std::nullopt);
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("file:1"))), std::nullopt);
        QCOMPARE(waitTask(m_store->subtitleSettings()), std::nullopt);

        waitTask(m_store->save({.subtitleSettings = PlayerSubtitleSettings(30, 4)}));
        QCOMPARE(fileBytes(path()), QByteArray(R"({"subtitle_settings":{"font_size":30.0,"vertical_offset":4.0}})"));
        const QString backup = path() + QStringLiteral(".corrupt.bak");
        // The backup must hold the old bytes unchanged. For the blank file no backup is expected,
        // and the missing file reads as empty bytes.
        QCOMPARE(fileBytes(backup), setAside ? content : QByteArray());
        // Three reads and one save have met the same bad content, yet it is reported once.
        const QStringList warnings = log.lines(QStringLiteral("corrupt file set aside"));
        QCOMPARE(warnings.size(), setAside ? 1 : 0);
        if (setAside) {
            QVERIFY(warnings.first().contains(QStringLiteral("[WARN]")));
            QVERIFY(warnings.first().contains(QStringLiteral(R"("store":"playback state")")));
            QVERIFY(warnings.first().contains(backup));
        }
    }

    void subtitleSettingsAreStoredClamped_data()
    {
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("storedFontSize");
        QTest::addColumn<double>("storedOffset");
        // The bounds are 18 to 48 for the font size and -72 to 160 for the offset; each row pushes
        // the two values in opposite directions.
        QTest::newRow("above and below") << 60.0 << -100.0 << 48.0 << -72.0;
        QTest::newRow("below and above") << 10.0 << 161.0 << 18.0 << 160.0;
        QTest::newRow("within") << 22.5 << -3.0 << 22.5 << -3.0;
    }

    void subtitleSettingsAreStoredClamped()
    {
        QFETCH(double, fontSize);
        QFETCH(double, offset);
        QFETCH(double, storedFontSize);
        QFETCH(double, storedOffset);
        waitTask(m_store->save({.subtitleSettings = PlayerSubtitleSettings(fontSize, offset)}));
        const Json file = fileJson(path());
        QCOMPARE(jsonAt(file, "subtitle_settings"), (Json{{"font_size", storedFontSize}, {"vertical_offset", storedOffset}}));
        QCOMPARE(waitTask(m_store->subtitleSettings()), PlayerSubtitleSettings(storedFontSize, storedOffset));
    }

    void storedValuesAreReadTolerantly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<qint64>>("position");
        QTest::addColumn<std::optional<double>>("fontSize");
        QTest::addColumn<std::optional<double>>("offset");
        const auto none = std::optional<qint64>();
        QTest::newRow("a position as integer text")
            << QByteArray(R"({"watch_positions":{"k":"45"}})") << std::optional<qint64>(45) << std::optional<double>()
            << std::optional<double>();
        // Text counts as a position when it is a whole number: "45" gives 45, but "4.5" gives
        // none, although the real number 44.5 below is rounded to 45.
        QTest::newRow("a position as real text")
            << QByteArray(R"({"watch_positions":{"k":"4.5"}})") << none << std::optional<double>()
            << std::optional<double>();
        QTest::newRow("a real position is rounded")
            << QByteArray(R"({"watch_positions":{"k":44.5}})") << std::optional<qint64>(45) << std::optional<double>()
            << std::optional<double>();
        QTest::newRow("a position that is no number")
            << QByteArray(R"({"watch_positions":{"k":true}})") << none << std::optional<double>()
            << std::optional<double>();
        QTest::newRow("positions that are no object")
            << QByteArray(R"({"watch_positions":["k"],"subtitle_settings":"big"})") << none << std::optional<double>()
            << std::optional<double>();
        // A font size given as text is not converted, unlike a position. The object is there, so
        // settings are still returned, with the defaults 28 and 0 instead of "36" and the missing
        // offset.
        QTest::newRow("a text size and no offset")
            << QByteArray(R"({"subtitle_settings":{"font_size":"36"}})") << none << std::optional<double>(28)
            << std::optional<double>(0);
        QTest::newRow("stored values out of bounds")
            << QByteArray(R"({"subtitle_settings":{"font_size":4,"vertical_offset":900}})") << none
            << std::optional<double>(18) << std::optional<double>(160);
    }

    void storedValuesAreReadTolerantly()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<qint64>, position);
        QFETCH(std::optional<double>, fontSize);
        QFETCH(std::optional<double>, offset);
        writeFileBytes(path(), content);
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("k"))), position);
        const auto settings = waitTask(m_store->subtitleSettings());
        // A row without a font size expects no settings at all. A row with one must give an offset
        // too, because both are dereferenced below.
        QCOMPARE(settings.has_value(), fontSize.has_value());
        if (settings) {
            QCOMPARE(settings->fontSize(), *fontSize);
            QCOMPARE(settings->verticalOffset(), *offset);
        }
    }

    void readsSeeTheSavesIssuedBeforeThem()
    {
        // All four calls are made before one is awaited. The read must give 2: it takes its place
        // after the second save and before the third, whatever order the tasks are waited for in.
        // The remaining saves are awaited so that their errors surface and the last read follows
        // them.
        auto first = m_store->save({.watchKey = QStringLiteral("file:3"), .position = 1});
        auto second = m_store->save({.watchKey = QStringLiteral("file:3"), .position = 2});
        auto read = m_store->watchPosition(QStringLiteral("file:3"));
        auto third = m_store->save({.watchKey = QStringLiteral("file:3"), .position = 3});
        QCOMPARE(waitTask(std::move(read)), std::optional<qint64>(2));
        waitTask(std::move(first));
        waitTask(std::move(second));
        waitTask(std::move(third));
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("file:3"))), std::optional<qint64>(3));
    }

    void aFailedSaveFailsOnlyItself()
    {
        // A file where the folder should be: the folder cannot be made.
        writeFileBytes(m_folder, "not a folder");
        auto failing = m_store->save({.watchKey = QStringLiteral("file:1"), .position = 1});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(std::move(failing)));

        QVERIFY(QFile::remove(m_folder));
        // The same store is used again once the obstacle is gone, which shows that an earlier
        // failure does not block later saves.
        waitTask(m_store->save({.watchKey = QStringLiteral("file:1"), .position = 2}));
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("file:1"))), std::optional<qint64>(2));
    }

    void anUnreadableFileIsNotOverwritten()
    {
        QVERIFY(QDir().mkpath(path()));   // a folder in the file's place cannot be read as a file
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(m_store->subtitleSettings()));
        // A save keeps the members it was not given, so it needs the old content first. If that
        // cannot be read, it has to fail; treating it as empty, as with undecodable content, would
        // lose the state.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 waitTask(m_store->save({.watchKey = QStringLiteral("file:1"), .position = 1})));
        QVERIFY(QFileInfo(path()).isDir());
    }

    void killedWriterAlwaysLeavesAWholeState()
    {
        // The runs share one folder, so from the second on the writer starts from a file that a
        // killed process left behind.
        for (int run = 1; run <= 8; ++run) {
            QProcess child;
            startChild(child, QStringLiteral("burst"), {m_folder});
            // Let it get into its burst of saves, then kill it somewhere in one of them.
            const int rounds = 2 + QRandomGenerator::global()->bounded(6);
            QByteArray lines;
            // Between 2 and 7 finished saves are awaited, so the file surely exists before the
            // kill. Output arrives in pieces of any size, hence the count over all that was read
            // so far.
            QVERIFY(testsupport::waitUntil([&] {
                lines += child.readAllStandardOutput();
                return lines.count('\n') >= rounds;
            }, 30s));
            // A random pause of 0 to 14 ms moves the kill to a different point of a save.
            QTest::qWait(QRandomGenerator::global()->bounded(15));
            child.kill();   // SIGKILL
            QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(10000));

            const auto parsed = jsonParse(fileBytes(path()));
            QVERIFY2(parsed && parsed->is_object(), "the file was torn");
            // One save writes both values, so a position that differed from the one in the last
            // playback would reveal a file mixed from two saves. Which round survives depends on
            // the kill and is not checked.
            const Json &position = jsonAt(jsonAt(*parsed, "watch_positions"), "file:1");
            QVERIFY(position.is_number_integer());
            QCOMPARE(jsonAt(*parsed, "last_playback"), burstPlayback(position.get<qint64>()));
        }
        // A lock the killed writer held does not stop this process.
        waitTask(m_store->save({.watchKey = QStringLiteral("file:2"), .position = 9}));
        QCOMPARE(waitTask(m_store->watchPosition(QStringLiteral("file:2"))), std::optional<qint64>(9));
        QVERIFY(jsonAt(fileJson(path()), "last_playback").is_object());
    }

    void twoProcessesSavingDifferentMembersLoseNeither()
    {
        const int count = 40;
        QProcess left;
        QProcess right;
        // The key ranges 1 to 40 and 1001 to 1040 do not meet, but both processes rewrite the same
        // file. If one saved from content read before the other's save, that other position would
        // vanish.
        startChild(left, QStringLiteral("members"), {m_folder, QStringLiteral("1"), QString::number(count)});
        startChild(right, QStringLiteral("members"),
                   {m_folder, QStringLiteral("1001"), QString::number(count), QStringLiteral("settings")});
        // Both children must be up before either gets its go; otherwise the first could be done
        // before the second has started.
        for (QProcess *child : {&left, &right})
            expectLine(*child, "ready");
        left.write("go\n");
        right.write("go\n");
        expectCleanExit(left);
        expectCleanExit(right);

        const Json file = fileJson(path());
        const Json &positions = jsonAt(file, "watch_positions");
        QCOMPARE(positions.size(), size_t(2 * count));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(jsonAt(positions, "file:" + std::to_string(1 + i)), Json(i));
            QCOMPARE(jsonAt(positions, "file:" + std::to_string(1001 + i)), Json(i));
        }
        // Only the right-hand process writes settings, so its last round decides: with i = 39 the
        // size is 20 + 19 = 39 and the offset 39.
        QCOMPARE(jsonAt(file, "subtitle_settings"),
                 (Json{{"font_size", 20.0 + (count - 1) % 20}, {"vertical_offset", double(count - 1)}}));
    }

    void processWideStoreLivesInTheSupportFolder()
    {
        PlaybackStateFileStore &store = windowsPlaybackStateStore();
        // Comparing addresses shows that repeated calls give the same object, so callers in this
        // process share one store. The test looks at the path alone and saves nothing there.
        QCOMPARE(&store, &windowsPlaybackStateStore());
        QCOMPARE(store.filePath(), QDir(KnownFolders::applicationSupport()).filePath("playback_state.v1.json"));
    }
};

APP_TEST_MAIN(PlaybackStateStoreTest)
#include "tst_playback_state_store.moc"
