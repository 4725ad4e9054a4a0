#pragma once
// The rule a resume position must pass before the player seeks to it.
#include <chrono>

// `position` when it is positive and either the duration is unknown (zero or less) or the position
// lies more than 10 s before its end; otherwise zero.
std::chrono::milliseconds validatedPlaybackResumePosition(std::chrono::milliseconds duration,
                                                          std::chrono::milliseconds position);
