// The 80x25 colour text screen held as data: its cells, the cursor and the colours in force.
#pragma once

#include "console/screen_pos.hpp"

#include <array>
#include <cstdint>

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
// Rows 1 to SCROLL_ROWS scroll; the row below them never does.
inline constexpr int SCROLL_ROWS = 24;
// The smallest terminal that shows the whole game: the program never writes the screen's
// row 25, so a terminal of 24 rows shows everything; row 25 stays in the model and is shown
// only where the terminal has it.
inline constexpr int SMALLEST_TERMINAL_ROWS = SCREEN_ROWS - 1;
inline constexpr int SMALLEST_TERMINAL_COLUMNS = SCREEN_COLUMNS;
// The cursor column after a character has been written in column 80.
inline constexpr int PAST_END_COLUMN = SCREEN_COLUMNS + 1;

// Foreground colours 0..15 of the PC palette; 16..31 are the same colours blinking.
inline constexpr std::uint8_t MAX_FOREGROUND = 31;
inline constexpr std::uint8_t BLINK_FLAG = 16;
// The colours the PC starts with, and erases and resets to: light grey on black.
inline constexpr std::uint8_t DEFAULT_FOREGROUND = 7;
inline constexpr std::uint8_t DEFAULT_BACKGROUND = 0;

// One character cell: a code page 437 byte, its foreground (0..31) and background (0..7).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = DEFAULT_FOREGROUND;
    std::uint8_t bg = DEFAULT_BACKGROUND;
    bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { underline, half_block };

struct Screen {
    // cells[row - 1][column - 1]
    std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};
    // The output position; column PAST_END_COLUMN means past the end of the row.
    Row row{1};
    Col column{1};
    std::uint8_t fg = DEFAULT_FOREGROUND;
    std::uint8_t bg = DEFAULT_BACKGROUND;
    // Shown only while line input waits for a key.
    bool cursor_visible = false;
    CursorShape cursor_shape = CursorShape::underline;
    // Bells rung since the terminal last showed the screen.
    int pending_bells = 0;

    const Cell& at(Row r, Col c) const { return cells[r - 1][c - 1]; }
    Cell& at(Row r, Col c) { return cells[r - 1][c - 1]; }
};

// The program's one screen.
const Screen& screen();
// For the text screen services and for tests that set up a screen; everything else changes
// the screen through the services.
Screen& mutable_screen();
// The terminal has rung the bells asked for.
void clear_pending_bells();

// Puts the screen back as the program finds it at start: blank, cursor home, the default colours.
void reset_screen_model();
