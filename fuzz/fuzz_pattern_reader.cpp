// Fuzzes the pattern reader (RLE, plaintext, Life 1.05, Life 1.06): any file gives a
// pattern whose runs lie inside its box and number no more than the file's bytes, with notes
// that are single "#" lines, or an error line free of control bytes; a pattern that is read
// survives writing as RLE, its notes and generation in the head, and reading back.
#include "fuzz_check.hpp"

#include "patterns/pattern_reader.hpp"
#include "patterns/placement.hpp"
#include "patterns/rle_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

namespace {

// Round trips expand runs into cells; beyond this many box cells they cost more than they find.
constexpr std::int64_t MAX_ROUND_TRIP_AREA = 4096;

using Cells = std::set<std::pair<int, int>>;

Cells cells_of(const Pattern& pattern) {
    Cells cells;
    for_each_live_cell(pattern, {0, 0}, [&](int x, int y) { cells.insert({x, y}); });
    return cells;
}

void check_pattern(const Pattern& pattern, std::size_t size) {
    fuzz_check(pattern.width >= 0 && pattern.height >= 0, "a negative box");
    fuzz_check(pattern.runs.size() <= size, "more runs than the file has bytes");
    for (const LiveRun& run : pattern.runs) {
        fuzz_check(run.length >= 1, "an empty run");
        fuzz_check(run.x >= 0 && run.y >= 0 && run.y < pattern.height &&
                       std::int64_t{run.x} + run.length <= pattern.width,
                   "a live cell outside the pattern's box");
    }
}

void check_notes(const PatternNotes& notes) {
    for (const std::string& line : notes.lines) {
        fuzz_check(line.starts_with('#'), "a note that is not a '#' line");
        fuzz_check(line.find('\n') == std::string::npos, "a note of more than one line");
    }
    if (notes.generation)
        fuzz_check(*notes.generation >= 0 && *notes.generation <= MAX_GENERATION,
                   "a generation out of range");
}

void check_round_trip(const Pattern& pattern, const PatternNotes& notes) {
    if (std::int64_t{pattern.width} * pattern.height > MAX_ROUND_TRIP_AREA) return;
    const RleHead head{notes.lines, {"fuzz"}, RlePlace{-37, -10, notes.generation.value_or(0)}};
    const PatternResult again = read_pattern(write_rle(pattern, head));
    fuzz_check(again.ok(), "written RLE is refused");
    fuzz_check(again.pattern.width == pattern.width && again.pattern.height == pattern.height,
               "written RLE has another box");
    fuzz_check(cells_of(again.pattern) == cells_of(pattern), "written RLE has other cells");
    fuzz_check(again.notes.generation == notes.generation.value_or(0),
               "written RLE has another generation");
}

void check_error(std::string_view error) {
    fuzz_check(!error.empty(), "a failure without a reason");
    for (char ch : error)
        fuzz_check(ch >= ' ' && ch <= '~', "a control byte in an error");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PatternResult read = read_pattern(text);
    if (!read.ok()) {
        check_error(read.error);
        return 0;
    }
    check_pattern(read.pattern, size);
    check_notes(read.notes);
    check_round_trip(read.pattern, read.notes);
    // Placing never fails without a reason, whatever the box.
    const PlacementResult placed = place_pattern(read.pattern, {75, 20}, std::nullopt);
    if (!placed.ok()) check_error(placed.error);
    return 0;
}
