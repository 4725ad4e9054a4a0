#pragma once
// Pieces of the search results that only their own file and its tests use.
#include "data/resource.h"

namespace browseinternal {
// The actor's picture: "avatar" as an object ("url", "image_url", "path") or as text, else
// "image_url", "image", "url"; empty when none is set.
QString actorSearchAvatar(const Resource &actor);
} // namespace browseinternal
