// Cursor moves on their own: the cheapest way from one cell to another, its bytes, and a
// cost that is the bytes it writes.
#include "output/cursor_moves.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct MoveCase {
    CursorSpot from;
    CursorSpot to;
    bool line_feed_keeps_column;
    std::string_view bytes;
};

constexpr std::string_view IND = "\x1b"
                                 "D"; // index: one row down

// Nothing on the screen can be rewritten: every move is a sequence or a control character.
constexpr auto no_rewrite = [](int, int, int, int) { return -1; };

std::string move_bytes(const CursorMove& move, CursorSpot from, CursorSpot to) {
    std::string out;
    append_move(out, move, from, to, [](std::string& bytes, int, int first, int end) {
        bytes.append(static_cast<std::size_t>(end - first), '.');
    });
    return out;
}

TEST(CursorMoves, TheCheapestMoveAndItsBytes) {
    const MoveCase cases[] = {
        // Nothing known: CUP, with parameters of 1 left out.
        {{0, 0}, {5, 10}, true, "\x1b[5;10H"},
        {{0, 0}, {1, 1}, true, "\x1b[H"},
        {{0, 0}, {1, 7}, true, "\x1b[;7H"},
        // Already there.
        {{5, 10}, {5, 10}, true, ""},
        // Along the row: CUF, BS, CR, CHA from an unknown column.
        {{5, 10}, {5, 11}, true, "\x1b[C"},
        {{5, 10}, {5, 30}, true, "\x1b[30G"}, // a tie with CUF goes to the absolute CHA
        {{5, 10}, {5, 8}, true, "\b\b"},
        {{5, 10}, {5, 1}, true, "\r"},
        {{5, 0}, {5, 3}, true, "\x1b[3G"},
        // Up and down: RI one row up, CUU further, LF where it keeps the column, IND one row
        // down where it does not, CUD further (IND ties at two rows), VPA.
        {{5, 10}, {4, 10}, true, "\x1bM"},
        {{2, 10}, {1, 10}, true, "\x1bM"},
        {{15, 10}, {13, 10}, true, "\x1b[2A"},
        {{5, 10}, {6, 10}, true, "\n"},
        {{5, 10}, {6, 10}, false, IND},
        {{15, 10}, {17, 10}, false, "\x1b[2B"},
        {{5, 10}, {20, 10}, true, "\x1b[20d"},
        {{0, 10}, {7, 10}, true, "\x1b[7d"},
        // Both: LF then CR, which may follow a line feed that returns the carriage anyway.
        {{5, 10}, {7, 1}, true, "\n\n\r"},
        {{5, 10}, {7, 1}, false, "\n\n\r"},
        {{5, 10}, {9, 12}, true, "\x1b[9;12H"}, // a tie with CUD and CUF: CUP
        {{5, 10}, {7, 12}, true, "\n\n\x1b[2C"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.row) + "," + std::to_string(c.from.column) + " to " +
                     std::to_string(c.to.row) + "," + std::to_string(c.to.column) +
                     (c.line_feed_keeps_column ? "" : ", LF returns"));
        const CursorMove move = cheapest_move(c.from, c.to, no_rewrite,
                                              {.line_feed_keeps_column = c.line_feed_keeps_column});
        const std::string bytes = move_bytes(move, c.from, c.to);
        EXPECT_EQ(bytes, c.bytes) << spelled(bytes);
        EXPECT_EQ(move.cost, static_cast<int>(bytes.size()));
    }
}

// Each cell costs a byte to rewrite, within the limit asked for.
constexpr auto one_byte_cells = [](int, int from, int to, int limit) {
    const int cost = to - from;
    return cost <= limit ? cost : -1;
};

struct RewriteCase {
    CursorSpot from;
    CursorSpot to;
    std::string_view bytes;
};

void expect_moves(std::initializer_list<RewriteCase> cases, TerminalMoves terminal) {
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        const CursorMove move = cheapest_move(c.from, c.to, one_byte_cells, terminal);
        const std::string bytes = move_bytes(move, c.from, c.to);
        EXPECT_EQ(bytes, c.bytes) << spelled(bytes);
        EXPECT_EQ(move.cost, static_cast<int>(bytes.size()));
    }
}

// Writing again what the terminal already shows is a move too, when it costs less.
TEST(CursorMoves, RewritingCellsThatAlreadyShowIsAMove) {
    expect_moves(
        {
            {{5, 10}, {5, 12}, ".."},      // two cells, under CUF's four bytes
            {{5, 10}, {5, 16}, "\x1b[6C"}, // six cells cost more than CUF
            {{5, 10}, {6, 3}, "\n\r.."},   // down, back to the start, and over two cells
        },
        {});
}

// Where CHA and VPA do not go where they say (Emacs's term), the moves that do stand in,
// and the cost is still the bytes written.
TEST(CursorMoves, WithoutColumnAndRowAddressing) {
    expect_moves(
        {
            {{5, 10}, {5, 30}, "\x1b[20C"},   // CUF, not CHA
            {{5, 0}, {5, 3}, "\r.."},         // back to the start and over two cells
            {{5, 0}, {5, 30}, "\x1b[5;30H"},  // CUP from an unknown column
            {{5, 10}, {20, 10}, "\x1b[15B"},  // CUD, not VPA
            {{0, 10}, {7, 10}, "\x1b[7;10H"}, // CUP from an unknown row
            {{5, 10}, {7, 1}, "\n\n\r"},
        },
        {.column_and_row_addressing = false});
}

} // namespace
