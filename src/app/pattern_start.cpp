// Reading and placing the start pattern and checking the save file, before the game.
#include "app/pattern_start.hpp"

#include "app/option_parser.hpp"

#include "core/board.hpp"
#include "patterns/atomic_file.hpp"
#include "patterns/pattern_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

// Text passes only if from_chars consumes it whole: "12x" stops before the end, "+5" and blanks
// fail at once, and a number too big for int sets failure.
std::optional<int> whole_number(std::string_view digits) {
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, failure] = std::from_chars(digits.data(), end, value);
    // The emptiness test comes first because front() on an empty view is undefined. from_chars
    // accepts a minus sign, so it is refused here; otherwise "-0" would pass as 0.
    if (digits.empty() || failure != std::errc() || stop != end || digits.front() == '-')
        return std::nullopt;
    return value;
}

} // namespace

// Splits at the first comma, so "3,4,5" leaves "4,5" for y, which whole_number refuses.
std::optional<FieldCell> parse_field_cell(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<int> x = whole_number(text.substr(0, comma));
    const std::optional<int> y = whole_number(text.substr(comma + 1));
    // Both coordinates are 1-based, with the field's width and height themselves allowed.
    if (!x || !y || *x < 1 || *x > FIELD_WIDTH || *y < 1 || *y > FIELD_HEIGHT) return std::nullopt;
    return FieldCell{*x, *y};
}

std::string prepare_start(const PatternOptions& options, StartState& start) {
    start = {};
    if (options.pattern_path) {
        const std::string& path = *options.pattern_path;
        const PatternResult read = read_pattern_file(path);
        // An empty name shown as such, not as nothing before the colon.
        const std::string shown_path = path.empty() ? "''" : printable_argument(path);
        if (!read.ok()) return shown_path + ": " + read.error;
        // A file for the field's own bounded plane goes where Golly puts it, unless --at
        // says otherwise.
        const PlacementResult placed =
            read.notes.plane_corner && !options.at
                ? place_on_plane(read.pattern, *read.notes.plane_corner)
                : place_pattern(read.pattern, {FIELD_WIDTH, FIELD_HEIGHT}, options.at);
        if (!placed.ok()) return shown_path + ": " + placed.error;
        for_each_live_cell(read.pattern, placed.top_left, [&](int x, int y) {
            start.cells.push_back({x, y});
        });
        if (read.notes.generation) {
            // The counter stops growing at MAX_TICK; a later generation shows as that.
            start.tick = static_cast<float>(std::min<std::int64_t>(
                *read.notes.generation, static_cast<std::int64_t>(MAX_TICK)));
        }
        start.notes = read.notes.lines;
    }
    if (!options.save_path.empty()) {
        const std::string refusal = check_file_creatable(options.save_path);
        if (!refusal.empty())
            return "cannot save to " + printable_argument(options.save_path) + ": " + refusal;
    }
    return "";
}
