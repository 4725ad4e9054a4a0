#pragma once
// Warming a record's pictures before the page that shows them is pushed.
#include "data/resource.h"

// Starts disk-cache loads of the record's poster and cover (once when the cover falls back to the
// poster) without waiting; the pushed page then finds the files in the cache.
void warmResourceImages(const Resource &record);
