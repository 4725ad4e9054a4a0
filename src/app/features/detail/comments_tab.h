#pragma once
// The body of the detail tabs' comments tab, given the first page of the post's comments that the
// tabs requested once for the page's life.
#include "core/async.h"
#include "data/api_client.h"

class QWidget;

QWidget *createCommentsTabBody(const Resource &post, SharedFuture<ResourceList> commentsFuture, QWidget *parent);
