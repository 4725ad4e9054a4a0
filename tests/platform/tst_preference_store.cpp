/*
 * Runs PreferenceStore against a real JSON file, with its backup and lock files beside it, and
 * compares what the store answers from memory with what is on disk. Tests that need a second
 * process start a child by name; most such children load the store, print "loaded" and wait for
 * "go" on their input, so the test controls what each process knew when it wrote. Other tests play
 * the second process themselves by holding the lock file or rewriting the preference file
 * directly. The store is shared by the whole process, so init() drops it, clears hooks and timings
 * and deletes the files before each test.
 */
#include "platform/preference_store.h"
#include "child_process.h"
#include "log_since.h"
#include "test_files.h"
#include "test_main.h"
#include "wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>

#include <atomic>
#include <string>

// Lets Json travel through the QVariant-based columns of Qt Test. It has to stand at global scope,
// ahead of the first addColumn<Json> or QFETCH that uses it.
Q_DECLARE_METATYPE(Json)

using namespace std::chrono_literals;
using testsupport::announceAndAwaitGo;
using testsupport::expectCleanExit;
using testsupport::expectLine;
using testsupport::fileBytes;
using testsupport::startChild;
using testsupport::waitTask;
using testsupport::writeFileBytes;

namespace {

// Turns the asynchronous open into a plain call. Repeated calls give the same store until
// resetForTests(), after which a test has to fetch the pointer again.
PreferenceStore *openStore()
{
    return waitTask(PreferenceStore::open());
}

// True once the pending changes are in the file. False, for instance when the lock stays busy for
// too long, leaves them pending for a later write.
bool flushStore(PreferenceStore *store)
{
    return waitTask(store->flush());
}

// Reads the disk without going through the store, so a wrong value in memory cannot hide a wrong
// file. Text that does not parse becomes a null Json, which equals none of the expected objects.
Json fileJson()
{
    return jsonParse(fileBytes(PreferenceStore::filePath())).value_or(Json());
}

// Has to match the name the store gives a file it sets aside, since tests both plant a file here
// and look for one.
QString backupPath()
{
    return PreferenceStore::filePath() + QStringLiteral(".corrupt.bak");
}

// Has to match the store's own lock name: tests take a QLockFile on this path to act as a
// competing process.
QString lockPath()
{
    return PreferenceStore::filePath() + QStringLiteral(".lock");
}

// The streamed value names its own writer and write, so any tear shows in its length or letters.
const qsizetype kStreamFill = 300000;

// Run 2, round 3 gives "2.3:" followed by 300000 times 'r', as (2 * 7 + 3) % 26 is 17.
// Neighbouring rounds use different letters, so a mix of two writes cannot pass for either.
QString streamValue(int run, qint64 round)
{
    return QStringLiteral("%1.%2:").arg(run).arg(round) + QString(kStreamFill, QChar(u'a' + int((run * 7 + round) % 26)));
}

// The writer and write of an intact streamed value, else nothing.
std::optional<std::pair<int, qint64>> intactStreamValue(const Json &file)
{
    const Json &value = jsonAt(file, "corvane.big");
    // A file that did not parse arrives here as a null Json and counts as not intact.
    if (!value.is_string())
        return std::nullopt;
    const QString text = toQString(value.get<std::string>());
    // Without a colon indexOf gives -1 and left(-1) keeps the whole text; the checks below then
    // reject it.
    const QStringList head = text.left(text.indexOf(u':')).split(u'.');
    if (head.size() != 2)
        return std::nullopt;
    const int run = head[0].toInt();
    const qint64 round = head[1].toLongLong();
    // Rebuilding the value from its own header checks length and letters at once. It also catches
    // a header that is not numeric, because toInt turns that into 0 and the rebuilt text differs.
    if (text != streamValue(run, round))
        return std::nullopt;
    return std::pair{run, round};
}

// --- Second processes. They share the test's folders through the environment. ---

QCoro::Task<int> writeKeys(QString prefix, int count)
{
    PreferenceStore *store = co_await PreferenceStore::open();
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        store->setInt(prefix + QString::number(i), i);
        // The await stands left of &&, so one failed flush does not skip the later ones, yet the
        // result stays false.
        ok = co_await store->flush() && ok;   // a file write per key, so the two processes interleave
    }
    // Zero stands for success, both as the child's result and where a test runs this coroutine in
    // its own process.
    co_return ok ? 0 : 1;
}

