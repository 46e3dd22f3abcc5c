// The board: 77x22 glyphs, the 75x20 field with a dead ring so edge cells need no special case.
#include "core/board.hpp"

#include <array>

namespace {

constexpr int BOARD_WIDTH = FIELD_WIDTH + 2;
constexpr int BOARD_HEIGHT = FIELD_HEIGHT + 2;

using Column = std::array<char, BOARD_HEIGHT>;

constexpr std::array<Column, BOARD_WIDTH> all_dead() {
    std::array<Column, BOARD_WIDTH> cells{};
    for (Column& column : cells)
        column.fill(DEAD_GLYPH);
    return cells;
}

// board[x][y]; dead from the start so it never holds anything but the two glyphs.
std::array<Column, BOARD_WIDTH> board = all_dead();

int live(int x, int y) {
    return board[x][y] == LIVE_GLYPH ? 1 : 0;
}

} // namespace

void clear_board() {
    for (int x = 0; x < BOARD_WIDTH; ++x) {
        for (int y = 0; y < BOARD_HEIGHT; ++y)
            board[x][y] = DEAD_GLYPH;
    }
}

char get_cell(int x, int y) {
    return board[x][y];
}

void set_cell(int x, int y, char glyph) {
    board[x][y] = glyph;
}

int count_live_neighbours(int x, int y) {
    // Row above left to right, then left and right, then row below left to right.
    return live(x - 1, y - 1) + live(x, y - 1) + live(x + 1, y - 1) + live(x - 1, y) +
           live(x + 1, y) + live(x - 1, y + 1) + live(x, y + 1) + live(x + 1, y + 1);
}
