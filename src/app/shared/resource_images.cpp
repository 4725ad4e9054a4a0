#include "shared/resource_images.h"

#include "shared/image_file_cache.h"

#include <QStringList>

void warmResourceImages(const Resource &record)
{
    QStringList urls;
    for (const QString &url : {record.poster(), record.cover()}) {
        if (!url.trimmed().isEmpty() && !urls.contains(url))
            urls.append(url);
    }
    // Each load goes on by itself and fills the cache.
    for (const QString &url : std::as_const(urls))
        ImageFileCache::load(url);
}
