// The cursor's position, visibility and shape, and the setup and restore strings.
#include "output/escapes.hpp"

namespace {

constexpr std::string_view SETUP = "\x1b[?7l"     // DECAWM off: the last cell never scrolls
                                   "\x1b[20l"     // LNM off: LF moves down and keeps the column
                                   "\x1b[?1036s"  // XTSAVE: keep the terminal's metaSendsEscape
                                   "\x1b[?1036h"; // DECSET 1036: Alt+key as ESC and the key
// The Linux console prints strings it does not know, and its Alt keys send ESC already.
constexpr std::string_view SETUP_LINUX = "\x1b[?7l"  // DECAWM off
                                         "\x1b[20l"; // LNM off

// The program never draws on the screen's last row: the one above is the last in use, and
// the shell's prompt comes below it.
constexpr int LAST_ROW_IN_USE = SCREEN_ROWS - 1;

} // namespace

int parameter_digits(int n) {
    int count = 1;
    for (; n >= 10; n /= 10)
        ++count;
    return count;
}

void append_cursor_position(std::string& out, int row, int column) {
    out += "\x1b["; // CSI row ; column H: CUP, cursor position
    if (row != 1) out += std::to_string(row);
    if (column != 1) {
        out += ';';
        out += std::to_string(column);
    }
    out += 'H';
}

int cursor_position_cost(int row, int column) {
    // CSI and H, then each parameter that is not 1, the column after its semicolon.
    return 3 + (row == 1 ? 0 : parameter_digits(row)) +
           (column == 1 ? 0 : 1 + parameter_digits(column));
}

void append_cursor_shape(std::string& out, CursorShape shape, CursorDialect dialect) {
    if (dialect == CursorDialect::users_own) return;
    if (dialect == CursorDialect::linux_console) {
        // CSI ? Ps c: the Linux console's cursor size, 2 underline, 4 lower half
        out += shape == CursorShape::underline ? "\x1b[?2c" : "\x1b[?4c";
        return;
    }
    // CSI Ps SP q: DECSCUSR, 4 steady underline, 2 steady block
    out += shape == CursorShape::underline ? "\x1b[4 q" : "\x1b[2 q";
}

std::string_view setup_sequence(CursorDialect dialect) {
    return dialect == CursorDialect::linux_console ? SETUP_LINUX : SETUP;
}

// The cursor is drawn in the PC's light grey, the colour of the answer's text.
std::string answer_setup(const TerminalSettings& told, CursorDialect dialect) {
    std::string out;
    if (dialect != CursorDialect::decscusr) return out;
    if (told.grey_cursor) out += "\x1b]12;rgb:aaaa/aaaa/aaaa\x07"; // OSC 12: the cursor colour
    // The program's cells all have colours of their own, so nothing but mlterm's underline
    // cursor shows this change.
    if (told.grey_foreground) out += "\x1b]10;rgb:aaaa/aaaa/aaaa\x07"; // OSC 10: foreground
    return out;
}

std::string restore_sequence(const TerminalSettings& told, CursorDialect dialect) {
    std::string out = "\x1b[0m"   // SGR 0: default colours
                      "\x1b[?7h"; // DECAWM on
    if (dialect == CursorDialect::linux_console) {
        out += "\x1b[?0c"; // the console's default cursor size
    } else {
        if (dialect == CursorDialect::decscusr && !told.shape_left_alone) {
            // DECSCUSR: the shape the terminal had, else its power-on shape (0); 0 too where
            // that is the user's own setting and the shape told was it (xterm.js). 1 and 0 are
            // both the blinking block, 0 the terminal's default: kitty reports its default as
            // 1 and, once set to 1 outright, reports 0, so 1 goes back as 0.
            int shape = told.cursor_shape.value_or(0);
            if (told.shape_reset_is_users_setting || shape == 1) shape = 0;
            out += "\x1b[";
            out += static_cast<char>('0' + shape);
            out += " q";
        }
        const bool colours_set = dialect == CursorDialect::decscusr;
        if (colours_set && told.grey_foreground && told.foreground) {
            out += "\x1b]10;"; // OSC 10: the default foreground it had
            out += *told.foreground;
            out += '\x07';
        }
        // The colour the terminal answered, for st, which knows no reset; then the reset, for
        // the terminals that know it: alacritty answers black for a cursor it draws in the
        // cell's own colours. The empty text after the semicolon keeps mlterm, which knows
        // neither, from reading on into what follows.
        if (colours_set && told.grey_cursor) {
            if (told.cursor_colour) {
                out += "\x1b]12;"; // OSC 12: the cursor colour it had
                out += *told.cursor_colour;
                out += '\x07';
            }
            out += "\x1b]112;\x07"; // OSC 112: its own colour
        }
        out += "\x1b[?1036r"; // XTRESTORE: metaSendsEscape as it was
    }
    out += SHOW_CURSOR;
    // The shell's line goes below the screen's last row in use. A line feed from that row
    // reaches row 25 where the terminal has one, and where it has not (80x24) moves the
    // whole screen up into the scrollback rather than blanking its last row.
    append_cursor_position(out, LAST_ROW_IN_USE, 1);
    out += '\n';      // LF: down one row, scrolling at the bottom
    out += "\x1b[2K"; // EL 2: the row in the terminal's own colours, for the prompt
    return out;
}
