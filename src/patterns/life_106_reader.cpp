// The Life 1.06 reader: the "#Life 1.06" line, then one live cell per line as "x y",
// coordinates that may be negative. The box is the box of the cells.
#include "formats.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// A whole number with an optional sign at the front of text, which is advanced past it.
// Fails on anything else, and on a number larger than MAX_PATTERN_NUMBER (too_large set).
std::optional<int> read_coordinate(std::string_view& text, bool& too_large) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
        if (value > MAX_PATTERN_NUMBER) {
            too_large = true;
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

struct Cell {
    int x;
    int y;
};

} // namespace

PatternResult read_life_106(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    lines.next(line); // "#Life 1.06"
    std::vector<Cell> cells;
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int bottom = std::numeric_limits<int>::min();
    while (lines.next(line)) {
        if (line.starts_with('#') || trimmed(line).empty()) continue;
        bool too_large = false;
        const std::optional<int> x = read_coordinate(line, too_large);
        const std::optional<int> y = x ? read_coordinate(line, too_large) : std::nullopt;
        if (too_large)
            return failure(at_line(lines.line_number(), "a coordinate too large for any field"));
        if (!y || !trimmed(line).empty())
            return failure(at_line(lines.line_number(), "not a cell given as \"x y\""));
        cells.push_back({*x, *y});
        left = std::min(left, *x);
        top = std::min(top, *y);
        right = std::max(right, *x);
        bottom = std::max(bottom, *y);
    }
    PatternResult result;
    if (cells.empty()) return result;
    // Coordinates are at most MAX_PATTERN_NUMBER either way, so the sides fit an int.
    result.pattern.width = right - left + 1;
    result.pattern.height = bottom - top + 1;
    result.pattern.runs.reserve(cells.size());
    for (const Cell& cell : cells)
        result.pattern.runs.push_back({cell.x - left, cell.y - top, 1});
    return result;
}
