// The edited answer line: what each key does to the text, and its echo on the screen model.
#include "console/line_editor.hpp"

#include "console/fatal.hpp"
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/scan_codes.hpp"
#include "console/text_screen.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t MAX_ANSWER_LENGTH = 255;
constexpr std::size_t TAB_WIDTH = 8;

enum class Action : std::uint8_t {
    ignore,
    type,
    beep,
    left,
    right,
    word_left,
    word_right,
    home,
    end,
    backspace,
    delete_under,
    delete_to_end,
    clear,
    toggle_insert,
    tab,
    take_line,
    break_request,
};

// What an ordinary key code does; every code not named here is typed into the line.
constexpr std::array<Action, 256> ORDINARY_ACTIONS = [] {
    std::array<Action, 256> actions{};
    actions.fill(Action::type);
    actions[2] = Action::word_left;      // Ctrl+B
    actions[3] = Action::break_request;  // Ctrl+C
    actions[5] = Action::delete_to_end;  // Ctrl+E
    actions[6] = Action::word_right;     // Ctrl+F
    actions[8] = Action::backspace;      // Backspace
    actions[9] = Action::tab;            // Tab
    actions[10] = Action::take_line;     // Ctrl+J, and Enter on keypads that send a line feed
    actions[11] = Action::home;          // Ctrl+K
    actions[13] = Action::take_line;     // Enter
    actions[14] = Action::end;           // Ctrl+N
    actions[18] = Action::toggle_insert; // Ctrl+R
    actions[21] = Action::clear;         // Ctrl+U
    actions[27] = Action::clear;         // Esc
    return actions;
}();

// What an extended key does, by scan code; codes not named here are ignored, F1 to F12 too.
constexpr std::array<Action, 256> EXTENDED_ACTIONS = [] {
    std::array<Action, 256> actions{};
    actions.fill(Action::ignore);
    actions[scan::CTRL_BREAK] = Action::break_request;
    actions[scan::HOME] = Action::home;
    actions[scan::UP] = Action::beep;
    actions[scan::PAGE_UP] = Action::beep;
    actions[scan::LEFT] = Action::left;
    actions[scan::RIGHT] = Action::right;
    actions[scan::END] = Action::end;
    actions[scan::DOWN] = Action::beep;
    actions[scan::PAGE_DOWN] = Action::beep;
    actions[scan::INSERT] = Action::toggle_insert;
    actions[scan::DELETE] = Action::delete_under;
    actions[scan::CTRL_LEFT] = Action::word_left;
    actions[scan::CTRL_RIGHT] = Action::word_right;
    actions[scan::CTRL_END] = Action::delete_to_end;
    actions[scan::CTRL_HOME] = Action::beep;
    // Every Alt key beeps: Alt+letters, Alt+digits, - and =, Alt+F1 to F12, the grey keys,
    // Alt+Tab, Alt+Esc, Alt+Backspace and Alt+Enter.
    for (std::uint8_t code : scan::ALT_LETTERS)
        actions[code] = Action::beep;
    for (int code = scan::ALT_F1; code <= scan::ALT_F10; ++code)
        actions[code] = Action::beep;
    for (int code = scan::ALT_1; code <= scan::ALT_EQUALS; ++code)
        actions[code] = Action::beep;
    for (std::uint8_t code :
         {scan::ALT_F11, scan::ALT_F12, scan::ALT_ESC, scan::ALT_BACKSPACE, scan::ALT_ENTER,
          scan::ALT_HOME, scan::ALT_UP, scan::ALT_PAGE_UP, scan::ALT_LEFT, scan::ALT_RIGHT,
          scan::ALT_END, scan::ALT_DOWN, scan::ALT_PAGE_DOWN, scan::ALT_INSERT, scan::ALT_DELETE,
          scan::ALT_TAB}) {
        actions[code] = Action::beep;
    }
    return actions;
}();

Action action_for(PcKey key) {
    return key.extended() ? EXTENDED_ACTIONS[key.scan] : ORDINARY_ACTIONS[key.code];
}