// Loads first and starts writing only when told, so that the writers start together.
int writerChild(const QStringList &arguments)
{
    // The load happens here, so the open() inside writeKeys finds the store ready and the first
    // write follows "go" without delay.
    openStore();
    announceAndAwaitGo("loaded");
    // A missing argument reads as an empty prefix or a count of 0, and a count of 0 writes
    // nothing.
    return waitTask(writeKeys(arguments.value(0), arguments.value(1).toInt()));
}

// Loads, says so, and writes one key only when told: its memory still holds what it loaded.
int lateWriterChild(const QStringList &)
{
    PreferenceStore *store = openStore();
    announceAndAwaitGo("loaded");
    // The parent has already removed "a" from the file by now, so this holds only if the memory is
    // still the older copy. The separate code 2 tells a wrong set-up from a failed write.
    if (!store->contains(QStringLiteral("a")))
        return 2;
    store->setString(QStringLiteral("c"), QStringLiteral("3"));
    return flushStore(store) ? 0 : 1;
}

QCoro::Task<int> streamWrites(int run)
{
    PreferenceStore *store = co_await PreferenceStore::open();
    for (qint64 round = 1; round < 100000; ++round) {
        store->setString(QStringLiteral("big"), streamValue(run, round));
        // The result is dropped on purpose of the loop's job: it only has to keep writes coming
        // until the test kills the process.
        co_await store->flush();
    }
    co_return 0;
}

// Takes no part in the "loaded" and "go" exchange; it writes from the start, and the test watches
// the file to see how far it got.
int streamChild(const QStringList &arguments)
{
    return waitTask(streamWrites(arguments.value(0).toInt()), 10min);
}

// Adds one to a shared counter per update, each against what the file holds at that moment.
QCoro::Task<int> countUp(int count)
{
    PreferenceStore *store = co_await PreferenceStore::open();
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        // The callback gets the value from the file, not from this process's memory, which is what
        // lets several processes count together. As in writeKeys, the await comes before && so
        // each update is tried.
        ok = co_await store->update(QStringLiteral("counter"), [](const std::optional<Json> &stored) {
            // A missing key counts as zero: the first update stores 1, and a stored 41 becomes 42.
            return Json(stored ? stored->get<qint64>() + 1 : 1);
        }) && ok;
    }
    co_return ok ? 0 : 1;
}

int counterChild(const QStringList &arguments)
{
    openStore();
    announceAndAwaitGo("loaded");
    return waitTask(countUp(arguments.value(0).toInt()), 2min);
}

// The constant exists for its initialiser, which registers the children during static
// initialisation without a call from the tests. The names have to match those given to startChild.
const bool childrenRegistered = [] {
    testsupport::registerChild("counter", &counterChild);
    testsupport::registerChild("writer", &writerChild);
    testsupport::registerChild("late-writer", &lateWriterChild);
    testsupport::registerChild("stream", &streamChild);
    return true;
}();

} // namespace

