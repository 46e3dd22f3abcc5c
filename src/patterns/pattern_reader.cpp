// Telling a pattern file's format from its content and handing it to that format's reader.
#include "patterns/pattern_reader.hpp"

#include "formats.hpp"

namespace {

// An RLE header starts "x", then "=" after any blanks.
bool is_rle_header(std::string_view line) {
    line = trimmed(line);
    if (!line.starts_with('x')) return false;
    return trimmed(line.substr(1)).starts_with('=');
}

} // namespace

PatternResult read_pattern(std::string_view text) {
    if (text.empty()) return failure("the file is empty");
    if (text.size() > MAX_PATTERN_FILE_BYTES) {
        return failure("the file is larger than 1 MB (" + std::to_string(MAX_PATTERN_FILE_BYTES) +
                       " bytes)");
    }
    LineReader lines(text);
    std::string_view line;
    lines.next(line);
    if (trimmed(line) == "#Life 1.06") return read_life_106(text);

    // RLE files open with "#" lines (name, author, comments) before the header.
    bool saw_hash_line = false;
    lines = LineReader(text);
    while (lines.next(line)) {
        if (line.starts_with('#')) {
            saw_hash_line = true;
        } else if (!trimmed(line).empty()) {
            break;
        }
    }
    if (is_rle_header(line)) return read_rle(text);
    if (saw_hash_line) return failure("not an RLE, plaintext or Life 1.06 pattern");
    return read_plaintext(text);
}
