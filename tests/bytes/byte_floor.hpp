// The fewest bytes that bring a terminal from what it shows to the screen model, counted
// with the sequences the program may use: a yardstick for the presenter's output.
#pragma once

#include "console/screen_model.hpp"
#include "output/sgr.hpp"

#include <optional>

// A cursor saved with DECSC, which DECRC brings back with its colours.
struct SavedPlace {
    int row = 0;
    int column = 0;
    Pen pen;
};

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
    // The terminal carries REP, and a cursor saved with DECSC: where, in which colours.
    bool repeat_character = false;
    std::optional<SavedPlace> saved;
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
// VPA, CUU/CUD/CUF/CUB, CR, LF, BS or RI, combined as a row step and a column step, or
// rewrites cells that already show right in the colours in force (before or after the
// colour change), and may start with a DECRC to the saved cursor. A run's glyphs use REP
// where the terminal carries it. With the cursor shown, the move to it ends the frame.
Floor byte_floor(const FloorStart& start, const Screen& wanted);
// The same with the saved cursor wherever it serves the frame best: at the start of one
// of its runs, in that run's colours, or nowhere. The floor for a terminal with DECSC.
Floor saved_cursor_floor(FloorStart start, const Screen& wanted);
