#pragma once
// Playback times as the player, the continue-watching card and the watch history show them.
#include <QString>

#include <chrono>

// mm:ss below one hour, h:mm:ss from one hour on; Latin digits. Negative durations read as 00:00.
QString durationLabel(std::chrono::milliseconds duration);
