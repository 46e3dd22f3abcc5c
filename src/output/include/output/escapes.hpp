// The escape strings that are not a step between cells or a colour change: the cursor's
// position, visibility and shape, and the strings that set the terminal up and give it back.
#pragma once

#include "console/screen_model.hpp"

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view HIDE_CURSOR = "\x1b[?25l"; // DECTCEM reset: hide the cursor
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h"; // DECTCEM set: show the cursor
// After the restore where the terminal shows the too-small notice, which is no screen to
// leave behind: the shell's prompt comes at the top of an empty display instead.
inline constexpr std::string_view ERASE_NOTICE = "\x1b[2J" // ED 2: erase the whole display
                                                 "\x1b[H"; // CUP: cursor home

// The bytes of a sequence's numeric parameter.
int parameter_digits(int n);

// CUP, the one writer of an absolute cursor position (counted from 1): a parameter of 1
// is left out, so CSI H is home and CSI ; c is column c of row 1.
void append_cursor_position(std::string& out, int row, int column);
// Bytes append_cursor_position would append.
int cursor_position_cost(int row, int column);

// How the terminal is told the cursor's shape.
enum class CursorDialect {
    // DECSCUSR, understood by the xterm family, tmux, screen and rxvt-unicode.
    decscusr,
    // The Linux console ignores DECSCUSR and would print its final "q"; it has its own.
    linux_console,
    // rxvt-unicode and Eterm can neither tell the cursor's colour and shape nor reset them to
    // the user's: the cursor is left as the user set it, never changed.
    users_own,
};

void append_cursor_shape(std::string& out, CursorShape shape, CursorDialect dialect);

// The terminal's own settings that the program changes and must give back, as far as the
// terminal told them.
struct TerminalSettings {
    // The cursor shape, as DECSCUSR numbers it (0 to 6).
    std::optional<int> cursor_shape;
    // The cursor colour as the terminal spelled it ("rgb:0000/0000/0000").
    std::optional<std::string> cursor_colour;
    // The default foreground, spelled the same way.
    std::optional<std::string> foreground;
    // The shape told is the user's own setting, which DECSCUSR 0 gives back as a setting
    // that goes on following the user's choice (xterm.js); elsewhere 0 is a shape of its own.
    bool shape_reset_is_users_setting = false;
    // The terminal tells no shape and its reset is a shape of its own, not the user's
    // (qterminal): the shape is never changed, so none is given back.
    bool shape_left_alone = false;
    // What the program sets besides, once the answers show it is needed: the cursor in grey
    // where it would be drawn too dark to see on the black screen, and the default foreground
    // in grey where the terminal draws its cursor in that (mlterm's underline).
    bool grey_cursor = false;
    bool grey_foreground = false;
};

// Sets the terminal up for the program: sent with the first frame and after every stop.
std::string_view setup_sequence(CursorDialect dialect);

// What the answers allow and ask to set up besides: the cursor colour and the default
// foreground in grey, as the settings say. Sent once the answers are in, and after every
// stop.
std::string answer_setup(const TerminalSettings& told, CursorDialect dialect);

// Undoes the setup and what the frames changed, giving back the settings told (and only
// what was changed: nothing a terminal might answer as if asked), and parks
// the cursor at the start of the row below row 24 (row 25, or on an 80x24 terminal a new
// row scrolled in) in the terminal's own colours.
std::string restore_sequence(const TerminalSettings& told, CursorDialect dialect);
