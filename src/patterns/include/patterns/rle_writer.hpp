// Writing a pattern as RLE under Conway's rule.
#pragma once

#include "patterns/pattern.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// RLE lines are kept to this many characters, as the format asks.
inline constexpr std::size_t MAX_RLE_LINE = 70;
// Golly reads lines of at most this many bytes and takes the rest of a longer one for a line
// of its own, which before the header would be read as cells: kept lines are cut to it.
inline constexpr std::size_t MAX_KEPT_LINE = 20000;

// "#C" lines with the comments (one line each, cut to fit), the header
// "x = W, y = H, rule = B3/S23" with the pattern's box, then the runs row by row in lines of
// at most MAX_RLE_LINE characters, ended by "!". Overlapping or touching runs are merged,
// dead cells at the end of a row and empty rows at the end are left out.
std::string write_rle(const Pattern& pattern, const std::vector<std::string>& comments);

// Where the box's top-left cell stands on Golly's bounded plane of the field's size, whose
// cells run from PLANE_LEFT,PLANE_TOP to 37,9, and the generation, as the extended header
// "#CXRLE Pos=X,Y Gen=N" gives them; readers that do not know it take it as a comment.
struct RlePlace {
    int x = 0;
    int y = 0;
    std::int64_t generation = 0;
};

// What comes before the header line.
struct RleHead {
    // Whole "#" lines (a loaded file's "#N", "#O" and "#C" lines), each kept on one line of
    // at most MAX_KEPT_LINE bytes, cut between characters.
    std::vector<std::string> lines;
    // Each written as a "#C" line, cut to fit, after the lines.
    std::vector<std::string> comments;
    // When given, the extended header is the first line, the one place Golly reads it, and
    // the header's rule is that plane's, "B3/S23:P75,20", so that Golly keeps the hard edges.
    std::optional<RlePlace> place;
    // The whole text stays within this many bytes: the lines and comments that would take it
    // past are left out, and a last comment says how many.
    std::size_t max_size = std::string::npos;
};

std::string write_rle(const Pattern& pattern, const RleHead& head);
