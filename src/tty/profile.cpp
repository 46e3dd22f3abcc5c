// Reading the terminal's profile from TERM and STY.
#include "tty/profile.hpp"

#include <cstdlib>
#include <string_view>

TerminalProfile read_terminal_profile(const char* term, const char* sty) {
    const std::string_view name = term != nullptr ? term : "";
    TerminalProfile profile;
    profile.term = name;
    profile.linux_console = name.starts_with("linux");
    const bool eterm = name.starts_with("Eterm");
    profile.answers_questions = !profile.linux_console && !eterm;
    profile.cursor_is_users_own = eterm || name.starts_with("rxvt-unicode");
    profile.dumb = name == "dumb";
    // GNU screen, which sets STY, erases with the default background unless told otherwise.
    profile.erase_uses_background = !(name.starts_with("screen") && sty != nullptr);
    // Emacs's term puts the cursor one column right of the column CHA names, ignores VPA,
    // returns to the first column on LF, and sends the plain cursor keys as SS3 in every mode.
    const bool emacs_term = name.starts_with("eterm");
    profile.column_and_row_addressing = !emacs_term;
    profile.line_feed_keeps_column = !emacs_term;
    profile.ss3_arrows_plain = emacs_term;
    return profile;
}

TerminalProfile terminal_profile_from_environment() {
    return read_terminal_profile(std::getenv("TERM"), std::getenv("STY"));
}
