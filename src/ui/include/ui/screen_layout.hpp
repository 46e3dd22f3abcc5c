// Where everything stands on the 80x25 screen, and the operations that draw it there.
#pragma once

#include "console/screen_model.hpp"
#include "core/board.hpp"

// Field cell (x, y) stands at screen row y, column x; the field sizes live with the board.
// The x labels stand on the row under the field, the y labels two columns right of it,
// and the command line two rows below the labels' row, past a blank one.
inline constexpr int X_LABEL_ROW = FIELD_HEIGHT + 1;
inline constexpr int Y_LABEL_COLUMN = FIELD_WIDTH + 2;
inline constexpr int COMMAND_ROW = X_LABEL_ROW + 2;
inline constexpr int TICK_LABEL_COLUMN = 65;

inline constexpr int MENU_KEY_COLOR = 4;
inline constexpr int NORMAL_COLOR = DEFAULT_FOREGROUND;
inline constexpr int TICK_COLOR = 3;

// Clears the screen, then draws every field cell and the axis labels. Selects no colour;
// leaves the cursor at the start of X_LABEL_ROW.
void draw_full_screen();
// The command menu and the counter on COMMAND_ROW, written over what stands there.
// Leaves NORMAL_COLOR selected and the cursor just after the counter.
void draw_command_line(float tick);
// One glyph at row y, column x, as its own line: the cursor ends at the start of row y + 1.
void draw_cell(int x, int y, char glyph);