// Qt Test runs init() before each test function and each data row. A slot ending in _data fills
// the rows that the slot of the same name then fetches.
class PreferenceStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failed check returns from a test at once and leaves its hooks, timings and files behind,
    // so the clearing is done here and not at the end of each test.
    void init()
    {
        PreferenceStore::resetForTests();
        PreferenceStore::setLoadHook({});
        PreferenceStore::setTimings({});
        PreferenceStore::setWriteHookForTests({});
        for (const QString &path : {PreferenceStore::filePath(), backupPath(), lockPath()})
            QFile::remove(path);
    }

    // init() runs only ahead of a test, so the store of the last one has to be dropped here.
    void cleanupTestCase() { PreferenceStore::resetForTests(); }

    void valuesKeepTheirTypesAcrossRestart_data()
    {
        QTest::addColumn<Json>("value");
        // The exact bytes expected after the colon, which pins the type in the file as well as the
        // value.
        QTest::addColumn<QByteArray>("fileForm");
        QTest::newRow("Persian text") << Json("سلام، دنیا") << QByteArray("\"سلام، دنیا\"");
        QTest::newRow("empty text") << Json("") << QByteArray("\"\"");
        QTest::newRow("integer") << Json(qint64(42)) << QByteArray("42");
        // This is -(2^53 + 1). A double would round it to -9007199254740992, so the row fails if
        // integers pass through a real anywhere.
        QTest::newRow("integer beyond a real's precision")
            << Json(qint64(-9007199254740993)) << QByteArray("-9007199254740993");
        QTest::newRow("largest integer") << Json(std::numeric_limits<qint64>::max())
                                         << QByteArray("9223372036854775807");
        QTest::newRow("boolean") << Json(false) << QByteArray("false");
        // Written as plain 3 it would come back as an integer, and getDouble would no longer be
        // the reader that answers.
        QTest::newRow("real with a zero fraction stays a real") << Json(3.0) << QByteArray("3.0");
        QTest::newRow("real") << Json(0.1) << QByteArray("0.1");
        QTest::newRow("string list") << Json{"a", "ب", ""} << QByteArray("[\"a\",\"ب\",\"\"]");
        // Json::array() is needed here, because an empty Json{} would be null and not a list.
        QTest::newRow("empty string list") << Json::array() << QByteArray("[]");
    }

    void valuesKeepTheirTypesAcrossRestart()
    {
        QFETCH(Json, value);
        QFETCH(QByteArray, fileForm);
        const QString key = QStringLiteral("value");
        PreferenceStore *store = openStore();
        // The setter follows from the JSON type of the row, so a new row needs no code here unless
        // it brings a new type. The default branch takes the arrays and expects only texts in
        // them.
        switch (value.type()) {
        case Json::value_t::string:
            store->setString(key, toQString(value.get<std::string>()));
            break;
        case Json::value_t::number_integer:
            store->setInt(key, value.get<qint64>());
            break;
        case Json::value_t::boolean:
            store->setBool(key, value.get<bool>());
            break;
        case Json::value_t::number_float:
            store->setDouble(key, value.get<double>());
            break;
        default: {
            QStringList list;
            for (const auto &item : value)
                list << toQString(item.get<std::string>());
            store->setStringList(key, list);
        }
        }
        QVERIFY(flushStore(store));
        // On disk the key carries its prefix and no blank follows the colon: the integer row looks
        // for "corvane.value":42.
        QVERIFY2(fileBytes(PreferenceStore::filePath()).contains("\"corvane.value\":" + fileForm),
                 fileBytes(PreferenceStore::filePath()).constData());

        // Drops the copy in memory, so the answers below can only come from the file.
        PreferenceStore::resetForTests();
        store = openStore();
        // Exactly one reader answers, with the value of the type it was stored as.
        int answers = 0;
        Json read;
        if (auto v = store->getString(key))
            ++answers, read = toStd(*v);
        if (auto v = store->getInt(key))
            ++answers, read = *v;
        if (auto v = store->getBool(key))
            ++answers, read = *v;
        if (auto v = store->getDouble(key))
            ++answers, read = *v;
        if (auto v = store->getStringList(key)) {
            // Starting from an array matters for the empty list: with nothing to push, read would
            // otherwise stay null and differ from [].
            ++answers, read = Json::array();
            for (const QString &item : *v)
                read.push_back(toStd(item));
        }
        QCOMPARE(answers, 1);
        // Json compares 3 and 3.0 as equal, so the second condition is what notices a real that
        // came back as an integer.
        QVERIFY2(read == value && read.is_number_float() == value.is_number_float(), qPrintable(jsonDump(read)));
        QCOMPARE(store->keys(), QStringList{key});
    }

    void concurrentFirstOpensShareOneLoad()
    {
        // Shared with the hook, which stays installed after this function returns, and atomic so
        // that the count holds whichever thread runs the load.
        auto loads = std::make_shared<std::atomic<int>>(0);
        PreferenceStore::setLoadHook([loads](Json &) { ++*loads; });
        auto first = PreferenceStore::open();
        // Started before the first open is awaited, so both ask while no store is loaded yet.
        auto second = PreferenceStore::open();
        QVERIFY(!PreferenceStore::loaded());
        PreferenceStore *a = waitTask(std::move(first));
        PreferenceStore *b = waitTask(std::move(second));
        QVERIFY(a);
        QCOMPARE(a, b);
        QCOMPARE(PreferenceStore::loaded(), a);
        // A third open, after the load, gets the same store; the count below shows that it did not
        // load again either.
        QCOMPARE(openStore(), a);
        QCOMPARE(loads->load(), 1);
    }

    // Each row is one change made while the write of "a" = "1" is held up, together with the whole
    // file expected afterwards.
    void changeMadeWhileAWriteIsInFlightIsWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");   // null: the key is removed
        QTest::addColumn<Json>("expected");
        QTest::newRow("the written key changed again") << "a" << Json("2") << Json{{"corvane.a", "2"}};
        QTest::newRow("another key") << "b" << Json("2") << Json{{"corvane.a", "1"}, {"corvane.b", "2"}};
        // Removing the last key leaves an empty object in the file, not a missing or empty file.
        QTest::newRow("the written key removed") << "a" << Json() << Json::object();
    }

    void changeMadeWhileAWriteIsInFlightIsWritten()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(Json, expected);
        PreferenceStore *store = openStore();
        auto inFlight = std::make_shared<QSemaphore>();
        auto goOn = std::make_shared<QSemaphore>();
        // Holds each write between two semaphores: inFlight tells the test that a write has begun,
        // goOn keeps it there until the test allows it. The 20-second limits end the wait if the
        // other side never comes.
        PreferenceStore::setWriteHookForTests([inFlight, goOn] {
            inFlight->release();
            goOn->tryAcquire(1, 20000);
        });
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        // This blocks the test's thread without turning its event loop, so the write has to begin
        // on another thread, and without a flush() to prompt it.
        QVERIFY(inFlight->tryAcquire(1, 20000));
        if (value.is_null())
            store->remove(key);
        else
            store->setString(key, toQString(value.get<std::string>()));
        // Two permits: one for the write being held, one for the write that must follow with the
        // later change.
        goOn->release(2);
        QVERIFY(flushStore(store));
        QCOMPARE(fileJson(), expected);

        // With the hook still in place, any further write would wait for a permit that nobody
        // gives.
        PreferenceStore::setWriteHookForTests({});
        PreferenceStore::resetForTests();
        store = openStore();
        // The file's names carry the prefix and the store's readers take them without it, so
        // "corvane.a" is asked for as "a".
        const qsizetype prefix = PreferenceStore::keyPrefix().size();
        for (const auto &[name, stored] : expected.items())
            QCOMPARE(store->getString(toQString(name).mid(prefix)), toQString(stored.get<std::string>()));
        QCOMPARE(store->keys().size(), qsizetype(expected.size()));
    }

    // One key passes through two integers, a removal and a text; only the last call may show, both
    // in memory at once and in the file after the flush.
    void writesLandInCallOrder()
    {
        PreferenceStore *store = openStore();
        store->setInt(QStringLiteral("k"), 1);
        store->setInt(QStringLiteral("k"), 2);
        store->remove(QStringLiteral("k"));
        store->setString(QStringLiteral("k"), QStringLiteral("three"));
        store->setBool(QStringLiteral("gone"), true);
        store->remove(QStringLiteral("gone"));
        QCOMPARE(store->getString(QStringLiteral("k")), QStringLiteral("three"));
        QVERIFY(!store->contains(QStringLiteral("gone")));
        QVERIFY(flushStore(store));
        // The extra parentheses keep the macro from splitting its arguments at the commas between
        // the braces.
        QCOMPARE(fileJson(), (Json{{"corvane.k", "three"}}));
    }

    // The child loads "a" and "b", then "a" is removed here, then the child writes "c". If a write
    // put the whole memory on disk, the child would bring "a" back; only its own change may reach
    // the file.
    void removedKeyStaysRemovedAfterAnotherProcessWrites()
    {
        PreferenceStore *store = openStore();
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        store->setString(QStringLiteral("b"), QStringLiteral("2"));
        QVERIFY(flushStore(store));

        QProcess child;
        startChild(child, QStringLiteral("late-writer"));
        // The removal has to wait for this line. A child that loaded later would not find "a" and
        // would exit with 2.
        expectLine(child, "loaded");
        store->remove(QStringLiteral("a"));
        QVERIFY(flushStore(store));
        child.write("go\n");
        expectCleanExit(child);
        QCOMPARE(fileJson(), (Json{{"corvane.b", "2"}, {"corvane.c", "3"}}));

        // A key this process never saw is removed from the file all the same.
        QVERIFY(!store->contains(QStringLiteral("c")));
        store->remove(QStringLiteral("c"));
        QVERIFY(flushStore(store));
        QCOMPARE(fileJson(), (Json{{"corvane.b", "2"}}));

        PreferenceStore::resetForTests();
        QCOMPARE(openStore()->keys(), QStringList{QStringLiteral("b")});
    }

    void twoProcessesWritingDifferentKeysKeepBoth()
    {
        const int count = 60;
        // Two entries that no writer touches, one of them outside the store's prefix. Both have to
        // survive the merges and make up the "+ 2" in the size check.
        writeFileBytes(PreferenceStore::filePath(), "{\"foreign.key\":1,\"corvane.kept\":\"x\"}");
        QProcess left;
        QProcess right;
        startChild(left, QStringLiteral("writer"), {QStringLiteral("left"), QString::number(count)});
        startChild(right, QStringLiteral("writer"), {QStringLiteral("right"), QString::number(count)});
        expectLine(left, "loaded");
        expectLine(right, "loaded");
        left.write("go\n");
        right.write("go\n");
        // This process is the third writer, and it opens the store only now, while the other two
        // may already be writing.
        QCOMPARE(waitTask(writeKeys(QStringLiteral("middle"), count)), 0);
        expectCleanExit(left);
        expectCleanExit(right);

        const Json file = fileJson();
        // Three writers with 60 keys each and the two entries from the start make 182; a write
        // that overwrote another's key would leave fewer.
        QCOMPARE(file.size(), size_t(3 * count + 2));
        QCOMPARE(jsonAt(file, "foreign.key"), Json(1));
        for (const char *prefix : {"left", "right", "middle"}) {
            for (int i = 0; i < count; ++i) {
                const std::string key = "corvane." + std::string(prefix) + std::to_string(i);
                QVERIFY2(jsonAt(file, key) == Json(i), key.c_str());
            }
        }
    }

    void killedWriterLeavesOldOrNewFile()
    {
        for (int run = 1; run <= 6; ++run) {
            QProcess child;
            startChild(child, QStringLiteral("stream"), {QString::number(run)});
            // Let it get into its stream of writes, then kill it at some point of one of them.
            QVERIFY(testsupport::waitUntil([&] {
                // The file of the previous run is still there, so the run number has to match
                // before this child counts as writing. Round 3 or later means that it is well into
                // its stream.
                const auto written = intactStreamValue(fileJson());
                return written && written->first == run && written->second >= 3;
            }, 20s));
            // Waits 0 to 24 milliseconds, so that the kill falls at a different point of a write
            // from run to run.
            QTest::qWait(QRandomGenerator::global()->bounded(25));
            child.kill();   // SIGKILL
            // waitForFinished returns false for a process that has already ended, hence the check
            // of the state first.
            QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(10000));

            const auto written = intactStreamValue(fileJson());
            QVERIFY2(written, "the file was torn");
            // A file that is whole but belongs to an earlier run would mean that this run's writes
            // had been lost.
            QCOMPARE(written->first, run);
        }
        // Each later child loaded the file its predecessor left, and would have set it aside had
        // it been damaged.
        QVERIFY(!QFile::exists(backupPath()));

        // A lock the killed writer may have held does not stop the next process.
        PreferenceStore::setTimings({20s, 30s});
        PreferenceStore *store = openStore();
        QVERIFY(store->getString(QStringLiteral("big")).has_value());
        store->setBool(QStringLiteral("after"), true);
        QVERIFY(flushStore(store));
        // Writing a different key must carry the long text over unchanged.
        QVERIFY(intactStreamValue(fileJson()));
        QCOMPARE(jsonAt(fileJson(), "corvane.after"), Json(true));
        QVERIFY(!QFile::exists(backupPath()));
    }

    void unreadableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("corvane.a=1");
        QTest::newRow("half-written") << QByteArray("{\"corvane.a\":\"x\",\"corvane.b\":\"yy");
        QTest::newRow("empty file") << QByteArray();
        // This row and the next are valid JSON; they are rejected only because the store needs an
        // object at the top.
        QTest::newRow("a list, not an object") << QByteArray("[\"corvane.a\",1]");
        QTest::newRow("a bare text") << QByteArray("\"corvane.a\"");
        // The bytes 0xff and 0xfe occur nowhere in UTF-8, so the text is bad although the braces
        // and quotes are in order.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"corvane.a\":\"\xff\xfe\"}");
    }

    void unreadableFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        // Planted so that the test shows the newer damaged file replacing an existing backup.
        writeFileBytes(backupPath(), "an older backup");
        writeFileBytes(PreferenceStore::filePath(), content);
        // Created before the store opens, so that the warning from the load falls within the lines
        // it collects.
        const testsupport::LogSince log;

        PreferenceStore *store = openStore();
        QVERIFY(store->keys().isEmpty());
        // The damaged file is moved, not copied, and opening alone does not put a new one in its
        // place.
        QVERIFY(!QFile::exists(PreferenceStore::filePath()));
        QCOMPARE(fileBytes(backupPath()), content);
        const QStringList warnings = log.lines(QStringLiteral("corrupt file set aside"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral("[WARN]")));
        QVERIFY(warnings.first().contains(QStringLiteral(R"("store":"preferences")")));
        QVERIFY(warnings.first().contains(backupPath()));

        store->setString(QStringLiteral("later"), QStringLiteral("kept"));
        QVERIFY(flushStore(store));
        PreferenceStore::resetForTests();
        store = openStore();
        QCOMPARE(store->keys(), QStringList{QStringLiteral("later")});
        QCOMPARE(store->getString(QStringLiteral("later")), QStringLiteral("kept"));
        // The second load read a sound file, so the backup is still the one from the first.
        QCOMPARE(fileBytes(backupPath()), content);
    }

    void fileDamagedAfterLoadIsSetAsideByTheNextWrite()
    {
        writeFileBytes(PreferenceStore::filePath(), "{\"corvane.old\":1}");
        PreferenceStore *store = openStore();
        QCOMPARE(store->getInt(QStringLiteral("old")), 1);
        // Damages the file behind the store's back: memory still holds "old", and only the next
        // write gets to see the cut-off text.
        writeFileBytes(PreferenceStore::filePath(), "{\"corvane.old\":1,\"corv");

        store->setInt(QStringLiteral("new"), 2);
        QVERIFY(flushStore(store));
        QCOMPARE(fileBytes(backupPath()), QByteArray("{\"corvane.old\":1,\"corv"));
        // The new file holds only the pending change. "old" is not written back from memory,
        // although the store had loaded it.
        QCOMPARE(fileJson(), (Json{{"corvane.new", 2}}));
    }

