// The terminal type the program is told: a dumb terminal is refused before anything is
// written to it; output to a pipe, and an unset TERM, go on as ever.
#include "game_fixture.hpp"
#include "hostile_fixture.hpp"
#include "spelled_bytes.hpp"

#include <regex>
#include <string>

namespace {

using namespace hostile;

constexpr std::string_view DUMB_TERMINAL =
    "textlife: a dumb terminal (TERM=dumb) cannot show the screen; run it in a terminal that "
    "moves the cursor and shows colours";

// As in an editor's shell buffer: one line on standard error, the terminal itself untouched.
TEST(DumbTerminal, IsRefusedWithOneLineAndTheTerminalUntouched) {
    GameTerminal term({.term = "dumb"});
    ASSERT_TRUE(term.wait_for_exit()) << "it went on with a terminal that cannot show it";
    EXPECT_EQ(*term.exit_status(), exited_with(1));
    // Standard error is the terminal too, whose own modes turn the line end into CR LF.
    EXPECT_EQ(term.raw_output(), std::string(DUMB_TERMINAL) + "\r\n");
    EXPECT_EQ(term.modes_changed(), "");
}

// As in: printf q | TERM=dumb textlife > screen.txt, scripted use.
TEST(DumbTerminal, OutputToAPipeIsDrawnAsEver) {
    PipedProgram program({.term = "dumb"});
    program.send_and_close("q");
    const std::string drawn = read_to_end(program.screen_fd());
    ASSERT_TRUE(program.process().wait_for_exit());
    EXPECT_EQ(*program.process().exit_status(), exited_with(0));
    EXPECT_NE(drawn.find("elete cell"), std::string::npos) << "the screen was not drawn";
}

TEST(UnsetTerm, OnATerminalStillShowsTheScreen) {
    GameTerminal term({.env = {"TERM"}});
    EXPECT_TRUE(term.wait_for("the start-up screen",
                              [](const VtermScreen& s) { return at_command_wait(s, 0); }));
    ASSERT_TRUE(term.send_keys("q"));
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0));
}

// Emacs's term (TERM=eterm-color) puts the cursor one column right of where CHA says and
// ignores VPA: neither is ever sent there, through a game of cell edits and runs. Its Left
// key, SS3 D, moves one column back in an answer: 12, Left, 3 is 13.
TEST(EmacsTerm, GetsNoColumnOrRowAddressingAndItsArrowsAreArrows) {
    GameTerminal term({.term = "eterm-color"});
    ASSERT_TRUE(term.wait_for("the start-up screen",
                              [](const VtermScreen& s) { return at_command_wait(s, 0); }));
    ASSERT_TRUE(term.send_keys("n12\x1bOD3\r4\r")); // SS3 D: Left
    EXPECT_TRUE(term.wait_for("a live cell at x 13, y 4", [](const VtermScreen& s) {
        return at_command_wait(s, 0) && s.trimmed_row_text(4).substr(11, 3) == ".X.";
    }));
    ASSERT_TRUE(term.send_keys("n31\r4\rn32\r4\rr"));
    ASSERT_TRUE(term.wait_for("the first generation",
                              [](const VtermScreen& s) { return at_command_wait(s, 1); }));
    ASSERT_TRUE(term.send_keys("q"));
    ASSERT_TRUE(term.wait_for_exit());
    const std::regex addressing("\x1b\\[[0-9]*[Gd]"); // CHA or VPA
    std::smatch found;
    const std::string& output = term.raw_output();
    EXPECT_FALSE(std::regex_search(output, found, addressing))
        << spelled(found.str()) << " sent at byte " << found.position();
}

} // namespace
