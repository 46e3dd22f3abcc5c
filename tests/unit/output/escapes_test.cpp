// The escape strings: the cursor's position and shape, and the strings that set the
// terminal up and give it back.
#include "output/escapes.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

constexpr CursorDialect XTERM = CursorDialect::decscusr;
constexpr CursorDialect LINUX = CursorDialect::linux_console;
constexpr CursorDialect USERS_OWN = CursorDialect::users_own;

bool holds(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

// Parameters of 1 are left out, and the cost is the bytes written.
TEST(CursorPosition, OnesLeftOutAndCostCounted) {
    struct Case {
        int row;
        int column;
        std::string_view bytes;
    };
    const Case cases[] = {
        {1, 1, "\x1b[H"},        {1, 5, "\x1b[;5H"},    {12, 1, "\x1b[12H"},
        {25, 1, "\x1b[25H"},     {3, 80, "\x1b[3;80H"}, {24, 79, "\x1b[24;79H"},
        {10, 10, "\x1b[10;10H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        std::string out;
        append_cursor_position(out, c.row, c.column);
        EXPECT_EQ(out, c.bytes) << spelled(out);
        EXPECT_EQ(cursor_position_cost(c.row, c.column), static_cast<int>(out.size()));
    }
}

TEST(CursorShape, EachDialectItsOwnSequence) {
    struct Case {
        CursorShape shape;
        CursorDialect dialect;
        std::string_view bytes;
    };
    const Case cases[] = {
        {CursorShape::underline, XTERM, "\x1b[4 q"}, {CursorShape::half_block, XTERM, "\x1b[2 q"},
        {CursorShape::underline, LINUX, "\x1b[?2c"}, {CursorShape::half_block, LINUX, "\x1b[?4c"},
        {CursorShape::underline, USERS_OWN, ""},     {CursorShape::half_block, USERS_OWN, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_cursor_shape(out, c.shape, c.dialect);
        EXPECT_EQ(out, c.bytes) << spelled(out);
    }
}

TEST(TerminalSetup, AltAsEscapeWithTheTerminalsOwnSettingKept) {
    const std::string_view setup = setup_sequence(XTERM);
    const std::size_t save = setup.find("\x1b[?1036s");
    const std::size_t set = setup.find("\x1b[?1036h");
    ASSERT_NE(save, std::string_view::npos) << spelled(setup);
    ASSERT_NE(set, std::string_view::npos) << spelled(setup);
    EXPECT_LT(save, set);
    // Colours wait for the answers, which say whether they are needed.
    EXPECT_FALSE(holds(setup, "\x1b]")) << spelled(setup);
    EXPECT_EQ(setup_sequence(USERS_OWN), setup);
}

// The cursor colour and the default foreground are set only as the settings say, and the
// restore gives back exactly those: a colour the program never set is never sent, since a
// host may answer a colour set as if asked (vim's terminal does so for OSC 10).
TEST(TerminalSetup, ColoursSetOnlyWhereNeededAndGivenBackOnlyThen) {
    TerminalSettings told;
    told.foreground = "rgb:0000/0000/0000";
    told.cursor_colour = "rgb:0000/0000/0000";
    EXPECT_EQ(answer_setup(told, XTERM), "");
    std::string restore = restore_sequence(told, XTERM);
    EXPECT_FALSE(holds(restore, "\x1b]")) << spelled(restore);

    told.grey_foreground = true;
    EXPECT_EQ(answer_setup(told, XTERM), "\x1b]10;rgb:aaaa/aaaa/aaaa\x07");
    restore = restore_sequence(told, XTERM);
    EXPECT_TRUE(holds(restore, "\x1b]10;rgb:0000/0000/0000\x07")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b]12;")) << spelled(restore);

    told.grey_foreground = false;
    told.grey_cursor = true;
    EXPECT_EQ(answer_setup(told, XTERM), "\x1b]12;rgb:aaaa/aaaa/aaaa\x07");
    restore = restore_sequence(told, XTERM);
    EXPECT_FALSE(holds(restore, "\x1b]10;")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b]12;rgb:0000/0000/0000\x07")) << spelled(restore);
    for (CursorDialect dialect : {LINUX, USERS_OWN}) {
        EXPECT_EQ(answer_setup(told, dialect), "");
        EXPECT_FALSE(holds(restore_sequence(told, dialect), "\x1b]"));
    }
}

TEST(TerminalRestore, GivesBackWhatTheTerminalTold) {
    TerminalSettings told;
    told.cursor_shape = 2;
    told.cursor_colour = "rgb:1234/5678/9abc";
    told.grey_cursor = true;
    const std::string restore = restore_sequence(told, XTERM);
    EXPECT_TRUE(holds(restore, "\x1b[2 q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b]12;rgb:1234/5678/9abc\x07")) << spelled(restore);
    // Then the reset, where the terminal knows it: alacritty answers black for a cursor it
    // draws in the cell's colours, and only the reset brings that back. st knows only the
    // colour it answered.
    const std::size_t reset = restore.find("\x1b]112;\x07");
    ASSERT_NE(reset, std::string::npos) << spelled(restore);
    EXPECT_GT(reset, restore.find("\x1b]12;rgb:1234/5678/9abc\x07")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
}

// DECSCUSR 1 and 0 are both the blinking block, 0 being the terminal's default; kitty
// reports its default as 1 and, once set to 1 outright, reports 0. So 1 goes back as 0.
TEST(TerminalRestore, ABlinkingBlockGoesBackAsTheDefault) {
    TerminalSettings told;
    told.cursor_shape = 1;
    const std::string restore = restore_sequence(told, XTERM);
    EXPECT_TRUE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b[1 q")) << spelled(restore);
}

// xterm.js answers with the shape the user set, and takes DECSCUSR 0 as that setting again;
// the shape sent outright would pin it, and a later change of the setting would not show.
TEST(TerminalRestore, AShapeThatIsTheUsersSettingGoesBackAsTheSetting) {
    TerminalSettings told;
    told.cursor_shape = 2;
    told.shape_reset_is_users_setting = true;
    const std::string restore = restore_sequence(told, XTERM);
    EXPECT_TRUE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b[2 q")) << spelled(restore);
}

TEST(TerminalRestore, WithoutAnswersResetsToTheTerminalsDefaults) {
    TerminalSettings told;
    told.grey_cursor = true;
    const std::string restore = restore_sequence(told, XTERM);
    EXPECT_TRUE(holds(restore, "\x1b[0 q")) << spelled(restore);
    // With its empty text: mlterm, which does not know OSC 112, reads a string without the
    // semicolon on into the sequence after it.
    EXPECT_TRUE(holds(restore, "\x1b]112;\x07")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b]12;")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
}

// rxvt-unicode and Eterm can give back neither the cursor's shape nor its colour: nothing of
// the cursor is sent, whatever the settings, and metaSendsEscape is still given back.
TEST(TerminalRestore, TheUsersOwnCursorIsNeverTouched) {
    TerminalSettings told;
    told.cursor_shape = 2;
    told.cursor_colour = "rgb:1234/5678/9abc";
    told.grey_cursor = true;
    const std::string restore = restore_sequence(told, USERS_OWN);
    EXPECT_FALSE(holds(restore, " q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b]")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?25h")) << spelled(restore);
}

// The shell's prompt comes where the program parks the cursor, below row 24 by a line
// feed, which scrolls where the terminal has no row 25: that row gets the terminal's own
// colours, so a cursor drawn in the default foreground shows on it.
TEST(TerminalRestore, ShowsTheCursorOnARowOfTheTerminalsOwnColours) {
    for (CursorDialect dialect : {XTERM, LINUX}) {
        SCOPED_TRACE(dialect == LINUX ? "linux" : "xterm");
        const std::string restore = restore_sequence(TerminalSettings{}, dialect);
        const std::size_t colours = restore.find("\x1b[0m");
        const std::size_t park = restore.find("\x1b[24H\n");
        const std::size_t erase = restore.find("\x1b[2K");
        ASSERT_NE(colours, std::string::npos) << spelled(restore);
        ASSERT_NE(park, std::string::npos) << spelled(restore);
        ASSERT_NE(erase, std::string::npos) << spelled(restore);
        EXPECT_LT(colours, erase);
        EXPECT_LT(park, erase);
        EXPECT_TRUE(holds(restore, "\x1b[?25h")) << spelled(restore);
    }
}

// The Linux console prints strings it does not know, and has no metaSendsEscape.
TEST(TerminalLinuxConsole, NoStringsAndNoAltModeReachIt) {
    TerminalSettings told;
    told.cursor_shape = 2;
    told.cursor_colour = "rgb:1234/5678/9abc";
    told.foreground = "rgb:1234/5678/9abc";
    told.grey_cursor = true;
    told.grey_foreground = true;
    for (const std::string& bytes : {std::string(setup_sequence(LINUX)), answer_setup(told, LINUX),
                                     restore_sequence(told, LINUX)}) {
        SCOPED_TRACE(spelled(bytes));
        EXPECT_FALSE(holds(bytes, "\x1b]"));
        EXPECT_FALSE(holds(bytes, "\x1bP"));
        EXPECT_FALSE(holds(bytes, "1036"));
        EXPECT_FALSE(holds(bytes, " q"));
    }
    EXPECT_TRUE(holds(restore_sequence(told, LINUX), "\x1b[?0c"));
}

} // namespace
