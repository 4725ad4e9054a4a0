/*
 * Holds one shared set of hooks, created on first use and never destroyed.
 */
#include "shared/feature_hooks.h"

FeatureHooks &featureHooks()
{
    static auto *hooks = new FeatureHooks;
    return *hooks;
}
