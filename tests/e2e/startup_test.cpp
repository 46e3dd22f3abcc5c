// The first screen, in terminals of the screen's size and larger, and Quit.
#include "game_fixture.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace {

struct TerminalSize {
    int rows;
    int columns;
};

void PrintTo(const TerminalSize& size, std::ostream* out) {
    *out << size.columns << " columns by " << size.rows << " rows";
}

class StartupScreen : public GameTest, public ::testing::WithParamInterface<TerminalSize> {
  protected:
    void SetUp() override { start({.rows = GetParam().rows, .cols = GetParam().columns}); }
};

// The colour every cell of the start-up screen must have: the command letters red, the
// counter's three cells cyan, everything else light grey; every background black.
int expected_foreground(int row, int column) {
    static const std::map<std::pair<int, int>, int> special = {
        {{23, 1}, 4},  {{23, 12}, 4}, {{23, 26}, 4}, {{23, 43}, 4},
        {{23, 49}, 4}, {{23, 69}, 3}, {{23, 70}, 3}, {{23, 71}, 3},
    };
    auto found = special.find({row, column});
    return found == special.end() ? 7 : found->second;
}

TEST_P(StartupScreen, ShowsTheEmptyFieldLabelsAndCommandLineAtTheTopLeft) {
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
    ASSERT_TRUE(term().wait_for_quiet());

    int wrong_colours = 0;
    // A terminal of 24 rows shows all but row 25, which the program never writes.
    for (int row = 1; row <= std::min(SCREEN_ROWS, GetParam().rows); ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const int fg = term().screen().foreground(row, column);
            const int bg = term().screen().background(row, column);
            if (fg == expected_foreground(row, column) && bg == 0) continue;
            if (++wrong_colours <= 5) {
                ADD_FAILURE() << "row " << row << ", column " << column << " has colour " << fg
                              << " on " << bg << ", expected " << expected_foreground(row, column)
                              << " on 0";
            }
        }
    }
    EXPECT_EQ(wrong_colours, 0);
    EXPECT_FALSE(term().screen().cursor_visible());

    // Whatever the terminal has beyond the 80x25 screen stays blank.
    for (int row = 1; row <= GetParam().rows; ++row) {
        const std::string beyond = row <= SCREEN_ROWS
                                       ? term().screen().row_text(row).substr(SCREEN_COLUMNS)
                                       : term().screen().row_text(row);
        EXPECT_EQ(beyond.find_first_not_of(' '), std::string::npos) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartupScreen,
                         ::testing::Values(TerminalSize{25, 80}, TerminalSize{24, 80},
                                           TerminalSize{30, 100}),
                         [](const auto& size) {
                             return std::to_string(size.param.columns) + "x" +
                                    std::to_string(size.param.rows);
                         });

class Quit : public GameTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Quit, EndsWithStatusZeroLeavingTheScreenAndTheTerminalAsFound) {
    ASSERT_TRUE(place({{75, 20}}));
    // The program changed the modes while it runs, so their return below means something.
    ASSERT_NE(term().modes_changed(), "");
    send(GetParam());
    ASSERT_TRUE(ended_cleanly());
    // Nothing is cleared on the way out.
    EXPECT_TRUE(screen_is(expected_screen({{75, 20}}, 0)));
}

INSTANTIATE_TEST_SUITE_P(BothCases, Quit, ::testing::Values("q", "Q"));

} // namespace
