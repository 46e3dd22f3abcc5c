// The plaintext reader: "!" comment lines, then one line per row, '.' dead and 'O' or '*'
// live, blanks and tabs at a line's end left out. The box is the longest row by the number
// of rows.
#include "formats.hpp"

#include <algorithm>

namespace {

bool is_live(char ch) {
    return ch == 'O' || ch == '*';
}

// A "!Name: .." line as RLE's name line, "!Author: .." as its author line, any other
// comment with text as a comment line; control characters left out.
void keep_comment(std::string_view line, PatternNotes& notes) {
    const std::string text = without_control_characters(trimmed(line.substr(1)));
    if (trimmed(text).empty()) return;
    const std::string_view kept = trimmed(text);
    if (kept.starts_with("Name:")) {
        notes.lines.push_back("#N " + std::string(trimmed(kept.substr(5))));
    } else if (kept.starts_with("Author:")) {
        notes.lines.push_back("#O " + std::string(trimmed(kept.substr(7))));
    } else {
        notes.lines.push_back("#C " + std::string(kept));
    }
}

} // namespace

PatternResult read_plaintext(std::string_view text) {
    PatternResult result;
    Pattern& pattern = result.pattern;
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (line.starts_with('!')) {
            keep_comment(line, result.notes);
            continue;
        }
        line = without_trailing_blanks(line);
        for (std::size_t at = 0; at < line.size(); ++at) {
            const char ch = line[at];
            if (ch != '.' && !is_live(ch)) {
                return failure("not an " + std::string(READ_FORMATS) + " pattern (" +
                               at_line(lines.line_number(), shown_byte(ch) + ")"));
            }
            if (!is_live(ch)) continue;
            // A live cell right after another lengthens its run.
            const int x = static_cast<int>(at);
            if (at > 0 && is_live(line[at - 1])) {
                ++pattern.runs.back().length;
            } else {
                pattern.runs.push_back({x, pattern.height, 1});
            }
        }
        // The file is at most MAX_PATTERN_FILE_BYTES, so its sides fit an int.
        pattern.width = std::max(pattern.width, static_cast<int>(line.size()));
        ++pattern.height;
    }
    return result;
}
