// Reading a saved field through the pattern reader.
#include "saved_field.hpp"

#include "patterns/pattern_file.hpp"
#include "patterns/pattern_reader.hpp"
#include "patterns/placement.hpp"

#include <fstream>
#include <sstream>

// Goes through the file twice: as raw bytes for the text, then through the pattern reader for the
// rest.
SavedField read_saved_field(const std::string& path) {
    SavedField saved;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    saved.text = text.str();
    const PatternResult read = read_pattern_file(path);
    // An error does not return early: size and cells are still copied.
    saved.error = read.error;
    saved.width = read.pattern.width;
    saved.height = read.pattern.height;
    for_each_live_cell(read.pattern, {1, 1}, [&](int x, int y) { saved.live.insert({x, y}); });
    return saved;
}

// External linkage comes from the header's extern declaration; a const alone would be local to
// this file.
const std::size_t PATTERN_FILE_LIMIT = MAX_PATTERN_FILE_BYTES;