#ifndef Q_OS_WIN
    // The file holds the session token: only its owner reads it, whatever the umask and whatever mode
    // an older file was left with.
    void fileIsOwnerOnly()
    {
        constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // On Unix, Qt also reports the current user's rights through the User flags. They are
        // masked out so that the result can be compared with the Owner flags alone.
        const auto mode = [] {
            return QFile::permissions(PreferenceStore::filePath()) &
                   ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        PreferenceStore *store = openStore();
        store->setString(QStringLiteral("remember_token"), QStringLiteral("first"));
        QVERIFY(flushStore(store));
        QCOMPARE(mode(), kOwnerOnly);
        // The second write meets an existing file, so this checks replacing as well as creating.
        store->setString(QStringLiteral("remember_token"), QStringLiteral("second"));
        QVERIFY(flushStore(store));
        QCOMPARE(mode(), kOwnerOnly);

        PreferenceStore::resetForTests();
        // Readable by group and others, 0644 in Unix terms, as an older file might be.
        constexpr auto kWide = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(PreferenceStore::filePath(), kWide));
        store = openStore();
        QCOMPARE(store->getString(QStringLiteral("remember_token")).value_or(QString()), QStringLiteral("second"));
        QCOMPARE(mode(), kWide);   // reading alone leaves the file as it is
        store->setInt(QStringLiteral("other"), 1);
        QVERIFY(flushStore(store));
        QCOMPARE(mode(), kOwnerOnly);
    }
