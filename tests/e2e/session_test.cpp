// The program and its terminal: keys from a pipe that ends, and signals from outside.
#include "game_fixture.hpp"

#include <csignal>

namespace {

// As in: printf 'n10\r5\rr' | textlife
TEST(PipedInput, EndOfInputEndsTheProgramWithStatusZero) {
    GameTerminal term({.stdin_pipe = true});
    term.send_keys("n10\r5\rr");
    term.close_input();

    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0));
    // The lone cell died in the Run; the last screen shows it.
    EXPECT_EQ(term.row_text(23), command_row(1));
    EXPECT_EQ(term.row_text(5), std::string(75, '.') + " 5");
    EXPECT_EQ(term.modes_changed(), "");
    EXPECT_TRUE(term.screen().cursor_visible());
}

TEST_F(GameTest, ResizedTerminalGetsTheWholeScreenBack) {
    ASSERT_TRUE(place({{40, 10}}));
    // Too small for the screen: some notice instead of a cut-off field.
    term().resize(20, 70);
    ASSERT_TRUE(term().wait_for_text("80x24"));

    term().resize(28, 90);
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{40, 10}}, 0)));
    ASSERT_TRUE(run());
    EXPECT_TRUE(screen_is(expected_screen({}, 1)));
}

TEST_F(GameTest, HungUpTerminalEndsTheProgram) {
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    term().hang_up();
    ASSERT_TRUE(term().wait_for_exit()) << "still running after the hang-up";
    EXPECT_EQ(*term().exit_status(), killed_by(SIGHUP));
}

class OutsideSignal : public GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(OutsideSignal, EndsTheProgramWithTheTerminalRestored) {
    // Mid-dialogue, with the cursor shown and raw mode on.
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    term().send_signal(GetParam());

    ASSERT_TRUE(term().wait_for_exit());
    EXPECT_EQ(*term().exit_status(), killed_by(GetParam()));
    EXPECT_EQ(term().modes_changed(), "");
    EXPECT_TRUE(term().screen().cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Signals, OutsideSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& sig) { return std::string(sigabbrev_np(sig.param)); });

} // namespace
