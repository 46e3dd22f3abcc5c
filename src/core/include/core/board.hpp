// The board: the field of cells and the ring of always-dead cells around it.
#pragma once

inline constexpr int FIELD_WIDTH = 75;
inline constexpr int FIELD_HEIGHT = 20;

// A cell's state is its glyph; only LIVE_GLYPH counts as live.
inline constexpr char LIVE_GLYPH = 'X';
inline constexpr char DEAD_GLYPH = '.';

// Every cell, the ring included, becomes DEAD_GLYPH. Draws nothing.
void clear_board();
// x 0..FIELD_WIDTH + 1, y 0..FIELD_HEIGHT + 1 (ring cells read as dead).
char get_cell(int x, int y);
// Field cells only: x 1..FIELD_WIDTH, y 1..FIELD_HEIGHT. Draws nothing.
void set_cell(int x, int y, char glyph);
// Live cells among the eight neighbours of field cell (x, y), 0..8; the cell itself is not counted.
int count_live_neighbours(int x, int y);
