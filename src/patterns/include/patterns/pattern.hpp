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

// Golly's bounded plane of the field's size, "B3/S23:P75,20": a 75x20 grid centred on 0,0,
// whose cells run from PLANE_LEFT,PLANE_TOP to 37,9. The field's top-left cell is its
// top-left cell.
inline constexpr int PLANE_WIDTH = 75;
inline constexpr int PLANE_HEIGHT = 20;
inline constexpr int PLANE_LEFT = -(PLANE_WIDTH / 2);
inline constexpr int PLANE_TOP = -(PLANE_HEIGHT / 2);

// A cell of that plane.
struct PlanePoint {
    int x = 0;
    int y = 0;

    bool operator==(const PlanePoint&) const = default;
};

// What a file says about its pattern besides the cells: what a save carries on, and where
// Golly would put it.
struct PatternNotes {
    // The file's name, author and comment lines as RLE writes them ("#N ..", "#O ..",
    // "#C .."), in the file's order: an RLE file's own, a plaintext "!Name:" line as "#N",
    // its other "!" lines and a Life 1.05 "#D" line as "#C".
    std::vector<std::string> lines;
    // The generation the file was saved at ("#CXRLE .. Gen=N"), at most MAX_GENERATION.
    std::optional<std::int64_t> generation;
    // For a file on the bounded plane of the field's size only: where Golly puts the box's
    // top-left cell on it, at the "#CXRLE Pos=" the file gives or, without one, centred as
    // Golly centres a box (its top-left cell at -(w / 2), -(h / 2) of the header's w by h;
    // a header too large for the plane at the plane's top-left cell).
    std::optional<PlanePoint> plane_corner;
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
