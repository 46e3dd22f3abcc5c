// The generation step: B3/S23 on a hard-edged field, which cells it redraws, and the counter.
#include "core/generation.hpp"

#include "console/screen_model.hpp"
#include "console/text_screen.hpp"
#include "core/board.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Tests step_generation by what it leaves on the console's screen model. Each pattern sets live
// cells on the board and steps it over a screen filled with a marker, so a changed character shows
// which cells were drawn and the board tells what they should show. Further tests pin the colour
// and cursor after a step and the limit of the counter. Board, screen and tick are shared state,
// which the fixture puts back before and after each test.
struct Point {
    int x;
    int y;
    // std::set needs an order, here by x and then y, and the defaulted operator also brings the ==
    // by which EXPECT_EQ compares two shapes.
    auto operator<=>(const Point&) const = default;
};

using Shape = std::set<Point>;

// After step `after`, exactly these cells are live.
struct Checkpoint {
    int after;
    Shape live;
};

struct GenerationCase {
    const char* name;
    Shape start;
    std::vector<Checkpoint> checkpoints;
    // Cells the first step redraws; -1 leaves it unchecked.
    int first_step_draws;
    // Cells that no step of the case may redraw.
    Shape never_drawn;
};

// Stands in every screen cell before a step, so a cell still holding it was not drawn.
constexpr std::uint8_t MARKER = '#';

const Shape BLOCK = {{10, 10}, {11, 10}, {10, 11}, {11, 11}};
const Shape CORNER_BLOCK = {{74, 19}, {75, 19}, {74, 20}, {75, 20}};

Shape full_field() {
    Shape cells;
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y)
            cells.insert({x, y});
    }
    return cells;
}

std::vector<GenerationCase> generation_cases() {
    // The blinker's centre (11, 5) has two live neighbours in both phases, so it keeps its state
    // and is never redrawn. In the full field corners have three neighbours, edge cells five and
    // inner cells eight: just the four corners survive step 1, and with no neighbours left they
    // die in step 2. No count there is two, so all 1500 cells are drawn in the first step.
    return {
        {"empty field", {}, {{1, {}}, {2, {}}}, 1500, {}},
        {"lone cell", {{38, 10}}, {{1, {}}}, 1500, {}},
        {"block",
         BLOCK,
         {{1, BLOCK}, {5, BLOCK}},
         1492,
         {{10, 9}, {11, 9}, {9, 10}, {12, 10}, {9, 11}, {12, 11}, {10, 12}, {11, 12}}},
        {"blinker",
         {{10, 5}, {11, 5}, {12, 5}},
         {{1, {{11, 4}, {11, 5}, {11, 6}}}, {2, {{10, 5}, {11, 5}, {12, 5}}}},
         -1,
         {{11, 5}}},
        {"blinker on the left edge",
         {{1, 9}, {1, 10}, {1, 11}},
         {{1, {{1, 10}, {2, 10}}}, {2, {}}},
         -1,
         {}},
        {"blinker on the right edge",
         {{75, 9}, {75, 10}, {75, 11}},
         {{1, {{74, 10}, {75, 10}}}, {2, {}}},
         -1,
         {}},
        {"blinker on the top edge",
         {{10, 1}, {11, 1}, {12, 1}},
         {{1, {{11, 1}, {11, 2}}}, {2, {}}},
         -1,
         {}},
        {"blinker on the bottom edge",
         {{10, 20}, {11, 20}, {12, 20}},
         {{1, {{11, 19}, {11, 20}}}, {2, {}}},
         -1,
         {}},
        {"corner cells become a block",
         {{75, 19}, {74, 20}, {75, 20}},
         {{1, CORNER_BLOCK}},
         -1,
         {}},
        {"glider into the bottom-right corner",
         {{71, 15}, {72, 16}, {70, 17}, {71, 17}, {72, 17}},
         {{15, CORNER_BLOCK}, {20, CORNER_BLOCK}},
         -1,
         {}},
        {"full field",
         full_field(),
         {{1, {{1, 1}, {75, 1}, {1, 20}, {75, 20}}}, {2, {}}},
         1500,
         {}},
    };
}

Shape live_cells() {
    Shape cells;
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y) {
            if (get_cell(x, y) == LIVE_GLYPH) cells.insert({x, y});
        }
    }
    return cells;
}

