// The five commands by their keys, every other key opening New cell, and generations as
// the screen shows them.
#include "game_fixture.hpp"

#include <cctype>

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct NamedKey {
    const char* name;
    std::string_view bytes;
};

// Without this overload GoogleTest would describe a failing parameter by the raw bytes of the
// struct.
void PrintTo(const NamedKey& key, std::ostream* out) {
    *out << key.name;
}

class OtherKey : public GameTest, public ::testing::WithParamInterface<NamedKey> {};

TEST_P(OtherKey, OpensTheNewCellDialogueOnABlankCommandRow) {
    send(GetParam().bytes);
    // Waiting here also keeps a lone Esc apart from the digits sent next, which could otherwise be
    // read with it as one key.
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    // Nothing scrolled or spilled around the dialogue's row.
    EXPECT_EQ(term().row_text(22), "");
    EXPECT_EQ(term().row_text(24), "");
    EXPECT_EQ(term().text_at(1, 1, 3), "...");

    // Finishing the dialogue shows that the opening key did not become part of the answer: a
    // leaked "7" would make x 730, which is refused.
    send("30\r");
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    send("10\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{30, 10}}, 0)));
}

INSTANTIATE_TEST_SUITE_P(Keys, OtherKey,
                         ::testing::Values(NamedKey{"n", "n"}, NamedKey{"N", "N"},
                                           NamedKey{"letter", "a"}, NamedKey{"digit", "7"},
                                           NamedKey{"space", " "}, NamedKey{"enter", keys::ENTER},
                                           NamedKey{"escape", keys::ESC}, NamedKey{"up", keys::UP},
                                           NamedKey{"f1", keys::F1}, NamedKey{"alt_x", keys::ALT_X},
                                           NamedKey{"ctrl_c", keys::CTRL_C}),
                         [](const auto& key) { return std::string(key.param.name); });

// Every command in one case of the letters: the whole game played with capitals, then again
// with small letters.
class CommandCase : public GameTest, public ::testing::WithParamInterface<bool> {
  protected:
    std::string key(char letter) const {
        return std::string(
            1, static_cast<char>(GetParam() ? std::toupper(letter) : std::tolower(letter)));
    }
};

TEST_P(CommandCase, EachCommandActsTheSame) {
    // The cells are entered with edit_cell so that the letter in the case under test opens each
    // dialogue.
    for (int x : {10, 11, 12})
        ASSERT_TRUE(edit_cell(key('n'), std::to_string(x), "5"));
    EXPECT_EQ(live_cells(), (Pattern{{10, 5}, {11, 5}, {12, 5}}));

    // The cells (11,4) and (11,6) each have three live neighbours and are born, (11,5) has two and
    // stays, and the ends have one and die.
    send(key('r'));
    ASSERT_TRUE(wait_for_command_line(1));
    EXPECT_TRUE(screen_is(expected_screen({{11, 4}, {11, 5}, {11, 6}}, 1)));

    ASSERT_TRUE(edit_cell(key('d'), "11", "4"));
    EXPECT_TRUE(screen_is(expected_screen({{11, 5}, {11, 6}}, 1)));

    // The counter stood at 1 through the delete, so its return to 0 comes from this key.
    send(key('c'));
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));

    // Quit comes last because it ends the program that the earlier steps share.
    send(key('q'));
    EXPECT_TRUE(ended_cleanly());
}

INSTANTIATE_TEST_SUITE_P(Letters, CommandCase, ::testing::Bool(),
                         [](const auto& upper) { return upper.param ? "upper" : "lower"; });

class CornerCells : public GameAtRows {};

TEST_P(CornerCells, NewAndDeleteReachTheCornersOfTheField) {
    // Opposite corners with unequal coordinates would expose swapped axes or a limit that is off
    // by one.
    ASSERT_TRUE(place({{75, 20}, {1, 1}}));
    // Column 76 stays blank beside the corner and the label "20" stands in 77 and 78.
    EXPECT_TRUE(screen_is(expected_screen({{1, 1}, {75, 20}}, 0)));

    ASSERT_TRUE(remove({75, 20}));
    EXPECT_TRUE(screen_is(expected_screen({{1, 1}}, 0)));
    ASSERT_TRUE(remove({1, 1}));
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
    // Deleting a dead cell leaves it dead.
    ASSERT_TRUE(remove({1, 1}));
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
}

