// The generation step: a decide pass into NextBuffer, then an apply pass that stores and draws.
#include "core/generation.hpp"

#include "core/board.hpp"

#include <array>

namespace {

float generation_tick = 0.0f;
CellDrawer cell_drawer = nullptr;

// Marks a cell that keeps its state; differs from both glyphs.
constexpr char NO_CHANGE = '\0';

// NextBuffer[x - 1][y - 1]: the decision for field cell (x, y). Deciding into a buffer first
// keeps the board untouched until every cell has seen the same generation.
std::array<std::array<char, FIELD_HEIGHT>, FIELD_WIDTH> NextBuffer{};

} // namespace

float tick() {
    return generation_tick;
}
void set_tick(float value) {
    generation_tick = value;
}
void set_cell_drawer(CellDrawer drawer) {
    cell_drawer = drawer;
}

void step_generation() {
    for (auto& column : NextBuffer)
        column.fill(NO_CHANGE);

    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y) {
            // The cell's own state is not consulted: 3 means live and 2 means unchanged
            // whatever it holds now.
            int n = count_live_neighbours(x, y);
            if (n < 2 || n > 3) NextBuffer[x - 1][y - 1] = DEAD_GLYPH;
            if (n == 3) NextBuffer[x - 1][y - 1] = LIVE_GLYPH;
        }
    }

    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y) {
            char entry = NextBuffer[x - 1][y - 1];
            if (entry == NO_CHANGE) continue;
            set_cell(x, y, entry);
            if (cell_drawer) cell_drawer(x, y, entry);
        }
    }

    generation_tick += 1.0f;
}
