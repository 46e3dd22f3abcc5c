// The notice that stands while the terminal is too small: what it says at every size, the
// keys it drops, the keys that leave from it, and the game as it was once the terminal grows.
#include "game_fixture.hpp"
#include "hostile_fixture.hpp"
#include "saved_field.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using hostile::notice_for;
using hostile::shown_words;

struct LeaveCase {
    const char* name;
    std::string key;
    // Whether the dialogue was open, an answer half typed, when the terminal shrank.
    bool mid_answer;
};

void PrintTo(const LeaveCase& c, std::ostream* out) {
    *out << c.name;
}

class LeaveFromTheNotice : public GameTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveFromTheNotice, EndsAtOnceWithStatusZeroAndTheTerminalRestored) {
    const LeaveCase& c = GetParam();
    if (c.mid_answer) {
        send("n12");
        ASSERT_TRUE(term().wait_for_row(COMMAND_ROW, std::string(X_PROMPT) + "12"));
    }
    term().resize(20, 60);
    ASSERT_TRUE(term().wait_for("the notice for 60x20", [](const VtermScreen& s) {
        return shown_words(s) == notice_for(20, 60);
    }));
    const std::size_t before = term().raw_output().size();
    send(c.key);
    ASSERT_TRUE(ended_cleanly());
    // Nothing of the game, nor of a Ctrl+C stop, is drawn on the way out.
    const std::string after = term().raw_output().substr(before);
    for (const char* hidden : {"*Break*", "Hit any key", "Enter the", "Tick"})
        EXPECT_EQ(after.find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(term().row_text(1).find("Tick"), std::string::npos);
    // The notice goes with the program: the shell's prompt comes at the top of an empty
    // screen, not under the notice's centred lines.
    for (int row = 1; row <= 20; ++row)
        EXPECT_EQ(term().row_text(row), "") << "row " << row;
    EXPECT_EQ(term().screen().cursor_row(), 1);
    EXPECT_EQ(term().screen().cursor_column(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, LeaveFromTheNotice,
                         ::testing::Values(LeaveCase{"q", "q", false}, LeaveCase{"Q", "Q", false},
                                           LeaveCase{"ctrl_c", "\x03", false},
                                           LeaveCase{"q_mid_answer", "q", true},
                                           LeaveCase{"ctrl_c_mid_answer", "\x03", true}),
                         [](const auto& c) { return std::string(c.param.name); });

struct NoticeSize {
    int rows;
    int columns;
    // The notice's lines as shown, without their margins.
    std::vector<std::string> lines;
};

void PrintTo(const NoticeSize& size, std::ostream* out) {
    *out << size.columns << "x" << size.rows;
}

std::vector<std::string> shown_lines(const VtermScreen& screen) {
    std::vector<std::string> lines;
    for (int row = 1; row <= screen.rows(); ++row) {
        const std::string text = screen.trimmed_row_text(row);
        const std::size_t start = text.find_first_not_of(' ');
        if (start != std::string::npos) lines.push_back(text.substr(start));
    }
    return lines;
}

class NoticeAtSize : public GameTest, public ::testing::WithParamInterface<NoticeSize> {};

// Every size below 80x24 gets the notice cut to fit, each time the terminal changes size.
TEST_P(NoticeAtSize, IsCutToFitAndRedrawnOnEveryResize) {
    const NoticeSize& size = GetParam();
    term().resize(size.rows, size.columns);
    EXPECT_TRUE(term().wait_for("the notice cut to fit", [&](const VtermScreen& s) {
        return shown_lines(s) == size.lines && !s.cursor_visible();
    })) << term().dump();
    ASSERT_TRUE(term().wait_for_quiet());
    EXPECT_EQ(shown_lines(term().screen()), size.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NoticeAtSize,
    ::testing::Values(
        NoticeSize{1, 1, {"t"}}, NoticeSize{2, 6, {"textli", "needs"}},
        NoticeSize{3, 12, {"textlife", "needs at", "least 80x24;"}},
        NoticeSize{24,
                   79,
                   {"textlife needs at least 80x24; this terminal is 79x24. Enlarge it, or press q",
                    "to quit."}},
        NoticeSize{23,
                   200,
                   {"textlife needs at least 80x24; this terminal is 200x23. Enlarge it, or "
                    "press q to quit."}}),
    [](const auto& size) {
        return std::to_string(size.param.columns) + "x" + std::to_string(size.param.rows);
    });

// The x answer half typed when the terminal shrinks under it.
const std::string HALF_TYPED = std::string(X_PROMPT) + "12";

// Opens the dialogue, types 12 and shrinks the terminal to 40x10: the notice stands.
::testing::AssertionResult shrink_mid_answer(GameTerminal& term) {
    if (auto sent = term.send_keys("n12"); !sent) return sent;
    if (auto typed = term.wait_for_row(COMMAND_ROW, HALF_TYPED); !typed) return typed;
    term.resize(10, 40);
    return term.wait_for("the notice for 40x10",
                         [](const VtermScreen& s) { return shown_words(s) == notice_for(10, 40); });
}

// Shrunk in the middle of an answer, with keys typed blind, then grown back: the dialogue
// is exactly where it was and goes on from there.
TEST_F(GameTest, GrowingBackShowsTheAnswerAsItWas) {
    ASSERT_TRUE(place({{40, 10}}));
    ASSERT_TRUE(shrink_mid_answer(term()));
    const std::string& half_typed = HALF_TYPED;
    send("99\r");
    term().resize(1, 1);
    ASSERT_TRUE(term().wait_for_text(1, 1, "t"));

    term().resize(24, 80);
    ASSERT_TRUE(term().wait_for("the answer as it was, the cursor after it",
                                [&](const VtermScreen& s) {
                                    return s.trimmed_row_text(COMMAND_ROW) == half_typed &&
                                           s.cursor_visible() && s.cursor_row() == COMMAND_ROW &&
                                           s.cursor_column() == ANSWER_COLUMN + 2;
                                }))
        << term().dump();
    std::vector<std::string> rows = expected_screen({{40, 10}}, 0);
    rows[COMMAND_ROW - 1] = half_typed + std::string(80 - half_typed.size(), ' ');
    EXPECT_TRUE(screen_is(rows));

    send("\r7\r");
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_TRUE(screen_is(expected_screen({{40, 10}, {12, 7}}, 0)));
}

// Whether the process has stopped: the state letter after the name in /proc/PID/stat.
bool has_stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t name_end = line.rfind(')');
    return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'T';
}

// A busy machine: keys typed blind under the notice and the terminal grown back, all before
// the program runs again. The keys were typed at the notice and must not reach the game,
// though the terminal is large enough by the time they are read.
TEST_F(GameTest, KeysTypedAtTheNoticeStayDroppedWhenReadOnlyAfterTheTerminalGrew) {
    ASSERT_TRUE(place({{40, 10}}));
    ASSERT_TRUE(shrink_mid_answer(term()));
    term().send_signal(SIGSTOP);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!has_stopped(term().pid()) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(has_stopped(term().pid()));
    send("99\r");
    term().resize(24, 80);
    term().send_signal(SIGCONT);

    ASSERT_TRUE(term().wait_for("the answer as it was", [&](const VtermScreen& s) {
        return s.trimmed_row_text(COMMAND_ROW) == HALF_TYPED && s.cursor_visible();
    })) << term().dump();
    send("\r7\r");
    ASSERT_TRUE(wait_for_command_line(0)) << term().dump();
    EXPECT_TRUE(screen_is(expected_screen({{40, 10}, {12, 7}}, 0)));
}

// Keys from a pipe are a script, not a person who cannot see: under the notice they still
// count. The field saved at the end shows the cell they made.
TEST(NoticeWithPipedKeys, KeysStillReachTheGame) {
    std::string scratch =
        (std::filesystem::temp_directory_path() / "textlife-notice.XXXXXX").string();
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    const std::string saved_path = scratch + "/field.rle";
    GameTerminal term({.args = {"--save", saved_path}, .rows = 20, .cols = 60, .stdin_pipe = true});
    ASSERT_TRUE(term.wait_for("the notice for 60x20", [](const VtermScreen& s) {
        return shown_words(s) == notice_for(20, 60);
    }));
    ASSERT_TRUE(term.send_keys("n10\r5\rq"));
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(term.exit_status(), exited_with(0));
    const SavedField saved = read_saved_field(saved_path);
    std::filesystem::remove_all(scratch);
    ASSERT_EQ(saved.error, "") << saved.text;
    EXPECT_EQ(saved.live, (std::set<std::pair<int, int>>{{10, 5}}));
}

} // namespace
