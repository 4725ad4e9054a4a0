/*
 * Opens a collection's page with a route builder that keeps its own copy of the record.
 */
#include "features/collections/open_collection.h"

#include "core/async.h"
#include "shared/navigation.h"
#include "shared/resource_images.h"
#include "shared/screens.h"

void openCollection(QWidget *context, const Resource &collection)
{
    warmResourceImages(collection);
    Navigator *navigator = Navigator::of(context);
    // Without an enclosing navigator nothing opens.
    if (!navigator)
        return;
    spawn(navigator->push(
        fastRoute([collection](Navigator *parent) { return Screens::collectionScreen(collection, parent); })));
}
