#pragma once
// The colour lab's puzzle: three drops that must go into the flask in one order.

// Also the required order.
enum class LabDrop { blue, yellow, clear };

enum class LabResult { accepted, completed, wrong };

struct BreakingBadPuzzle {
    static constexpr int kSteps = 3;

    // Drops accepted so far; kSteps means solved.
    int step = 0;

    bool solved() const { return step >= kSteps; }
    LabResult add(LabDrop drop);
    void reset() { step = 0; }
};
