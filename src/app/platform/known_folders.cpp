#include "platform/known_folders.h"

#include "core/owner_only_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QFile>
#include <QMutex>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#else
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    // The program's own folder (it holds the token): 0700, also when an older run made it wider.
    if (makeOwnerOnlyPath(path))
        restrictToOwner(path);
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

#ifndef Q_OS_WIN
namespace {

// Whether `path` is a folder that this user owns and no one else can enter, made here when missing.
// Checked through a descriptor opened without following a link, so a link planted under the name, or
// one swapped in between the checks, is refused instead of followed.
bool ownFolderAt(const QByteArray &path)
{
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (own && (info.st_mode & 077) != 0)
        own = ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return own;
}

} // namespace
#endif

QString temporary()
{
#ifdef Q_OS_WIN
    // %TEMP% lies in the user's own profile, whose access list already keeps other users out.
    return QDir::tempPath();
#else
    const QString preferred = QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-%1").arg(::geteuid()));
    if (ownFolderAt(QFile::encodeName(preferred)))
        return preferred;
    // The name is taken by someone else: a folder of this process's own, made 0700 under a fresh
    // name, kept for the rest of the run.
    static QMutex mutex;
    static QString fallback;
    QMutexLocker lock(&mutex);
    if (fallback.isEmpty() || !ownFolderAt(QFile::encodeName(fallback))) {
        QByteArray pattern = QFile::encodeName(preferred + QStringLiteral("-XXXXXX"));
        fallback = ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
    }
    return fallback;
#endif
}

QString executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString libraryFolder()
{
#ifdef Q_OS_WIN
    // The module that holds this function, without taking a reference on it.
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&libraryFolder), &module)) {
        std::wstring path(32768, L'\0');
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length > 0 && length < path.size())
            return QFileInfo(QString::fromWCharArray(path.data(), int(length))).absolutePath();
    }
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

} // namespace KnownFolders
