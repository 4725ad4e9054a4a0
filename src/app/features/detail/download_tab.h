#pragma once
// The body of the detail tabs' download tab, given the post's files request, which the tabs make
// only for a signed-in user (none otherwise) and keep for the page's life.
#include "core/async.h"
#include "core/json.h"
#include "data/resource.h"

#include <optional>

class QWidget;

QWidget *createDownloadTabBody(const Resource &post, std::optional<SharedFuture<Json>> filesFuture, QWidget *parent);
