#pragma once
// The frame-time figure every benchmark prints: the nearest-rank percentile of its samples.
#include <algorithm>
#include <vector>

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}
