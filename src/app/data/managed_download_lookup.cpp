/*
 * Looks up finished downloads by testing the cheap in-memory conditions first and asking the disk,
 * on a pool thread, only about items that pass them.
 */
#include "data/managed_download_lookup.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent>

QCoro::Task<bool> managedDownloadExists(QString path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    // The lambda owns a copy of the path, so the worker needs nothing from the coroutine's frame.
    QFuture<bool> check = QtConcurrent::run([trimmed] { return QFileInfo(trimmed).isFile(); });
    co_return co_await check;
}

QCoro::Task<ManagedDownloadPtr> completedDownloadForUrl(QString url, QList<ManagedDownloadPtr> items)
{
    if (url.trimmed().isEmpty())
        co_return ManagedDownloadPtr();
    for (const ManagedDownloadPtr &item : items) {
        if (!item || item->url() != url || item->state() != DownloadState::completed ||
            item->filePath().trimmed().isEmpty())
            continue;
        if (co_await managedDownloadExists(item->filePath()))
            co_return item;
    }
    co_return ManagedDownloadPtr();
}