// Overwrites the characters alone; the colours and the cursor keep their values.
void fill_screen_with_marker() {
    for (auto& row : mutable_screen().cells) {
        for (Cell& cell : row)
            cell.ch = MARKER;
    }
}

class GenerationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_board();
        reset_screen_model();
        tick = 0.0f;
    }
    void TearDown() override { SetUp(); }
};

// Runs one step over a marked screen; returns how many field cells it drew and checks that
// each drawn cell shows the cell's new glyph and nothing outside the field was written.
int step_and_count_draws() {
    fill_screen_with_marker();
    step_generation();
    int draws = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            std::uint8_t ch = screen().at(row, column).ch;
            // Screen rows and columns start at 1 like the field, so column is x and row is y; at()
            // takes the row first, get_cell the column.
            bool in_field = row <= FIELD_HEIGHT && column <= FIELD_WIDTH;
            if (!in_field) {
                EXPECT_EQ(ch, MARKER)
                    << "written outside the field at row " << row << ", column " << column;
            } else if (ch != MARKER) {
                ++draws;
                EXPECT_EQ(ch, static_cast<std::uint8_t>(get_cell(column, row)))
                    << "at x " << column << ", y " << row;
            }
        }
    }
    return draws;
}

TEST_F(GenerationTest, Patterns) {
    for (const GenerationCase& c : generation_cases()) {
        SCOPED_TRACE(c.name);
        // Starts each pattern from an empty board and a tick of 0, which the tick check after the
        // steps relies on.
        SetUp();
        for (Point cell : c.start)
            set_cell(cell.x, cell.y, LIVE_GLYPH);

        int last = c.checkpoints.back().after;
        auto checkpoint = c.checkpoints.begin();
        for (int step = 1; step <= last; ++step) {
            int draws = step_and_count_draws();
            if (step == 1 && c.first_step_draws >= 0) {
                EXPECT_EQ(draws, c.first_step_draws);
            }
            for (Point cell : c.never_drawn) {
                EXPECT_EQ(screen().at(cell.y, cell.x).ch, MARKER)
                    << "redrawn in step " << step << ": " << cell.x << "," << cell.y;
            }
            // Steps between checkpoints are not compared, as 2 to 4 for the block. The last match
            // moves the iterator to the end, but it comes in the last step, so the iterator is not
            // read again.
            if (checkpoint->after == step) {
                EXPECT_EQ(live_cells(), checkpoint->live) << "after step " << step;
                ++checkpoint;
            }
        }
        // live_cells looks at the field alone, so the ring is checked here on all four sides,
        // corners included.
        for (int x = 0; x <= FIELD_WIDTH + 1; ++x) {
            EXPECT_EQ(get_cell(x, 0), DEAD_GLYPH);
            EXPECT_EQ(get_cell(x, FIELD_HEIGHT + 1), DEAD_GLYPH);
        }
        for (int y = 0; y <= FIELD_HEIGHT + 1; ++y) {
            EXPECT_EQ(get_cell(0, y), DEAD_GLYPH);
            EXPECT_EQ(get_cell(FIELD_WIDTH + 1, y), DEAD_GLYPH);
        }
        EXPECT_EQ(tick, static_cast<float>(last));
    }
}

TEST_F(GenerationTest, DrawsInTheColourInForceAndSelectsNone) {
    set_foreground(5);
    // The board is empty, so no cell has a live neighbour and the whole field is redrawn as dead,
    // which puts a dot in each cell.
    step_generation();
    EXPECT_EQ(screen().at(1, 1).ch, '.');
    EXPECT_EQ(screen().at(1, 1).fg, 5);
    EXPECT_EQ(screen().at(20, 75).fg, 5);
    EXPECT_EQ(screen().fg, 5);
    // The last cell drawn is (75, 20), ended as a line of its own.
    EXPECT_EQ(screen().row, 21);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(GenerationTest, TickCountsUpAndStopsWhereSinglePrecisionDoes) {
    const std::pair<float, float> cases[] = {
        {0.0f, 1.0f},
        {1.0f, 2.0f},
        {16777215.0f, 16777216.0f},
        {16777216.0f, 16777216.0f},
    };
    // From 16777215 one more is still exact, but 16777217 has no float of its own, and the sum
    // rounds back to 16777216.
    for (auto [before, after] : cases) {
        tick = before;
        step_generation();
        EXPECT_EQ(tick, after) << "from " << before;
    }
}

} // namespace
