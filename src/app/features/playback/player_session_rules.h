#pragma once
// Pure rules of the playback session that the libmpv view shares.
#include <chrono>
#include <optional>

// True when a user seek happened at most 2 s before `now` (not after it).
bool playerBufferingFollowsUserSeek(std::chrono::milliseconds now, std::optional<std::chrono::milliseconds> lastUserSeek);
// How far the buffered range reaches past the position; never below 0.
std::chrono::milliseconds playerBufferAhead(std::chrono::milliseconds bufferedPosition, std::chrono::milliseconds position);
// Pointer activity is thinned to one event per `interval`; a clock that went back lets it through.
bool shouldProcessPlayerPointerActivity(std::chrono::milliseconds now, std::optional<std::chrono::milliseconds> lastActivity,
                                        std::chrono::milliseconds interval = std::chrono::milliseconds(120));
