#include "platform/known_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace KnownFolders {

void ensureApplicationIdentity()
{
    // The host's version block names company and product; the support folder follows from them.
    QCoreApplication::setOrganizationName(QStringLiteral("co.halvenmore"));
    QCoreApplication::setApplicationName(QStringLiteral("tarnel"));
}

QString applicationSupport()
{
    ensureApplicationIdentity();
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    return path;
}

QString downloads()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty()) {
        const QString profile = qEnvironmentVariable("USERPROFILE");
        if (!profile.isEmpty())
            path = QDir(profile).filePath(QStringLiteral("Downloads"));
        else
            path = QDir::home().filePath(QStringLiteral("Downloads"));
    }
    return path;
}

QString temporary()
{
    return QDir::tempPath();
}

QString executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace KnownFolders
