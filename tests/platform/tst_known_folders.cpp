// The user's own folder inside the shared temporary folder: made 0700, narrowed when it was left
// wider, and never one that someone else planted under its name (a link, another user's folder, a
// file); then the process takes a fresh folder of its own.
#include "platform/known_folders.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : mode_t(0);
}

uid_t ownerOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

QString preferredPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-%1").arg(::geteuid()));
}

// Someone else's folder, readable by all, for links to point at.
QString elsewhere()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return path;
}

enum class Planted { nothing, wideFolderOfOurs, linkToAFolder, linkToNowhere, file, folderOfAnotherUser };

} // namespace

Q_DECLARE_METATYPE(Planted)

class KnownFoldersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QFile::remove(preferredPath());
        QDir(preferredPath()).removeRecursively();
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
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0755) == 0);
            break;
        case Planted::linkToAFolder:
            QVERIFY(QFile::link(target, name));
            break;
        case Planted::linkToNowhere:
            QVERIFY(QFile::link(QDir(QDir::tempPath()).filePath(QStringLiteral("missing")), name));
            break;
        case Planted::file: {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            break;
        }
        case Planted::folderOfAnotherUser:
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(name));
            QVERIFY(::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
            break;
        }

        const QString folder = KnownFolders::temporary();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(folder == name, usesTheName);
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(S_ISDIR(modeOf(folder)));
        QCOMPARE(modeOf(folder) & 07777, mode_t(0700));
        QCOMPARE(ownerOf(folder), ::geteuid());
        // What was planted is left as it was, and nothing went through a link.
        QVERIFY(QDir(target).isEmpty());
        QCOMPARE(modeOf(target) & 07777, mode_t(0755));
        if (planted == Planted::linkToNowhere)
            QVERIFY(!QFileInfo::exists(QDir(QDir::tempPath()).filePath(QStringLiteral("missing"))));
        if (planted == Planted::folderOfAnotherUser)
            QCOMPARE(ownerOf(name), uid_t(65534));

        // Asked again, the same folder.
        QCOMPARE(KnownFolders::temporary(), folder);
    }
};

APP_TEST_MAIN(KnownFoldersTest)
#include "tst_known_folders.moc"
