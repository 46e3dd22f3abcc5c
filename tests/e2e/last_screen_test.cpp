// The last screen after the program, on every way out and in terminals of 24, 25 and 40
// rows: whole, with the shell's next line below it.
#include "game_fixture.hpp"

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A way out, and what the program wrote on the screen before it: the start-up screen above
// the command row, then these lines from the command row on, rows 1 to 24 scrolling up
// as the lines need.
struct WayOut {
    const char* name;
    std::string_view keys;
    std::vector<std::string> lines;
    ExitStatus status = exited_with(0);
    // The keys come through a pipe, which then ends.
    bool piped = false;
    // Sent once the program is quiet after the keys.
    int signal_number = 0;
    // Once this shows, a key that the program waits for.
    std::string_view wait_text = "";
};

struct LastScreenCase {
    WayOut way;
    int rows;
};

void PrintTo(const LastScreenCase& test, std::ostream* out) {
    *out << test.way.name << " at 80x" << test.rows;
}

std::string x_prompt_with(std::string_view answer) {
    return std::string(X_PROMPT) + std::string(answer);
}

// The 24 rows the program last drew, without trailing blanks.
std::vector<std::string> last_screen(const std::vector<std::string>& lines) {
    std::vector<std::string> rows = expected_screen({}, 0);
    rows.resize(COMMAND_ROW - 1);
    rows.insert(rows.end(), lines.begin(), lines.end());
    for (std::string& row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    // Rows 1 to 24 scroll; the 24 that are left are shown.
    constexpr std::size_t SHOWN = 24;
    if (rows.size() > SHOWN) rows.erase(rows.begin(), rows.end() - SHOWN);
    rows.resize(SHOWN);
    return rows;
}

std::string screen_differences(const VtermScreen& screen, const std::vector<std::string>& drawn) {
    // Where the terminal has no row below the screen, the screen moves up by one to make
    // room for the shell's line, its top row into the scrollback.
    const int lift = screen.rows() <= static_cast<int>(drawn.size()) ? 1 : 0;
    const int shell_row = static_cast<int>(drawn.size()) + 1 - lift;
    std::string out;
    for (int row = 1; row <= screen.rows(); ++row) {
        const std::size_t index = static_cast<std::size_t>(row - 1 + lift);
        const std::string wanted = row < shell_row ? drawn[index] : "";
        if (screen.trimmed_row_text(row) != wanted) {
            out += "row " + std::to_string(row) + " shows \"" + screen.trimmed_row_text(row) +
                   "\", expected \"" + wanted + "\"\n";
        }
    }
    if (screen.cursor_row() != shell_row || screen.cursor_column() != 1) {
        out += "the cursor is at row " + std::to_string(screen.cursor_row()) + ", column " +
               std::to_string(screen.cursor_column()) + ", not at the start of row " +
               std::to_string(shell_row) + "\n";
    }
    if (lift == 1 && (screen.scrolled_off().empty() || screen.scrolled_off().back() != drawn[0])) {
        out += "the screen's top row is not the last row in the scrollback\n";
    }
    return out;
}

class LastScreen : public ::testing::TestWithParam<LastScreenCase> {};

TEST_P(LastScreen, StaysWholeWithTheShellsLineBelowIt) {
    const WayOut& way = GetParam().way;
    GameTerminal term({.rows = GetParam().rows, .stdin_pipe = way.piped});
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    ASSERT_TRUE(term.send_keys(way.keys));
    if (way.piped) term.close_input();
    if (!way.wait_text.empty()) {
        ASSERT_TRUE(term.wait_for_text(way.wait_text));
        // Keys typed in the pause before the wait are dropped: typed until one is taken.
        for (int tries = 0; tries < 30 && term.running(); ++tries) {
            ASSERT_TRUE(term.send_keys(" "));
            if (term.wait_for_exit(GameTerminal::Duration(300))) break;
        }
    }
    if (way.signal_number != 0) {
        ASSERT_TRUE(term.wait_for_quiet());
        term.send_signal(way.signal_number);
    }
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), way.status);
    EXPECT_EQ(screen_differences(term.screen(), last_screen(way.lines)), "") << term.dump();
}

const std::vector<WayOut>& ways_out() {
    static const std::vector<WayOut> ways{
        {"Quit", "q", {command_row(0)}},
        // As in: printf 'nabc\r' | textlife
        {"EndOfPipedKeys",
         "nabc\r",
         {x_prompt_with("abc"), "", "Redo from start", std::string(X_PROMPT)},
         exited_with(0),
         true},
        // As in: printf 'nabc\r12\x03' | textlife
        {"BreakInPipedKeys",
         "nabc\r12\x03",
         {x_prompt_with("abc"), "", "Redo from start", x_prompt_with("12*Break*")},
         exited_with(0),
         true},
        {"BreakThenAKey",
         "n12\x03",
         // The key ends the line of the message.
         {x_prompt_with("12*Break*"), "Hit any key to return to system", ""},
         exited_with(0),
         false,
         0,
         "Hit any key"},
        {"Sigterm", "n12", {x_prompt_with("12")}, killed_by(SIGTERM), false, SIGTERM},
        {"Sighup", "", {command_row(0)}, killed_by(SIGHUP), false, SIGHUP},
        {"Sigint", "n", {std::string(X_PROMPT)}, killed_by(SIGINT), false, SIGINT},
    };
    return ways;
}

std::vector<LastScreenCase> last_screen_cases() {
    std::vector<LastScreenCase> cases;
    for (const WayOut& way : ways_out()) {
        for (int rows : {24, 25, 40})
            cases.push_back({way, rows});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LastScreen, ::testing::ValuesIn(last_screen_cases()),
                         [](const auto& test_case) {
                             return std::string(test_case.param.way.name) + "_80x" +
                                    std::to_string(test_case.param.rows);
                         });

} // namespace
