/*
 * Compares session times in milliseconds to judge whether buffering follows a seek, how far the
 * buffer leads and which pointer events to handle.
 */
#include "features/playback/player_session_rules.h"

#include <algorithm>

using namespace std::chrono;

namespace {
constexpr milliseconds kSeekBufferingWindow{2000};
} // namespace

bool playerBufferingFollowsUserSeek(milliseconds now, std::optional<milliseconds> lastUserSeek)
{
    return lastUserSeek && now >= *lastUserSeek && now - *lastUserSeek <= kSeekBufferingWindow;
}

milliseconds playerBufferAhead(milliseconds bufferedPosition, milliseconds position)
{
    return std::max(bufferedPosition - position, milliseconds::zero());
}

bool shouldProcessPlayerPointerActivity(milliseconds now, std::optional<milliseconds> lastActivity, milliseconds interval)
{
    // With interval 120 and activity at 1000, 1119 is dropped and 1120 passes; without earlier
    // activity the event passes.
    return !(lastActivity && now >= *lastActivity && now - *lastActivity < interval);
}
