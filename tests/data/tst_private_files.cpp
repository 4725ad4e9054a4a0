// Every file the program writes is its user's alone (0600) and every folder it makes 0700: after a
// session of each writer, nothing of ours in the support, log, downloads and temporary folders can be
// read by another user, also where an older run had left a file readable.
#include "core/app_logger.h"
#include "core/json.h"
#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "data/download_manager.h"
#include "data/playback_state_store.h"
#include "platform/known_folders.h"
#include "platform/preference_store.h"
#include "shared/image_file_cache.h"

#include "test_files.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// What a session leaves alive until its files are looked at (a held lock, a server).
using Kept = std::vector<std::shared_ptr<QObject>>;
using Session = std::function<Kept()>;

// The link itself is judged, not its target, since lstat does not follow it. A path that cannot be
// looked at counts as 0777, so it shows up as a problem instead of passing. The result still holds
// the file type bits, which callers mask off.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : mode_t(0777);
}

// A file left by an older run, readable by everyone.
void writeReadable(const QString &path, const QByteArray &bytes)
{
    testsupport::writeFileBytes(path, bytes);
    // Set after the write, so the mode is 0644 whatever the umask gave the new file. A failed
    // QVERIFY leaves only this helper; the session that called it goes on.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
}

QString logFile(const QString &name)
{
    return QDir(appLogger().directory()).filePath(name);
}

Kept logSession()
{
    // The old log is 262001 bytes long and the entry below adds 300 more in its text field alone.
    // Together they must pass the logger's size limit, or corvane.log.1 is not there when the test
    // looks for it.
    writeReadable(logFile(QStringLiteral("corvane.log")), QByteArray(262000, 'x') + '\n');
    appLogger().info(QStringLiteral("an entry that rotates the log"), Json{{"text", std::string(300, 'y')}});
    waitTask(appLogger().flush());
    return {};
}

Kept preferencesSession()
{
    // Reset before the file is planted, so that the open below starts from the damaged file and
    // not from a store already loaded.
    PreferenceStore::resetForTests();
    // The JSON stops inside a string, so it cannot be parsed.
    writeReadable(PreferenceStore::filePath(), R"({"corvane.remember_token": "tok)");
    PreferenceStore *store = waitTask(PreferenceStore::open());
    // The new value gives flush something to write: the row expects a fresh preferences file
    // beside the damaged copy.
    store->setString(QStringLiteral("remember_token"), QStringLiteral("tok-2"));
    waitTask(store->flush());
    return {};
}

Kept playbackStateSession()
{
    const QString folder = KnownFolders::applicationSupport();
    // An array without its end, which cannot be parsed. After the save the row expects both the
    // new state and the damaged copy.
    writeReadable(QDir(folder).filePath(PlaybackStateFileStore::fileName()), "[1, 2");
    PlaybackStateFileStore store({[folder] { return folder; }});
    waitTask(store.save({QStringLiteral("file:7"), 61}));
    return {};
}

Kept downloadListSession()
{
    PreferenceStore *store = waitTask(PreferenceStore::open());
    // The text breaks off in its second entry, so the list as a whole does not parse although the
    // first entry is complete. It is flushed before the manager exists, so that restore() finds
    // it.
    store->setString(QStringLiteral("managed_downloads"), QStringLiteral("[{\"id\": \"1\", \"url\": \"http://127.0.0.1:9/a\"}, {\"id"));
    store->setBool(QStringLiteral("download_queue_paused"), true);
    waitTask(store->flush());
    auto manager = std::make_shared<DownloadManager>();
    waitTask(manager->restore());
    // Handing the manager back keeps it alive past this function, while its lock file is looked
    // at.
    return {manager};
}

Kept downloadSession()
{
    PreferenceStore *store = waitTask(PreferenceStore::open());
    // The preferences outlast a single session: downloadListSession leaves a damaged list and a
    // paused queue behind, and this download has to run.
    store->remove(QStringLiteral("managed_downloads"));
    store->setBool(QStringLiteral("download_queue_paused"), false);
    waitTask(store->flush());
    auto server = std::make_shared<TestServer>();
    server->serveContent(QStringLiteral("/film.mkv"), testsupport::contentOf(testsupport::randomBytes(4000, 3), "\"v1\""));
    server->on("GET", QStringLiteral("/film.vtt"), TestResponse::ok("WEBVTT\n", "text/vtt"));
    auto manager = std::make_shared<DownloadManager>();
    waitTask(manager->restore());
    const auto item = waitTask(manager->start(0, {}, server->url(QStringLiteral("/film.vtt")).toString(),
                                              QStringLiteral("Film"), server->url(QStringLiteral("/film.mkv")).toString()));
    // A timeout only leads to the warning below: QVERIFY returns without a value, so it cannot
    // stand in a function that returns Kept. The test's own look at the written folders decides.
    waitUntil([&] { return item->state() == DownloadState::completed && !manager->hasActiveTransfers(); }, 30s);
    if (item->state() != DownloadState::completed || item->subtitlePath().isEmpty())
        qWarning("the download did not complete: %s", qPrintable(item->error()));
    return {manager, server};
}

Kept paymentSession()
{
    auto server = std::make_shared<TestServer>();
    // Any request gets this answer, so the session does not depend on the path the client calls.
    server->setFallback([](const TestRequest &) {
        return TestResponse::json("{\"message\": \"ok\", \"data\": {\"checkout_url\": \"https://pay.test/c?s=1\"}}");
    });
    ApiClient client(server->baseUrl().toString() + QStringLiteral("/api"));
    // An earlier dump would end the wait below at once. With it gone, the file's presence shows
    // that this purchase wrote it.
    QFile::remove(apiinternal::paymentDumpLastPath());
    waitTask(client.purchaseSubscription(7, QStringLiteral("irt"), std::nullopt, Json::object()));
    waitUntil([] { return QFile::exists(apiinternal::paymentDumpLastPath()); });
    return {server};
}

