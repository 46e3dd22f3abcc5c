// The end-to-end fixture: expected screens and the steps every test is made of.
#include "game_fixture.hpp"

#include <algorithm>
#include <cctype>

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

constexpr int FIELD_WIDTH = 75;
constexpr int FIELD_HEIGHT = 20;
constexpr int TICK_COLUMN = 65;

void put(std::string& row, int column, std::string_view text) {
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
}

} // namespace

std::string command_row(long long tick) {
    std::string row(SCREEN_COLUMNS, ' ');
    put(row, 1, COMMAND_MENU);
    put(row, TICK_COLUMN, "Tick");
    // A number is shown as its sign place (a space), its digits and one trailing space.
    put(row, COUNTER_COLUMN, " " + std::to_string(tick) + " ");
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

std::vector<std::string> expected_screen(const Pattern& live, long long tick) {
    std::vector<std::string> rows(SCREEN_ROWS, std::string(SCREEN_COLUMNS, ' '));
    for (int y = 1; y <= FIELD_HEIGHT; ++y) {
        for (int x = 1; x <= FIELD_WIDTH; ++x) {
            rows[y - 1][x - 1] = live.contains(FieldCell{x, y}) ? 'X' : '.';
        }
    }
    for (int column : {1, 10, 20, 30, 40, 50, 60, 70})
        put(rows[20], column, std::to_string(column));
    for (int row : {1, 5, 10, 15, 20})
        put(rows[row - 1], 77, std::to_string(row));
    put(rows[COMMAND_ROW - 1], 1, command_row(tick));
    return rows;
}

void GameTest::start(const SessionOptions& options) {
    session_ = std::make_unique<TerminalSession>(options);
    // Keys sent before the program is in raw mode would be flushed with the old modes, so
    // every test begins once the first screen is up.
    ASSERT_TRUE(wait_for_command_line(0));
}

AssertionResult GameTest::wait_for_prompt(std::string_view prompt, int row) {
    const bool shown = session_->wait_for([&](const VtermScreen& s) {
        return s.trimmed_row_text(row) == prompt && s.cursor_visible() && s.cursor_row() == row &&
               s.cursor_column() == ANSWER_COLUMN;
    });
    if (shown) return AssertionSuccess();
    return AssertionFailure() << "no prompt \"" << prompt << "\" alone on row " << row
                              << " with the cursor at column " << ANSWER_COLUMN << "\n"
                              << session_->dump();
}

AssertionResult GameTest::wait_for_command_line(long long tick) {
    const std::string wanted = command_row(tick);
    const bool shown = session_->wait_for([&](const VtermScreen& s) {
        return s.trimmed_row_text(COMMAND_ROW) == wanted && !s.cursor_visible();
    });
    if (shown) return AssertionSuccess();
    return AssertionFailure() << "no command line with counter " << tick
                              << " and the cursor hidden\n"
                              << session_->dump();
}

AssertionResult GameTest::edit_cell(std::string_view key, std::string_view x, std::string_view y) {
    const long long tick = shown_tick();
    send(key);
    if (auto shown = wait_for_prompt(X_PROMPT); !shown) return shown;
    send(std::string(x) + std::string(keys::ENTER));
    if (auto shown = wait_for_prompt(Y_PROMPT); !shown) return shown;
    send(std::string(y) + std::string(keys::ENTER));
    return wait_for_command_line(tick);
}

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

AssertionResult GameTest::run(int times) {
    const long long tick = shown_tick();
    send(std::string(static_cast<std::size_t>(times), 'r'));
    return wait_for_command_line(tick + times);
}

long long GameTest::shown_tick() const {
    std::string text =
        session_->text_at(COMMAND_ROW, COUNTER_COLUMN, SCREEN_COLUMNS - COUNTER_COLUMN + 1);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return -1;
    }
    return std::stoll(text);
}

Pattern GameTest::live_cells() const {
    Pattern live;
    for (int y = 1; y <= FIELD_HEIGHT; ++y) {
        for (int x = 1; x <= FIELD_WIDTH; ++x) {
            if (session_->character(y, x) == U'X') live.insert(FieldCell{x, y});
        }
    }
    return live;
}

AssertionResult GameTest::screen_is(const std::vector<std::string>& rows) const {
    AssertionResult result = AssertionSuccess();
    bool same = true;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        const std::string shown = session_->text_at(row, 1, SCREEN_COLUMNS);
        const std::string& wanted = rows[static_cast<std::size_t>(row - 1)];
        if (shown == wanted) continue;
        if (same) result = AssertionFailure();
        same = false;
        result << "row " << row << " shows \"" << shown << "\"\n   expected \"" << wanted << "\"\n";
    }
    return result;
}

AssertionResult GameTest::ended_cleanly() {
    const auto status = session_->wait_exit();
    if (!status) return AssertionFailure() << "the program did not end\n" << session_->dump();
    if (*status != exited_with(0)) {
        return AssertionFailure() << "the program ended with " << describe(*status);
    }
    const std::string modes = termios_differences(session_->process().initial_modes(),
                                                  session_->process().current_modes());
    if (!modes.empty()) return AssertionFailure() << "terminal modes not restored:\n" << modes;
    if (!session_->cursor_visible()) return AssertionFailure() << "the cursor is still hidden";
    return AssertionSuccess();
}
