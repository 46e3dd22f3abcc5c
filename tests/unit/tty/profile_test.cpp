// What TERM and STY say about the terminal.
#include "tty/profile.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TerminalProfile, ReadFromTermAndSty) {
    struct Case {
        const char* term;
        const char* sty;
        bool linux_console;
        bool dumb;
        bool erase_uses_background;
        bool column_and_row_addressing = true;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, false, false, true},
        {nullptr, nullptr, false, false, true},
        {"linux", nullptr, true, false, true},
        {"linux-16color", nullptr, true, false, true},
        {"dumb", nullptr, false, true, true},
        {"dumb-emacs", nullptr, false, false, true},
        // GNU screen erases with the default background; tmux, which says screen too,
        // sets no STY.
        {"screen.xterm-256color", "1234.pts-0.host", false, false, false},
        {"screen", nullptr, false, false, true},
        {"xterm", "1234.pts-0.host", false, false, true},
        // Emacs's term misplaces CHA, ignores VPA, returns on LF and sends the plain arrows
        // as SS3.
        {"eterm-color", nullptr, false, false, true, false},
        {"eterm", nullptr, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(no TERM)");
        const TerminalProfile profile = read_terminal_profile(c.term, c.sty);
        EXPECT_EQ(profile.linux_console, c.linux_console);
        EXPECT_EQ(profile.dumb, c.dumb);
        EXPECT_EQ(profile.erase_uses_background, c.erase_uses_background);
        EXPECT_EQ(profile.column_and_row_addressing, c.column_and_row_addressing);
        // Emacs's term also sends the plain arrows as SS3.
        EXPECT_EQ(profile.ss3_arrows_plain, !c.column_and_row_addressing);
        EXPECT_EQ(profile.line_feed_keeps_column, c.column_and_row_addressing);
        EXPECT_EQ(profile.cursor_dialect(),
                  c.linux_console ? CursorDialect::linux_console : CursorDialect::decscusr);
    }
}

// rxvt-unicode and Eterm can neither tell nor reset the cursor, so it is left alone there;
// Eterm answers no question at all, so none is asked. Emacs's term (eterm) is not Eterm.
TEST(TerminalProfile, TheCursorLeftAloneWhereItCannotBeGivenBack) {
    struct Case {
        const char* term;
        CursorDialect dialect;
        bool answers_questions;
    };
    const Case cases[] = {
        {"rxvt-unicode", CursorDialect::users_own, true},
        {"rxvt-unicode-256color", CursorDialect::users_own, true},
        {"Eterm", CursorDialect::users_own, false},
        {"Eterm-color", CursorDialect::users_own, false},
        {"eterm-color", CursorDialect::decscusr, true},
        {"rxvt", CursorDialect::decscusr, true},
        {"xterm-256color", CursorDialect::decscusr, true},
        {"linux", CursorDialect::linux_console, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalProfile profile = read_terminal_profile(c.term, nullptr);
        EXPECT_EQ(profile.term, c.term);
        EXPECT_EQ(profile.cursor_dialect(), c.dialect);
        EXPECT_EQ(profile.answers_questions, c.answers_questions);
    }
}

} // namespace
