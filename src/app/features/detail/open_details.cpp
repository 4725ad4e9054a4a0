/*
 * Opens a title's detail page; images are warmed even when no navigator is found, and the route
 * keeps its own copy of the post.
 */
#include "features/detail/open_details.h"

#include "core/async.h"
#include "shared/navigation.h"
#include "shared/resource_images.h"
#include "shared/screens.h"

void openDetails(QWidget *context, const Resource &post)
{
    warmResourceImages(post);
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    spawn(navigator->push(fastRoute([post](Navigator *parent) { return Screens::detailScreen(post, parent); })));
}
