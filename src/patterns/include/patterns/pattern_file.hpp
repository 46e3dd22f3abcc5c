// Reading a pattern from a file named on the command line.
#pragma once

#include "patterns/pattern.hpp"

#include <string>

// Reads at most MAX_PATTERN_FILE_BYTES and one byte more, so a huge or endless file is
// refused without being read whole. The error says what went wrong, without the path.
PatternResult read_pattern_file(const std::string& path);
