// The end-to-end fixture: textlife in a terminal, and the keys, screens and dialogues the
// tests are written in.
#pragma once

#include "game_terminal.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The bytes an xterm-like terminal sends for each key.
namespace keys {
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view BACKSPACE = "\x7f";
inline constexpr std::string_view CTRL_C = "\x03";
inline constexpr std::string_view UP = "\x1b[A";      // CSI A
inline constexpr std::string_view RIGHT = "\x1b[C";   // CSI C
inline constexpr std::string_view LEFT = "\x1b[D";    // CSI D
inline constexpr std::string_view HOME = "\x1b[H";    // CSI H
inline constexpr std::string_view INSERT = "\x1b[2~"; // CSI 2 ~
inline constexpr std::string_view F1 = "\x1bOP";      // SS3 P
inline constexpr std::string_view ALT_X = "\x1bx";    // Esc prefix, then x

// Keys one after another, as typed in one burst.
inline std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts)
        out += part;
    return out;
}
} // namespace keys

inline constexpr std::string_view X_PROMPT = "Enter the x-coordinate:";
inline constexpr std::string_view Y_PROMPT = "Enter the y-coordinate:";
inline constexpr std::string_view COMMAND_MENU =
    "New cell   Delete cell   Clear all        Run   Quit";
inline constexpr int COMMAND_ROW = 23;
inline constexpr int ANSWER_COLUMN = 24;
inline constexpr int COUNTER_COLUMN = 69;

// A field cell: x is the column 1..75, y the row 1..20.
struct FieldCell {
    int x;
    int y;
    auto operator<=>(const FieldCell&) const = default;
};
using Pattern = std::set<FieldCell>;

// Row 23 as the command line shows it with this counter, without trailing blanks.
std::string command_row(long long tick);
// The 25 rows of 80 characters after a full redraw with these live cells and counter.
std::vector<std::string> expected_screen(const Pattern& live, long long tick);

// Rows that differ from the expected 80-column rows, top-left of the terminal; "" if none.
std::string text_differences(const VtermScreen& screen, const std::vector<std::string>& rows);

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override { start({}); }

    // Starts the program and waits for its start-up screen.
    // Starts the program and waits for its first screen, the counter at tick.
    void start(const GameOptions& options, long long tick = 0);
    GameTerminal& term() { return *session_; }
    ::testing::AssertionResult send(std::string_view keys) { return session_->send_keys(keys); }

    // The row is exactly the prompt and the cursor waits at column 24 of it.
    ::testing::AssertionResult wait_for_prompt(std::string_view prompt, int row = COMMAND_ROW);
    // The command line with this counter, the cursor hidden: the program waits for a command.
    ::testing::AssertionResult wait_for_command_line(long long tick);
    // Opens the dialogue with key, answers x and y, and waits for the redraw after it.
    ::testing::AssertionResult edit_cell(std::string_view key, std::string_view x,
                                         std::string_view y);
    ::testing::AssertionResult place(const Pattern& cells);
    ::testing::AssertionResult remove(FieldCell cell);
    // Presses Run times times, in one burst, and waits for the counter to follow.
    ::testing::AssertionResult run(int times = 1);
    // The counter after "Tick", or -1 when none is shown.
    long long shown_tick() const;
    // The cells that show "X" in the field.
    Pattern live_cells() const;
    // Every character of the top-left 80x25 cells against rows of expected text, once the
    // frame has come in whole.
    ::testing::AssertionResult screen_is(const std::vector<std::string>& rows);
    // The program ends with status 0, the terminal back in the modes it had and the
    // cursor shown again.
    ::testing::AssertionResult ended_cleanly();

    std::unique_ptr<GameTerminal> session_;
};

// The game in a terminal of 80 columns and GetParam() rows: 25, or 24, where the screen's
// row 25, which the program never writes, is not shown and everything else is the same.
class GameAtRows : public GameTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override { start({.rows = GetParam()}); }
};
// The two terminal heights GameAtRows runs in, and their names: 80x25, 80x24.
inline const auto BOTH_HEIGHTS = ::testing::Values(25, 24);
std::string height_name(const ::testing::TestParamInfo<int>& info);
