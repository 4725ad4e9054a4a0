#include "platform/known_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <dlfcn.h>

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

namespace {
std::optional<QString> platformDownloadsOverride;
}

void overridePlatformDownloads(std::optional<QString> folder)
{
    platformDownloadsOverride = std::move(folder);
}

QString downloads()
{
    const QString named = platformDownloadsOverride
        ? *platformDownloadsOverride
        : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!named.isEmpty())
        return named;
    const QString profile = qEnvironmentVariable("USERPROFILE").trimmed();
    if (profile.isEmpty())
        return {};
    return QDir(profile).filePath(QStringLiteral("Downloads"));
}

QString temporary()
{
    return QDir::tempPath();
}

QString executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

} // namespace KnownFolders
