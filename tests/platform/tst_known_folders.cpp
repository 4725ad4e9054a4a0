// The user's own folder inside the shared temporary folder: made 0700, narrowed when it was left
// wider, and never one that someone else planted under its name (a link, another user's folder, a
// file); then one fallback of the user's own beside it, which every start finds again and which takes
// the place of the others earlier starts left.
#include "platform/known_folders.h"

#include "test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks KnownFolders::temporary() against the real file system. The first test plants something
// under the preferred name and asks within this process; the other two run this same binary as a
// child, so that each start is a process of its own, and read the folder from its output. init()
// clears the names before every row, and the checks then look at type, mode, owner and what was
// left beside. Rows that need a folder of another user are skipped without root.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    // lstat reads the entry itself, so a link is reported as a link and fails S_ISDIR even when it
    // points at a folder. An entry that cannot be read gives 0, which is no folder either.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : mode_t(0);
}

uid_t ownerOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

QString preferredPath()
{
    // For user 1000 this is corvane-1000 in the temporary folder. It has to match the name
    // KnownFolders tries first, as the tests compare against it.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-%1").arg(::geteuid()));
}

// Someone else's folder, readable by all, for links to point at.
QString elsewhere()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(path);
    // The mode is set explicitly, since mkpath is subject to the umask and the test later expects
    // exactly 0755.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return path;
}

enum class Planted { nothing, wideFolderOfOurs, linkToAFolder, linkToNowhere, file, folderOfAnotherUser };

// A start of the program: it says which temporary folder it took.
int temporaryChild(const QStringList &)
{
    std::fputs(qPrintable(KnownFolders::temporary() + QLatin1Char('\n')), stdout);
    return 0;
}
// Registered during static initialization, so the child process knows the name before it is asked
// to run it. The comma expression makes the constant true.
const bool kChildRegistered = (testsupport::registerChild("temporary", temporaryChild), true);

