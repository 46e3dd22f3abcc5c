// The end-to-end fixture: expected screens and the steps every test is made of.
#include "game_fixture.hpp"

#include "console/cp437.hpp"

#include <algorithm>
#include <cctype>

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Field coordinates count from 1, so cells run from (1, 1) to (75, 20). expected_screen and
// live_cells walk this same range.
constexpr int FIELD_WIDTH = 75;
constexpr int FIELD_HEIGHT = 20;
// "Tick" fills columns 65 to 68, which puts the counter's sign place at COUNTER_COLUMN, 69,
// directly after it.
constexpr int TICK_COLUMN = 65;

// Overwrites in place, with column counted from 1: "20" at column 77 replaces indexes 76 and 77.
// The text has to fit before the row's end, or the row grows longer than the screen.
void put(std::string& row, int column, std::string_view text) {
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
}

} // namespace

// For tick 12 the digits land in columns 70 and 71, and the result is 71 characters long.
std::string command_row(long long tick) {
    std::string row(SCREEN_COLUMNS, ' ');
    put(row, 1, COMMAND_MENU);
    put(row, TICK_COLUMN, "Tick");
    // A number is shown as its sign place (a space), its digits and one trailing space.
    put(row, COUNTER_COLUMN, " " + std::to_string(tick) + " ");
    // The waits compare this with a trimmed row of the screen, so the blanks after the counter
    // must go. The menu text guarantees that a non-blank is found.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// Each row keeps its full 80 characters, blanks included, because text_differences compares whole
// rows.
std::vector<std::string> expected_screen(const Pattern& live, long long tick) {
    std::vector<std::string> rows(SCREEN_ROWS, std::string(SCREEN_COLUMNS, ' '));
    for (int y = 1; y <= FIELD_HEIGHT; ++y) {
        for (int x = 1; x <= FIELD_WIDTH; ++x) {
            // Only field positions are looked up, so a cell in live that lies outside the field
            // leaves no mark.
            rows[y - 1][x - 1] = live.contains(FieldCell{x, y}) ? 'X' : '.';
        }
    }
    // Index 20 is screen row 21, just below the field. Each number starts in the column it names:
    // "10" takes columns 10 and 11.
    for (int column : {1, 10, 20, 30, 40, 50, 60, 70})
        put(rows[20], column, std::to_string(column));
    for (int row : {1, 5, 10, 15, 20})
        put(rows[row - 1], 77, std::to_string(row));
    // The command line comes without trailing blanks; writing it over a blank row keeps the width
    // at 80.
    put(rows[COMMAND_ROW - 1], 1, command_row(tick));
    return rows;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so 24 becomes
// "80x24".
std::string height_name(const ::testing::TestParamInfo<int>& info) {
    return "80x" + std::to_string(info.param);
}

// rows needs an entry for every row compared, and the screen at least 80 columns. Rows below 25 on
// a taller screen are ignored.
std::string text_differences(const VtermScreen& screen, const std::vector<std::string>& rows) {
    std::string out;
    // A terminal of 24 rows shows all but row 25.
    for (int row = 1; row <= std::min(SCREEN_ROWS, screen.rows()); ++row) {
        std::string shown;
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            append_utf8(shown, screen.character(row, column));
        const std::string& wanted = rows[static_cast<std::size_t>(row - 1)];
        if (shown != wanted) {
            out += "row " + std::to_string(row) + " shows \"" + shown + "\"\n     expected \"" +
                   wanted + "\"\n";
        }
    }
    return out;
}

// Calling this again replaces the session, and the new program starts before the old session is
// destroyed. A failed ASSERT_TRUE leaves only this function, so a test that calls it directly runs
// on unless it checks for the failure.
void GameTest::start(const GameOptions& options, long long tick) {
    session_ = std::make_unique<GameTerminal>(options);
    // Keys sent before the program is in raw mode would be flushed with the old modes, so
    // every test begins once the first screen is up.
    ASSERT_TRUE(wait_for_command_line(tick));
}

AssertionResult GameTest::wait_for_prompt(std::string_view prompt, int row) {
    return session_->wait_for(
        "the prompt \"" + std::string(prompt) + "\" alone on row " + std::to_string(row) +
            " with the cursor at column " + std::to_string(ANSWER_COLUMN),
        [&](const VtermScreen& s) {
            // All four conditions must hold on the same screen. Once an answer is typed the row no
            // longer equals the prompt, so this matches only an unanswered question.
            return s.trimmed_row_text(row) == prompt && s.cursor_visible() &&
                   s.cursor_row() == row && s.cursor_column() == ANSWER_COLUMN;
        });
}

AssertionResult GameTest::wait_for_command_line(long long tick) {
    const std::string wanted = command_row(tick);
    return session_->wait_for(
        "the command line with counter " + std::to_string(tick) + " and the cursor hidden",
        [&](const VtermScreen& s) {
            return s.trimmed_row_text(COMMAND_ROW) == wanted && !s.cursor_visible();
        });
}

AssertionResult GameTest::edit_cell(std::string_view key, std::string_view x, std::string_view y) {
    // Read before the key is sent, because the prompt then takes over the counter's row. An edit
    // is expected to leave the counter as it was.
    const long long tick = shown_tick();
    if (auto sent = send(key); !sent) return sent;
    if (auto shown = wait_for_prompt(X_PROMPT); !shown) return shown;
    // Each answer goes out only after its own prompt is seen, so a failure names the step that
    // stalled.
    if (auto sent = send(std::string(x) + std::string(keys::ENTER)); !sent) return sent;
    if (auto shown = wait_for_prompt(Y_PROMPT); !shown) return shown;
    if (auto sent = send(std::string(y) + std::string(keys::ENTER)); !sent) return sent;
    return wait_for_command_line(tick);
}

// The set's order decides the order of entry: by x, then by y. Every cell waits for its redraw
// before the next, and an empty pattern succeeds without a key sent.
AssertionResult GameTest::place(const Pattern& cells) {
    for (const FieldCell& cell : cells) {
        if (auto done = edit_cell("n", std::to_string(cell.x), std::to_string(cell.y)); !done) {
            return done;
        }
    }
    return AssertionSuccess();
}

AssertionResult GameTest::remove(FieldCell cell) {
    return edit_cell("d", std::to_string(cell.x), std::to_string(cell.y));
}

// From counter 5, three presses wait for 8; the generations between are not checked. times must
// not be negative, since it becomes a string length.
AssertionResult GameTest::run(int times) {
    const long long tick = shown_tick();
    if (auto sent = send(std::string(static_cast<std::size_t>(times), 'r')); !sent) return sent;
    return wait_for_command_line(tick + times);
}

long long GameTest::shown_tick() const {
    std::string text =
        session_->text_at(COMMAND_ROW, COUNTER_COLUMN, SCREEN_COLUMNS - COUNTER_COLUMN + 1);
    // On a blank counter the search finds nothing and this erases the whole text, which the empty
    // check below turns into -1.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    // Checking for digits first keeps std::stoll from throwing. At most 12 columns are read, so
    // the number fits.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return -1;
    }
    return std::stoll(text);
}

// Reads the screen as it stands, without waiting, so call it after a wait has seen the frame
// arrive.
Pattern GameTest::live_cells() const {
    Pattern live;
    for (int y = 1; y <= FIELD_HEIGHT; ++y) {
        for (int x = 1; x <= FIELD_WIDTH; ++x) {
            if (session_->screen().character(y, x) == U'X') live.insert(FieldCell{x, y});
        }
    }
    return live;
}

AssertionResult GameTest::screen_is(const std::vector<std::string>& rows) {
    // A frame may reach the terminal in pieces: the check holds once the whole of it is in.
    AssertionResult shown =
        session_->wait_for("the expected text in every cell",
                           [&](const VtermScreen& s) { return text_differences(s, rows).empty(); });
    // Only a failed wait gets the row-by-row differences added to its message.
    if (!shown) shown << text_differences(session_->screen(), rows);
    return shown;
}

AssertionResult GameTest::ended_cleanly() {
    // The exit has to come first: the status is dereferenced next, and the modes and cursor are
    // judged as the program left them.
    if (auto ended = session_->wait_for_exit(); !ended) return ended;
    if (*session_->exit_status() != exited_with(0)) {
        return AssertionFailure() << "the program ended with "
                                  << describe(*session_->exit_status());
    }
    const std::string modes = session_->modes_changed();
    if (!modes.empty()) return AssertionFailure() << "terminal modes not restored:\n" << modes;
    if (!session_->screen().cursor_visible()) {
        return AssertionFailure() << "the cursor is still hidden";
    }
    return AssertionSuccess();
}
