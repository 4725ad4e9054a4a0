#pragma once
// Copies and text forms of service JSON that stop at a fixed depth. nlohmann copies and dumps by
// recursion, about 150 bytes of stack per level, so a hostile answer nested 10,000 levels deep would
// exhaust a 1 MB thread stack; records built from such an answer keep only the first levels.
#include "core/json.h"

// Far deeper than any real file record (a handful of levels).
inline constexpr int kMaxRecordDepth = 64;

// The value with everything nested deeper than maxDepth levels replaced by null.
Json boundedJsonCopy(const Json &value, int maxDepth = kMaxRecordDepth);
// jsonText of the bounded copy: the same text for any value of sane depth.
QString boundedJsonText(const Json &value);
