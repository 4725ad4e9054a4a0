#pragma once
// The download tab's body as the detail tabs create it.
#include "core/async.h"
#include "core/json.h"
#include "data/resource.h"

#include <optional>

class QWidget;

QWidget *createDownloadsTabBody(const Resource &post, std::optional<SharedFuture<Json>> filesFuture, QWidget *parent);
