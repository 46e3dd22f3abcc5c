// The generation step: B3/S23 on a hard-edged field, which cells it redraws, and the counter.
#include "core/generation.hpp"

#include "core/board.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

// Tests step_generation without a screen: a recording function installed as the cell drawer keeps
// the glyph of each draw in a global grid, which is then compared with the board. The grid is
// filled with a marker before a step, so drawn cells can be told from untouched ones. A table of
// patterns drives the main test, with the live cells compared at chosen steps. Board, counter and
// drawer are shared state, so the fixture resets them around each test.
struct Point {
    int x;
    int y;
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
    // Must be non-empty and in rising order of step: the test walks the list once and takes the
    // last entry's step as the number of steps to run.
    std::vector<Checkpoint> checkpoints;
    // Cells the first step redraws; -1 leaves it unchecked.
    int first_step_draws;
    // Cells that no step of the case may redraw.
    Shape never_drawn;
};

// Stands in every drawn cell before a step, so a cell still holding it was not drawn.
constexpr char MARKER = '#';

// What the step drew, by the coordinates it gave the drawer, the dead ring and a margin
// beyond it included, so a draw outside the field is seen.
constexpr int DRAWN_MARGIN = 2;
// Indexed by column and then row, shifted so that with a margin of 2 coordinate -1 falls on index
// 0 and coordinate 1 on index 2.
std::array<std::array<char, FIELD_HEIGHT + 2 * DRAWN_MARGIN>, FIELD_WIDTH + 2 * DRAWN_MARGIN> drawn;
int draws_outside = 0;

void record_draw(int x, int y, char glyph) {
    const int dx = x + DRAWN_MARGIN - 1;
    const int dy = y + DRAWN_MARGIN - 1;
    // Counted before the bounds check, so a draw too far out to be stored in the grid still fails
    // the test.
    if (x < 1 || x > FIELD_WIDTH || y < 1 || y > FIELD_HEIGHT) ++draws_outside;
    if (dx >= 0 && dx < static_cast<int>(drawn.size()) && dy >= 0 &&
        dy < static_cast<int>(drawn[0].size())) {
        drawn[dx][dy] = glyph;
    }
}

// Has no bounds check of its own: x must lie in -1 to FIELD_WIDTH + 2 and y in -1 to FIELD_HEIGHT
// + 2.
char drawn_at(int x, int y) {
    return drawn[x + DRAWN_MARGIN - 1][y + DRAWN_MARGIN - 1];
}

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
    // A first-step count of 1500 is the whole 75 by 20 field. The block gives 1492 because the
    // eight cells beside it have exactly two live neighbours, keep their state and are not
    // redrawn, while its own cells have three and are. An edge blinker can grow only inwards: (1,
    // 10) survives with two neighbours and (2, 10) is born with three, then each has one neighbour
    // and both die.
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

void fill_drawn_with_marker() {
    for (auto& column : drawn)
        column.fill(MARKER);
    draws_outside = 0;
}

class GenerationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_board();
        set_tick(0.0f);
        set_cell_drawer(record_draw);
    }
    void TearDown() override {
        // SetUp installs record_draw again, so the drawer must be removed after this call, not
        // before it.
        SetUp();
        set_cell_drawer(nullptr);
    }
};

// Runs one step; returns how many field cells it drew and checks that each drawn cell got
// the cell's new glyph and nothing outside the field was drawn.
int step_and_count_draws() {
    fill_drawn_with_marker();
    step_generation();
    EXPECT_EQ(draws_outside, 0) << "drawn outside the field";
    int draws = 0;
    for (int x = 1; x <= FIELD_WIDTH; ++x) {
        for (int y = 1; y <= FIELD_HEIGHT; ++y) {
            const char ch = drawn_at(x, y);
            if (ch == MARKER) continue;
            ++draws;
            EXPECT_EQ(ch, get_cell(x, y)) << "at x " << x << ", y " << y;
        }
    }
    return draws;
}

TEST_F(GenerationTest, Patterns) {
    for (const GenerationCase& c : generation_cases()) {
        SCOPED_TRACE(c.name);
        // GoogleTest runs the fixture's SetUp once for the whole test, so each pattern needs its
        // own reset; the counter check at the end relies on starting from 0.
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
                EXPECT_EQ(drawn_at(cell.x, cell.y), MARKER)
                    << "redrawn in step " << step << ": " << cell.x << "," << cell.y;
            }
            if (checkpoint->after == step) {
                EXPECT_EQ(live_cells(), checkpoint->live) << "after step " << step;
                ++checkpoint;
            }
        }
        for (int x = 0; x <= FIELD_WIDTH + 1; ++x) {
            EXPECT_EQ(get_cell(x, 0), DEAD_GLYPH);
            EXPECT_EQ(get_cell(x, FIELD_HEIGHT + 1), DEAD_GLYPH);
        }
        for (int y = 0; y <= FIELD_HEIGHT + 1; ++y) {
            EXPECT_EQ(get_cell(0, y), DEAD_GLYPH);
            EXPECT_EQ(get_cell(FIELD_WIDTH + 1, y), DEAD_GLYPH);
        }
        EXPECT_EQ(tick(), static_cast<float>(last));
    }
}

TEST_F(GenerationTest, NoDrawerDrawsNothingAndStillSteps) {
    set_cell_drawer(nullptr);
    set_cell(10, 10, LIVE_GLYPH);
    // The grid outlives each test, so old draws have to be overwritten before an untouched (10,
    // 10) can mean anything.
    fill_drawn_with_marker();
    step_generation();
    EXPECT_EQ(get_cell(10, 10), DEAD_GLYPH);
    EXPECT_EQ(drawn_at(10, 10), MARKER);
    EXPECT_EQ(tick(), 1.0f);
}

TEST_F(GenerationTest, TickCountsUpAndStopsWhereSinglePrecisionDoes) {
    // A float has 24 significant bits, so adding 1 to 16777216, which is 2 to the 24th, rounds
    // back to the same value.
    const std::pair<float, float> cases[] = {
        {0.0f, 1.0f},
        {1.0f, 2.0f},
        {16777215.0f, 16777216.0f},
        {16777216.0f, 16777216.0f},
    };
    for (auto [before, after] : cases) {
        set_tick(before);
        step_generation();
        EXPECT_EQ(tick(), after) << "from " << before;
    }
}

} // namespace
