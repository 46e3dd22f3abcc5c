// The line-editor fuzzer's oracle, built without coverage: the fuzzer needs no guidance
// inside the checks, whose loops over the screen's cells would cost most of each run's time.
#include "shown_screen_check.hpp"

#include "fuzz_check.hpp"
#include "output/escapes.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr TerminalSize TERMINAL_SIZE{SCREEN_ROWS, SCREEN_COLUMNS};
// A cell no screen holds: every row differs from a row of these.
constexpr Cell NO_CELL{0, 0xFF, 0xFF};

using CellRow = std::array<Cell, SCREEN_COLUMNS>;

// Rows compared eight bytes at a time: most rows are unchanged between two looks, and a
// call to memcmp would go through the address sanitizer's checks each time.
bool same_row(const CellRow& a, const CellRow& b) {
    static_assert(std::has_unique_object_representations_v<Cell>);
    static_assert(sizeof(CellRow) % sizeof(std::uint64_t) == 0);
    const auto* left = reinterpret_cast<const unsigned char*>(a.data());
    const auto* right = reinterpret_cast<const unsigned char*>(b.data());
    for (std::size_t at = 0; at < sizeof(CellRow); at += sizeof(std::uint64_t)) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, left + at, sizeof x);
        std::memcpy(&y, right + at, sizeof y);
        if (x != y) return false;
    }
    return true;
}

bool same_cell(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg;
}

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

// The cells where now differs from seen, which is brought up to date.
ScreenCells ShownScreenCheck::cells_changed(const Cells& now, Cells& seen) {
    ScreenCells changed;
    for (std::size_t row = 0; row < now.size(); ++row) {
        if (same_row(now[row], seen[row])) continue;
        for (std::size_t column = 0; column < now[row].size(); ++column)
            if (!same_cell(now[row][column], seen[row][column])) changed[row].set(column);
        seen[row] = now[row];
    }
    return changed;
}

void ShownScreenCheck::start() {
    presenter_ = Presenter{};
    terminal_.reset();
    // The session's own modes come first, as the terminal layer sends them: autowrap off
    // above all, which the frames count on at column 80.
    terminal_.feed(setup_sequence(CursorDialect::decscusr));
    compared_ = unlike_any_screen();
    // Every run begins with the same repaint of the blank screen on the same new terminal,
    // which is compared cell by cell on the first run only: after it, a run's frames are
    // compared where they change something.
    static const Screen blank{};
    static bool blank_compared = false;
    if (blank_compared) {
        terminal_.feed(presenter_.frame(blank, TERMINAL_SIZE));
        terminal_.take_changed_cells();
        compared_ = blank.cells;
    } else {
        show(blank);
        blank_compared = true;
    }
}

void ShownScreenCheck::check_model(const Screen& s) {
    fuzz_check(s.row >= 1 && s.row <= SCREEN_ROWS, "cursor row off the screen");
    fuzz_check(s.column >= 1 && s.column <= PAST_END_COLUMN, "cursor column off the screen");
    fuzz_check(!s.cursor_visible || s.column <= SCREEN_COLUMNS,
               "the visible cursor stands past column 80");
    fuzz_check(s.fg <= MAX_FOREGROUND && s.bg <= 7, "current colours out of range");
}

void ShownScreenCheck::check_cells(const Screen& s) {
    // Every cell, in one pass without branches: cheaper than finding the cells that changed.
    bool out_of_range = false;
    for (const auto& row : s.cells) {
        for (const Cell& cell : row)
            out_of_range |= (cell.fg > MAX_FOREGROUND) | (cell.bg > 7);
    }
    fuzz_check(!out_of_range, "a cell's colours out of range");
}

void ShownScreenCheck::show(const Screen& s) {
    check_model(s);
    check_cells(s);
    const int bells_before = terminal_.bells();
    terminal_.feed(presenter_.frame(s, TERMINAL_SIZE));
    // At the last comparison every cell agreed: only the cells changed since, on either
    // side, can differ now.
    ScreenCells cells = terminal_.take_changed_cells();
    const ScreenCells in_model = cells_changed(s.cells, compared_);
    for (std::size_t row = 0; row < cells.size(); ++row)
        cells[row] |= in_model[row];
    const std::string difference = terminal_.compare_cells_with(s, cells);
    if (!difference.empty()) std::fprintf(stderr, "%s", difference.c_str());
    fuzz_check(difference.empty(), "the terminal does not show the screen model");
    fuzz_check(terminal_.bells() == bells_before + (s.pending_bells > 0 ? 1 : 0),
               "a bell lost or made up");
}
