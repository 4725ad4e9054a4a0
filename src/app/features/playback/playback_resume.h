#pragma once
// The rules by which the player resumes a file and decides when its position is worth saving.
#include <QtGlobal>

#include <chrono>

// `position` when it is positive and either the duration is unknown (zero or less) or the position
// lies more than 10 s before its end; otherwise zero.
std::chrono::milliseconds validatedPlaybackResumePosition(std::chrono::milliseconds duration,
                                                          std::chrono::milliseconds position);

// Whole seconds. Never for a position of 0 or less; forced, whenever the position changed; else once
// it lies 5 s or more from the last saved one (none saved, -1, counts as 0).
bool shouldSaveWatchPosition(qint64 lastSavedSeconds, qint64 positionSeconds, bool force = false);

// The service's position is taken only forwards and only beyond 2 s, and never once the position is
// fixed (the user sought, or playback had to start at the beginning).
bool shouldApplyRemotePlaybackResume(std::chrono::milliseconds current, std::chrono::milliseconds target,
                                     bool positionFixed);
