// The board: clearing, storing glyphs and counting live neighbours up to the dead ring.
#include "core/board.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests the board through its own calls: cells are written with set_cell, then read back with
// get_cell or judged by count_live_neighbours. The board is shared state outside the fixture, so
// it is cleared before and after each test. Coordinates start at 1, with x for the column and y
// for the row; 0 and one past each field size are the dead ring, which the tests read but never
// write.
struct Point {
    int x;
    int y;
};

struct Count {
    Point cell;
    int live_neighbours;
};

struct NeighbourCase {
    const char* name;
    std::vector<Point> live;
    std::vector<Count> expected;
};

std::vector<Point> column_of(int x) {
    std::vector<Point> cells;
    for (int y = 1; y <= FIELD_HEIGHT; ++y)
        cells.push_back({x, y});
    return cells;
}

std::vector<Point> row_of(int y) {
    std::vector<Point> cells;
    for (int x = 1; x <= FIELD_WIDTH; ++x)
        cells.push_back({x, y});
    return cells;
}

// Expects no live neighbour at each of the given cells, which is how the edge-to-edge cases show
// that the field does not wrap round.
std::vector<Count> zero_counts(const std::vector<Point>& cells) {
    std::vector<Count> counts;
    for (Point cell : cells)
        counts.push_back({cell, 0});
    return counts;
}

std::vector<NeighbourCase> neighbour_cases() {
    // For the last corner, (75, 20) has three neighbours in the field and five in the ring at x 76
    // or y 21, hence 3. With (10, 10) and (11, 10) live, (10, 11) touches both and gets 2, while
    // each live cell sees just the other and gets 1.
    return {
        {"lone cell in the corner", {{1, 1}}, {{{1, 1}, 0}, {{2, 1}, 1}, {{1, 2}, 1}, {{2, 2}, 1}}},
        {"column 75 does not reach column 1", column_of(75), zero_counts(column_of(1))},
        {"column 1 does not reach column 75", column_of(1), zero_counts(column_of(75))},
        {"row 20 does not reach row 1", row_of(20), zero_counts(row_of(1))},
        {"row 1 does not reach row 20", row_of(1), zero_counts(row_of(20))},
        {"corner with its ring neighbours dead", {{74, 19}, {75, 19}, {74, 20}}, {{{75, 20}, 3}}},
        {"the cell itself is not counted",
         {{10, 10}, {11, 10}},
         {{{10, 10}, 1}, {{11, 10}, 1}, {{12, 10}, 1}, {{10, 11}, 2}}},
        {"all eight directions",
         {{9, 9}, {10, 9}, {11, 9}, {9, 10}, {11, 10}, {9, 11}, {10, 11}, {11, 11}},
         {{{10, 10}, 8}}},
    };
}

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { clear_board(); }
    void TearDown() override { clear_board(); }
};

TEST_F(BoardTest, ClearLeavesEveryCellDeadRingIncluded) {
    // Fill the field first: SetUp has already cleared it, so a clear that did nothing would
    // otherwise pass.
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y)
            set_cell(x, y, LIVE_GLYPH);
    }
    clear_board();
    for (int x = 0; x <= FIELD_WIDTH + 1; ++x) {
        for (int y = 0; y <= FIELD_HEIGHT + 1; ++y) {
            ASSERT_EQ(get_cell(x, y), DEAD_GLYPH) << "at " << x << "," << y;
        }
    }
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y) {
            ASSERT_EQ(count_live_neighbours(x, y), 0) << "at " << x << "," << y;
        }
    }
}

TEST_F(BoardTest, LiveNeighbourCounts) {
    for (const NeighbourCase& c : neighbour_cases()) {
        SCOPED_TRACE(c.name);
        // The fixture clears once per test, not per case; without this the live cells of earlier
        // cases would add to the counts.
        clear_board();
        for (Point cell : c.live)
            set_cell(cell.x, cell.y, LIVE_GLYPH);
        for (const Count& expected : c.expected) {
            EXPECT_EQ(count_live_neighbours(expected.cell.x, expected.cell.y),
                      expected.live_neighbours)
                << "at " << expected.cell.x << "," << expected.cell.y;
        }
    }
}

TEST_F(BoardTest, FullFieldCountsThreeAtCornersFiveOnEdgesEightInside) {
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y)
            set_cell(x, y, LIVE_GLYPH);
    }
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y) {
            bool on_x_edge = x == 1 || x == FIELD_WIDTH;
            bool on_y_edge = y == 1 || y == FIELD_HEIGHT;
            // (1, 1) lies on both edges and gets 3, (1, 10) on one and gets 5, (38, 10) on neither
            // and gets 8.
            int expected = on_x_edge && on_y_edge ? 3 : on_x_edge || on_y_edge ? 5 : 8;
            ASSERT_EQ(count_live_neighbours(x, y), expected) << "at " << x << "," << y;
        }
    }
}

TEST_F(BoardTest, OnlyUpperCaseXCountsAsLive) {
    // Three neighbours of (10, 10) are filled, but a lower-case x and a # must not count, so the
    // result is 1 and not 3.
    set_cell(10, 9, 'x');
    set_cell(11, 9, '#');
    set_cell(9, 10, LIVE_GLYPH);
    EXPECT_EQ(count_live_neighbours(10, 10), 1);
}

TEST_F(BoardTest, StoringGlyphs) {
    set_cell(75, 20, LIVE_GLYPH);
    EXPECT_EQ(get_cell(75, 20), LIVE_GLYPH);
    set_cell(75, 20, DEAD_GLYPH);
    EXPECT_EQ(get_cell(75, 20), DEAD_GLYPH);
    set_cell(75, 20, DEAD_GLYPH);
    EXPECT_EQ(get_cell(75, 20), DEAD_GLYPH);
    // Storing never touches a neighbour or the ring.
    EXPECT_EQ(get_cell(74, 20), DEAD_GLYPH);
    EXPECT_EQ(get_cell(76, 21), DEAD_GLYPH);
}

} // namespace
