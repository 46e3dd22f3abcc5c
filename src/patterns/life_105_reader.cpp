// The Life 1.05 reader: the "#Life 1.05" line, "#D" (or "#C") description lines, "#N" for
// Conway's rule or "#R" with a rule, then blocks: a "#P x y" line and rows of '.' (dead)
// and '*' (live), the block's top-left cell at x,y. The box is the box of the live cells;
// on the field's bounded plane it stands at the file's own coordinates, as in Golly.
#include "formats.hpp"

#include <cstdint>

namespace {

// The text of a "#D" line without the one blank that follows the tag, nor its control
// characters.
std::string description_of(std::string_view line) {
    std::string_view text = line.substr(2);
    if (text.starts_with(' ')) text.remove_prefix(1);
    const std::string kept = without_control_characters(text);
    return "#C" + (kept.empty() ? std::string() : " " + kept);
}

// Where the rows that follow are written: the block's column and the next row's y.
struct BlockCorner {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Reads "#P x y", or "#P" alone for 0,0 as some files have it; the error when it is
// neither.
std::string read_corner(std::string_view line, int line_number, BlockCorner& corner) {
    line.remove_prefix(2);
    if (trimmed(line).empty()) {
        corner = {};
        return "";
    }
    int x = 0;
    int y = 0;
    std::string error = read_point(line, line_number, "a block corner given as \"#P x y\"", x, y);
    if (error.empty()) corner = {x, y};
    return error;
}

// A row of the block at corner; the error when it holds anything but cells.
std::string read_row(std::string_view row, int line_number, BlockCorner corner, TightBox& cells) {
    row = without_trailing_blanks(row);
    // A corner is at most MAX_PATTERN_NUMBER either way, and rows are no longer and no more
    // than the file's bytes, so every cell's coordinates stay far inside an int.
    std::size_t at = 0;
    while (at < row.size()) {
        const char ch = row[at];
        if (ch == '.') {
            ++at;
            continue;
        }
        if (ch != '*') {
            return at_line(line_number,
                           shown_byte(ch) + " is neither a dead cell '.' nor a live one '*'");
        }
        const std::size_t start = at;
        while (at < row.size() && row[at] == '*')
            ++at;
        cells.add(static_cast<int>(corner.x + static_cast<std::int64_t>(start)),
                  static_cast<int>(corner.y), static_cast<int>(at - start));
    }
    return "";
}

} // namespace

PatternResult read_life_105(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    lines.next(line); // "#Life 1.05"
    PatternResult result;
    TightBox cells;
    // Rows before any "#P" line start at 0,0.
    BlockCorner corner;
    // The last rule line names the field's bounded plane.
    bool on_plane = false;
    while (lines.next(line)) {
        std::string error;
        if (line.starts_with("#D") || line.starts_with("#C")) {
            result.notes.lines.push_back(description_of(line));
        } else if (line.starts_with("#R")) {
            const std::string_view rule = trimmed(line.substr(2));
            error = rule_refusal(rule);
            if (!error.empty()) error = at_line(lines.line_number(), error);
            on_plane = is_field_plane_rule(rule);
        } else if (line.starts_with("#N")) {
            on_plane = false;
        } else if (line.starts_with("#P")) {
            error = read_corner(line, lines.line_number(), corner);
        } else if (!line.starts_with('#')) {
            // "#N" is Conway's rule; other "#" lines are some other program's business.
            error = read_row(line, lines.line_number(), corner, cells);
            ++corner.y;
        }
        if (!error.empty()) return failure(error);
    }
    result.pattern = cells.pattern();
    if (on_plane && !cells.empty()) result.notes.plane_corner = cells.corner();
    return result;
}
