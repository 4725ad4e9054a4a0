#pragma once
// The subtitle link of a file record, made absolute: a URL as it is, a path under the record's
// media base, else a path in the service's subtitle storage.
#include "data/resource.h"

#include <QString>

// Empty text when the record names no subtitle.
QString subtitleUrlFromFile(const Resource &file);