Kept imageCacheSession()
{
    auto server = std::make_shared<TestServer>();
    server->on("GET", QStringLiteral("/poster.png"), TestResponse::ok(testsupport::pngBytes(), "image/png"));
    const QString url = server->url(QStringLiteral("/poster.png")).toString();
    // The address is a parameter, not a capture: a coroutine copies its parameters into its own
    // frame, while captures live and die with the lambda object.
    const auto file = waitTask([](QString url) -> QCoro::Task<ImageFileCache::File> {
        co_return co_await ImageFileCache::load(url);
    }(url));
    if (!file)
        qWarning("the image was not cached");
    return {server};
}

} // namespace

// Lets a session travel as a test column. It stands outside the namespace because the macro
// specializes a Qt template.
Q_DECLARE_METATYPE(Session)

class PrivateFilesTest : public QObject {
    Q_OBJECT

private:
    // Collected over all folders, so that one failure lists every offending path. The rows share
    // this object, so the test clears it for each.
    QStringList m_problems;

    // Files 0600, folders 0700: `folder` itself too when the program made it.
    void inspect(const QString &folder, bool ours)
    {
        if (!QFileInfo(folder).isDir())
            return;
        // 077 covers the group and other bits: 0644 & 077 is 044, a problem, while 0600 gives 0.
        // The owner's bits are not checked. Masking with 07777 drops the file type, so a plain
        // file prints as 644.
        if (ours && (modeOf(folder) & 077) != 0)
            m_problems << QStringLiteral("%1 %2").arg(modeOf(folder) & 07777, 0, 8).arg(folder);
        // Hidden brings in dot files, and System brings in sockets, pipes and broken links, which
        // would otherwise be passed over. Linked folders are not entered.
        QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if ((modeOf(path) & 077) != 0)
                m_problems << QStringLiteral("%1 %2").arg(modeOf(path) & 07777, 0, 8).arg(path);
        }
    }

private Q_SLOTS:
    void nothingWrittenIsReadableByOthers_data()
    {
        QTest::addColumn<Session>("session");
        QTest::addColumn<QStringList>("written");   // what the session must have left, to be looked at
        const QString support = KnownFolders::applicationSupport();
        QTest::newRow("the log and its earlier generation")
            << Session(logSession) << QStringList{logFile(QStringLiteral("corvane.log")), logFile(QStringLiteral("corvane.log.1"))};
        QTest::newRow("the preferences and the damaged file set aside")
            << Session(preferencesSession)
            << QStringList{PreferenceStore::filePath(), PreferenceStore::filePath() + QStringLiteral(".corrupt.bak")};
        const QString state = QDir(support).filePath(PlaybackStateFileStore::fileName());
        QTest::newRow("the playback state and the damaged file set aside")
            << Session(playbackStateSession) << QStringList{state, state + QStringLiteral(".corrupt.bak")};
        QTest::newRow("the download list's lock and the damaged list set aside")
            << Session(downloadListSession)
            << QStringList{QDir(support).filePath(QStringLiteral("managed_downloads.lock")),
                           DownloadManager::damagedListBackupPath()};
        // Folders stand here in place of file names; the test then asks that each holds at least
        // one file.
        QTest::newRow("a downloaded file and its subtitle")
            << Session(downloadSession) << QStringList{DownloadManager::downloadsFolder(), DownloadManager::subtitlesFolder()};
        QTest::newRow("the payment dumps") << Session(paymentSession) << QStringList{apiinternal::paymentDumpLastPath()};
        QTest::newRow("the image cache") << Session(imageCacheSession) << QStringList{ImageFileCache::cacheDirectory()};
    }

    void nothingWrittenIsReadableByOthers()
    {
        QFETCH(Session, session);
        QFETCH(QStringList, written);
        // Held until the test returns, so locks and servers are still alive during the inspection.
        const Kept kept = session();
        for (const QString &path : written) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            // Only files count: a folder holding nothing but subfolders is taken as empty and
            // fails.
            if (QFileInfo(path).isDir())
                QVERIFY2(!QDir(path).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), qPrintable(path));
        }

        m_problems.clear();
        // Whole folders are inspected, not just this row's paths, so something an earlier row left
        // behind can fail this one.
        inspect(KnownFolders::applicationSupport(), true);
        // The log folder's own mode is not judged, only what lies in it.
        inspect(appLogger().directory(), false);
        inspect(KnownFolders::temporary(), true);
        inspect(DownloadManager::downloadsFolder(), true);
        // Nothing of ours lies loose in the shared temporary folder.
        const QStringList loose = QDir(QDir::tempPath()).entryList({QStringLiteral("corvane*")},
                                                                   QDir::AllEntries | QDir::Hidden | QDir::System);
        for (const QString &name : loose) {
            const QString path = QDir(QDir::tempPath()).filePath(name);
            // Only a folder closed to others may carry such a name here; a loose file is reported
            // even at 0600.
            if (!QFileInfo(path).isDir() || (modeOf(path) & 077) != 0)
                m_problems << QStringLiteral("loose in the temporary folder: %1").arg(path);
        }
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(QLatin1Char('\n'))));
    }
};

APP_TEST_MAIN(PrivateFilesTest)
#include "tst_private_files.moc"
