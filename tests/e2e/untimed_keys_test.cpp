// Keys that come with no timing: from a pipe, where Esc is a key of its own, and typed
// into the terminal before the program ran, which are kept.
#include "game_fixture.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace {

struct PipedCase {
    const char* name;
    std::string_view keys;
    // The cell the dialogue made live, and what the prompt row shows at the end.
    FieldCell cell;
};

void PrintTo(const PipedCase& test, std::ostream* out) {
    *out << test.name;
}

class PipedEsc : public ::testing::TestWithParam<PipedCase> {};

// As in: printf 'n12\0335\r7\r' | textlife. A pipe has no timing and no Alt: ESC is the
// Esc key (it clears the answer) unless a whole CSI or SS3 sequence follows it.
TEST_P(PipedEsc, IsTheEscKeyUnlessAWholeSequenceFollows) {
    GameTerminal term({.stdin_pipe = true});
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    ASSERT_TRUE(term.send_keys(GetParam().keys));
    term.close_input();
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0));
    EXPECT_EQ(term.row_text(COMMAND_ROW), command_row(0)) << term.dump();
    const FieldCell cell = GetParam().cell;
    EXPECT_EQ(term.screen().character(cell.y, cell.x), U'X') << term.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, PipedEsc,
    ::testing::Values(PipedCase{"EscThenADigit",
                                "n12\x1b"
                                "5\r7\r",
                                {5, 7}},
                      // Esc, then Enter on the empty answer, which is asked again.
                      PipedCase{"EscThenEnter", "n12\x1b\r5\r7\r", {5, 7}},
                      PipedCase{"TwoEscs",
                                "n12\x1b\x1b"
                                "3\r7\r",
                                {3, 7}},
                      // Esc, then an x typed and rubbed out.
                      PipedCase{"EscThenALetter",
                                "n12\x1bx\x7f"
                                "4\r7\r",
                                {4, 7}},
                      // CSI D, Left: the 5 is overwritten.
                      PipedCase{"WholeCsiSequence", "n15\x1b[D2\r7\r", {12, 7}},
                      // SS3 H, Home: the 4 is overwritten.
                      PipedCase{"WholeSs3Sequence", "n45\x1bOH1\r7\r", {15, 7}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The last key of the input is an Esc: it clears the answer before the input ends.
TEST(PipedEscAtTheEnd, ClearsTheAnswer) {
    GameTerminal term({.stdin_pipe = true});
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    ASSERT_TRUE(term.send_keys("n12\x1b"));
    term.close_input();
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(term.row_text(COMMAND_ROW), X_PROMPT) << term.dump();
}

// Typed while the program was still starting, as at a shell prompt: every key counts.
TEST(TypedAhead, KeysTypedBeforeTheStartAreKept) {
    GameTerminal term({.typed_ahead = "n10\r5\rn11\r5\rn12\r5\rr"});
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(1)));
    // The blinker's first step: the row of three turned upright.
    for (int y = 4; y <= 6; ++y)
        EXPECT_EQ(term.screen().character(y, 11), U'X') << term.dump();
    EXPECT_EQ(term.screen().character(5, 10), U'.') << term.dump();
    term.send_keys("q");
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0));
    EXPECT_EQ(term.modes_changed(), "");
}

} // namespace
