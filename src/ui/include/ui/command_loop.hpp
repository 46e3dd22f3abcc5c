// The program's entry, its command loop and the coordinate dialogue that edits cells.
#pragma once

#include <vector>

struct CellCoordinates {
    int x = 1; // 1..FIELD_WIDTH
    int y = 1; // 1..FIELD_HEIGHT
};

// The start sequence, then the command loop. Ends only through end_program (Quit, or the
// end of input) or the console's fatal stop. The start cells (a pattern given on the
// command line) are set live after the first clearing of the board, before the first
// drawing, with the counter at start_tick (a saved game's generation, else 0); Clear all
// brings back neither.
[[noreturn]] void run_program(const std::vector<CellCoordinates>& start_cells = {},
                              float start_tick = 0.0f);
// One pass per key: the command line with the counter, a key, its command.
[[noreturn]] void run_command_loop();
// Asks on COMMAND_ROW for x, then y, until each names a field cell; cannot be cancelled.
CellCoordinates ask_cell_coordinates();
// Ends the program with status 0 at once: nothing written, nothing cleared.
[[noreturn]] void end_program();
