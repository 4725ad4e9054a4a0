#include "features/playback/playback_resume.h"

namespace {
// Resuming closer to the end than this would only show the credits.
constexpr std::chrono::seconds kEndMargin{10};
} // namespace

std::chrono::milliseconds validatedPlaybackResumePosition(std::chrono::milliseconds duration,
                                                          std::chrono::milliseconds position)
{
    if (position <= std::chrono::milliseconds::zero())
        return {};
    if (duration <= std::chrono::milliseconds::zero() || position < duration - kEndMargin)
        return position;
    return {};
}
