#pragma once
// Sets an item's fields directly, for pages that show states no transfer of the test could reach.
#include "data/download_manager.h"

struct ManagedDownloadTestAccess {
    static ManagedDownload::Fields &fields(const ManagedDownloadPtr &item) { return item->m; }
};

inline ManagedDownload::Fields &itemFields(const ManagedDownloadPtr &item)
{
    return ManagedDownloadTestAccess::fields(item);
}
