// One generation of the automaton under the B3/S23 rule, and the generation counter.
#pragma once

// The generation counter. Single precision on purpose: it counts exactly up to
// 16,777,216 and stays there, since adding 1 to that value gives it back.
float tick();
void set_tick(float value);

// Draws one field cell with its new glyph; the screen layout installs the real one.
using CellDrawer = void (*)(int x, int y, char glyph);
// The drawer step_generation calls for each cell it assigns; nullptr draws nothing.
void set_cell_drawer(CellDrawer drawer);

// Decides every field cell from the board as it stands, then stores and draws each
// decision column by column (cells with exactly two live neighbours are left alone),
// then adds 1 to tick.
void step_generation();
