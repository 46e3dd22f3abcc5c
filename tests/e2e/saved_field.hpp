// A saved field read back with the program's own pattern reader, in terms that do not
// clash with the end-to-end fixture's.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>

struct SavedField {
    // Empty when the file was read as a pattern.
    std::string error;
    int width = 0;
    int height = 0;
    // (x, y) of each live cell, counted from 1 as on the field.
    std::set<std::pair<int, int>> live;
    std::string text;
};

SavedField read_saved_field(const std::string& path);

// The largest pattern file the program reads.
extern const std::size_t PATTERN_FILE_LIMIT;