#endif

    void loadHookRemovalsPersist()
    {
        writeFileBytes(PreferenceStore::filePath(),
                       "{\"corvane.api_list_cache:a\":\"[]\",\"corvane.token\":\"t\",\"foreign.key\":true,"
                       "\"corvane.api_data_cache:b\":\"{}\",\"corvane.api_list_cache:c\":\"[]\"}");
        auto seen = std::make_shared<QStringList>();
        PreferenceStore::setLoadHook([seen](Json &file) {
            // erase() already returns the next entry, so the loop header must not advance the
            // iterator as well.
            for (auto it = file.begin(); it != file.end();) {
                *seen << toQString(it.key());
                const bool cache = it.key().starts_with("corvane.api_list_cache:")
                    || it.key().starts_with("corvane.api_data_cache:");
                it = cache ? file.erase(it) : std::next(it);
            }
        });
        PreferenceStore *store = openStore();
        // The hook gets the file as stored: all five entries, prefixes included, and the foreign
        // one too. keys() below lists only the store's own, without the prefix.
        QCOMPARE(seen->size(), 5);
        QVERIFY(seen->contains(QStringLiteral("corvane.token")));
        QCOMPARE(store->keys(), QStringList{QStringLiteral("token")});
        // Already on disk before the store is used.
        QCOMPARE(fileJson(), (Json{{"corvane.token", "t"}, {"foreign.key", true}}));

        // With no hook on the second load, the cache entries can be missing only because the file
        // no longer has them.
        PreferenceStore::setLoadHook({});
        PreferenceStore::resetForTests();
        QCOMPARE(openStore()->keys(), QStringList{QStringLiteral("token")});
    }

    void loadHookEditWaitsOutABusyLock()
    {
        writeFileBytes(PreferenceStore::filePath(), "{\"corvane.api_list_cache:a\":\"[]\",\"corvane.keep\":1}");
        PreferenceStore::setLoadHook([](Json &file) { file.erase("corvane.api_list_cache:a"); });
        // A short first timing makes a write give up on the busy lock after about 50 milliseconds,
        // so the failure comes quickly.
        PreferenceStore::setTimings({50ms, 30s});
        QLockFile otherProcess(lockPath());
        QVERIFY(otherProcess.tryLock(0));

        PreferenceStore *store = openStore();
        // Opening succeeds and shows the hook's edit even though that edit cannot be saved yet.
        QCOMPARE(store->keys(), QStringList{QStringLiteral("keep")});
        QVERIFY(!flushStore(store));
        QVERIFY(jsonAt(fileJson(), "corvane.api_list_cache:a").is_string());

        otherProcess.unlock();
        store->setInt(QStringLiteral("next"), 2);
        QVERIFY(flushStore(store));
        // The removal that failed earlier goes out with the next write, although the hook does not
        // run again.
        QCOMPARE(fileJson(), (Json{{"corvane.keep", 1}, {"corvane.next", 2}}));
    }

    void failedWriteLosesNothing()
    {
        writeFileBytes(PreferenceStore::filePath(), "{\"corvane.keep\":\"k\",\"foreign.key\":1}");
        PreferenceStore *store = openStore();
        PreferenceStore::setTimings({50ms, 30s});
        QLockFile otherProcess(lockPath());
        QVERIFY(otherProcess.tryLock(0));

        store->setString(QStringLiteral("first"), QStringLiteral("1"));
        QVERIFY(!flushStore(store));
        // Compared byte by byte, since a failed write may not even reformat the file.
        QCOMPARE(fileBytes(PreferenceStore::filePath()), QByteArray("{\"corvane.keep\":\"k\",\"foreign.key\":1}"));
        QCOMPARE(store->getString(QStringLiteral("first")), QStringLiteral("1"));

        otherProcess.unlock();
        store->setString(QStringLiteral("second"), QStringLiteral("2"));
        QVERIFY(flushStore(store));
        // "first" was not set again after the failure; it stayed pending and reached the file
        // together with "second".
        QCOMPARE(fileJson(), (Json{{"corvane.keep", "k"}, {"foreign.key", 1}, {"corvane.first", "1"},
                                   {"corvane.second", "2"}}));
    }

    void lockFileNamingNoOwnerIsTakenOver()
    {
        PreferenceStore *store = openStore();
        // Shortens the wait before a lock file without an owner may be taken over to 300
        // milliseconds; the check below asks for 250 to leave room for coarse clocks.
        PreferenceStore::setTimings({20s, 30s, 300ms});
        // What a process leaves when it dies between creating the lock file and writing its name.
        writeFileBytes(lockPath(), QByteArray());
        QElapsedTimer clock;
        clock.start();
        store->setInt(QStringLiteral("x"), 1);
        QVERIFY(flushStore(store));
        QVERIFY2(clock.elapsed() >= 250, "a fresh lock file was taken over");
        QCOMPARE(jsonAt(fileJson(), "corvane.x"), Json(1));
        // The lock taken over is also released, which removes its file.
        QVERIFY(!QFile::exists(lockPath()));
    }

    void updatesOfTwoProcessesAllCount()
    {
        const int count = 40;
        QProcess left;
        QProcess right;
        startChild(left, QStringLiteral("counter"), {QString::number(count)});
        startChild(right, QStringLiteral("counter"), {QString::number(count)});
        expectLine(left, "loaded");
        expectLine(right, "loaded");
        PreferenceStore *store = openStore();
        store->setString(QStringLiteral("own"), QStringLiteral("mine"));   // pending; goes out with the updates
        left.write("go\n");
        right.write("go\n");
        QCOMPARE(waitTask(countUp(count), 2min), 0);
        expectCleanExit(left);
        expectCleanExit(right);

        // Three processes add 40 each, so 120. Two updates that started from the same stored
        // number would lose one and leave less.
        QCOMPARE(jsonAt(fileJson(), "corvane.counter"), Json(3 * count));
        QCOMPARE(jsonAt(fileJson(), "corvane.own"), Json("mine"));
        // This process sees its last merge, not a stale copy of its own.
        QVERIFY(store->getInt(QStringLiteral("counter")).value_or(0) >= count);
    }

    // An update is all or nothing: unlike a set, which stays pending after a failed write, a
    // failed update leaves neither memory nor file changed.
    void updateThatCannotWriteChangesNothing()
    {
        writeFileBytes(PreferenceStore::filePath(), "{\"corvane.queue\":\"stored\"}");
        PreferenceStore *store = openStore();
        PreferenceStore::setTimings({50ms, 30s});
        QLockFile otherProcess(lockPath());
        QVERIFY(otherProcess.tryLock(0));

        const auto replace = [](const std::optional<Json> &) { return std::optional<Json>(Json("merged")); };
        QVERIFY(!waitTask(store->update(QStringLiteral("queue"), replace)));
        QCOMPARE(store->getString(QStringLiteral("queue")), QStringLiteral("stored"));
        QCOMPARE(jsonAt(fileJson(), "corvane.queue"), Json("stored"));

        otherProcess.unlock();
        // Returning nothing removes the key. Had the failed update left "merged" behind, this
        // would store "unexpected" and the checks below would fail.
        const auto remove = [](const std::optional<Json> &stored) {
            return stored == Json("stored") ? std::nullopt : std::optional<Json>(Json("unexpected"));
        };
        QVERIFY(waitTask(store->update(QStringLiteral("queue"), remove)));
        QVERIFY(!store->contains(QStringLiteral("queue")));
        QCOMPARE(fileJson(), Json::object());
    }

    void reloadTakesWhatAnotherProcessSaved()
    {
        writeFileBytes(PreferenceStore::filePath(),
                       "{\"corvane.a\":\"1\",\"corvane.b\":\"2\",\"corvane.d\":\"4\",\"corvane.e\":\"5\"}");
        PreferenceStore *store = openStore();
        // A change of "d" that cannot reach the file yet: this process's value is the newer one.
        PreferenceStore::setTimings({50ms, 30s});
        QLockFile otherProcess(lockPath());
        QVERIFY(otherProcess.tryLock(0));
        store->setString(QStringLiteral("d"), QStringLiteral("mine"));
        QVERIFY(!flushStore(store));

        // A direct write that ignores the lock, so it works while the lock is held; the reload
        // below succeeds under the same lock.
        writeFileBytes(PreferenceStore::filePath(),
                       "{\"corvane.a\":\"new\",\"corvane.c\":7,\"corvane.d\":\"theirs\",\"corvane.e\":\"6\"}");
        // "e" is left out on purpose: the file has "6" by now, but a key that is not named keeps
        // the "5" in memory.
        const QStringList named{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QVERIFY(waitTask(store->reload(named)));
        QCOMPARE(store->getString(QStringLiteral("a")), QStringLiteral("new"));
        // A named key that the file no longer has disappears from memory too.
        QVERIFY(!store->contains(QStringLiteral("b")));
        QCOMPARE(store->getInt(QStringLiteral("c")), qint64(7));
        QCOMPARE(store->getString(QStringLiteral("d")), QStringLiteral("mine"));
        QCOMPARE(store->getString(QStringLiteral("e")), QStringLiteral("5"));

        // A file that holds no object changes nothing here.
        writeFileBytes(PreferenceStore::filePath(), "{\"corvane.a\":\"half");
        QVERIFY(!waitTask(store->reload(named)));
        QCOMPARE(store->getString(QStringLiteral("a")), QStringLiteral("new"));

        otherProcess.unlock();
        store->setString(QStringLiteral("f"), QStringLiteral("x"));
        QVERIFY(flushStore(store));
        // The change of "d" has been pending since the failed flush and goes out along with "f".
        QCOMPARE(jsonAt(fileJson(), "corvane.d"), Json("mine"));
    }

    void waitingForTheLockNeverBlocksTheCaller()
    {
        PreferenceStore *store = openStore();
        PreferenceStore::setTimings({20s, 30s});
        auto otherProcess = std::make_unique<QLockFile>(lockPath());
        QVERIFY(otherProcess->tryLock(0));

        store->setInt(QStringLiteral("x"), 1);
        // Started but not awaited: the write is now waiting for the lock while control returns
        // here.
        auto flushed = store->flush();
        // Only the event loop, turning while the write waits, lets the lock go: had the calls waited
        // for the lock, the write would have failed when its wait ran out.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            // The fifth tick comes after about 50 milliseconds, far inside the 20 seconds the
            // write may wait.
            if (++ticks == 5)
                otherProcess->unlock();
        });
        ticker.start(10);
        QVERIFY(waitTask(std::move(flushed)));
        QCOMPARE(jsonAt(fileJson(), "corvane.x"), Json(1));
    }
};

APP_TEST_MAIN(PreferenceStoreTest)
#include "tst_preference_store.moc"
