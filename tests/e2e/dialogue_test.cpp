// The coordinate dialogue: refused answers, answers that are not numbers, line editing,
// number forms, and Ctrl+C in an answer.
#include "game_fixture.hpp"

namespace {

using namespace std::chrono_literals;

std::string prompt_with(std::string_view prompt, std::string_view answer) {
    return std::string(prompt) + std::string(answer);
}

class RefusedX : public GameTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedX, BlanksTheRowAndAsksAgain) {
    const std::string answer = GetParam();
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    send(answer);
    ASSERT_TRUE(term().wait_for_row(COMMAND_ROW, prompt_with(X_PROMPT, answer)));
    send(keys::ENTER);
    // The answer is gone with the rest of the row; no message, nothing scrolled.
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    EXPECT_EQ(term().row_text(24), "");
    EXPECT_EQ(term().text_at(1, 1, 3), "...");

    // 7.0 is a whole number.
    send("7.0\r");
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    send("8\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{7, 8}}, 0)));
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedX, ::testing::Values("0", "76", "-3", "2.5", ""));

struct RefusedYCase {
    const char* answer;
    // Only columns 24 to 26 are blanked before the prompt returns, so a fourth character
    // of the refused answer stays.
    const char* row_after;
};

void PrintTo(const RefusedYCase& refused, std::ostream* out) {
    *out << '"' << refused.answer << '"';
}

class RefusedY : public GameTest, public ::testing::WithParamInterface<RefusedYCase> {};

TEST_P(RefusedY, BlanksOnlyTheAnswerColumnsAndKeepsX) {
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    send("12\r");
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    send(std::string(GetParam().answer) + "\r");
    ASSERT_TRUE(wait_for_prompt(GetParam().row_after));
    EXPECT_EQ(term().row_text(24), "");

    send("5\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{12, 5}}, 0)));
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedY,
                         ::testing::Values(RefusedYCase{"0", "Enter the y-coordinate:"},
                                           RefusedYCase{"21", "Enter the y-coordinate:"},
                                           RefusedYCase{"19.5", "Enter the y-coordinate:   5"}));

TEST_F(GameTest, DeleteWithARefusedYThenAGoodOneKillsTheCell) {
    ASSERT_TRUE(place({{12, 5}, {13, 5}}));
    send("d");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    send("12\r");
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    send("0\r");
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    send("5\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{13, 5}}, 0)));
}

struct BadAnswer {
    const char* name;
    const char* answer;
    // The line before "Redo from start", if any.
    const char* message;
    // The terminal's height: the lines lift the same way at 24 rows.
    int rows = SCREEN_ROWS;
};

// The start-up screen after a bad x answer: rows 1 to 24 lifted by one line per line end
// below the command row, then the message, "Redo from start" and the prompt again.
std::vector<std::string> screen_after_bad_answer(const BadAnswer& bad) {
    std::vector<std::string> before = expected_screen({}, 0);
    before[COMMAND_ROW - 1] = std::string(80, ' ');
    before[COMMAND_ROW - 1].replace(0, X_PROMPT.size() + std::string_view(bad.answer).size(),
                                    prompt_with(X_PROMPT, bad.answer));
    std::vector<std::string> lines;
    if (*bad.message != '\0') lines.emplace_back(bad.message);
    lines.emplace_back("Redo from start");
    lines.emplace_back(X_PROMPT);

    // Rows 1 to 24 scroll; row 25 never does.
    const int lift = static_cast<int>(lines.size());
    std::vector<std::string> after = before;
    for (int row = 1; row <= 24; ++row) {
        if (row + lift <= 24) {
            after[row - 1] = before[row + lift - 1];
        } else {
            const std::string& line = lines[static_cast<std::size_t>(row + lift - 25)];
            after[row - 1] = line + std::string(80 - line.size(), ' ');
        }
    }
    return after;
}

void PrintTo(const BadAnswer& bad, std::ostream* out) {
    *out << bad.name;
}

class NotANumber : public GameTest, public ::testing::WithParamInterface<BadAnswer> {
  protected:
    void SetUp() override { start({.rows = GetParam().rows}); }
};

TEST_P(NotANumber, SaysRedoFromStartBelowAndTheRedrawRestoresTheScreen) {
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    send(std::string(GetParam().answer) + "\r");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT, 24));
    EXPECT_TRUE(screen_is(screen_after_bad_answer(GetParam())));

    // A good answer on row 24 lifts the screen once more; the y step is back on row 23.
    send("5\r");
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    EXPECT_EQ(term().row_text(22), "Redo from start");
    send("6\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{5, 6}}, 0)));
}

INSTANTIATE_TEST_SUITE_P(Answers, NotANumber,
                         ::testing::Values(BadAnswer{"letters", "abc", ""},
                                           BadAnswer{"too_large", "1E39", "Overflow"},
                                           BadAnswer{"type_suffix", "1.5%", "Type mismatch"},
                                           BadAnswer{"letters_80x24", "abc", "", 24},
                                           BadAnswer{"too_large_80x24", "1E39", "Overflow", 24}),
                         [](const auto& bad) { return std::string(bad.param.name); });

// What the answer line shows after each group of keys; a lone Esc needs its own group, or
// it would be read as the start of the next key.
struct EditStep {
    std::string keys;
    std::string echo;
};

struct EditCase {
    const char* name;
    std::vector<EditStep> steps;
    int cursor_column;
    bool insert_mode;
    int x;
};

void PrintTo(const EditCase& edit, std::ostream* out) {
    *out << edit.name;
}

class AnswerEditing : public GameTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(AnswerEditing, EchoesTheEditedAnswerAndTakesIt) {
    const EditCase& edit = GetParam();
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    for (const EditStep& step : edit.steps) {
        send(step.keys);
        ASSERT_TRUE(term().wait_for_row(COMMAND_ROW, prompt_with(X_PROMPT, step.echo)));
    }
    EXPECT_TRUE(term().wait_for("the cursor at column " + std::to_string(edit.cursor_column),
                                [&](const VtermScreen& s) {
                                    return s.cursor_visible() && s.cursor_row() == COMMAND_ROW &&
                                           s.cursor_column() == edit.cursor_column;
                                }));
    // Insert mode shows a different cursor from overwrite mode's underline.
    EXPECT_EQ(term().screen().cursor_shape() == TerminalCursorShape::underline, !edit.insert_mode);

    // Only columns 24 to 26 are blanked for the y prompt: a longer answer's rest stays.
    const std::string& echo = edit.steps.back().echo;
    send(keys::ENTER);
    ASSERT_TRUE(
        wait_for_prompt(prompt_with(Y_PROMPT, echo.size() > 3 ? "   " + echo.substr(3) : "")));
    send("3\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{edit.x, 3}}, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerEditing,
    ::testing::Values(
        EditCase{"backspace", {{keys::join({"12", keys::BACKSPACE, "5"}), "15"}}, 26, false, 15},
        EditCase{"backspace_at_the_start_deletes_under",
                 {{keys::join({"12", keys::HOME, keys::BACKSPACE}), "2"}},
                 24,
                 false,
                 2},
        EditCase{
            "left_then_overwrite", {{keys::join({"12", keys::LEFT, "3"}), "13"}}, 26, false, 13},
        EditCase{"left_twice_then_overwrite",
                 {{keys::join({"12", keys::LEFT, keys::LEFT, "4"}), "42"}},
                 25,
                 false,
                 42},
        EditCase{"right_over_a_character",
                 {{keys::join({"12", keys::LEFT, keys::LEFT, keys::RIGHT, "5"}), "15"}},
                 26,
                 false,
                 15},
        EditCase{"right_at_the_end_appends_a_blank",
                 {{keys::join({"1", keys::RIGHT, "2"}), "1 2"}},
                 27,
                 false,
                 12},
        EditCase{
            "home_then_overwrite", {{keys::join({"23", keys::HOME, "1"}), "13"}}, 25, false, 13},
        EditCase{"escape_clears_the_line",
                 {{"99", "99"}, {std::string(keys::ESC), ""}, {"7", "7"}},
                 25,
                 false,
                 7},
        EditCase{"insert_then_typing",
                 {{keys::join({"5", keys::HOME, keys::INSERT, "1"}), "15"}},
                 25,
                 true,
                 15},
        EditCase{"hexadecimal", {{"&H10", "&H10"}}, 28, false, 16},
        EditCase{"d_exponent", {{"1D1", "1D1"}}, 27, false, 10},
        EditCase{"blank_inside_a_number", {{"1 2", "1 2"}}, 27, false, 12}),
    [](const auto& edit) { return std::string(edit.param.name); });

class CtrlCStop : public GameAtRows {};

TEST_P(CtrlCStop, InAnAnswerBreaksAndEndsAfterAKey) {
    send("n");
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    send("123");
    ASSERT_TRUE(term().wait_for_row(COMMAND_ROW, prompt_with(X_PROMPT, "123")));
    send(keys::HOME);
    ASSERT_TRUE(term().wait_for("the cursor at the answer's start", [](const VtermScreen& s) {
        return s.cursor_column() == ANSWER_COLUMN;
    }));
    // The break goes after the whole answer, wherever the cursor is, and the Quit typed
    // after it in the same burst is dropped.
    send(keys::join({keys::CTRL_C, "q"}));
    ASSERT_TRUE(term().wait_for_row(COMMAND_ROW, prompt_with(X_PROMPT, "123*Break*")));
    ASSERT_TRUE(term().wait_for_row(24, "Hit any key to return to system"));
    // A key typed at once falls in the short pause that lets the message be read, and is
    // dropped too: the program still waits for its key.
    send("q");
    EXPECT_FALSE(term().wait_for_exit(700ms)) << "ended without a key";

    // Past the pause, keep typing until a key is taken.
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + GameTerminal::WAIT_LIMIT;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        send("x");
        ended = term().wait_for_exit(300ms);
    }
    ASSERT_TRUE(ended) << term().dump();
    EXPECT_TRUE(ended_cleanly());
    // The line end after the key lifted the screen by one; the key was not echoed. An
    // 80x24 terminal has no row below the screen for the shell's line: the restore's line
    // feed lifts it by one more.
    const int lift = GetParam() < SCREEN_ROWS ? 1 : 0;
    EXPECT_EQ(term().row_text(22 - lift), prompt_with(X_PROMPT, "123*Break*"));
    EXPECT_EQ(term().row_text(23 - lift), "Hit any key to return to system");
    EXPECT_EQ(term().row_text(24 - lift), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, CtrlCStop, BOTH_HEIGHTS, height_name);

} // namespace
