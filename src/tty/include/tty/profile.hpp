// What TERM and the environment say about the terminal, read once into one value.
#pragma once

#include "output/escapes.hpp"

#include <string>

struct TerminalProfile {
    // TERM names the Linux console, which wants its own cursor-shape sequence and prints
    // the strings it does not know.
    bool linux_console = false;
    // TERM=dumb: a terminal that says it cannot move the cursor.
    bool dumb = false;
    // False where erasing leaves the terminal's own background rather than the active one.
    bool erase_uses_background = true;
    // False where CHA and VPA do not go where they say (Emacs's term, TERM=eterm-color).
    bool column_and_row_addressing = true;
    // False where LF also returns to the first column whatever the output modes say
    // (Emacs's term).
    bool line_feed_keeps_column = true;
    // True where the plain cursor keys come as SS3 whatever the mode (Emacs's term), so SS3
    // with an arrow's letter is no Ctrl+arrow there.
    bool ss3_arrows_plain = false;

    // The terminal answers questions: not the Linux console, which prints them, nor Eterm,
    // which answers none (not even the device attributes).
    bool answers_questions = true;
    // rxvt-unicode and Eterm tell neither the cursor's colour nor its shape, and have no reset
    // to the user's own: the cursor is left alone there.
    bool cursor_is_users_own = false;

    // TERM as it was at start.
    std::string term;

    CursorDialect cursor_dialect() const {
        if (linux_console) return CursorDialect::linux_console;
        return cursor_is_users_own ? CursorDialect::users_own : CursorDialect::decscusr;
    }
};

// The profile for these values of TERM and STY (either may be null: not set).
TerminalProfile read_terminal_profile(const char* term, const char* sty);
// The profile of the environment the program runs in.
TerminalProfile terminal_profile_from_environment();
