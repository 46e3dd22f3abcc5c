// Turns the screen model into the fewest terminal bytes that bring the terminal up to date.
#include "terminal/presenter.hpp"

#include "terminal/cp437.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr Cell ERASED_CELL{' ', 7, 0};
// Stands for a cell whose look is not known; no model cell (background 0..7) equals it.
constexpr Cell UNKNOWN_CELL{0, 0xFF, 0xFF};
constexpr Pen ERASE_PEN{7, 0};
constexpr int UNKNOWN = 0;

int digits(int n) {
    int count = 1;
    for (; n >= 10; n /= 10)
        ++count;
    return count;
}

// Length in bytes of the UTF-8 form of a cell's glyph.
int glyph_bytes(std::uint8_t ch) {
    auto code = static_cast<std::uint32_t>(cp437_to_unicode(ch));
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    return code < 0x10000 ? 3 : 4;
}

Pen pen_of(const Cell& cell) {
    return Pen{static_cast<std::uint8_t>(cell.fg & MAX_FOREGROUND),
               static_cast<std::uint8_t>(cell.bg & 7)};
}

// The shortest CUP for a position: both parameters may be left out when they are 1.
int cup_cost(int row, int column) {
    if (column == 1) return row == 1 ? 3 : 3 + digits(row);
    return 4 + digits(row) + digits(column);
}

void append_cup(std::string& out, int row, int column) {
    out += "\x1b["; // CSI row ; column H: CUP, cursor position
    if (column == 1) {
        if (row != 1) out += std::to_string(row);
    } else {
        out += std::to_string(row);
        out += ';';
        out += std::to_string(column);
    }
    out += 'H';
}

// CUF or CUB by count columns; a count of 1 is the default and left out.
int step_cost(int count) {
    return count == 1 ? 3 : 3 + digits(count);
}

void append_step(std::string& out, int count, char final_byte) {
    out += "\x1b["; // CSI n C: CUF, cursor forward; CSI n D: CUB, cursor backward
    if (count != 1) out += std::to_string(count);
    out += final_byte;
}

void append_cursor_shape(std::string& out, CursorShape shape, CursorDialect dialect) {
    if (dialect == CursorDialect::linux_console) {
        // CSI ? Ps c: the Linux console's cursor size, 2 underline, 4 lower half
        out += shape == CursorShape::underline ? "\x1b[?2c" : "\x1b[?4c";
        return;
    }
    // CSI Ps SP q: DECSCUSR, 4 steady underline, 2 steady block
    out += shape == CursorShape::underline ? "\x1b[4 q" : "\x1b[2 q";
}

// Breaks the notice into lines of at most width characters, at spaces where it can.
std::vector<std::string> wrap_words(std::string_view text, int width) {
    auto limit = static_cast<std::size_t>(width);
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        while (word.size() > limit) {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        if (word.empty()) continue;
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= limit) {
            line += ' ';
            line += word;
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace

std::string Presenter::frame(const Screen& screen, TerminalSize size) {
    std::string out;
    if (last_size_ != size) {
        // A resized terminal may have moved, cut or cleared what it showed.
        forget_contents();
        notice_shown_ = false;
    }
    last_size_ = size;
    // A size of zero means the terminal did not say; drawing is the best guess then.
    bool size_known = size.rows > 0 && size.columns > 0;
    bool fits = !size_known || (size.rows >= SCREEN_ROWS && size.columns >= SCREEN_COLUMNS);
    if (!fits) {
        if (!notice_shown_) draw_notice(out, size);
    } else {
        notice_shown_ = false;
        // Hidden before drawing, so no cursor is seen travelling over the screen.
        if (!screen.cursor_visible && cursor_shown_ != false) {
            out += "\x1b[?25l"; // DECTCEM reset: hide the cursor
            cursor_shown_ = false;
        }
        if (!shadow_known_) begin_repaint(out);
        draw_changes(out, screen);
        if (screen.cursor_visible) place_cursor(out, screen);
    }
    if (screen.pending_bells > 0) out += '\a'; // BEL
    return out;
}

void Presenter::invalidate() {
    forget_contents();
    pen_.reset();
    cursor_shown_.reset();
    cursor_shape_.reset();
    notice_shown_ = false;
}

void Presenter::forget_contents() {
    shadow_known_ = false;
    cursor_row_ = UNKNOWN;
    cursor_column_ = UNKNOWN;
}

void Presenter::draw_notice(std::string& out, TerminalSize size) {
    if (cursor_shown_ != false) {
        out += "\x1b[?25l"; // DECTCEM reset: hide the cursor
        cursor_shown_ = false;
    }
    append_pen_change(out, pen_, ERASE_PEN);
    pen_ = ERASE_PEN;
    out += "\x1b[2J"; // ED 2: erase the whole display
    std::string text = "textlife needs a terminal of at least 80x25; this one is " +
                       std::to_string(size.columns) + "x" + std::to_string(size.rows);
    std::vector<std::string> lines = wrap_words(text, size.columns);
    int shown = std::min(static_cast<int>(lines.size()), size.rows);
    int top = (size.rows - shown) / 2 + 1;
    for (int i = 0; i < shown; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        int left = (size.columns - static_cast<int>(line.size())) / 2 + 1;
        append_cup(out, top + i, left);
        out += line;
    }
    // The screen comes back whole once the terminal is big enough.
    forget_contents();
    notice_shown_ = true;
}

void Presenter::begin_repaint(std::string& out) {
    // The erase fills with the active background, so black is set explicitly first
    // (the terminal's default background may be anything, a light theme's white).
    append_pen_change(out, pen_, ERASE_PEN);
    pen_ = ERASE_PEN;
    out += "\x1b[2J"; // ED 2: erase the whole display, the area beyond the screen included
    // Without bce the erased cells have the terminal's background: no model cell matches.
    const Cell erased = erase_uses_background_ ? ERASED_CELL : UNKNOWN_CELL;
    for (auto& row : shadow_)
        row.fill(erased);
    shadow_known_ = true;
}

void Presenter::draw_changes(std::string& out, const Screen& screen) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& wanted = screen.at(Row{row}, Col{column});
            if (wanted == shadow_[row - 1][column - 1]) continue;
            move_to(out, screen, row, column);
            put_cell(out, row, column, wanted);
        }
    }
}

