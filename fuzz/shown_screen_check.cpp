// The line-editor fuzzer's oracle, built without coverage: the fuzzer needs no guidance
// inside the checks, whose loops over the screen's cells would cost most of each run's time.
#include "shown_screen_check.hpp"

#include "fuzz_check.hpp"
#include "terminal/session.hpp"

#include <cstdio>
#include <string>

namespace {

constexpr TerminalSize TERMINAL_SIZE{SCREEN_ROWS, SCREEN_COLUMNS};
// A cell no screen holds: every row differs from a row of these.
constexpr Cell NO_CELL{0, 0xFF, 0xFF};

} // namespace

const ShownScreenCheck::Cells& ShownScreenCheck::unlike_any_screen() {
    static const Cells cells = [] {
        Cells filled;
        for (auto& row : filled)
            row.fill(NO_CELL);
        return filled;
    }();
    return cells;
}

// The rows where now differs from seen, which is brought up to date.
std::bitset<SCREEN_ROWS> ShownScreenCheck::rows_changed(const Cells& now, Cells& seen) {
    std::bitset<SCREEN_ROWS> changed;
    for (std::size_t row = 0; row < now.size(); ++row) {
        if (now[row] == seen[row]) continue;
        seen[row] = now[row];
        changed.set(row);
    }
    return changed;
}

void ShownScreenCheck::start() {
    presenter_ = Presenter{};
    terminal_.reset();
    // The session's own modes come first, as the terminal layer sends them: autowrap off
    // above all, which the frames count on at column 80.
    terminal_.feed(session_setup_sequence());
    terminal_.take_changed_rows();
    checked_ = unlike_any_screen();
    compared_ = unlike_any_screen();
}

void ShownScreenCheck::check_model(const Screen& s) {
    fuzz_check(s.row >= 1 && s.row <= SCREEN_ROWS, "cursor row off the screen");
    fuzz_check(s.column >= 1 && s.column <= PAST_END_COLUMN, "cursor column off the screen");
    fuzz_check(!s.cursor_visible || s.column <= SCREEN_COLUMNS,
               "the visible cursor stands past column 80");
    fuzz_check(s.fg <= MAX_FOREGROUND && s.bg <= 7, "current colours out of range");
    // Rows checked before and unchanged since hold no new colours.
    const std::bitset<SCREEN_ROWS> rows = rows_changed(s.cells, checked_);
    for (std::size_t row = 0; row < s.cells.size(); ++row) {
        if (!rows.test(row)) continue;
        for (const Cell& cell : s.cells[row]) {
            fuzz_check(cell.fg <= MAX_FOREGROUND && cell.bg <= 7, "a cell's colours out of range");
        }
    }
}

void ShownScreenCheck::show(const Screen& s, bool compare) {
    check_model(s);
    const int bells_before = terminal_.bells();
    terminal_.feed(presenter_.frame(s, TERMINAL_SIZE));
    if (compare) {
        // At the last comparison every row agreed: only the rows changed since, on either
        // side, can differ now.
        const std::bitset<SCREEN_ROWS> rows =
            terminal_.take_changed_rows() | rows_changed(s.cells, compared_);
        const std::string difference = terminal_.compare_rows_with(s, rows);
        if (!difference.empty()) std::fprintf(stderr, "%s", difference.c_str());
        fuzz_check(difference.empty(), "the terminal does not show the screen model");
    }
    fuzz_check(terminal_.bells() == bells_before + (s.pending_bells > 0 ? 1 : 0),
               "a bell lost or made up");
}
