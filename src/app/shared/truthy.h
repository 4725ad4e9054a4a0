#pragma once
// One JSON value read as a yes-or-no flag, the way the service's loose metadata and filter flags
// mean it.
#include "core/json.h"

// A boolean is itself; a number is true above 0; anything else is true when its text (empty for
// null), trimmed and in lower case, is "true", "1" or "yes".
bool detailTruthy(const Json &value);
