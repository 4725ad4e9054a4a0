#pragma once
// Opening a public collection's page.
#include "data/resource.h"

class QWidget;

// Warms the collection's pictures in the disk image cache (without waiting), then pushes its page on
// the navigator enclosing `context`. Returns at once.
void openCollection(QWidget *context, const Resource &collection);
