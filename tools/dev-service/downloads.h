#pragma once
// Files for the client's download queue, served slowly enough to watch: small ones as one stream and
// one of 48 MiB with a strong entity tag, so the client fetches it in ranged segments.
#include "test_server.h"

namespace sampledownloads {
inline constexpr qint64 kLargeSize = 48ll << 20;
inline constexpr qint64 kSmallSize = 12ll << 20;
inline constexpr qint64 kBytesPerSecond = 384 << 10;   // per connection

// GET and HEAD of /downloads/large.bin, /downloads/small-1.bin ... small-3.bin; everything else
// under /downloads/ answers 404.
void install(TestServer &server);
} // namespace sampledownloads
