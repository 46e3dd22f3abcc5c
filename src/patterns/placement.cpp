// Placing a pattern's box on the field, centred or at a given cell.
#include "patterns/placement.hpp"

#include <cstdint>

namespace {

std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Sides and coordinates are ints; their sums are taken in 64 bits.
bool box_fits(FieldCell top_left, const Pattern& pattern, FieldSize field) {
    const std::int64_t right = std::int64_t{top_left.x} + pattern.width - 1;
    const std::int64_t bottom = std::int64_t{top_left.y} + pattern.height - 1;
    const bool corner_on_field = top_left.x >= 1 && top_left.y >= 1 && top_left.x <= field.width &&
                                 top_left.y <= field.height;
    return corner_on_field && right <= field.width && bottom <= field.height;
}

} // namespace

PlacementResult place_pattern(const Pattern& pattern, FieldSize field,
                              std::optional<FieldCell> at) {
    PlacementResult result;
    const std::string sizes = "the pattern is " + size_text(pattern.width, pattern.height) +
                              " and does not fit the " + size_text(field.width, field.height) +
                              " field";
    if (at) {
        result.top_left = *at;
        if (!box_fits(*at, pattern, field))
            result.error = sizes + " at " + std::to_string(at->x) + "," + std::to_string(at->y);
        return result;
    }
    if (pattern.width > field.width || pattern.height > field.height) {
        result.error = sizes;
        return result;
    }
    result.top_left = {1 + (field.width - pattern.width) / 2,
                       1 + (field.height - pattern.height) / 2};
    return result;
}
