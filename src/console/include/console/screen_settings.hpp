// The cursor position and the colour: the text screen services a caller can get wrong,
// checked here, where a value out of range is the fatal "Illegal function call".
#pragma once

#include "console/screen_pos.hpp"

// Row 1..25, column 1..80.
void move_cursor(Row row, Col column);
// 0..31 (16..31 blink).
void set_foreground(int colour);
