// The text screen services on the screen model: fit rule, wrap, line ends, scrolling.
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The fake host stands in so that a stop throws instead of ending the test run.
class TextScreen : public FakeHostTest {};

TEST_F(TextScreen, ClearScreenBlanksInCurrentColoursAndHomesCursor) {
    write_text("junk");
    // The colour changes after "junk" is written, so the check fails if the clear keeps the old
    // colour of a cell.
    set_foreground(3);
    move_cursor(Row{12}, Col{40});
    clear_screen();
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
            // ASSERT stops at the first wrong cell; EXPECT could report a failure for each cell of
            // the screen.
            ASSERT_EQ(screen().at(Row{r}, Col{c}), (Cell{' ', 3, 0})) << r << "," << c;
        }
    }
    EXPECT_EQ(screen().row, 1);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(TextScreen, WriteTextLeavesCursorAfterItInCurrentColour) {
    move_cursor(Row{5}, Col{10});
    set_foreground(4);
    write_text("abc");
    EXPECT_EQ(row_text(5, 10, 12), "abc");
    EXPECT_EQ(screen().at(Row{5}, Col{11}).fg, 4);
    EXPECT_EQ(screen().row, 5);
    EXPECT_EQ(screen().column, 13);
}

struct FitCase {
    int column;
    std::size_t length;
    int expected_row;
    int expected_column;
    // googletest finds this friend through the argument type and uses it to describe a case in its
    // output.
    friend void PrintTo(const FitCase& c, std::ostream* os) {
        *os << c.length << " characters from column " << c.column;
    }
};

// The interface adds the parameter to the existing fixture, so these tests share the set-up of
// TextScreen.
class FitRule : public TextScreen, public ::testing::WithParamInterface<FitCase> {};

// A text longer than what is left of the row starts on the next row, except from column 1.
TEST_P(FitRule, StartsWhereTheRuleSays) {
    const FitCase& c = GetParam();
    move_cursor(Row{10}, Col{c.column});
    write_text(std::string(c.length, 'x'));
    // Find the first written cell.
    int row = 0, column = 0;
    // Row 0 means "not found yet". The break leaves just the inner loop, so the outer condition is
    // what ends the search; if nothing was written, both values stay 0 and the checks fail.
    for (int r = 10; r <= 12 && row == 0; ++r) {
        for (int col = 1; col <= SCREEN_COLUMNS; ++col) {
            if (screen().at(Row{r}, Col{col}).ch == 'x') {
                row = r;
                column = col;
                break;
            }
        }
    }
    EXPECT_EQ(row, c.expected_row);
    EXPECT_EQ(column, c.expected_column);
}

// From column 69 there are 80 - 69 + 1 = 12 cells left, so 12 characters stay on row 10 and 13 go
// to row 11. From column 1 a longer text stays and wraps, since the next row would offer no more
// room.
INSTANTIATE_TEST_SUITE_P(Cases, FitRule,
                         ::testing::Values(FitCase{69, 12, 10, 69}, // exactly fits
                                           FitCase{69, 13, 11, 1},  // one too many
                                           FitCase{1, 80, 10, 1},   // a full row
                                           FitCase{1, 100, 10, 1},  // too long, column 1
                                           FitCase{80, 1, 10, 80},  // last cell
                                           FitCase{80, 2, 11, 1}));

TEST_F(TextScreen, NumberTooLongForTheRowMovesToNextRow) {
    // 16777216 is written as " 1.677722E+07 ", 14 characters; 12 columns remain at 69.
    move_cursor(Row{23}, Col{69});
    write_number(16777216.0f);
    EXPECT_EQ(row_text(24, 1, 14), " 1.677722E+07 ");
    // The number moves as a whole, so the cells it skipped stay blank.
    EXPECT_EQ(row_text(23, 69, 80), std::string(12, ' '));
}

TEST_F(TextScreen, WriteNumberZeroFillsThreeColumns) {
    move_cursor(Row{23}, Col{69});
    write_number(0.0f);
    EXPECT_EQ(row_text(23, 69, 71), " 0 ");
    EXPECT_EQ(screen().row, 23);
    // Both blanks around the digit count as written: columns 69 to 71 are used and the cursor
    // stands at 72.
    EXPECT_EQ(screen().column, 72);
}

TEST_F(TextScreen, EightyCharactersThenLineEndMovesOneRow) {
    move_cursor(Row{3}, Col{1});
    // The 80th character leaves the cursor past the end of row 3, so the line end goes to row 4
    // and not to row 5.
    write_text_line(std::string(80, 'y'));
    EXPECT_EQ(screen().row, 4);
    EXPECT_EQ(screen().column, 1);
    EXPECT_EQ(row_text(3), std::string(80, 'y'));
}

