// Text screen services: cursor, colour, text and number output on the screen model.
#pragma once

#include <cstdint>
#include <string_view>

// All 25 rows become spaces in the current colours; the cursor goes home.
void clear_screen();
// Row 1..25, column 1..80; anything else is the fatal "Illegal function call".
void move_cursor(int row, int column);
// 0..31 (16..31 blink); anything else is the fatal "Illegal function call".
void set_foreground(int colour);
// Writes the text at the cursor (after the fit rule); the cursor stays after it.
void write_text(std::string_view text);
// write_text, then a line end.
void write_text_line(std::string_view text);
// Writes a single-precision value in the number format; the line is not ended.
void write_number(float value);

// Building blocks shared with line input.
// One character at the cursor in the current colours; wraps from past column 80 first.
void put_char(std::uint8_t ch);
// Moves to column 1 of the next row, scrolling rows 1 to 24 from row 24 or 25.
void end_line();
// Scrolls rows 1 to 24 up by one; row 24 becomes blank in the current colours.
void scroll_text_area();
