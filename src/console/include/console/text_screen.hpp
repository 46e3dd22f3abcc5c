// Text screen services: text and number output on the screen model.
#pragma once

#include "console/screen_model.hpp"

#include <cstdint>
#include <string_view>

// All 25 rows become spaces in the current colours; the cursor goes home.
void clear_screen();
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
// One character at a cell in the current colours; the output position stays.
void put_char_at(Row row, Col column, std::uint8_t ch);
// Sets the output position; column PAST_END_COLUMN is allowed, as after writing column 80.
void set_output_position(Row row, Col column);
// Shows the cursor at the output position in this shape, while a key is awaited.
void show_input_cursor(CursorShape shape);
void hide_input_cursor();
// Rings the bell once when the terminal next shows the screen.
void ring_bell();
