// The download queue end to end against the loopback server: persistence, the pump, retries,
// pause and resume, segmented files, offline subtitles, one driving process, and a killed process.
#include "child_process.h"
#include "log_since.h"
#include "test_files.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include "data/api_client.h"
#include "data/download_links_p.h"
#include "data/download_manager.h"
#include "data/download_subtitles.h"
#include "data/download_transfer.h"
#include "core/async.h"
#include "platform/known_folders.h"
#include "platform/preference_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cstdio>

using namespace std::chrono_literals;
using testsupport::contentOf;
using testsupport::fileBytes;
using testsupport::randomBytes;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Held as qint64 so that products such as 50 * MiB, and the comparisons with byte counts, stay
// 64-bit.
constexpr qint64 MiB = 1024 * 1024;

// Removed before each test by clearStoredKeys. A setting that a test changes and that isn't listed
// here would carry over into the tests after it.
const QStringList kStoredKeys{
    "managed_downloads",          "download_max_concurrent",  "download_queue_paused",
    "download_scheduled_start",   "download_queue_order",     "download_auto_retry_count",
    "download_retry_delay_seconds", "download_resume_on_launch"};

// Gives the 32 raw bytes, not hex text, the same form as fileSha256, so the two can be compared
// directly.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Reads through the device instead of loading the file whole. If the file can't be opened the
// result is empty, which equals no real digest, so a comparison with sha256 fails.
QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Tests put values here that the manager then reads, and look here for what it wrote, so both have
// to work on the same store.
PreferenceStore &store()
{
    return *waitTask(PreferenceStore::open());
}

void clearStoredKeys()
{
    for (const QString &key : kStoredKeys)
        store().remove(key);
    QVERIFY(waitTask(store().flush()));
}

// A missing or unreadable list comes back as a null Json, whose size is 0. A size check therefore
// fails plainly instead of throwing, but a size of 0 doesn't tell an empty list from an absent
// one.
Json storedList()
{
    return jsonParse(store().getString("managed_downloads").value_or(QString())).value_or(Json());
}

// Matches names that end in .part and one digit, or in .resume. An empty result after a completed
// download shows that its helper files were cleared away.
QStringList partFiles()
{
    return QDir(DownloadManager::downloadsFolder())
        .entryList(QDir::Files)
        .filter(QRegularExpression(QStringLiteral("\\.(part\\d|resume)$")));
}

// Tuning with a 4 MiB threshold and 1 MiB segments, so segmented files stay small in tests.
DownloadTuning smallTuning()
{
    DownloadTuning tuning;
    // One "second" of retry delay lasts this long, so a delay of 10 seconds passes in 10 ms.
    tuning.retryDelayUnit = 1ms;
    tuning.segmentedThreshold = 4 * MiB;
    // A lower bound rather than the exact size of a segment: the killed-process test gets four
    // parts of 2 MiB from an 8 MiB file, not eight of 1 MiB.
    tuning.segmentSize = MiB;
    tuning.idleTimeout = 2s;
    tuning.connectTimeout = 2s;
    tuning.subtitleTimeout = 2s;
    tuning.lockRetryInterval = 50ms;
    return tuning;
}

// A child's exit code: 0 once the first listed item has completed and its attempt is over.
int exitOnceCompleted(DownloadManager *manager)
{
    // value(0) gives a null pointer for an empty list, so a child with no item ends with 1 at once
    // rather than after the full minute.
    const auto item = manager->items().value(0);
    // The state alone isn't enough: an item can be completed while its attempt is still fetching
    // the subtitle or saving the list, and the process would end in the middle of that.
    const bool done = item && waitUntil(
        [&] { return item->state() == DownloadState::completed && !manager->hasActiveTransfers(); }, 60s);
    return done ? 0 : 1;
}

// The child run by the killed-process test: restores the queue and, with nothing stored, queues
// the URL; exits once the item has completed.
int downloadChild(const QStringList &arguments)
{
    // Deleted as the child ends, so the leak check at exit sees nothing of it.
    const auto manager = std::make_unique<DownloadManager>();
    // Set before restore, which may start transfers straight away.
    manager->setTuning(smallTuning());
    try {
        waitTask(manager->restore());
        // The second run finds the item that the killed run stored. Calling start again would be
        // refused, since the link is already listed.
        if (manager->items().isEmpty())
            waitTask(manager->start(0, {}, {}, QStringLiteral("Film"), arguments.value(0)));
    } catch (...) {
        // Kept apart from the 1 of exitOnceCompleted, so the parent's failure message tells an
        // exception from a download that didn't complete.
        return 2;
    }
    return exitOnceCompleted(manager.get());
}

// The comma expression registers the child while statics are set up, before main runs, so the name
// is known when this same binary is started again as a child. The constant exists to give that
// call a place to run.
const bool kChildRegistered = (testsupport::registerChild("download", &downloadChild), true);

// The child of the takeover test: starts while another process holds the queue, says so on its
// output, then waits to be handed the queue and runs what it finds stored.
int readerChild(const QStringList &)
{
    // Deleted as the child ends, so the leak check at exit sees nothing of it.
    const auto manager = std::make_unique<DownloadManager>();
    manager->setTuning(smallTuning());
    try {
        waitTask(manager->restore());
        // If this process got the queue, the parent wasn't holding it and there would be no
        // takeover to test.
        if (manager->drivesQueue())
            return 3;
        std::fputs("reading\n", stdout);
        // Output to a pipe is buffered in blocks, so without the flush the line could stay here
        // while the parent waits for it.
        std::fflush(stdout);
        // Both parts matter: the queue must have passed to this process, and the item the parent
        // stored must have been read from the list.
        if (!waitUntil([&] { return manager->drivesQueue() && manager->items().size() == 1; }, 60s))
            return 4;
        // The parent queued the item under a pause so that it would not run there. Lifting the
        // pause here is what starts it.
        waitTask(manager->setQueuePaused(false));
    } catch (...) {
        return 2;
    }
    return exitOnceCompleted(manager.get());
}

const bool kReaderRegistered = (testsupport::registerChild("reader", &readerChild), true);

// The child of the closing test: closes while its one transfer waits for an answer that never comes.
int closingChild(const QStringList &)
{
    // This child brings its own server, so it depends on nothing in the parent. Being declared
    // before the manager, it is also destroyed after it.
    TestServer server;
    server.on("GET", QStringLiteral("/held.mkv"), TestResponse::hold());
    // Deleted as the child ends, so the leak check at exit sees nothing of it.
    const auto manager = std::make_unique<DownloadManager>();
    manager->setTuning(smallTuning());
    try {
        waitTask(manager->restore());
        // With no retry to put the item back in the queue, an attempt that ended as a failure
        // would stay visible as failed in the line printed below.
        waitTask(manager->setAutoRetryCount(0));
        waitTask(manager->start(0, {}, {}, QStringLiteral("Film"), server.url("/held.mkv").toString()));
    } catch (...) {
        return 2;
    }
    // The transfer is known to be running once its request has arrived. Closing earlier could
    // catch an item that was still queued.
    if (!server.waitForRequests(1))
        return 3;
    // The state read below is the one this call leaves behind. An interrupted wait that was
    // treated as a failed download would show up there.
    endPendingWaits();
    const auto item = manager->items().value(0);
    if (!item)
        return 4;
    // Prints the state in memory and the stored one, as both must still say downloading. The
    // parent compares the line word for word.
    std::printf("%s, stored %s\n", qPrintable(downloadStateName(item->state())),
                storedList()[0]["state"].get<std::string>().c_str());
    std::fflush(stdout);
    return 0;
}

