// A Life pattern as read from a file: its box and the runs of live cells inside it.
#pragma once

#include <string>
#include <vector>

// The largest run count, box side or coordinate a pattern file may hold. No terminal field
// comes near it, and every sum of such numbers stays far inside an int.
inline constexpr int MAX_PATTERN_NUMBER = 1'000'000;

// Live cells x .. x + length - 1 of row y, counted from 0 at the box's top-left corner.
// Runs keep a pattern's size in memory proportional to its file, whatever its run counts.
struct LiveRun {
    int x = 0;
    int y = 0;
    int length = 1;

    bool operator==(const LiveRun&) const = default;
};

struct Pattern {
    int width = 0;
    int height = 0;
    // In no particular order; runs may touch or overlap (a Life 1.06 file may repeat a cell).
    std::vector<LiveRun> runs;
};

// A pattern, or the reason there is none.
struct PatternResult {
    Pattern pattern;
    // Empty when the pattern was read.
    std::string error;

    bool ok() const { return error.empty(); }
};