void Presenter::move_to(std::string& out, const Screen& screen, int row, int column) {
    if (cursor_row_ == row && cursor_column_ == column) return;

    enum class Route { cup, rewrite, forward, backward, line_start_rewrite, line_start_forward };
    Route route = Route::cup;
    int best = cup_cost(row, column);
    auto consider = [&](Route candidate, int cost) {
        if (cost >= 0 && cost < best) {
            best = cost;
            route = candidate;
        }
    };

    // To column 1 of the target row: CR, then one LF for each row further down.
    int line_start = -1;
    if (cursor_row_ != UNKNOWN) {
        if (row == cursor_row_) {
            if (column > cursor_column_) {
                consider(Route::rewrite,
                         rewrite_cost(screen, row, cursor_column_, column, best - 1));
                consider(Route::forward, step_cost(column - cursor_column_));
            } else {
                consider(Route::backward, step_cost(cursor_column_ - column));
            }
            line_start = 1;
        } else if (row > cursor_row_) {
            line_start = 1 + (row - cursor_row_);
        }
    }
    if (line_start >= 0 && line_start < best) {
        if (column == 1) {
            consider(Route::line_start_rewrite, line_start);
        } else {
            int rest = rewrite_cost(screen, row, 1, column, best - line_start - 1);
            if (rest >= 0) consider(Route::line_start_rewrite, line_start + rest);
            consider(Route::line_start_forward, line_start + step_cost(column - 1));
        }
    }

    switch (route) {
    case Route::cup:
        append_cup(out, row, column);
        break;
    case Route::rewrite:
        rewrite(out, screen, row, cursor_column_, column);
        break;
    case Route::forward:
        append_step(out, column - cursor_column_, 'C');
        break;
    case Route::backward:
        append_step(out, cursor_column_ - column, 'D');
        break;
    case Route::line_start_rewrite:
    case Route::line_start_forward:
        out += '\r'; // CR: to column 1
        // LF: one row down; never at the bottom row, so it never scrolls.
        for (int r = cursor_row_; r < row; ++r)
            out += '\n';
        if (route == Route::line_start_rewrite) {
            rewrite(out, screen, row, 1, column);
        } else {
            append_step(out, column - 1, 'C');
        }
        break;
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

int Presenter::rewrite_cost(const Screen& screen, int row, int from, int to, int limit) const {
    if (!pen_) return -1;
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const Cell& cell = screen.at(Row{row}, Col{column});
        if (cell != shadow_[row - 1][column - 1] || pen_of(cell) != *pen_) return -1;
        cost += glyph_bytes(cell.ch);
        if (cost > limit) return -1;
    }
    return cost;
}

void Presenter::rewrite(std::string& out, const Screen& screen, int row, int from, int to) {
    for (int column = from; column < to; ++column) {
        append_utf8(out, cp437_to_unicode(screen.at(Row{row}, Col{column}).ch));
    }
}

void Presenter::put_cell(std::string& out, int row, int column, const Cell& cell) {
    Pen wanted = pen_of(cell);
    append_pen_change(out, pen_, wanted);
    pen_ = wanted;
    append_utf8(out, cp437_to_unicode(cell.ch));
    shadow_[row - 1][column - 1] = cell;
    if (column == SCREEN_COLUMNS) {
        // Terminals disagree on where the cursor stands after the last column.
        cursor_row_ = UNKNOWN;
        cursor_column_ = UNKNOWN;
    } else {
        cursor_row_ = row;
        cursor_column_ = column + 1;
    }
}

void Presenter::place_cursor(std::string& out, const Screen& screen) {
    // Past the end of the row the cursor is shown in the last column.
    int row = std::clamp(static_cast<int>(screen.row), 1, SCREEN_ROWS);
    int column = std::clamp(static_cast<int>(screen.column), 1, SCREEN_COLUMNS);
    move_to(out, screen, row, column);
    if (cursor_shape_ != screen.cursor_shape) {
        append_cursor_shape(out, screen.cursor_shape, cursor_dialect_);
        cursor_shape_ = screen.cursor_shape;
    }
    if (cursor_shown_ != true) {
        out += "\x1b[?25h"; // DECTCEM set: show the cursor
        cursor_shown_ = true;
    }
}
