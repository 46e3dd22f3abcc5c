// The field as it stands, written as RLE through the console's exit hook.
#include "app/field_save.hpp"

#include "app/option_parser.hpp"

#include "console/exit_hook.hpp"
#include "core/board.hpp"
#include "core/generation.hpp"
#include "patterns/atomic_file.hpp"
#include "patterns/pattern_reader.hpp"
#include "patterns/rle_writer.hpp"

#include <cstdint>
#include <cstdio>

namespace {

std::string save_path;
std::vector<std::string> saved_notes;

// The save places the field on Golly's bounded plane of the field's own size.
static_assert(PLANE_WIDTH == FIELD_WIDTH && PLANE_HEIGHT == FIELD_HEIGHT);

// The whole field as a pattern, its box the field itself, so that reading it back puts
// every cell where it was.
Pattern field_pattern() {
    Pattern field{FIELD_WIDTH, FIELD_HEIGHT, {}};
    for (int y = 1; y <= FIELD_HEIGHT; ++y) {
        for (int x = 1; x <= FIELD_WIDTH; ++x) {
            if (get_cell(x, y) != LIVE_GLYPH) continue;
            // A live cell right after another lengthens its run.
            if (x > 1 && get_cell(x - 1, y) == LIVE_GLYPH) {
                ++field.runs.back().length;
            } else {
                field.runs.push_back({x - 1, y - 1, 1});
            }
        }
    }
    return field;
}

bool save_field() {
    const std::string error = save_file_atomically(save_path, field_rle(saved_notes));
    if (error.empty()) return true;
    std::fprintf(stderr, "textlife: cannot save the field to %s: %s\n",
                 printable_argument(save_path).c_str(), error.c_str());
    return false;
}

} // namespace

std::string field_rle(const std::vector<std::string>& notes) {
    // The counter is whole and exact up to where it stops growing.
    const auto generation = static_cast<std::int64_t>(tick());
    // Whatever is saved can be loaded again: the comments give way to the size limit.
    const RleHead head{
        notes, {}, RlePlace{PLANE_LEFT, PLANE_TOP, generation}, MAX_PATTERN_FILE_BYTES};
    return write_rle(field_pattern(), head);
}

void save_field_at_exit(const std::string& path, const std::vector<std::string>& notes) {
    save_path = path;
    saved_notes = notes;
    set_exit_hook(save_field);
}
