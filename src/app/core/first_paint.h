#pragma once
// Work that must not hold a widget's first frame back runs once that frame has gone out.
#include <functional>

class QWidget;

// Runs `action` once, on the event loop after the widget's first paint; never when the widget goes
// first.
void afterFirstPaint(QWidget *widget, std::function<void()> action);
