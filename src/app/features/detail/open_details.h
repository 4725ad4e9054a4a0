#pragma once
// Opening a title's detail page.
#include "data/resource.h"

class QWidget;

// Warms the title's poster and cover in the disk image cache (without waiting), then pushes its
// detail page on the navigator enclosing `context`. Reports nothing to the caller.
void openDetails(QWidget *context, const Resource &post);
