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
// one swapped in between the checks, is refused instead of followed. A folder of ours of another
// mode is set to 0700 when `narrow` is set, else refused.
bool ownFolderAt(const QByteArray &path, bool narrow)
{
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (own && (info.st_mode & 07777) != S_IRWXU)
        own = narrow && ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return own;
}

// Whether the entry at `path` is a fallback folder this user made: a folder, not a link, of its own,
// mode 0700. Nothing is made or changed.
bool isOwnFallback(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) == S_IRWXU;
}

// The fallbacks of this user beside the preferred name, in name order.
QStringList ownFallbacks(const QString &preferred)
{
    const QFileInfo name(preferred);
    QStringList found;
    const QStringList entries = QDir(name.absolutePath())
                                    .entryList({name.fileName() + QStringLiteral("-*")},
                                               QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    for (const QString &entry : entries) {
        const QString path = QDir(name.absolutePath()).filePath(entry);
        if (isOwnFallback(QFile::encodeName(path)))
            found << path;
    }
    return found;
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
    static QMutex mutex;
    static QString fallback;
    static bool swept = false;
    QMutexLocker lock(&mutex);
    QString chosen;
    if (ownFolderAt(QFile::encodeName(preferred), true)) {
        chosen = preferred;
    } else {
        // The name is taken by someone else: one folder of this user's own beside it, found again by
        // every start, so what it keeps (the image cache) lasts from one run to the next.
        if (fallback.isEmpty() || !ownFolderAt(QFile::encodeName(fallback), false)) {
            const QStringList found = ownFallbacks(preferred);
            if (!found.isEmpty()) {
                fallback = found.first();
            } else {
                QByteArray pattern = QFile::encodeName(preferred + QStringLiteral("-XXXXXX"));
                // Set to 0700 whatever the umask took away, so the next start finds it.
                fallback = ::mkdtemp(pattern.data()) && ownFolderAt(pattern, true) ? QFile::decodeName(pattern) : QString();
            }
        }
        chosen = fallback;
    }
    // Once a run: the fallbacks earlier starts made that this one does not use.
    if (!swept) {
        swept = true;
        for (const QString &left : ownFallbacks(preferred)) {
            if (left != chosen)
                QDir(left).removeRecursively();
        }
    }
    return chosen;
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
