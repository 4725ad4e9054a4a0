/*
 * Puts a new DownloadLinksSection into the download tab and passes the files request on.
 */
#include "features/detail/download_tab.h"

#include "features/detail/download_links_section.h"

QWidget *createDownloadTabBody(const Resource &post, std::optional<SharedFuture<Json>> filesFuture, QWidget *parent)
{
    return new DownloadLinksSection(post, std::move(filesFuture), parent);
}
