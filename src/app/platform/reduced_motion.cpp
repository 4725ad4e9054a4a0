#include "platform/reduced_motion.h"

bool platformPrefersReducedMotion()
{
    // Windows answers through its client-area animation setting; this platform offers no such wish.
    return false;
}