QString folderOfAStart()
{
    QProcess child;
    // The child's errors go to the test's own output, which leaves only the path on its standard
    // output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), testsupport::childArguments(QStringLiteral("temporary")));
    // A child that hangs for a minute, crashes or exits with an error gives an empty string, which
    // the callers' checks reject.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

// Whatever stands beside the preferred name under a fallback's name, links and files included.
QStringList besideTheName()
{
    const QDir temporary(QDir::tempPath());
    QStringList paths;
    // The dash in the pattern leaves out the preferred name itself: corvane-1000-* matches
    // corvane-1000-aaaaaa but not corvane-1000. QDir::System is needed to list links whose target
    // is missing.
    for (const QString &entry : temporary.entryList({QFileInfo(preferredPath()).fileName() + QStringLiteral("-*")},
                                                    QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        paths << temporary.filePath(entry);
    return paths;
}

// What an earlier start or someone else left beside the name.
enum class Beside { nothing, twoOfOurs, linkToAFolderOfOurs, folderOfOursOthersMayEnter };

void makeFolder(const QString &path, mode_t mode, const QByteArray &content = {})
{
    QVERIFY(QDir().mkpath(path));
    // chmod sets the exact mode whatever the umask made of mkpath's.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
    // A null array, the default, means no file; an empty but non-null one would still create it.
    if (!content.isNull()) {
        QFile file(QDir(path).filePath(QStringLiteral("kept.img")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
}

} // namespace

Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(Beside)

class KnownFoldersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The order matters: remove() takes away a file or a link and fails on a folder, which the
        // next line then clears. Without it, removeRecursively() would go through a planted link
        // and empty the folder behind it.
        QFile::remove(preferredPath());
        QDir(preferredPath()).removeRecursively();
        for (const QString &path : besideTheName()) {
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
        // elsewhere() makes the folder again when asked, so each row starts with an empty one.
        QDir(elsewhere()).removeRecursively();
    }

    void theTemporaryFolderIsTheUsersOwn_data()
    {
        QTest::addColumn<Planted>("planted");
        QTest::addColumn<bool>("usesTheName");
        QTest::newRow("nothing yet: made") << Planted::nothing << true;
        QTest::newRow("ours but readable by all: narrowed") << Planted::wideFolderOfOurs << true;
        QTest::newRow("a link to another folder: not followed") << Planted::linkToAFolder << false;
        QTest::newRow("a link to nowhere: not followed") << Planted::linkToNowhere << false;
        QTest::newRow("a file under the name") << Planted::file << false;
        QTest::newRow("another user's folder") << Planted::folderOfAnotherUser << false;
    }

    void theTemporaryFolderIsTheUsersOwn()
    {
        QFETCH(Planted, planted);
        QFETCH(bool, usesTheName);
        const QString name = preferredPath();
        const QString target = elsewhere();
        switch (planted) {
        case Planted::nothing:
            break;
        case Planted::wideFolderOfOurs:
            QVERIFY(QDir().mkpath(name));
            // 0755 differs from the wanted 0700 only in what others may do, so the folder is kept
            // and narrowed, not replaced.
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0755) == 0);
            break;
        case Planted::linkToAFolder:
            QVERIFY(QFile::link(target, name));
            break;
        case Planted::linkToNowhere:
            // The target is never created, so a folder found there later could only have been made
            // through the link.
            QVERIFY(QFile::link(QDir(QDir::tempPath()).filePath(QStringLiteral("missing")), name));
            break;
        case Planted::file: {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            break;
        }
        case Planted::folderOfAnotherUser:
            // chown to another user takes root, so the row is skipped for everyone else.
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(name));
            QVERIFY(::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
            break;
        }

        const QString folder = KnownFolders::temporary();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(folder == name, usesTheName);
        // A fallback must lie directly in the temporary folder too, not deeper and not at a link's
        // target.
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(S_ISDIR(modeOf(folder)));
        // The mask removes the file type bits but keeps setuid, setgid and sticky, so none of
        // those may be set either.
        QCOMPARE(modeOf(folder) & 07777, mode_t(0700));
        QCOMPARE(ownerOf(folder), ::geteuid());
        // What was planted is left as it was, and nothing went through a link.
        QVERIFY(QDir(target).isEmpty());
        // An unchanged 0755 shows that no chmod to 0700 went through the link.
        QCOMPARE(modeOf(target) & 07777, mode_t(0755));
        if (planted == Planted::linkToNowhere)
            QVERIFY(!QFileInfo::exists(QDir(QDir::tempPath()).filePath(QStringLiteral("missing"))));
        if (planted == Planted::folderOfAnotherUser)
            QCOMPARE(ownerOf(name), uid_t(65534));

        // Asked again, the same folder.
        QCOMPARE(KnownFolders::temporary(), folder);
    }

    void everyStartFindsTheSameFallback_data()
    {
        QTest::addColumn<Beside>("beside");
        QTest::newRow("nothing yet: made by the first start") << Beside::nothing;
        QTest::newRow("two left by earlier starts: the first kept with what it holds, the other removed")
            << Beside::twoOfOurs;
        QTest::newRow("a link under a fallback's name: not used, not followed") << Beside::linkToAFolderOfOurs;
        QTest::newRow("a folder of ours others may enter: not used") << Beside::folderOfOursOthersMayEnter;
    }

    void everyStartFindsTheSameFallback()
    {
        QFETCH(Beside, beside);
        QVERIFY(kChildRegistered);
        const QString name = preferredPath();
        QVERIFY(QDir().mkpath(name));
        // With the preferred name in another user's hands, every start has to take a fallback.
        if (::chown(QFile::encodeName(name).constData(), 65534, 65534) != 0)
            QSKIP("giving the preferred name to another user takes root (chown)");
        // Both follow the fallback's pattern, and "-aaaaaa" sorts before "-zzzzzz", which makes it
        // the one to be kept.
        const QString first = name + QStringLiteral("-aaaaaa");
        const QString second = name + QStringLiteral("-zzzzzz");
        // This name lies outside the pattern init() clears, so a folder left by an earlier run is
        // removed here.
        const QString target = QDir(QDir::tempPath()).filePath(QStringLiteral("ours-elsewhere"));
        QDir(target).removeRecursively();
        switch (beside) {
        case Beside::nothing:
            break;
        case Beside::twoOfOurs:
            makeFolder(first, 0700, "first");
            makeFolder(second, 0700, "second");
            break;
        case Beside::linkToAFolderOfOurs:
            // The target is ours and has mode 0700, so being reached through a link is the only
            // thing that rules it out.
            makeFolder(target, 0700, "target");
            QVERIFY(QFile::link(target, first));
            break;
        case Beside::folderOfOursOthersMayEnter:
            // The mode is the only thing wrong with this folder; it is ours and carries a
            // fallback's name.
            makeFolder(first, 0755, "wide");
            break;
        }

        const QString taken = folderOfAStart();
        QVERIFY(!taken.isEmpty());
        // The second call is a separate process, so it can only agree by finding the folder the
        // first one left.
        QCOMPARE(folderOfAStart(), taken);
        QVERIFY(taken.startsWith(name + QLatin1Char('-')));
        QVERIFY(S_ISDIR(modeOf(taken)));
        QCOMPARE(modeOf(taken) & 07777, mode_t(0700));
        QCOMPARE(ownerOf(taken), ::geteuid());
        QCOMPARE(ownerOf(name), uid_t(65534));

        // Collects everything that may remain beside the name: the folder taken, and the entries a
        // start must leave alone.
        QStringList left{taken};
        switch (beside) {
        case Beside::nothing:
            break;
        // The second folder is not added to the list, so the comparison at the end also proves its
        // removal.
        case Beside::twoOfOurs:
            QCOMPARE(taken, first);
            QVERIFY(QFileInfo::exists(QDir(first).filePath(QStringLiteral("kept.img"))));
            break;
        case Beside::linkToAFolderOfOurs:
            QVERIFY(taken != first);
            QVERIFY(QFileInfo(first).isSymLink());
            // The file behind the link is still there, so clearing up did not reach through it.
            QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("kept.img")});
            QCOMPARE(modeOf(target) & 07777, mode_t(0700));
            left << first;
            break;
        case Beside::folderOfOursOthersMayEnter:
            QVERIFY(taken != first);
            QCOMPARE(modeOf(first) & 07777, mode_t(0755));
            QVERIFY(QFileInfo::exists(QDir(first).filePath(QStringLiteral("kept.img"))));
            left << first;
            break;
        }
        // Both lists are sorted because the suffix of a newly made fallback is not known and may
        // fall on either side of "-aaaaaa".
        left.sort();
        QStringList found = besideTheName();
        found.sort();
        QCOMPARE(found, left);
    }

    void theNameFreeAgainTakesTheFallbacksAway()
    {
        QVERIFY(kChildRegistered);
        // init() has freed the preferred name, so only the fallbacks are planted. One holds a file
        // and one is empty, and both must go.
        makeFolder(preferredPath() + QStringLiteral("-aaaaaa"), 0700, "left");
        makeFolder(preferredPath() + QStringLiteral("-zzzzzz"), 0700);
        QCOMPARE(folderOfAStart(), preferredPath());
        QCOMPARE(besideTheName(), QStringList());
    }
};

APP_TEST_MAIN(KnownFoldersTest)
#include "tst_known_folders.moc"
