// A Life pattern as read from a file: its box and the runs of live cells inside it.
#pragma once

#include <cstdint>
#include <optional>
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

// What a file says about its pattern besides the cells, so that a save can carry it on.
struct PatternNotes {
    // The file's name, author and comment lines as RLE writes them ("#N ..", "#O ..",
    // "#C .."), in the file's order: an RLE file's own, a plaintext "!Name:" line as "#N",
    // its other "!" lines and a Life 1.05 "#D" line as "#C".
    std::vector<std::string> lines;
    // The generation the file was saved at ("#CXRLE .. Gen=N"), at most MAX_GENERATION.
    std::optional<std::int64_t> generation;
};

// Larger generations are read as this one: far beyond what any counter here shows.
inline constexpr std::int64_t MAX_GENERATION = 1'000'000'000'000'000;

// A pattern, or the reason there is none.
struct PatternResult {
    Pattern pattern;
    // Empty when the pattern was read.
    std::string error;
    PatternNotes notes;

    bool ok() const { return error.empty(); }
};
