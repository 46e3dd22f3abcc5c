// The program and its terminal: keys from a pipe that ends, and signals from outside.
#include "game_fixture.hpp"

#include <csignal>

namespace {

// As in: printf 'n10\r5\rr' | textlife
TEST(PipedInput, EndOfInputEndsTheProgramWithStatusZero) {
    SessionOptions options = textlife_options();
    options.input_from_pipe = true;
    TerminalSession term(options);
    term.send("n10\r5\rr");
    term.close_input();

    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << term.dump();
    EXPECT_EQ(*status, exited_with(0)) << describe(*status);
    // The lone cell died in the Run; the last screen shows it.
    EXPECT_EQ(term.row_text(23), command_row(1));
    EXPECT_EQ(term.row_text(5), std::string(75, '.') + " 5");
    EXPECT_EQ(termios_differences(term.process().initial_modes(), term.process().current_modes()),
              "");
    EXPECT_TRUE(term.cursor_visible());
}

TEST_F(GameTest, ResizedTerminalGetsTheWholeScreenBack) {
    ASSERT_TRUE(place({{40, 10}}));
    // Too small for the screen: some notice instead of a cut-off field.
    term().resize(20, 70);
    ASSERT_TRUE(term().wait_for([](const VtermScreen& s) {
        for (int row = 1; row <= s.rows(); ++row) {
            if (s.trimmed_row_text(row).find("80x25") != std::string::npos) return true;
        }
        return false;
    })) << term().dump();

    term().resize(28, 90);
    ASSERT_TRUE(wait_for_command_line(0));
    ASSERT_TRUE(term().settle());
    EXPECT_TRUE(screen_is(expected_screen({{40, 10}}, 0)));
    ASSERT_TRUE(run());
    EXPECT_TRUE(screen_is(expected_screen({}, 1)));
}

TEST_F(GameTest, HungUpTerminalEndsTheProgram) {
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    term().process().close_terminal();
    const auto status = term().process().wait_exit(TerminalSession::WAIT_LIMIT);
    ASSERT_TRUE(status) << "still running after the hang-up";
    EXPECT_TRUE(status->exited) << describe(*status);
}

class OutsideSignal : public GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(OutsideSignal, EndsTheProgramWithTheTerminalRestored) {
    // Mid-dialogue, with the cursor shown and raw mode on.
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    term().process().send_signal(GetParam());

    const auto status = term().wait_exit();
    ASSERT_TRUE(status) << term().dump();
    EXPECT_TRUE(status->exited) << describe(*status);
    EXPECT_EQ(
        termios_differences(term().process().initial_modes(), term().process().current_modes()),
        "");
    EXPECT_TRUE(term().cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Signals, OutsideSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& sig) { return std::string(sigabbrev_np(sig.param)); });

} // namespace
