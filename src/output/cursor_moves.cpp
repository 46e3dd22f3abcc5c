// Cursor moves costed in bytes: every combination of a row step and a column step.
#include "output/cursor_moves.hpp"

#include "output/escapes.hpp"

#include <climits>
#include <cstdlib>

namespace {

// ESC and one byte: RI and IND.
constexpr int ESCAPE_COST = 2;

// CSI n X with a count or position n, left out when it is the default 1.
int sequence_cost(int n) {
    return n == 1 ? 3 : 3 + parameter_digits(n);
}

void append_sequence(std::string& out, int n, char final_byte) {
    out += "\x1b["; // CSI: the final byte says which move
    if (n != 1) out += std::to_string(n);
    out += final_byte;
}

struct Step {
    int kind = 0; // a CursorMove::Vertical or CursorMove::Horizontal
    int cost = -1;
};

// The cheapest row step; cost -1 when the row cannot be reached without a CUP.
Step vertical_step(int from_row, int to_row, bool line_feeds, bool row_address) {
    using V = CursorMove::Vertical;
    if (from_row == to_row) return {static_cast<int>(V::none), 0};
    Step best;
    if (row_address) best = {static_cast<int>(V::to_row), sequence_cost(to_row)}; // VPA
    auto consider = [&best](V kind, int cost) {
        if (best.cost < 0 || cost < best.cost) best = {static_cast<int>(kind), cost};
    };
    if (from_row != 0) {
        int distance = std::abs(to_row - from_row);
        consider(to_row > from_row ? V::down : V::up, sequence_cost(distance));
        if (line_feeds && to_row > from_row) consider(V::line_feeds, distance);
        // RI one row up (never from row 1, where it would scroll), IND down where LF
        // would also return the carriage; neither leaves the screen, so neither scrolls.
        if (from_row - to_row == 1) consider(V::reverse_index, ESCAPE_COST);
        if (to_row > from_row) consider(V::indexes, ESCAPE_COST * distance);
    }
    return best;
}

// The cheapest column step on a row, rewriting included; cost -1 when the column cannot be
// reached without a CUP.
Step horizontal_step(int row, int from_column, int to_column, const RewriteCost& rewrite_cost,
                     bool column_address) {
    using H = CursorMove::Horizontal;
    if (from_column == to_column) return {static_cast<int>(H::none), 0};
    Step best;
    if (column_address) best = {static_cast<int>(H::to_column), sequence_cost(to_column)}; // CHA
    auto consider = [&best](H kind, int cost) {
        if (cost >= 0 && (best.cost < 0 || cost < best.cost)) best = {static_cast<int>(kind), cost};
    };
    // What a rewriting step may cost to be worth taking, over the bytes it saves.
    auto limit = [&best](int saved) { return best.cost < 0 ? INT_MAX : best.cost - saved; };
    if (to_column == 1) consider(H::line_start, 1);
    if (from_column != 0 && to_column > from_column) {
        consider(H::forward, sequence_cost(to_column - from_column));
        consider(H::rewrite, rewrite_cost(row, from_column, to_column, limit(1)));
    } else if (from_column != 0) {
        consider(H::backward, sequence_cost(from_column - to_column));
        consider(H::backspaces, from_column - to_column);
    }
    if (to_column > 1 && (best.cost < 0 || best.cost > 2)) {
        int rest = rewrite_cost(row, 1, to_column, limit(2));
        if (rest >= 0) consider(H::line_start_rewrite, 1 + rest);
    }
    return best;
}

} // namespace

CursorMove cheapest_move(CursorSpot from, CursorSpot to, const RewriteCost& rewrite_cost,
                         TerminalMoves terminal) {
    CursorMove best;
    best.absolute = true;
    best.cost = cursor_position_cost(to.row, to.column);
    if (from == to) return CursorMove{};
    if (from.row == 0 && from.column == 0) return best;

    // Where the terminal turns LF into CR LF, LF is used only when the carriage return
    // comes after it anyway.
    const bool addressing = terminal.column_and_row_addressing;
    const Step vertical_any = vertical_step(from.row, to.row, true, addressing);
    const Step vertical_kept = vertical_step(from.row, to.row, false, addressing);
    auto consider = [&](Step horizontal, bool horizontal_first) {
        if (horizontal.cost < 0) return;
        using H = CursorMove::Horizontal;
        const auto kind = static_cast<H>(horizontal.kind);
        const bool returns_after =
            !horizontal_first && (kind == H::line_start || kind == H::line_start_rewrite);
        const Step& vertical =
            terminal.line_feed_keeps_column || returns_after ? vertical_any : vertical_kept;
        if (vertical.cost < 0) return;
        int cost = vertical.cost + horizontal.cost;
        if (cost >= best.cost) return;
        best.absolute = false;
        best.vertical = static_cast<CursorMove::Vertical>(vertical.kind);
        best.horizontal = static_cast<CursorMove::Horizontal>(horizontal.kind);
        best.horizontal_first = horizontal_first;
        best.cost = cost;
    };
    consider(horizontal_step(to.row, from.column, to.column, rewrite_cost, addressing), false);
    // Rewriting along the starting row before going down or up can be cheaper.
    if (from.row != to.row && from.row != 0 && from.column != to.column) {
        consider(horizontal_step(from.row, from.column, to.column, rewrite_cost, addressing), true);
    }
    return best;
}

void append_move(std::string& out, const CursorMove& move, CursorSpot from, CursorSpot to,
                 const RewriteCells& rewrite_cells) {
    using H = CursorMove::Horizontal;
    using V = CursorMove::Vertical;
    if (move.absolute) {
        append_cursor_position(out, to.row, to.column);
        return;
    }
    auto horizontal = [&](int row) {
        switch (move.horizontal) {
        case H::none:
            break;
        case H::forward:
            append_sequence(out, to.column - from.column, 'C'); // CUF: cursor forward
            break;
        case H::backward:
            append_sequence(out, from.column - to.column, 'D'); // CUB: cursor backward
            break;
        case H::backspaces:
            out.append(static_cast<std::size_t>(from.column - to.column), '\b'); // BS
            break;
        case H::to_column:
            append_sequence(out, to.column, 'G'); // CHA: cursor to column
            break;
        case H::line_start:
            out += '\r'; // CR: to column 1
            break;
        case H::line_start_rewrite:
            out += '\r'; // CR: to column 1
            rewrite_cells(out, row, 1, to.column);
            break;
        case H::rewrite:
            rewrite_cells(out, row, from.column, to.column);
            break;
        }
    };
    auto vertical = [&] {
        switch (move.vertical) {
        case V::none:
            break;
        case V::up:
            append_sequence(out, from.row - to.row, 'A'); // CUU: cursor up
            break;
        case V::down:
            append_sequence(out, to.row - from.row, 'B'); // CUD: cursor down
            break;
        case V::line_feeds:
            out.append(static_cast<std::size_t>(to.row - from.row), '\n'); // LF: one row down
            break;
        case V::to_row:
            append_sequence(out, to.row, 'd'); // VPA: cursor to row
            break;
        case V::reverse_index:
            out += "\x1bM"; // RI: one row up
            break;
        case V::indexes:
            for (int row = from.row; row < to.row; ++row) {
                out += '\x1b'; // IND, ESC D: one row down, keeping the column
                out += 'D';
            }
            break;
        }
    };
    if (move.horizontal_first) {
        horizontal(from.row);
        vertical();
    } else {
        vertical();
        horizontal(to.row);
    }
}
