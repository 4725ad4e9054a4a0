#pragma once
// The body of the detail tabs' comments tab.
#include "core/async.h"
#include "data/api_client.h"
#include "data/resource.h"

class QWidget;

QWidget *createCommentsTabBody(const Resource &post, SharedFuture<ResourceList> commentsFuture, QWidget *parent);
