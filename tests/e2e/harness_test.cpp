// The end-to-end harness itself: what a failed wait tells, and keys the program can no
// longer take.
#include "game_fixture.hpp"

namespace {

using namespace std::chrono_literals;

TEST_F(GameTest, AFailedWaitSaysWhatItWaitedForAndShowsTheScreen) {
    const ::testing::AssertionResult waited = term().wait_for_text("no such text", 300ms);
    ASSERT_FALSE(waited);
    const std::string message = waited.message();
    EXPECT_NE(message.find("\"no such text\" anywhere on the screen"), std::string::npos)
        << message;
    EXPECT_NE(message.find("23|" + command_row(0)), std::string::npos) << message;
    EXPECT_NE(message.find("cursor hidden"), std::string::npos) << message;
}

TEST(Harness, KeysIntoAPipeTheProgramHasLeftAreAFailureNotTheEndOfTheTests) {
    GameTerminal term({.stdin_pipe = true});
    ASSERT_TRUE(term.send_keys("q"));
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0));

    const ::testing::AssertionResult sent = term.send_keys("n");
    EXPECT_FALSE(sent);
    EXPECT_NE(std::string(sent.message()).find("Broken pipe"), std::string::npos) << sent.message();
}

TEST(Harness, AWaitsBudgetLeavesOutTheTimeTheProgramTakesToStart) {
    // A program slow to start, as any is on a busy machine: its first output comes after
    // far longer than the wait's own budget.
    GameTerminal term({.program = "/bin/sh", .args = {"-c", "sleep 1; printf ready"}});
    EXPECT_TRUE(term.wait_for_text("ready", 300ms));
}

} // namespace
