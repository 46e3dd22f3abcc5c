// The checked cursor and colour services, which end in the fatal stop on a bad value.
#include "console/screen_settings.hpp"

#include "console/fatal.hpp"
#include "console/text_screen.hpp"

void move_cursor(Row row, Col column) {
    if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS) {
        fatal_console_error("Illegal function call", "move_cursor");
    }
    set_output_position(row, column);
}

void set_foreground(int colour) {
    if (colour < 0 || colour > MAX_FOREGROUND) {
        fatal_console_error("Illegal function call", "set_foreground");
    }
    mutable_screen().fg = static_cast<std::uint8_t>(colour);
}