TEST_F(TextScreen, CharacterAfterColumnEightyGoesToNextRow) {
    move_cursor(Row{3}, Col{80});
    write_text("a");
    // The wrap is put off until another character comes; the cursor waits past column 80 on the
    // same row.
    EXPECT_EQ(screen().column, PAST_END_COLUMN);
    put_char('b');
    EXPECT_EQ(screen().at(Row{3}, Col{80}).ch, 'a');
    EXPECT_EQ(screen().at(Row{4}, Col{1}).ch, 'b');
    EXPECT_EQ(screen().row, 4);
    EXPECT_EQ(screen().column, 2);
}

TEST_F(TextScreen, LineEndOnRow24ScrollsRowsOneTo24AndKeepsRow25) {
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        move_cursor(Row{r}, Col{1});
        // Row 1 gets 'A', row 24 'X' and row 25 'Y', so each letter tells which row it came from
        // after the scroll.
        write_text(std::string(1, static_cast<char>('A' + r - 1)));
    }
    // Set after the letters are written, so that the blank row brought in at 24 can be seen to
    // take the current colour.
    set_foreground(3);
    move_cursor(Row{24}, Col{5});
    end_line();
    EXPECT_EQ(screen().at(Row{1}, Col{1}).ch, 'B');
    EXPECT_EQ(screen().at(Row{23}, Col{1}).ch, 'X');
    EXPECT_EQ(screen().at(Row{24}, Col{1}), (Cell{' ', 3, 0}));
    EXPECT_EQ(screen().at(Row{25}, Col{1}).ch, 'Y');
    EXPECT_EQ(screen().row, 24);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(TextScreen, LineEndOnRow25ScrollsAndGoesToRow24) {
    move_cursor(Row{1}, Col{1});
    write_text("top");
    move_cursor(Row{25}, Col{1});
    write_text("bottom");
    // There is no row below 25, so the line end scrolls rows 1 to 24, which loses "top", and puts
    // the cursor on row 24 while row 25 keeps its text.
    end_line();
    EXPECT_EQ(row_text(1, 1, 3), "   ");
    EXPECT_EQ(row_text(25, 1, 6), "bottom");
    EXPECT_EQ(screen().row, 24);
}

TEST_F(TextScreen, WrapPastRow24ScrollsTheTextArea) {
    move_cursor(Row{24}, Col{79});
    // 'a' and 'b' fill columns 79 and 80 of row 24. 'c' then forces the scroll, which lifts them
    // to row 23, and lands in column 1 of row 24.
    for (char ch : std::string("abc"))
        put_char(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(row_text(23, 79, 80), "ab");
    EXPECT_EQ(screen().at(Row{24}, Col{1}).ch, 'c');
    EXPECT_EQ(screen().row, 24);
}

struct BadCall {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*call)();
    const char* message;
    friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }
};

class IllegalCall : public TextScreen, public ::testing::WithParamInterface<BadCall> {};

TEST_P(IllegalCall, ReportsAndStopsWithStatusZero) {
    // The cursor is left in the middle of row 10 so that the test can tell whether the message
    // starts on a fresh row, at column 1 of row 11.
    move_cursor(Row{10}, Col{30});
    write_text("x");
    try {
        // A bad argument has to end in ProgramExit; a normal return goes on to FAIL.
        GetParam().call();
        FAIL() << "the call returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    std::string expected = GetParam().message;
    EXPECT_EQ(row_text(11, 1, static_cast<int>(expected.size())), expected);
}

// The values lie one step outside each range: rows 0 and 26, columns 0 and 81, colours -1 and 32.
// The last argument turns the name into part of the test's name, where googletest takes letters,
// digits and underscores, hence "colourNeg".
INSTANTIATE_TEST_SUITE_P(Cases, IllegalCall,
                         ::testing::Values(BadCall{"row0", [] { move_cursor(Row{0}, Col{1}); },
                                                   "Illegal function call in move_cursor"},
                                           BadCall{"row26", [] { move_cursor(Row{26}, Col{1}); },
                                                   "Illegal function call in move_cursor"},
                                           BadCall{"col0", [] { move_cursor(Row{1}, Col{0}); },
                                                   "Illegal function call in move_cursor"},
                                           BadCall{"col81", [] { move_cursor(Row{1}, Col{81}); },
                                                   "Illegal function call in move_cursor"},
                                           BadCall{"colour32", [] { set_foreground(32); },
                                                   "Illegal function call in set_foreground"},
                                           BadCall{"colourNeg", [] { set_foreground(-1); },
                                                   "Illegal function call in set_foreground"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Counterpart of the illegal calls at the upper ends: row 25, column 80 and colour 31 must pass,
// and a character in the very last cell must stay there without causing a scroll.
TEST_F(TextScreen, ExtremesOfTheRangesAreAccepted) {
    move_cursor(Row{25}, Col{80});
    set_foreground(31);
    write_text("z");
    EXPECT_EQ(screen().at(Row{25}, Col{80}), (Cell{'z', 31, 0}));
}

} // namespace