// Where a cell of the answer stands: its line (0 is the row the answer starts on) and column.
struct Place {
    std::size_t line;
    Col column;
};

struct Editor {
    std::string text;
    // 0 .. text.size(): the character the next key acts on.
    std::size_t position = 0;
    bool insert_mode = false;
    // Where the first character goes: column 1..80 of line 0, or PAST_END_COLUMN when the
    // prompt filled its row, which puts it at column 1 of line 1.
    int start_column = 1;
    // The screen row of every line the answer has reached; rows move up as the text scrolls.
    std::vector<Row> line_rows;
    // How many cells from the start show the answer or showed it before a deletion.
    std::size_t drawn = 0;
    // The first character whose cell may not show it: the cells before it are up to date.
    std::size_t changed_from = 0;
};

// Notes that the text from index on has changed and is to be drawn again.
void mark_changed(Editor& e, std::size_t index) {
    e.changed_from = std::min(e.changed_from, index);
}

Place place_of(const Editor& e, std::size_t index) {
    const std::size_t offset = static_cast<std::size_t>(e.start_column - 1) + index;
    return Place{offset / SCREEN_COLUMNS, Col{static_cast<int>(offset % SCREEN_COLUMNS) + 1}};
}

// Makes sure the answer's line exists on screen, moving down as a line end does: below row
// 24 the text area scrolls and every line already on it moves up with it.
void reach_line(Editor& e, std::size_t line) {
    while (e.line_rows.size() <= line) {
        const Row last = e.line_rows.back();
        if (last < SCROLL_ROWS) {
            e.line_rows.push_back(Row{last + 1});
            continue;
        }
        scroll_text_area();
        for (Row& row : e.line_rows) {
            if (row <= SCROLL_ROWS) row = Row{row - 1};
        }
        e.line_rows.push_back(Row{SCROLL_ROWS});
    }
}

// Echoes the answer from its first changed character on, and blanks the cells that held
// text before a deletion. Every line is reached first: cells written before a scroll would
// move up with it just as the line's row does, so the screen ends the same, and each line
// is then written in one go.
void draw(Editor& e) {
    const std::size_t cells = std::max(e.text.size(), e.drawn);
    if (cells > 0) reach_line(e, place_of(e, cells - 1).line);
    for (std::size_t i = e.changed_from; i < cells;) {
        const Place p = place_of(e, i);
        const Row row = e.line_rows[p.line];
        const std::size_t end = std::min(cells, i + PAST_END_COLUMN - p.column);
        for (Col column = p.column; i < end; ++i, column = Col{column + 1}) {
            const char ch = i < e.text.size() ? e.text[i] : ' ';
            put_char_at(row, column, static_cast<std::uint8_t>(ch));
        }
    }
    e.drawn = e.text.size();
    e.changed_from = e.text.size();
}

// The visible cursor never stands past column 80: a position just after a full row is shown
// at column 1 of the next row, which may scroll the text area.
void show_cursor(Editor& e) {
    const Place p = place_of(e, e.position);
    reach_line(e, p.line);
    set_output_position(e.line_rows[p.line], p.column);
    show_input_cursor(e.insert_mode ? CursorShape::half_block : CursorShape::underline);
}

// Leaves the output position just after the last character, as writing the text would.
void put_cursor_after_text(const Editor& e) {
    Place p = place_of(e, e.text.size());
    if (p.column == 1 && p.line > 0) {
        --p.line;
        p.column = Col{PAST_END_COLUMN};
    }
    set_output_position(e.line_rows[p.line], p.column);
}

void beep() {
    ring_bell();
}

// Keys typed ahead are taken without showing anything; the screen and the cursor are shown
// only when the program has to sleep for the next key.
PcKey next_key(Editor& e) {
    ConsoleHost& host = console_host();
    if (!key_pending()) host.read_pending_input();
    while (!key_pending()) {
        show_cursor(e);
        const bool more = host.wait_for_input(std::nullopt);
        hide_input_cursor();
        if (!more && !key_pending()) host.exit_program(0);
    }
    return take_key();
}

