// Placing a pattern's box on the field, centred or at a given cell.
#include "patterns/placement.hpp"

#include <cstdint>

namespace {

std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool on_field(std::int64_t x, std::int64_t y, FieldSize field) {
    return x >= 1 && y >= 1 && x <= field.width && y <= field.height;
}

// Sides and coordinates are ints; their sums are taken in 64 bits.
bool box_fits(FieldCell top_left, const Pattern& pattern, FieldSize field) {
    const std::int64_t right = std::int64_t{top_left.x} + pattern.width - 1;
    const std::int64_t bottom = std::int64_t{top_left.y} + pattern.height - 1;
    return on_field(top_left.x, top_left.y, field) && right <= field.width &&
           bottom <= field.height;
}

bool live_cells_fit(FieldCell top_left, const Pattern& pattern, FieldSize field) {
    for (const LiveRun& run : pattern.runs) {
        const std::int64_t x = std::int64_t{top_left.x} + run.x;
        const std::int64_t y = std::int64_t{top_left.y} + run.y;
        if (!on_field(x, y, field) || !on_field(x + run.length - 1, y, field)) return false;
    }
    return true;
}

// The start of a side centred on the field's, rounded down also when it is the larger.
int centred(int field_side, int side) {
    const std::int64_t room = std::int64_t{field_side} - side;
    return static_cast<int>(1 + (room >= 0 ? room / 2 : (room - 1) / 2));
}

} // namespace

PlacementResult place_pattern(const Pattern& pattern, FieldSize field,
                              std::optional<FieldCell> at) {
    PlacementResult result;
    std::string error = "the pattern is " + size_text(pattern.width, pattern.height) +
                        " and does not fit the " + size_text(field.width, field.height) + " field";
    if (at) {
        result.top_left = *at;
        error += " at " + std::to_string(at->x) + "," + std::to_string(at->y);
    } else {
        result.top_left = {centred(field.width, pattern.width),
                           centred(field.height, pattern.height)};
    }
    if (box_fits(result.top_left, pattern, field)) return result;
    // A box that reaches past the field, as a file's header may declare one larger than
    // the field, will do when its live cells land on the field; a corner given must be a
    // field cell all the same.
    const bool corner_refused = at && !on_field(at->x, at->y, field);
    if (corner_refused || !live_cells_fit(result.top_left, pattern, field)) result.error = error;
    return result;
}

PlacementResult place_on_plane(const Pattern& pattern, PlanePoint corner) {
    constexpr FieldSize PLANE{PLANE_WIDTH, PLANE_HEIGHT};
    PlacementResult result;
    result.top_left = {corner.x - PLANE_LEFT + 1, corner.y - PLANE_TOP + 1};
    if (!live_cells_fit(result.top_left, pattern, PLANE)) {
        result.error = "the pattern is " + size_text(pattern.width, pattern.height) +
                       " and does not fit the " + size_text(PLANE.width, PLANE.height) +
                       " field at " + std::to_string(corner.x) + "," + std::to_string(corner.y) +
                       " of its bounded plane";
    }
    return result;
}
