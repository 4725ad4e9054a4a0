#pragma once
// Write access to an item's fields, for the download manager and its transfers only.
#include "data/download_manager.h"

struct DownloadItemAccess {
    static ManagedDownload::Fields &of(ManagedDownload &item) { return item.m; }
    static ManagedDownloadPtr make() { return ManagedDownloadPtr(new ManagedDownload); }
};

inline ManagedDownload::Fields &itemFields(const ManagedDownloadPtr &item)
{
    return DownloadItemAccess::of(*item);
}