INSTANTIATE_TEST_SUITE_P(Terminals, CornerCells, BOTH_HEIGHTS, height_name);

// Ctrl+L, the key terminal programs repaint on (dtach sends it when it attaches again),
// draws the whole screen again from what the game holds, over whatever the terminal shows
// instead; and as every key that is no command, it opens New cell.
TEST_F(GameTest, CtrlLRepaintsTheWholeScreenAndOpensNewCell) {
    ASSERT_TRUE(place({{30, 10}}));
    // Something else cleared the terminal and wrote on it, in colours of its own.
    term().feed_screen("\x1b[7;45m\x1b[2J\x1b[3;3Hjunk\x1b[24;1H"); // SGR, ED 2, CUP
    send("\x0c");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    std::vector<std::string> rows = expected_screen({{30, 10}}, 0);
    rows[COMMAND_ROW - 1] = std::string(X_PROMPT) + std::string(80 - X_PROMPT.size(), ' ');
    EXPECT_TRUE(screen_is(rows));
    send("31\r10\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{30, 10}, {31, 10}}, 0)));
}

TEST_F(GameTest, ClearAllAfterRunsEmptiesTheFieldAndZeroesTheCounter) {
    // Each cell of a block has three live neighbours, so the block outlasts the runs, while the
    // lone cell at (40,3) has none and dies in the first.
    const Pattern block{{10, 10}, {11, 10}, {10, 11}, {11, 11}};
    ASSERT_TRUE(place(block));
    ASSERT_TRUE(place({{40, 3}}));
    ASSERT_TRUE(run(3));
    EXPECT_TRUE(screen_is(expected_screen(block, 3)));

    send("c");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
}

TEST_F(GameTest, RunOnAnEmptyFieldOnlyCountsAGeneration) {
    ASSERT_TRUE(run());
    EXPECT_TRUE(screen_is(expected_screen({}, 1)));
}

// The centre (11,5) has two live neighbours in both positions, so it never dies and the pattern
// repeats every two runs.
TEST_F(GameTest, BlinkerTurnsEachRunAroundItsCentre) {
    const Pattern across{{10, 5}, {11, 5}, {12, 5}};
    const Pattern down{{11, 4}, {11, 5}, {11, 6}};
    ASSERT_TRUE(place(across));
    ASSERT_TRUE(run());
    EXPECT_TRUE(screen_is(expected_screen(down, 1)));
    ASSERT_TRUE(run());
    EXPECT_TRUE(screen_is(expected_screen(across, 2)));
}

// A glider moves one cell right and down every four runs: after 12 it touches both edges, at 14
// three cells are left, and at 15 they fill out to a block. A field that wrapped around would let
// it travel on instead.
TEST_F(GameTest, GliderSettlesAsABlockInTheCorner) {
    ASSERT_TRUE(place({{71, 15}, {72, 16}, {70, 17}, {71, 17}, {72, 17}}));
    for (int step = 1; step <= 15; ++step)
        ASSERT_TRUE(run()) << "run " << step;
    const Pattern block{{74, 19}, {75, 19}, {74, 20}, {75, 20}};
    EXPECT_TRUE(screen_is(expected_screen(block, 15)));
    // One more run shows that the block is stable and not a passing shape.
    ASSERT_TRUE(run());
    EXPECT_TRUE(screen_is(expected_screen(block, 16)));
}

TEST_F(GameTest, TypedAheadRunsAreEachCounted) {
    ASSERT_TRUE(place({{10, 5}, {11, 5}, {12, 5}}));
    ASSERT_TRUE(run(200));
    // An even number of runs brings the blinker back to its row, so one lost run would show in
    // both the pattern and the counter.
    EXPECT_TRUE(screen_is(expected_screen({{10, 5}, {11, 5}, {12, 5}}, 200)));
}

} // namespace
