#pragma once
// File work of downloads that must not run on the GUI thread: joining part files and deleting
// downloaded files, limited to the application's own folders.
#include "data/download_transfer.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace downloadfiles {
// Runs on a worker thread. Appends the later parts to the first, renames it to `target` and deletes
// the rest with the resume record; answers the failure's text, empty on success. After a failure
// the first part is cut back to its own range so the parts can be joined again later.
QString joinParts(const QString &target, const QList<ByteRange> &ranges);

// Deletes a download's file, its four part files and its resume record where present. A path
// outside `folder` is left alone. Throws DownloadFailure with the platform's text when a file
// that exists cannot be deleted.
QCoro::Task<> deleteDownloadFiles(QString path, QString folder);

// Deletes one file inside `folder` when it exists; the same failure rule.
QCoro::Task<> deleteFileInside(QString path, QString folder);
} // namespace downloadfiles
