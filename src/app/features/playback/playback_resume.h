#pragma once
// The rules by which the player resumes a file, decides when its position is worth saving, and tells
// the end of a file from the end of the data it got.
#include <QtGlobal>

#include <chrono>

// `position` when it is positive and either the duration is unknown (zero or less) or the position
// lies more than 10 s before its end; otherwise zero.
std::chrono::milliseconds validatedPlaybackResumePosition(std::chrono::milliseconds duration,
                                                          std::chrono::milliseconds position);

// The engine stopped at its end of the data at `reached`: true when that lies where a resume would
// still pick the file up, so what ended was the stream (cut or given up on), not the film. Never for
// an unknown duration (zero or less).
bool playbackEndedEarly(std::chrono::milliseconds duration, std::chrono::milliseconds reached);

// Whole seconds. Never for a position of 0 or less; forced, whenever the position changed; else once
// it lies 5 s or more from the last saved one (none saved, -1, counts as 0).
bool shouldSaveWatchPosition(qint64 lastSavedSeconds, qint64 positionSeconds, bool force = false);

// The service's position is taken only forwards and only beyond 2 s, and never once the position is
// fixed (the user sought, or playback had to start at the beginning).
bool shouldApplyRemotePlaybackResume(std::chrono::milliseconds current, std::chrono::milliseconds target,
                                     bool positionFixed);
