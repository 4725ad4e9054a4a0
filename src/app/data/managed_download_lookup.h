#pragma once
// Finding the finished download of a file, for the player, the play paths and the downloads page.
#include "data/download_manager.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// True when the trimmed path is not empty and names an existing file; asks the file system off
// the GUI thread.
QCoro::Task<bool> managedDownloadExists(QString path);

// The first item of `items` (newest first) of exactly this URL that is completed and whose file
// exists; items whose file is gone are passed over. None for a blank URL.
QCoro::Task<ManagedDownloadPtr> completedDownloadForUrl(QString url, QList<ManagedDownloadPtr> items);
