#include "features/detail/open_details.h"

#include "core/async.h"
#include "shared/image_file_cache.h"
#include "shared/navigation.h"
#include "shared/screens.h"

void openDetails(QWidget *context, const Resource &post)
{
    const QString poster = post.image(QStringLiteral("post_thumbnail"));
    const QString cover = post.image(QStringLiteral("post_cover"), QStringLiteral("post_thumbnail"));
    for (const QString &url : {poster, cover}) {
        // The load goes on by itself and fills the cache; the detail page finds the files there.
        if (!url.trimmed().isEmpty())
            ImageFileCache::load(url);
    }
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    spawn(navigator->push(fastRoute([post](Navigator *parent) { return Screens::detailScreen(post, parent); })));
}