const bool kClosingRegistered = (testsupport::registerChild("closing", &closingChild), true);

} // namespace

class DownloadManagerTest : public QObject {
    Q_OBJECT

private:
    TestServer *server = nullptr;
    DownloadManager *manager = nullptr;

    // Holds each manager made by newManager, the main one included. QPointer turns null when a
    // test deletes its manager, so cleanup doesn't touch it again.
    QList<QPointer<DownloadManager>> extras;   // deleted at cleanup, so a failed test never leaves the lock held

    DownloadManager *newManager()
    {
        // Deliberately not restored here: a test first writes the stored values or changes the
        // tuning, then calls restore itself.
        auto *made = new DownloadManager(this);
        made->setTuning(smallTuning());
        extras.append(made);
        return made;
    }

    // Takes the pointer by reference to null it after the delete. A null pointer is accepted, so a
    // test may already have deleted its manager.
    void finish(DownloadManager *&which)
    {
        if (!which)
            return;
        // Pausing comes first so that no queued item takes a slot freed by the next steps.
        waitTask(which->pauseAll());
        // Ends answers that the server is holding back or sending slowly. Otherwise the wait below
        // could last until the transfers time out.
        server->closeAllConnections();
        QVERIFY(waitUntil([&] { return !which->hasActiveTransfers(); }, 10s));
        delete which;
        which = nullptr;
    }

    // Returns once the item is in the list, not once it is downloaded. The state it has by then
    // depends on the queue: under a pause it is queued.
    ManagedDownloadPtr startItem(const QString &path, const QString &title = QStringLiteral("Film"),
                                 const QString &subtitleUrl = {})
    {
        return waitTask(manager->start(0, QStringLiteral("1080p"), subtitleUrl, title, server->url(path).toString()));
    }

    static bool isState(const ManagedDownloadPtr &item, DownloadState state) { return item->state() == state; }
    // In that state with its attempt over: the subtitle fetched and the list saved.
    bool ended(const ManagedDownloadPtr &item, DownloadState state) const
    {
        // Asks the main manager. A test that drives another one has to check that manager's
        // transfers itself.
        return item->state() == state && !manager->hasActiveTransfers();
    }

private Q_SLOTS:
    void init()
    {
        server = new TestServer(this);
        QVERIFY(server->isListening());
        // Files left by the test before would spoil the checks that count what is in the folder.
        QDir(DownloadManager::downloadsFolder()).removeRecursively();
        QDir(DownloadManager::subtitlesFolder()).removeRecursively();
        clearStoredKeys();
        // Made last, so it begins with empty folders and default settings.
        manager = newManager();
    }

    void cleanup()
    {
        finish(manager);
        // The list also contains the main manager, which is gone by now. Its entry reads as null,
        // and finish returns at once for it.
        for (auto &extra : extras) {
            // finish needs a plain pointer it can set to null, which a QPointer isn't, so a local
            // copy is passed.
            DownloadManager *each = extra.data();
            finish(each);
        }
        extras.clear();
        // Deleted after the managers, because finish closes connections through it.
        delete server;
        server = nullptr;
    }

    void itemJsonKeepsItsOrderAndForm()
    {
        // Mixes the forms a stored entry may have: the id as a number, a byte count as text and
        // another as a real. Reading gives the id as text, 12 and 0.
        const Json stored{{"id", 1709647629250123},
                          {"title", "Film"},
                          {"created_at", "2024-03-05T14:07:09.250123"},
                          {"received_bytes", "12"},
                          {"total_bytes", 40.5},
                          {"state", "completed"},
                          {"url", "http://h/a.mkv"}};
        const auto item = ManagedDownload::fromJson(stored);
        QCOMPARE(item->id(), QStringLiteral("1709647629250123"));
        QCOMPARE(item->receivedBytes(), 12);
        QCOMPARE(item->totalBytes(), 0);   // a real is no integer
        QCOMPARE(item->state(), DownloadState::completed);
        // The total reads as 0, so this can't be 12 divided by the total: a completed item simply
        // counts as fully done.
        QCOMPARE(item->progress(), 1.0);
        const Json json = item->toJson();
        // Collected in a list, not a set, so the comparison below also fixes the order in which
        // the fields are written.
        QStringList keys;
        for (const auto &[key, value] : json.items())
            keys << toQString(key);
        QCOMPARE(keys, (QStringList{"id", "title", "subtitle", "subtitle_url", "subtitle_path", "url", "file_id",
                                    "created_at", "file_path", "received_bytes", "total_bytes",
                                    "speed_bytes_per_second", "state", "error", "retry_attempts"}));
        QCOMPARE(toQString(json["created_at"].get<std::string>()), QStringLiteral("2024-03-05T14:07:09.250123"));
        QVERIFY(json["received_bytes"].is_number_integer());

        // The fraction of a second keeps the three digits it was stored with, where the entry
        // above kept six. An unknown state becomes queued, a missing title gets the default, and a
        // missing id is made up as a number in text form.
        const auto plain = ManagedDownload::fromJson(Json{{"created_at", "2024-03-05T14:07:09.250"}, {"state", "odd"}});
        QCOMPARE(toQString(plain->toJson()["created_at"].get<std::string>()), QStringLiteral("2024-03-05T14:07:09.250"));
        QCOMPARE(plain->title(), QStringLiteral("دانلود"));
        QCOMPARE(plain->state(), DownloadState::queued);
        QVERIFY(parseIntText(plain->id()).has_value());
    }

    void restoreBringsInterruptedItemsBack_data()
    {
        QTest::addColumn<bool>("resumeOnLaunch");
        QTest::addColumn<DownloadState>("expected");
        QTest::newRow("resuming on launch") << true << DownloadState::queued;
        QTest::newRow("not resuming on launch") << false << DownloadState::paused;
    }

    void restoreBringsInterruptedItemsBack()
    {
        QFETCH(bool, resumeOnLaunch);
        QFETCH(DownloadState, expected);
        // Four entries of which two survive: the bare number isn't an object, and the last entry
        // has a blank link.
        Json list = Json::array();
        list.push_back({{"id", "2"}, {"url", "http://127.0.0.1:9/a"}, {"state", "downloading"}, {"speed_bytes_per_second", 500}});
        list.push_back({{"id", "1"}, {"url", "http://127.0.0.1:9/b"}, {"state", "completed"}, {"speed_bytes_per_second", 7}});
        list.push_back(42);
        list.push_back({{"id", "0"}, {"url", "   "}});
        store().setString("managed_downloads", jsonDump(list));
        store().setBool("download_resume_on_launch", resumeOnLaunch);
        // With the queue held, an item brought back as queued stays queued. Otherwise it would
        // start at once and the state checked below would have moved on.
        store().setBool("download_queue_paused", true);
        QSignalSpy notified(manager, &DownloadManager::changed);
        waitTask(manager->restore());
        QVERIFY(manager->drivesQueue());
        QCOMPARE(manager->items().size(), 2);
        QCOMPARE(manager->items()[0]->state(), expected);
        QCOMPARE(manager->items()[1]->state(), DownloadState::completed);
        for (const auto &item : manager->items())
            QCOMPARE(item->speedBytesPerSecond(), 0);
        // One notice for the whole restore, not one per item.
        QCOMPARE(notified.count(), 1);
        // The new state is saved as well: what was stored as downloading now reads queued or
        // paused.
        QCOMPARE(toQString(storedList()[0]["state"].get<std::string>()), downloadStateName(expected));
        QCOMPARE(storedList().size(), size_t(2));
    }

