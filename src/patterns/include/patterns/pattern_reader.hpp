// Reading a pattern from the text of an RLE, plaintext, Life 1.05 or Life 1.06 file.
#pragma once

#include "patterns/pattern.hpp"

#include <cstddef>
#include <string_view>

// Files larger than this are refused unread: no Life pattern for a text screen comes near.
inline constexpr std::size_t MAX_PATTERN_FILE_BYTES = 1024 * 1024;

// Tells the format from the content, never from a name: a "#Life 1.05" or "#Life 1.06"
// first line is that format, an "x = .., y = .." line after any "#" lines is RLE, and
// anything else must be plaintext. A UTF-8 byte-order mark at the start is passed over. Whatever
// the text holds, this returns in time proportional to its length and keeps memory proportional to
// it; the error names the line where reading stopped.
PatternResult read_pattern(std::string_view text);
