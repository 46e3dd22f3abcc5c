// The Life 1.06 reader: the "#Life 1.06" line, then one live cell per line as "x y",
// coordinates that may be negative. The box is the box of the cells.
#include "formats.hpp"

#include <utility>

PatternResult read_life_106(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    lines.next(line); // "#Life 1.06"
    TightBox cells;
    while (lines.next(line)) {
        if (line.starts_with('#') || trimmed(line).empty()) continue;
        int x = 0;
        int y = 0;
        std::string error = read_point(line, lines.line_number(), "a cell given as \"x y\"", x, y);
        if (!error.empty()) return failure(std::move(error));
        cells.add(x, y, 1);
    }
    PatternResult result;
    result.pattern = cells.pattern();
    return result;
}
