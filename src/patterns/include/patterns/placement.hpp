// Where a pattern goes on a field: centred, or with its top-left corner at a given cell.
#pragma once

#include "patterns/pattern.hpp"

#include <optional>
#include <string>

struct FieldSize {
    int width = 0;
    int height = 0;
};

// A field cell, counted from 1 at the field's top-left corner.
struct FieldCell {
    int x = 1;
    int y = 1;

    bool operator==(const FieldCell&) const = default;
};

// The field cell of the pattern's top-left corner, or why the pattern does not fit.
struct PlacementResult {
    FieldCell top_left;
    std::string error;

    bool ok() const { return error.empty(); }
};

// Centred, the box starts at column 1 + (width - w) / 2 and row 1 + (height - h) / 2,
// rounded down (a box larger than the field starts before its first column or row); with
// at, its top-left corner is that cell, which must be a field cell. Every live cell must
// land on the field; the rest of the box may reach past it.
PlacementResult place_pattern(const Pattern& pattern, FieldSize field, std::optional<FieldCell> at);

// A file for Golly's bounded plane of the field's size goes where Golly puts it: the box's
// top-left cell at corner, a cell of that plane, which is the field (its top-left cell the
// field's 1,1). The box may reach past the field; every live cell must land on it.
PlacementResult place_on_plane(const Pattern& pattern, PlanePoint corner);

// Calls live(x, y) with the field cell of every live cell of the pattern placed there.
template <typename LiveCell>
void for_each_live_cell(const Pattern& pattern, FieldCell top_left, LiveCell live) {
    for (const LiveRun& run : pattern.runs) {
        for (int i = 0; i < run.length; ++i)
            live(top_left.x + run.x + i, top_left.y + run.y);
    }
}
