#pragma once
// Start-up milestones for the start-up benchmark: with CORVANE_STARTUP_TRACE naming a file, each
// milestone appends "<name> <milliseconds since the epoch>" to it. Without it, and in a build without
// the development hooks, nothing is done.
#include <chrono>

class QWidget;

void startupTrace(const char *milestone);
// Traces `milestone` as having happened at `when` (the moment it happened, not the one it was heard of).
void startupTrace(const char *milestone, std::chrono::steady_clock::time_point when);
// Traces `milestone` once, after the widget's first paint.
void startupTraceOnFirstPaint(QWidget *widget, const char *milestone);
