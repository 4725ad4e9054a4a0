#pragma once
// Offline subtitles of downloads: the item's text track saved in the application-support folder
// (private to the download manager).
#include "data/download_manager.h"

#include <QCoroTask>
#include <QString>

namespace downloadsubtitles {
// The file of an item's subtitle inside `folder`.
QString subtitleFilePath(const QString &folder, const QString &itemId);
// Fetches and saves the item's subtitle when it has a link and no saved file. Gives the saved
// file's path, or "" when nothing was saved; never fails.
QCoro::Task<QString> ensureOfflineSubtitle(ManagedDownloadPtr item, DownloadTuning tuning, QString folder);
} // namespace downloadsubtitles
