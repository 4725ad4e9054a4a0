/*
 * Joins the part files of a download into the finished file, and deletes downloads from disk.
 * Joining grows the first part in place: later parts are appended in order, the total length is
 * checked, and only then does a rename replace an old target. A failure on the way goes through
 * one undo step that restores the first part. Deletion first checks that the path lies inside the
 * given folder, then works on a pool thread, whose error text the coroutine turns into an
 * exception.
 */
#include "data/download_files.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <unistd.h>
#endif

namespace downloadfiles {
namespace {

// Appends all of `from` at the current position of `to`; answers the failure's text.
QString appendFile(QFile &to, const QString &fromPath)
{
    QFile from(fromPath);
    if (!from.open(QIODevice::ReadOnly))
        return from.errorString();
    qint64 left = from.size();
#ifdef Q_OS_LINUX
    // The kernel copies (or shares) the blocks itself; no pass through our memory.
    while (left > 0) {
        // Null offsets make the kernel advance both descriptors' own positions, so after a short
        // count the next round goes on where this one stopped.
        const ssize_t n = ::copy_file_range(from.handle(), nullptr, to.handle(), nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;   // this pair of files needs the plain copy below
        return QString::fromLocal8Bit(strerror(errno));
    }
    // QFile does not see how far the kernel read, so its position is set by hand: of 100 bytes
    // with 30 left, the plain copy resumes at byte 70.
    if (left > 0 && !from.seek(from.size() - left))
        return from.errorString();
#endif
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    while (left > 0) {
        const qint64 n = from.read(buffer.data(), std::min<qint64>(left, buffer.size()));
        if (n <= 0)
            return from.error() != QFileDevice::NoError ? from.errorString() : QStringLiteral("A part file ended early.");
        if (to.write(buffer.constData(), n) != n)
            return to.errorString();
        left -= n;
    }
    return {};
}

QString removeIfPresent(const QString &path)
{
    // A missing file counts as success, so a repeated deletion reports no error.
    QFile file(path);
    if (!file.exists() || file.remove())
        return {};
    return file.errorString();
}

} // namespace

QString joinParts(const QString &target, const QList<ByteRange> &ranges)
{
    if (ranges.isEmpty())
        return QStringLiteral("A download segment is incomplete.");
    const QString firstPath = downloadnaming::partFilePath(target, 0);
    QFile first(firstPath);
    // Not in append mode: the kernel's copy refuses a file opened for appending.
    if (!first.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return first.errorString();
    const qint64 firstLength = ranges.first().length();
    if (!first.seek(first.size()))
        return first.errorString();
    // By now the first part may hold bytes of later parts. If it cannot be cut back it is deleted,
    // since another join would append behind the surplus.
    auto undo = [&](const QString &error) {
        first.close();
        QFile cut(firstPath);
        if (!cut.resize(firstLength))
            cut.remove();
        return error;
    };
    for (int i = 1; i < ranges.size(); ++i) {
        const QString error = appendFile(first, downloadnaming::partFilePath(target, i));
        if (!error.isEmpty())
            return undo(error);
    }
    if (!first.flush())
        return undo(first.errorString());
    first.close();
    // Range ends are inclusive: a last range ending at byte 299 demands a file of 300 bytes. The
    // old target is not touched before this test passes.
    if (first.size() != ranges.last().end + 1)
        return undo(QStringLiteral("A download segment is incomplete."));
    if (const QString error = removeIfPresent(target); !error.isEmpty())
        return undo(error);
    if (!QFile::rename(firstPath, target))
        return undo(QStringLiteral("Cannot rename the joined file."));
    // The target is in place by now, so a leftover that cannot be deleted does not fail the join.
    for (int i = 1; i < 4; ++i)
        QFile::remove(downloadnaming::partFilePath(target, i));
    QFile::remove(downloadnaming::resumeInfoPath(target));
    return {};
}

QCoro::Task<> deleteDownloadFiles(QString path, QString folder)
{
    if (path.trimmed().isEmpty() || !downloadnaming::isInsideFolder(path, folder))
        co_return;
    // The future is named before it is awaited: g++ 12 mishandles temporaries in co_await.
    QFuture<QString> work = QtConcurrent::run([path] {
        QStringList paths{path};
        for (int i = 0; i < 4; ++i)
            paths << downloadnaming::partFilePath(path, i);
        paths << downloadnaming::resumeInfoPath(path);
        // The first failure ends the loop, so the files later in the list stay on disk.
        for (const QString &each : paths) {
            if (QString error = removeIfPresent(each); !error.isEmpty())
                return error;
        }
        return QString();
    });
    const QString error = co_await work;
    if (!error.isEmpty())
        throw DownloadFailure(error);
}

QCoro::Task<> deleteFileInside(QString path, QString folder)
{
    if (path.trimmed().isEmpty() || !downloadnaming::isInsideFolder(path, folder))
        co_return;
    QFuture<QString> work = QtConcurrent::run([path] { return removeIfPresent(path); });
    const QString error = co_await work;
    if (!error.isEmpty())
        throw DownloadFailure(error);
}

} // namespace downloadfiles
