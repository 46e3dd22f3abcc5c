// The Life 1.06 reader: the "#Life 1.06" line, then one live cell per line as "x y",
// coordinates that may be negative. The box is the box of the cells.
#include "formats.hpp"

PatternResult read_life_106(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    lines.next(line); // "#Life 1.06"
    TightBox cells;
    while (lines.next(line)) {
        if (line.starts_with('#') || trimmed(line).empty()) continue;
        bool too_large = false;
        const std::optional<int> x = read_coordinate(line, too_large);
        const std::optional<int> y = x ? read_coordinate(line, too_large) : std::nullopt;
        if (too_large)
            return failure(at_line(lines.line_number(), "a coordinate too large for any field"));
        if (!y || !trimmed(line).empty())
            return failure(at_line(lines.line_number(), "not a cell given as \"x y\""));
        cells.add(*x, *y, 1);
    }
    PatternResult result;
    result.pattern = cells.pattern();
    return result;
}
