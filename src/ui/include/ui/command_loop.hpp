// The program's entry, its command loop and the coordinate dialogue that edits cells.
#pragma once

struct CellCoordinates {
    int x = 1; // 1..FIELD_WIDTH
    int y = 1; // 1..FIELD_HEIGHT
};

// The start sequence, then the command loop. Ends only through end_program (Quit, or the
// end of input) or the console's fatal stop.
[[noreturn]] void run_program();
// One pass per key: the command line with the counter, a key, its command.
[[noreturn]] void run_command_loop();
// Asks on COMMAND_ROW for x, then y, until each names a field cell; cannot be cancelled.
CellCoordinates ask_cell_coordinates();
// Ends the program with status 0 at once: nothing written, nothing cleared.
[[noreturn]] void end_program();
