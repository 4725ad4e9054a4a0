#pragma once
// Whether the platform asks applications to do without animations.
bool platformPrefersReducedMotion();
