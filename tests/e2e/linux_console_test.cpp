// The Linux console: it does not know DECSCUSR and would print its final "q", so under
// TERM=linux the cursor shape goes through the console's own sequence, on the way out too;
// nor does it know OSC and DCS strings, which it would print.
#include "game_fixture.hpp"

#include <cctype>
#include <string>

namespace {

// Whether the output holds a DECSCUSR: CSI, digits, a space and q.
bool holds_decscusr(const std::string& output) {
    for (std::size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        while (i < output.size() && std::isdigit(static_cast<unsigned char>(output[i])))
            ++i;
        if (output.compare(i, 2, " q") == 0) return true;
    }
    return false;
}

TEST(LinuxConsole, CursorShapeNeverUsesDecscusr) {
    GameTerminal term({.term = "linux"});
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    // New cell shows the underline cursor; Ins turns it into the insert-mode half block.
    ASSERT_TRUE(term.send_keys("n"));
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, X_PROMPT));
    const std::size_t before_insert = term.raw_output().size();
    ASSERT_TRUE(term.send_keys(keys::INSERT));
    ASSERT_TRUE(term.wait_for_output("\x1b[?4c", before_insert)); // the console's cursor shape
    ASSERT_TRUE(term.send_keys("5\r5\rq"));
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0));

    const std::string& output = term.raw_output();
    EXPECT_FALSE(holds_decscusr(output)) << "DECSCUSR sent";
    EXPECT_NE(output.find("\x1b[?2c"), std::string::npos) << "no underline cursor";
    EXPECT_NE(output.find("\x1b[?4c"), std::string::npos) << "no half-block cursor";
    EXPECT_NE(output.find("\x1b[?0c"), std::string::npos) << "cursor shape not restored";
    // The console prints the strings it does not know: no question, no colour, no Alt mode.
    EXPECT_EQ(output.find("\x1b]"), std::string::npos) << "an OSC string sent";
    EXPECT_EQ(output.find("\x1bP"), std::string::npos) << "a DCS string sent";
    EXPECT_EQ(output.find("1036"), std::string::npos) << "metaSendsEscape sent";
}

} // namespace
