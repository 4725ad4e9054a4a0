#pragma once
// The composition root: the shared pieces reach the features only through hooks, filled here from the
// features' entry headers. Every entry point calls this once, before it builds a widget.
void installFeatureHooks();
