/*
 * Stateless arithmetic on positions. The resume check and the early-end check share one 10 s
 * margin, so a positive position that counts as an early end is also one that a resume accepts.
 */
#include "features/playback/playback_resume.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Resuming closer to the end than this would only show the credits, and data that ends there has
// shown the film.
constexpr std::chrono::seconds kEndMargin{10};
} // namespace

std::chrono::milliseconds validatedPlaybackResumePosition(std::chrono::milliseconds duration,
                                                          std::chrono::milliseconds position)
{
    if (position <= std::chrono::milliseconds::zero())
        return {};
    // The comparison is strict: in a file of 100 s, 89 s is kept and 90 s gives zero.
    if (duration <= std::chrono::milliseconds::zero() || position < duration - kEndMargin)
        return position;
    return {};
}

bool playbackEndedEarly(std::chrono::milliseconds duration, std::chrono::milliseconds reached)
{
    return duration > std::chrono::milliseconds::zero() && reached < duration - kEndMargin;
}

bool shouldSaveWatchPosition(qint64 lastSavedSeconds, qint64 positionSeconds, bool force)
{
    if (positionSeconds <= 0)
        return false;
    if (force)
        return positionSeconds != lastSavedSeconds;
    // The distance is absolute, so a seek back from 60 to 55 is saved as well, while 60 to 56 is
    // not.
    return std::abs(positionSeconds - std::max<qint64>(lastSavedSeconds, 0)) >= 5;
}

bool shouldApplyRemotePlaybackResume(std::chrono::milliseconds current, std::chrono::milliseconds target,
                                     bool positionFixed)
{
    using namespace std::chrono_literals;
    // From 10 s, a target of 12 s is refused and 12.001 s is taken.
    return !positionFixed && current + 2s < target;
}
