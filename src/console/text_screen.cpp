// Text screen services on the screen model: fit rule, wrapping, line ends and scrolling.
#include "console/text_screen.hpp"

#include "console/number_format.hpp"

#include <string>

namespace {

Cell blank_cell(const Screen& s) {
    return Cell{' ', s.fg, s.bg};
}

void blank_row(Screen& s, int row) {
    s.cells[row - 1].fill(blank_cell(s));
}

// The fit rule: a text that will not fit in what is left of the row starts on the next row,
// unless the cursor already stands in column 1.
void fit(std::size_t length) {
    const Screen& s = screen();
    auto room = static_cast<std::size_t>(PAST_END_COLUMN - s.column);
    if (length > room && s.column != 1) end_line();
}

} // namespace

void scroll_text_area() {
    Screen& s = mutable_screen();
    for (int row = 1; row < SCROLL_ROWS; ++row)
        s.cells[row - 1] = s.cells[row];
    blank_row(s, SCROLL_ROWS);
}

void end_line() {
    Screen& s = mutable_screen();
    if (s.row >= SCROLL_ROWS) {
        scroll_text_area();
        s.row = Row{SCROLL_ROWS};
    } else {
        s.row = Row{s.row + 1};
    }
    s.column = Col{1};
}

void put_char(std::uint8_t ch) {
    if (screen().column == PAST_END_COLUMN) end_line();
    Screen& s = mutable_screen();
    s.at(s.row, s.column) = Cell{ch, s.fg, s.bg};
    s.column = Col{s.column + 1};
}

void put_char_at(Row row, Col column, std::uint8_t ch) {
    Screen& s = mutable_screen();
    s.at(row, column) = Cell{ch, s.fg, s.bg};
}

void set_output_position(Row row, Col column) {
    Screen& s = mutable_screen();
    s.row = row;
    s.column = column;
}

void show_input_cursor(CursorShape shape) {
    Screen& s = mutable_screen();
    s.cursor_visible = true;
    s.cursor_shape = shape;
}

void hide_input_cursor() {
    mutable_screen().cursor_visible = false;
}

void ring_bell() {
    ++mutable_screen().pending_bells;
}

void clear_screen() {
    Screen& s = mutable_screen();
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        blank_row(s, row);
    s.row = Row{1};
    s.column = Col{1};
}

void write_text(std::string_view text) {
    fit(text.size());
    for (char ch : text)
        put_char(static_cast<std::uint8_t>(ch));
}

void write_text_line(std::string_view text) {
    write_text(text);
    end_line();
}

void write_number(float value) {
    write_text(format_number(value));
}