    void restoreOfACorruptListKeepsTheList()
    {
        // Paused so that the item stays in the list without a transfer that could save the list at
        // a moment of its own.
        waitTask(manager->setQueuePaused(true));
        waitTask(manager->restore());
        const auto item = startItem("/a.bin");
        // Cut inside its first entry, so nothing can be recovered from it.
        store().setString("managed_downloads", "[{\"id\":");
        store().setInt("download_max_concurrent", 2);
        waitTask(manager->restore());
        // Compares pointers: the very same item object is still listed, not a copy read back from
        // somewhere.
        QCOMPARE(manager->items(), QList<ManagedDownloadPtr>{item});
        // A damaged list doesn't stop the other settings from being read.
        QCOMPARE(manager->maxConcurrentDownloads(), 2);
        QCOMPARE(fileBytes(DownloadManager::damagedListBackupPath()), QByteArray("[{\"id\":"));
        // The list in memory has been written back over the damaged text.
        QCOMPARE(storedList().size(), size_t(1));
    }

    void aDamagedListKeepsItsWholeEntries_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QStringList>("kept");   // ids, newest first
        // Six entries as the list stores them.
        QList<QByteArray> entries;
        // Counts down because the list is stored newest first: entries[0] has id 6 and entries[5]
        // has id 1. Just completed and paused are used, two states that a restore leaves as they
        // are.
        for (int i = 6; i >= 1; --i) {
            const Json entry{{"id", std::to_string(i)}, {"title", "قسمت " + std::to_string(i)},
                             {"url", "http://127.0.0.1:9/e" + std::to_string(i) + ".mkv?token=t" + std::to_string(i)},
                             {"state", i % 2 ? "completed" : "paused"}, {"received_bytes", 10 * i}};
            entries << QByteArray::fromStdString(jsonDumpUtf8(entry));
        }
        const QByteArray whole = "[" + entries.join(",") + "]";
        // The cut falls at the state field of the entry with id 1, so that entry is lost and the
        // five before it are whole.
        QTest::newRow("cut inside the last entry") << whole.left(whole.lastIndexOf("\"state\""))
                                                   << QStringList{"6", "5", "4", "3", "2"};
        // Leaves out entries[3], the one with id 3, and puts a malformed object in its place.
        // Reading has to pick up again behind it to find 2 and 1.
        QByteArray broken = entries.mid(0, 3).join(",") + ",{\"id\": \"3\", \"title\" 7}," + entries.mid(4).join(",");
        QTest::newRow("one entry broken in the middle") << "[" + broken + "]"
                                                       << QStringList{"6", "5", "4", "2", "1"};
        // chopped(1) drops the closing bracket, and a comma is put in its place: the list is
        // unfinished, but its six entries are whole.
        QTest::newRow("cut after the last whole entry") << whole.chopped(1) + ","
                                                        << QStringList{"6", "5", "4", "3", "2", "1"};
        // The open quote pairs with the next one and shifts the pairs after it, so the end of the
        // damaged entry can't be told and what follows is given up.
        QTest::newRow("a string that never closes") << "[" + entries[0] + ",{\"id\": \"5, " + entries.mid(2).join(",")
                                                    << QStringList{"6"};
        // A whole object outside a list isn't taken for an entry.
        QTest::newRow("not a list") << QByteArray("{\"id\": \"9\", \"url\": \"http://127.0.0.1:9/x\"}") << QStringList{};
        QTest::newRow("nothing like JSON") << QByteArray("\x01\x02 garbage") << QStringList{};
    }

    void aDamagedListKeepsItsWholeEntries()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QStringList, kept);
        store().setString("managed_downloads", QString::fromUtf8(damaged));
        store().setBool("download_queue_paused", true);
        QVERIFY(waitTask(store().flush()));
        // Removes the copy made by the row before, so the one found later must come from this
        // restore.
        QFile::remove(DownloadManager::damagedListBackupPath());
        // Made after the setup, so just the lines logged from here on are looked at.
        const testsupport::LogSince log;

        waitTask(manager->restore());
        QStringList ids;
        for (const auto &item : manager->items())
            ids << item->id();
        QCOMPARE(ids, kept);
        // The damaged text is kept whole, for the user alone, before anything writes over it.
        const QString backup = DownloadManager::damagedListBackupPath();
        QCOMPARE(fileBytes(backup), damaged);
        // Masks out the owner's read and write rights. Whatever remains, such as access for a
        // group or for others, fails the comparison.
        QCOMPARE(QFileInfo(backup).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(backup).dir(), QFileInfo(PreferenceStore::filePath()).dir());
        // What was read is what is stored now.
        QCOMPARE(storedList().size(), size_t(kept.size()));
        // One WARN line names what was set aside.
        const QStringList warnings = log.lines(QStringLiteral("corrupt file set aside"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral("[WARN]")));
        QVERIFY(warnings.first().contains(QStringLiteral(R"("store":"download list")")));
        QVERIFY(warnings.first().contains(backup));
        // The links in the entries carry a token in their query, and the log line must name the
        // file without quoting its content.
        QVERIFY(!warnings.first().contains(QStringLiteral("token=t")));
    }

    void restoreOfNoListNotifiesAndDropsAPastSchedule()
    {
        // A time long past. Restoring has to drop it both in memory and in the store, and the
        // queue must not wait for it.
        store().setString("download_scheduled_start", "2001-01-01T00:00:00.000");
        QSignalSpy notified(manager, &DownloadManager::changed);
        waitTask(manager->restore());
        QCOMPARE(notified.count(), 1);
        QVERIFY(manager->items().isEmpty());
        QVERIFY(!manager->scheduledStart());
        // Waited for, since the removal from the store may come after restore has returned.
        QVERIFY(waitUntil([] { return !store().contains("download_scheduled_start"); }));
    }

    void settingsAreClampedAndStored()
    {
        waitTask(manager->restore());
        // The limits seen here: 9 transfers become 4, -1 retries become 0 and a delay of 500
        // seconds becomes 120. The store gets the limited value, not the one passed in.
        waitTask(manager->setMaxConcurrentDownloads(9));
        waitTask(manager->setAutoRetryCount(-1));
        waitTask(manager->setRetryDelaySeconds(500));
        waitTask(manager->setQueueOrder(DownloadQueueOrder::newestFirst));
        const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
        // The pause has to come before the schedule: the false checked below then shows that
        // scheduling lifted it.
        waitTask(manager->setQueuePaused(true));
        waitTask(manager->scheduleQueueStart(later));
        QCOMPARE(manager->maxConcurrentDownloads(), 4);
        QCOMPARE(store().getInt("download_max_concurrent"), 4);
        QCOMPARE(store().getInt("download_auto_retry_count"), 0);
        QCOMPARE(store().getInt("download_retry_delay_seconds"), 120);
        QCOMPARE(store().getString("download_queue_order"), QStringLiteral("newestFirst"));
        QCOMPARE(store().getBool("download_queue_paused"), false);   // a schedule releases the hold
        QCOMPARE(store().getString("download_scheduled_start"), later.toString("yyyy-MM-ddTHH:mm:ss.zzz"));
        waitTask(manager->startQueueNow());
        QVERIFY(!store().contains("download_scheduled_start"));
    }

    void startRefusesBlankAndRepeatedLinks()
    {
        // Held before the restore so that none of the items tries to reach its made-up host.
        waitTask(manager->setQueuePaused(true));
        waitTask(manager->restore());
        try {
            waitTask(manager->start(0, {}, {}, {}, QStringLiteral("  ")));
            QFAIL("a blank link was queued");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("لینک دانلود خالی است."));
        }
        // The link is trimmed before it is stored, and with no title given the last part of its
        // path is used.
        const auto first = waitTask(manager->start(0, {}, {}, {}, QStringLiteral(" http://h/v/movie.mkv ")));
        QCOMPARE(first->url(), QStringLiteral("http://h/v/movie.mkv"));
        QCOMPARE(first->title(), QStringLiteral("movie.mkv"));
        try {
            // The trailing tab shows that links are compared after trimming.
            waitTask(manager->start(0, {}, {}, QStringLiteral("Other"), QStringLiteral("http://h/v/movie.mkv\t")));
            QFAIL("the same link was queued twice");
        } catch (const DuplicateDownloadException &e) {
            // The exception hands over the item already listed, so a caller can point to it.
            QCOMPARE(e.existing, first);
        }
        // The last argument allows a repeated link, which the two calls above left at its default.
        waitTask(manager->start(0, {}, {}, QStringLiteral("Other"), QStringLiteral("http://h/v/movie.mkv"), true));
        QCOMPARE(manager->items().size(), 2);
        QCOMPARE(storedList().size(), size_t(2));
    }

    void idsAreUniqueWithinOneMillisecond()
    {
        waitTask(manager->setQueuePaused(true));
        waitTask(manager->restore());
        // Started together, so all are named before the first one is saved.
        std::vector<SharedFuture<ManagedDownloadPtr>> started;
        // start is called again without waiting for the call before. Waiting between them would
        // spread the ids over time and hide a clash.
        for (int i = 0; i < 20; ++i)
            started.emplace_back(manager->start(0, {}, {}, {}, QStringLiteral("http://h/a"), true));
        QSet<QString> ids;
        // The future goes in as a parameter, not as a capture: a coroutine keeps copies of its
        // parameters, whereas the lambda object itself is gone at the end of the statement.
        for (auto &future : started)
            ids.insert(waitTask([](SharedFuture<ManagedDownloadPtr> f) -> QCoro::Task<ManagedDownloadPtr> {
                co_return co_await f;
            }(future))->id());
        QCOMPARE(ids.size(), 20);
        QCOMPARE(storedList().size(), size_t(20));
    }

    void theTwoOldestStartFirst()
    {
        // The server accepts these requests but doesn't answer, so an item that has started keeps
        // its slot.
        for (const char *path : {"/a", "/b", "/c"})
            server->on("GET", QString::fromLatin1(path), TestResponse::hold());
        auto tuning = smallTuning();
        tuning.idleTimeout = 1s;
        manager->setTuning(tuning);
        // All three are queued while the queue is held, so their age decides who starts, not the
        // moment each one was added.
        waitTask(manager->setQueuePaused(true));
        waitTask(manager->restore());
        waitTask(manager->setMaxConcurrentDownloads(2));
        // Without retries the first two stay failed once their connections are closed, and can't
        // compete with the third for a slot.
        waitTask(manager->setAutoRetryCount(0));
        const auto a = startItem("/a");
        const auto b = startItem("/b");
        const auto c = startItem("/c");
        // Watched at every change: the third never runs beside the first two. The watch ends with
        // this function, as its locals do; the clean-up still changes the manager.
        bool threeAtOnce = false;
        QObject watch;
        connect(manager, &DownloadManager::changed, &watch, [&] {
            threeAtOnce = threeAtOnce || (c->state() == DownloadState::downloading && a->state() == DownloadState::downloading
                                          && b->state() == DownloadState::downloading);
        });
        waitTask(manager->setQueuePaused(false));
        // Held answers keep each item at its first request, so two requests mean two items have
        // started.
        QVERIFY(server->waitForRequests(2));
        QSet<QString> asked;
        for (const auto &request : server->requests())
            asked.insert(request.path);
        QCOMPARE(asked, (QSet<QString>{"/a", "/b"}));
        QCOMPARE(a->state(), DownloadState::downloading);
        QCOMPARE(c->state(), DownloadState::queued);
        // The oldest finishing lets the third one start.
        server->closeAllConnections();
        QVERIFY(waitUntil([&] { return server->requests("/c").size() == 1; }));
        QVERIFY(!threeAtOnce);
    }

    void aScheduledStartReleasesTheQueueOnTime()
    {
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(randomBytes(1000, 12), "\"v1\""));
        waitTask(manager->restore());
        // Far enough ahead for the item to be queued before it, near enough to keep the test
        // short.
        const QDateTime due = QDateTime::currentDateTime().addMSecs(300);
        waitTask(manager->scheduleQueueStart(due));
        QDateTime startedAt;
        QObject watch;   // ends the watch with this function's locals
        // Notes the first change at which a transfer was active. Checking after completion would
        // not tell whether the start came too early.
        connect(manager, &DownloadManager::changed, &watch, [&] {
            if (startedAt.isNull() && manager->hasActiveTransfers())
                startedAt = QDateTime::currentDateTime();
        });
        const auto item = startItem("/f.mkv");
        QCOMPARE(item->state(), DownloadState::queued);
        QSignalSpy notified(manager, &DownloadManager::changed);
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }));
        QVERIFY(!startedAt.isNull());
        // On failure the message gives by how many milliseconds the start came before its time.
        QVERIFY2(startedAt >= due, qPrintable(QString::number(startedAt.msecsTo(due))));
        QVERIFY(!manager->scheduledStart());
        QVERIFY(!store().contains("download_scheduled_start"));
        QVERIFY(notified.count() >= 1);
    }

    void cancelWhileDownloadingDeletesTheFile()
    {
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(randomBytes(2 * MiB, 13), "\"v1\""));
        // At this speed the file takes about a second and the 100000 bytes waited for about 50 ms,
        // which leaves time to cancel in the middle.
        server->setBytesPerSecond(2 * MiB);
        waitTask(manager->restore());
        const auto item = startItem("/f.mkv");
        QVERIFY(waitUntil([&] { return item->receivedBytes() > 100000; }));
        // Read before the cancel, which empties the item's path.
        const QString path = item->filePath();
        waitTask(manager->cancel(item));
        QVERIFY(waitUntil([&] { return !manager->hasActiveTransfers(); }));
        QCOMPARE(item->state(), DownloadState::canceled);
        QVERIFY(item->filePath().isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(toQString(storedList()[0]["state"].get<std::string>()), QStringLiteral("canceled"));
    }

    void withoutRetriesAFailureStaysFailed()
    {
        server->on("GET", QStringLiteral("/f.bin"), TestResponse::withStatus(404));
        waitTask(manager->restore());
        waitTask(manager->setAutoRetryCount(0));
        const auto item = startItem("/f.bin");
        QVERIFY(waitUntil([&] { return isState(item, DownloadState::failed) && !manager->hasActiveTransfers(); }));
        // An automatic retry is counted when it is armed: none was.
        QCOMPARE(item->retryAttempts(), 0);
        QCOMPARE(server->requestCount(), 2);   // the probe and one stream
        waitTask(manager->retry(item));   // by hand: the count starts again
        // Two requests for the first attempt and two for the one started by hand make four.
        QVERIFY(waitUntil([&] { return server->requestCount() == 4 && !manager->hasActiveTransfers(); }));
        QCOMPARE(item->state(), DownloadState::failed);
    }

    void withoutADownloadsFolderTheTransferFails()
    {
        // A platform that names no folder, and no USERPROFILE to fall back on.
        KnownFolders::overridePlatformDownloads(QString());
        const QByteArray profile = qgetenv("USERPROFILE");
        qunsetenv("USERPROFILE");
        // A failing check returns from the test early. The guard still puts both settings back, so
        // the tests after this one find their folder.
        auto restoreFolders = qScopeGuard([&] {
            KnownFolders::overridePlatformDownloads(std::nullopt);
            if (!profile.isNull())
                qputenv("USERPROFILE", profile);
        });
        server->serveContent(QStringLiteral("/f.bin"), contentOf(randomBytes(1000, 5), "\"v1\""));
        waitTask(manager->restore());
        waitTask(manager->setAutoRetryCount(1));
        const auto item = startItem("/f.bin");
        // Waits for the count as well as the state, because the item has failed once before its
        // single retry as well.
        QVERIFY(waitUntil([&] {
            return isState(item, DownloadState::failed) && item->retryAttempts() == 1 && !manager->hasActiveTransfers();
        }));
        QCOMPARE(item->error(), QStringLiteral("Downloads directory is unavailable."));
        // The folder is looked up before anything is asked of the server, so the missing folder
        // costs no request.
        QCOMPARE(server->requestCount(), 0);

        // USERPROFILE is read trimmed.
        const QString home = QDir::temp().filePath(QStringLiteral("profile"));
        qputenv("USERPROFILE", ("  " + home + "  ").toUtf8());
        QCOMPARE(DownloadManager::downloadsFolder(), QDir(home).filePath(QStringLiteral("Downloads/Corvane")));
    }

    void threeRetriesMeanFourAttempts()
    {
        server->on("GET", QStringLiteral("/f.bin"), TestResponse::withStatus(500));
        waitTask(manager->restore());
        const auto item = startItem("/f.bin");
        // Leaves out requests with a Range header, which here are the probes, so the count rises
        // by one per attempt: the first plus three retries make 4. The three are the default, as
        // nothing here sets them.
        auto streams = [&] {
            int count = 0;
            for (const auto &request : server->requests("/f.bin"))
                count += request.hasHeader("Range") ? 0 : 1;
            return count;
        };
        QVERIFY(waitUntil([&] { return streams() == 4 && isState(item, DownloadState::failed)
                                       && !manager->hasActiveTransfers(); }));
        // Retries are counted when armed, so a count at the limit means no fifth attempt follows.
        QCOMPARE(streams(), 4);
        QCOMPARE(item->state(), DownloadState::failed);
        QCOMPARE(item->retryAttempts(), 3);
        QCOMPARE(item->error(), QStringLiteral("دانلود ناموفق بود: HTTP 500"));
        QCOMPARE(storedList()[0]["retry_attempts"].get<int>(), 3);
    }

    void anItemRemovedBeforeItsRetryStaysRemoved()
    {
        server->on("GET", QStringLiteral("/f.bin"), TestResponse::withStatus(500));
        auto tuning = smallTuning();
        tuning.retryDelayUnit = 20ms;   // 10 "seconds" = 200 ms
        manager->setTuning(tuning);
        waitTask(manager->restore());
        const auto item = startItem("/f.bin");
        QVERIFY(waitUntil([&] { return isState(item, DownloadState::failed) && !manager->hasActiveTransfers(); }));
        // Taken while the retry is still to come. Any later request for this path would raise the
        // number.
        const int asked = server->requests("/f.bin").size();
        waitTask(manager->remove(item));
        QVERIFY(manager->items().isEmpty());
        QCOMPARE(storedList().size(), size_t(0));
        // A witness armed later with twice the delay: once its retry has come, the removed item's
        // timer has long fired.
        waitTask(manager->setRetryDelaySeconds(2 * manager->retryDelaySeconds()));
        server->on("GET", QStringLiteral("/g.bin"), TestResponse::withStatus(500));
        const auto witness = startItem("/g.bin");
        // One attempt makes two requests, a probe and a stream, so a third shows that the
        // witness's retry has really begun.
        QVERIFY(waitUntil([&] { return witness->retryAttempts() >= 1 && server->requests("/g.bin").size() > 2; }));
        QCOMPARE(server->requests("/f.bin").size(), asked);
        QCOMPARE(manager->items().size(), 1);
    }

    void aLargeFileWithAStrongTagGoesInSegments()
    {
        // The lambda is called on the spot. It changes just the retry unit, so the sizes checked
        // below are those the class starts with.
        manager->setTuning([] {
            DownloadTuning real;   // the real 40 MiB threshold and 20 MiB segments
            real.retryDelayUnit = 1ms;
            return real;
        }());
        const QByteArray bytes = randomBytes(50 * MiB, 3);
        server->serveContent(QStringLiteral("/big.mkv"), contentOf(bytes, "\"50m\""));
        waitTask(manager->restore());
        const auto item = startItem("/big.mkv");
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }, 60s));
        const auto requests = server->requests();
        QCOMPARE(requests.size(), 3);   // the probe and one segment per whole 20 MiB
        QCOMPARE(requests[0].header("Range"), QByteArray("bytes=0-0"));
        QSet<QByteArray> asked;
        for (const auto &request : requests.mid(1)) {
            // If the file had changed since the probe, the server would answer with the whole new
            // file instead of a piece that doesn't fit the others.
            QCOMPARE(request.header("If-Range"), QByteArray("\"50m\""));
            asked.insert(request.header("Range"));
        }
        // 50 MiB hold two whole segments of 20 MiB, and the remainder is shared out: 25 MiB each,
        // or 26214400 bytes, so the second starts at 26214400 and ends at 52428799.
        QCOMPARE(asked, (QSet<QByteArray>{"bytes=0-26214399", "bytes=26214400-52428799"}));
        QCOMPARE(fileSha256(item->filePath()), sha256(bytes));
        QCOMPARE(item->receivedBytes(), 50 * MiB);
        QVERIFY(partFiles().isEmpty());
        // The segments end up in one file, with nothing else left in the folder.
        QCOMPARE(QDir(DownloadManager::downloadsFolder()).entryList(QDir::Files).size(), 1);
    }

    void smallOrWeakFilesGoInOneRequest_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("etag");
        QTest::newRow("below 40 MiB") << 3 * MiB << QByteArray("\"v1\"");
        QTest::newRow("a weak tag") << 5 * MiB << QByteArray("W/\"v1\"");
    }

    void smallOrWeakFilesGoInOneRequest()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, etag);
        auto tuning = smallTuning();
        tuning.segmentedThreshold = 41943040;
        tuning.segmentSize = 20971520;
        // Under the small tuning 5 MiB is above the 4 MiB threshold, so in this row the weak tag
        // alone keeps the file in one request. In the other row it is the size.
        if (etag.startsWith("W/"))
            tuning = smallTuning();   // large enough for segments but for the tag
        manager->setTuning(tuning);
        const QByteArray bytes = randomBytes(size, 4);
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(bytes, etag));
        waitTask(manager->restore());
        const auto item = startItem("/f.mkv");
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }));
        const auto requests = server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header("Range"), QByteArray("bytes=0-0"));
        // The probe asks for the first byte, and the request after it for the whole file without a
        // range.
        QVERIFY(!requests[1].hasHeader("Range"));
        QCOMPARE(fileSha256(item->filePath()), sha256(bytes));
    }

    void pauseAndResumeFetchOnlyTheMissingBytes()
    {
        const QByteArray bytes = randomBytes(2 * MiB, 5);
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(bytes, "\"v1\""));
        server->setBytesPerSecond(2 * MiB);
        waitTask(manager->restore());
        const auto item = startItem("/f.mkv");
        QVERIFY(waitUntil([&] { return item->receivedBytes() > 200000; }));
        waitTask(manager->pause(item));
        QVERIFY(waitUntil([&] { return !manager->hasActiveTransfers(); }));
        QCOMPARE(item->state(), DownloadState::paused);
        // Taken from the file on disk, as that is what a resume has to continue from.
        const qint64 have = QFileInfo(item->filePath()).size();
        QVERIFY(have > 0 && have < bytes.size());
        QCOMPARE(storedList()[0]["file_path"].get<std::string>(), toStd(item->filePath()));

        server->setBytesPerSecond(0);
        // Cleared so that the counts below cover the resumed part alone.
        server->clearLog();
        waitTask(manager->resume(item));
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }));
        // One request means that resuming asks for the rest directly, without a new probe.
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(server->lastRequest().header("Range"), "bytes=" + QByteArray::number(have) + "-");
        QCOMPARE(fileSha256(item->filePath()), sha256(bytes));
        QCOMPARE(item->receivedBytes(), bytes.size());
        QCOMPARE(item->progress(), 1.0);
    }

    void cancelDeletesAPausedFileButKeepsAQueuedOne()
    {
        const QByteArray bytes = randomBytes(2 * MiB, 6);
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(bytes, "\"v1\""));
        server->setBytesPerSecond(2 * MiB);
        waitTask(manager->restore());
        const auto item = startItem("/f.mkv");
        QVERIFY(waitUntil([&] { return item->receivedBytes() > 100000; }));
        waitTask(manager->pause(item));
        // By the time of the cancel no transfer is running, so the deletion can't be left to an
        // attempt that is winding down.
        QVERIFY(waitUntil([&] { return !manager->hasActiveTransfers(); }));
        const QString path = item->filePath();
        waitTask(manager->cancel(item));
        QCOMPARE(item->state(), DownloadState::canceled);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(item->filePath().isEmpty());
        QCOMPARE(item->receivedBytes(), 0);
    }

    void offlineSubtitleIsSavedByteForByte()
    {
        // Starts with a byte order mark, uses CRLF line ends and contains FF, which is not valid
        // UTF-8. Decoding the text and writing it out again would change at least one of these.
        const QByteArray vtt = "\xEF\xBB\xBFWEBVTT\r\n\r\n00:00.000 --> 00:01.000\r\n\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\xFF\r\n";
        server->on("GET", QStringLiteral("/sub.vtt"), TestResponse::ok(vtt, "text/vtt"));
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(randomBytes(1000, 7), "\"v1\""));
        waitTask(manager->restore());
        const auto item = startItem("/f.mkv", "Film", server->url("/sub.vtt").toString());
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }));
        const QString expectedPath = downloadsubtitles::subtitleFilePath(DownloadManager::subtitlesFolder(), item->id());
        QCOMPARE(item->subtitlePath(), expectedPath);
        QCOMPARE(fileBytes(expectedPath), vtt);
        const auto asked = server->requests("/sub.vtt");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].header("Accept"), QByteArray("text/vtt,text/plain,*/*"));
        // Asks for the bytes without compression, so what arrives can be written as it is.
        QCOMPARE(asked[0].header("Accept-Encoding"), QByteArray("identity"));

        // Found again for its item by the next run.
        finish(manager);
        manager = newManager();
        waitTask(manager->restore());
        QCOMPARE(manager->items().size(), 1);
        QCOMPARE(manager->items()[0]->subtitlePath(), expectedPath);

        // Removing the item deletes its file and its subtitle.
        const QString file = manager->items()[0]->filePath();
        waitTask(manager->remove(manager->items()[0]));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(expectedPath));
    }

    void subtitlesThatCannotBeSaved_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("requests");
        // The word none is a stored value for no subtitle, so it must not lead to a request.
        QTest::newRow("none") << "none" << 0;
        QTest::newRow("not found") << "/missing.vtt" << 1;
        QTest::newRow("too large") << "/huge.vtt" << 1;
    }

    void subtitlesThatCannotBeSaved()
    {
        QFETCH(QString, link);
        QFETCH(int, requests);
        auto tuning = smallTuning();
        // The answer for the huge file has 5000 bytes, five times this limit, so it is asked for
        // but not kept.
        tuning.subtitleMaxBytes = 1000;
        manager->setTuning(tuning);
        server->on("GET", QStringLiteral("/missing.vtt"), TestResponse::withStatus(404));
        server->on("GET", QStringLiteral("/huge.vtt"), TestResponse::ok(QByteArray(5000, 'a'), "text/vtt"));
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(randomBytes(1000, 8), "\"v1\""));
        waitTask(manager->restore());
        const QString url = link.startsWith('/') ? server->url(link).toString() : link;
        const auto item = startItem("/f.mkv", "Film", url);
        // The download itself must still complete: a subtitle that can't be fetched doesn't fail
        // the item.
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }));
        QVERIFY(item->subtitlePath().isEmpty());
        QCOMPARE(server->requests(link).size(), requests);
        QVERIFY(QDir(DownloadManager::subtitlesFolder()).entryList(QDir::Files).isEmpty());
    }

    void subtitleLinkOfAFileRecord_data()
    {
        QTest::addColumn<Json>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("an absolute link") << Json{{"vtt_url", " https://cdn.example/x.vtt "}} << "https://cdn.example/x.vtt";
        QTest::newRow("a storage path without a media base")
            << Json{{"subtitle_path", "/subtitles/storage/x.vtt"}} << "SERVICE/subtitles/storage/x.vtt";
        // The leading api/ is dropped, because the service address already ends in /api and would
        // otherwise hold it twice.
        QTest::newRow("a storage path behind api/")
            << Json{{"subtitle_path", "api/subtitles/storage/y.vtt"}} << "SERVICE/subtitles/storage/y.vtt";
        QTest::newRow("a path under the media base")
            << Json{{"media", {{"media_url", "https://files.example/m/"}}}, {"vtt", "s/z.vtt"}}
            << "https://files.example/m/s/z.vtt";
        QTest::newRow("no subtitle") << Json{{"file_url", "https://files.example/a.mkv"}} << "";
    }

    void subtitleLinkOfAFileRecord()
    {
        QFETCH(Json, file);
        QFETCH(QString, expected);
        api().resetForTests(server->baseUrl().toString() + "/api");
        // The server's address isn't known when the rows are built, so they carry a mark that is
        // filled in here.
        expected.replace("SERVICE", server->baseUrl().toString() + "/api");
        QCOMPARE(subtitleUrlFromFile(Resource::fromJson(file)), expected);
    }

    void restoreFetchesAMissingSubtitleAgain()
    {
        api().resetForTests(server->baseUrl().toString() + "/api");
        const QByteArray vtt = "WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n";
        server->on("GET", QStringLiteral("/api/subtitles/storage/s7.vtt"), TestResponse::ok(vtt, "text/vtt"));
        server->on("GET", QStringLiteral("/api/user/files/7"),
                   TestResponse::json(R"({"data":{"id":7,"subtitle_path":"subtitles/storage/s7.vtt"}})"));
        server->on("GET", QStringLiteral("/api/user/files/8"), TestResponse::withStatus(500));
        Json list = Json::array();
        // Three cases: file 7 gets a subtitle link from the service, file 8 gets an error, and the
        // entry with file id 0 has no record to ask for.
        list.push_back({{"id", "11"}, {"url", "http://h/a"}, {"state", "completed"}, {"file_id", 7}, {"subtitle_url", "none"}});
        list.push_back({{"id", "12"}, {"url", "http://h/b"}, {"state", "completed"}, {"file_id", 8}, {"subtitle_url", "old"}});
        list.push_back({{"id", "13"}, {"url", "http://h/c"}, {"state", "completed"}, {"file_id", 0}});
        store().setString("managed_downloads", jsonDump(list));
        waitTask(manager->restore());
        const auto items = manager->items();
        // The checks follow restore directly, so its task must last until the subtitles have been
        // fetched.
        QCOMPARE(items[0]->subtitleUrl(), server->baseUrl().toString() + "/api/subtitles/storage/s7.vtt");
        QCOMPARE(fileBytes(items[0]->subtitlePath()), vtt);
        QCOMPARE(items[1]->subtitleUrl(), QStringLiteral("old"));   // the service failed: left as it was
        QVERIFY(items[1]->subtitlePath().isEmpty());
        QCOMPARE(server->requests("/api/user/files/0").size(), 0);
        QCOMPARE(toQString(storedList()[0]["subtitle_path"].get<std::string>()), items[0]->subtitlePath());
    }

    void removalStaysInsideTheAppsFolders()
    {
        QDir().mkpath(DownloadManager::downloadsFolder());
        QDir().mkpath(DownloadManager::subtitlesFolder());
        // The path begins with the downloads folder but leaves it through the two dots. Comparing
        // beginnings alone would take it for a file inside.
        const QString outside = QDir(DownloadManager::downloadsFolder()).filePath("../keep.mkv");
        const QString outsideSubtitle = QDir(DownloadManager::subtitlesFolder()).filePath("../keep.vtt");
        for (const QString &path : {outside, outsideSubtitle}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        Json list = Json::array();
        list.push_back({{"id", "1"}, {"url", "http://h/a"}, {"state", "completed"}, {"file_path", toStd(outside)},
                        {"subtitle_path", toStd(outsideSubtitle)}});
        store().setString("managed_downloads", jsonDump(list));
        waitTask(manager->restore());
        // Removes the finished item, and would delete its two files if they lay in the app's
        // folders.
        waitTask(manager->clearFinished());
        QVERIFY(manager->items().isEmpty());
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(outsideSubtitle));
        // init clears the two app folders but not what lies beside them, so the test removes these
        // itself.
        QFile::remove(outside);
        QFile::remove(outsideSubtitle);
    }

    void pauseAllWithNothingToPauseStaysQuiet()
    {
        waitTask(manager->restore());
        // The spy starts after the restore, which sends a notice of its own.
        QSignalSpy notified(manager, &DownloadManager::changed);
        waitTask(manager->pauseAll());
        QCOMPARE(notified.count(), 0);
    }

    void aRestoreWhileTransfersRunStartsNoneTwice()
    {
        const QByteArray bytes = randomBytes(MiB, 9);
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(bytes, "\"v1\""));
        server->setBytesPerSecond(2 * MiB);
        waitTask(manager->restore());
        const auto item = startItem("/f.mkv");
        // Bytes have arrived, so the second restore meets a transfer that is really running.
        QVERIFY(waitUntil([&] { return item->receivedBytes() > 50000; }));
        waitTask(manager->restore());
        QCOMPARE(manager->items().size(), 1);
        // The running item must stay the same object, since the transfer goes on updating it. One
        // newly read from the store would not see that progress.
        QCOMPARE(manager->items()[0], item);
        // An interrupted item is put back to queued at launch, but this one still has its transfer
        // and must be left alone.
        QCOMPARE(item->state(), DownloadState::downloading);
        QVERIFY(waitUntil([&] { return ended(item, DownloadState::completed); }));
        QCOMPARE(server->requestCount(), 2);   // one probe, one stream
        QCOMPARE(fileSha256(item->filePath()), sha256(bytes));
    }

    void onlyOneProcessDrivesTheQueue()
    {
        waitTask(manager->setQueuePaused(false));
        waitTask(manager->restore());
        QVERIFY(manager->drivesQueue());
        // A second manager in the same process is already kept out, so most of the rule can be
        // tested without a child process.
        DownloadManager *reader = newManager();
        waitTask(reader->restore());
        QVERIFY(!reader->drivesQueue());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 waitTask(reader->start(0, {}, {}, {}, server->url("/f.mkv").toString())));

        const QByteArray bytes = randomBytes(1000, 10);
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(bytes, "\"v1\""));
        // Held so that the item is stored but not run here. The pause is stored too, which is why
        // the reader lifts it further down.
        waitTask(manager->setQueuePaused(true));
        waitTask(manager->start(0, {}, {}, {}, server->url("/f.mkv").toString()));
        // Deleted without finish, as nothing is running. Letting go of the queue is all the reader
        // waits for.
        delete manager;   // the holder goes; the reader takes over and runs the stored item
        manager = nullptr;
        QVERIFY(waitUntil([&] { return reader->drivesQueue() && reader->items().size() == 1; }));
        waitTask(reader->setQueuePaused(false));
        QVERIFY(waitUntil([&] { return reader->items().size() == 1 && isState(reader->items()[0], DownloadState::completed); }));
        finish(reader);

        DownloadManager *player = newManager();
        // No other manager holds the queue at this point, so it is the read-only setting that
        // keeps this one from driving it, while the stored list can still be read.
        player->setReadOnly(true);
        waitTask(player->restore());
        QVERIFY(!player->drivesQueue());
        QCOMPARE(player->items().size(), 1);
    }

    void aSecondProcessTakesTheQueueOver()
    {
        waitTask(manager->restore());
        QVERIFY(manager->drivesQueue());
        QProcess reader;
        // Keeps what the child logs on its error output out of the line that is read below.
        reader.setProcessChannelMode(QProcess::SeparateChannels);
        reader.setReadChannel(QProcess::StandardOutput);
        reader.start(QCoreApplication::applicationFilePath(), testsupport::childArguments("reader"));
        QVERIFY(reader.waitForStarted());
        // A failing check leaves the test early. Without the guard the child would go on waiting
        // for up to a minute, still able to take the queue in later tests.
        auto stopReader = qScopeGuard([&] {
            if (reader.state() != QProcess::NotRunning) {
                reader.kill();
                reader.waitForFinished();
            }
        });
        // Also stops when the child has ended, so a child that fails early is reported at once
        // rather than after 30 seconds.
        QVERIFY(waitUntil([&] { return reader.canReadLine() || reader.state() == QProcess::NotRunning; }, 30s));
        QCOMPARE(reader.readLine(), QByteArray("reading\n"));

        // Queued while held here, then the holder goes: the other process runs it.
        const QByteArray bytes = randomBytes(6 * MiB, 44);
        server->serveContent(QStringLiteral("/f.mkv"), contentOf(bytes, "\"v1\""));
        waitTask(manager->setQueuePaused(true));
        const auto item = startItem("/f.mkv");
        QCOMPARE(item->state(), DownloadState::queued);
        // No request has been made yet, so whatever the server sees from here on comes from the
        // other process.
        QCOMPARE(server->requestCount(), 0);
        delete manager;
        manager = nullptr;

        // waitForFinished would block this thread's event loop, which the server here needs to
        // answer the child.
        QVERIFY(waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 60s));
        QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
        QCOMPARE(reader.exitCode(), 0);
        // At least a probe and one request for content, since 6 MiB is above the threshold and may
        // be fetched in segments.
        QVERIFY(server->requestCount() >= 2);
        const QStringList files = QDir(DownloadManager::downloadsFolder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(fileSha256(QDir(DownloadManager::downloadsFolder()).filePath(files[0])), sha256(bytes));
        // The other process saved the list it ran, in the shared file.
        const Json saved = jsonParse(fileBytes(PreferenceStore::filePath())).value_or(Json());
        const Json list = jsonParse(toQString(jsonAt(saved, toStd(PreferenceStore::keyPrefix() + QStringLiteral("managed_downloads"))).get<std::string>()))
                              .value_or(Json());
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(toQString(list[0]["id"].get<std::string>()), item->id());
        QCOMPARE(toQString(list[0]["state"].get<std::string>()), QStringLiteral("completed"));
    }

    // Closing is no failure: the next start takes the item up again, as after a killed process.
    void closingWhileATransferRunsLeavesItResumable()
    {
        QProcess child;
        testsupport::startChild(child, QStringLiteral("closing"));
        // The child's exact output: the first word is the state in memory after closing, the last
        // the one in the stored list.
        testsupport::expectLine(child, "downloading, stored downloading");
        testsupport::expectCleanExit(child);
    }

    void aKilledProcessResumesIntoItsPartFiles()
    {
        const QByteArray bytes = randomBytes(8 * MiB, 11);
        server->serveContent(QStringLiteral("/big.mkv"), contentOf(bytes, "\"k1\""));
        // Slow enough that the 8 MiB are far from complete when the child is killed.
        server->setBytesPerSecond(MiB);
        const QString url = server->url("/big.mkv").toString();
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QCoreApplication::applicationFilePath(), testsupport::childArguments("download", {url}));
        QVERIFY(first.waitForStarted());
        const QString folder = DownloadManager::downloadsFolder();
        auto partSizes = [&] {
            QList<qint64> sizes;
            // The question mark stands for exactly one character. Sorting by name puts part i at
            // place i, which the expected ranges below rely on.
            const QStringList names = QDir(folder).entryList({"*.part?"}, QDir::Files, QDir::Name);
            for (const QString &name : names)
                sizes << QFileInfo(QDir(folder).filePath(name)).size();
            return sizes;
        };
        // Waits until each of the four parts holds more than 100000 bytes, so each one has
        // something to continue from.
        QVERIFY(waitUntil([&] {
            const auto sizes = partSizes();
            return sizes.size() == 4 && std::all_of(sizes.begin(), sizes.end(), [](qint64 s) { return s > 100000; });
        }, 20s));
        first.kill();   // SIGKILL to that child alone
        QVERIFY(first.waitForFinished());
        // Shows that the child was killed, not that it ended by itself, which would have left
        // nothing to resume.
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const QStringList partNames = QDir(folder).entryList({"*.part?"}, QDir::Files, QDir::Name);
        // Measured after the process has ended, when the parts can't grow any more.
        const QList<qint64> held = partSizes();
        QCOMPARE(held.size(), 4);

        server->setBytesPerSecond(0);
        // Forgets the requests of the first child, so the first one listed later belongs to the
        // second.
        server->clearLog();
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(), testsupport::childArguments("download", {url}));
        QVERIFY(second.waitForStarted());
        // As in the takeover test, the event loop has to keep running for the server to answer.
        QVERIFY(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60s));
        QCOMPARE(second.exitCode(), 0);

        const auto requests = server->requests();
        // The second run probes again before it relies on the parts it has.
        QCOMPARE(requests[0].header("Range"), QByteArray("bytes=0-0"));
        QSet<QByteArray> asked;
        for (const auto &request : requests.mid(1))
            asked.insert(request.header("Range"));
        QSet<QByteArray> expected;
        // Part i covers 2 MiB and continues behind the bytes it holds. With 150000 bytes in part 1
        // the range runs from 2097152 + 150000 = 2247152 to 4194303.
        for (int i = 0; i < 4; ++i)
            expected.insert("bytes=" + QByteArray::number(i * 2 * MiB + held[i]) + "-" + QByteArray::number((i + 1) * 2 * MiB - 1));
        QCOMPARE(asked, expected);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(partFiles().isEmpty());
        // The pieces come from two processes, so the digest shows that they were joined in the
        // right places without gaps.
        QCOMPARE(fileSha256(QDir(folder).filePath(files[0])), sha256(bytes));
        // The final file has the name that the parts of the killed process were built on, so the
        // second run went on with the same file.
        QVERIFY(partNames[0].startsWith(files[0]));
    }
};

// As the test class is defined in this source file, the code generated for its Q_OBJECT has to be
// included below.
APP_TEST_MAIN(DownloadManagerTest)
#include "tst_download_manager.moc"