// Overwrites the character under the cursor, or inserts; the line never grows past its limit.
bool type_char(Editor& e, std::uint8_t ch) {
    if (!e.insert_mode && e.position < e.text.size()) {
        mark_changed(e, e.position);
        e.text[e.position++] = static_cast<char>(ch);
        return true;
    }
    if (e.text.size() >= MAX_ANSWER_LENGTH) {
        beep();
        return false;
    }
    mark_changed(e, e.position);
    e.text.insert(e.position, 1, static_cast<char>(ch));
    ++e.position;
    return true;
}

bool is_word_char(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// With no word before the cursor it goes to the start of the line.
void word_left(Editor& e) {
    std::size_t p = e.position;
    while (p > 0 && !is_word_char(e.text[p - 1]))
        --p;
    while (p > 0 && is_word_char(e.text[p - 1]))
        --p;
    e.position = p;
}

// With no word after the cursor it goes to the end of the line.
void word_right(Editor& e) {
    std::size_t p = e.position;
    while (p < e.text.size() && is_word_char(e.text[p]))
        ++p;
    while (p < e.text.size() && !is_word_char(e.text[p]))
        ++p;
    e.position = p;
}

// Blanks up to the next multiple of TAB_WIDTH characters from the start of the answer.
void tab(Editor& e) {
    do {
        if (!type_char(e, ' ')) return;
    } while (e.position % TAB_WIDTH != 0);
}

bool ends_insert_mode(Action action) {
    switch (action) {
    case Action::left:
    case Action::right:
    case Action::word_left:
    case Action::word_right:
    case Action::home:
    case Action::end:
    case Action::delete_to_end:
    case Action::clear:
        return true;
    default:
        return false;
    }
}

void apply(Editor& e, Action action, PcKey key) {
    if (ends_insert_mode(action)) e.insert_mode = false;
    switch (action) {
    case Action::ignore:
    case Action::take_line:
    case Action::break_request:
        break;
    case Action::type:
        type_char(e, key.code);
        break;
    case Action::beep:
        beep();
        break;
    case Action::left:
        if (e.position > 0) --e.position;
        break;
    case Action::right:
        if (e.position < e.text.size()) {
            ++e.position;
        } else {
            type_char(e, ' ');
        }
        break;
    case Action::word_left:
        word_left(e);
        break;
    case Action::word_right:
        word_right(e);
        break;
    case Action::home:
        e.position = 0;
        break;
    case Action::end:
        e.position = e.text.size();
        break;
    case Action::backspace:
        if (e.position > 0) {
            e.text.erase(--e.position, 1);
            mark_changed(e, e.position);
        } else if (!e.text.empty()) {
            e.text.erase(0, 1);
            mark_changed(e, 0);
        }
        break;
    case Action::delete_under:
        if (e.position < e.text.size()) {
            e.text.erase(e.position, 1);
            mark_changed(e, e.position);
        }
        break;
    case Action::delete_to_end:
        e.text.erase(e.position);
        mark_changed(e, e.position);
        break;
    case Action::clear:
        e.text.clear();
        mark_changed(e, 0);
        e.position = 0;
        break;
    case Action::toggle_insert:
        e.insert_mode = !e.insert_mode;
        break;
    case Action::tab:
        tab(e);
        break;
    }
}

} // namespace

std::string edit_line() {
    Editor e;
    e.start_column = screen().column;
    e.line_rows.push_back(screen().row);
    for (;;) {
        const PcKey key = next_key(e);
        const Action action = action_for(key);
        if (action == Action::take_line) {
            put_cursor_after_text(e);
            return e.text;
        }
        if (action == Action::break_request) {
            put_cursor_after_text(e);
            drop_pending_keys();
            write_text("*Break*");
            fatal_stop();
        }
        apply(e, action, key);
        draw(e);
    }
}
