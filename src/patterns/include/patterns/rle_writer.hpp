// Writing a pattern as RLE under Conway's rule.
#pragma once

#include "patterns/pattern.hpp"

#include <string>
#include <string_view>
#include <vector>

// RLE lines are kept to this many characters, as the format asks.
inline constexpr std::size_t MAX_RLE_LINE = 70;

// "#C" lines with the comments (one line each, cut to fit), the header
// "x = W, y = H, rule = B3/S23" with the pattern's box, then the runs row by row in lines of
// at most MAX_RLE_LINE characters, ended by "!". Overlapping or touching runs are merged,
// dead cells at the end of a row and empty rows at the end are left out.
std::string write_rle(const Pattern& pattern, const std::vector<std::string>& comments);
