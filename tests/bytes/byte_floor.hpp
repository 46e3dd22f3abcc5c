// The fewest bytes that bring a terminal from what it shows to the screen model, counted
// with the sequences the program may use: a yardstick for the presenter's output.
#pragma once

#include "console/screen_model.hpp"
#include "output/sgr.hpp"

#include <optional>

// What the terminal shows and where it stands before the frame.
struct FloorStart {
    // The cells it shows; nullptr when they are not known, so the frame repaints.
    const Screen* shown = nullptr;
    // The cursor, 0 where not known.
    int cursor_row = 0;
    int cursor_column = 0;
    // The colours it writes with, when known.
    std::optional<Pen> pen;
    bool cursor_visible = true;
    std::optional<CursorShape> cursor_shape;
    int terminal_columns = SCREEN_COLUMNS;
};

struct Floor {
    int bytes = 0;
    // Runs of changed cells in one colour next to each other on a row.
    int runs = 0;
    // Exact over every order of the runs; otherwise the runs are taken in the screen's order.
    bool exact = false;
};

// Up to this many runs the floor is exact.
inline constexpr int EXACT_FLOOR_RUNS = 12;

// The floor counts: the colour change and ED 2 that begin a repaint; DECTCEM and the
// cursor-shape sequence where they change; a BEL for pending bells; each run's glyphs;
// and between runs the cheapest colour change and cursor move, where a move is CUP, CHA,
// VPA, CUU/CUD/CUF/CUB, CR, LF or BS, combined as a row step and a column step, or
// rewrites cells that already show right in the colours in force (before or after the
// colour change). With the cursor shown, the move to it ends the frame.
Floor byte_floor(const FloorStart& start, const Screen& wanted);
