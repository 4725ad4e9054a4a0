#pragma once
// Pieces of the browse filters that only their own file and its tests use.
#include "core/json.h"
#include "data/resource.h"

#include <optional>

namespace browseinternal {
// A title is dubbed when "dubbed", "has_dubbed" or "is_dubbed" is truthy in its record, its
// "flags" or its "media_summary" object.
bool resourceFlag(const Resource &title);
// A number as itself, anything else as its text parsed as a real; nothing when that fails or is
// not finite.
std::optional<double> scoreRangeNumber(const Json &value);
} // namespace browseinternal
