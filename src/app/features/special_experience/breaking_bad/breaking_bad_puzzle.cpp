#include "features/special_experience/breaking_bad/breaking_bad_puzzle.h"

namespace {

constexpr LabDrop kOrder[BreakingBadPuzzle::kSteps] = {LabDrop::blue, LabDrop::yellow, LabDrop::clear};

} // namespace

LabResult BreakingBadPuzzle::add(LabDrop drop)
{
    if (solved())
        return LabResult::completed;
    if (drop == kOrder[step]) {
        ++step;
        return solved() ? LabResult::completed : LabResult::accepted;
    }
    // A wrong drop always starts the order again from blue.
    step = 0;
    return LabResult::wrong;
}
