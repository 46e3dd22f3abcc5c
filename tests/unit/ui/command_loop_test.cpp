// The command loop: each command key, the coordinate dialogue's refusals, Quit and input end.
#include "ui/command_loop.hpp"

#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<PcKey>;

constexpr std::uint8_t ENTER = 13;
constexpr std::uint8_t SCAN_UP = 72;
constexpr std::uint8_t SCAN_F1 = 59;

// A typed answer and Enter.
Keys answer(const std::string& text) {
    Keys result = typed(text);
    result.push_back(ordinary_key(ENTER));
    return result;
}

struct Outcome {
    int status = -1;
    std::vector<Screen> waits; // waits[0] is the start-up screen, waiting for the first key
    Screen final_screen;
};

const std::string X_PROMPT_ROW = padded("Enter the x-coordinate:");
const std::string Y_PROMPT_ROW = padded("Enter the y-coordinate:");
const std::string COMMAND_LINE_AT_ZERO =
    padded("New cell   Delete cell   Clear all        Run   Quit            Tick 0 ");
const std::string COMMAND_LINE_AT_ONE =
    padded("New cell   Delete cell   Clear all        Run   Quit            Tick 1 ");

class CommandLoopTest : public FakeHostTest {
  protected:
    // The fake terminal hands the program one chunk of keys each time it waits for input;
    // once the chunks are used up, input has ended. on_wait runs at each wait, before the
    // next chunk is queued, with the wait's number.
    Outcome run(std::vector<Keys> chunks, std::function<void(std::size_t)> on_wait = {},
                const std::vector<CellCoordinates>& start_cells = {}) {
        // Keys left over from an earlier run, such as those after a Quit, must not leak in.
        install_fake_host();
        fake_terminal.arriving = std::move(chunks);
        fake_terminal.on_sleep = std::move(on_wait);
        Outcome outcome;
        try {
            run_program(start_cells);
        } catch (const ProgramExit& ended) {
            outcome.status = ended.status;
        }
        outcome.waits = std::move(fake_terminal.sleeps);
        outcome.final_screen = screen();
        return outcome;
    }
};

char cell_on_screen(const Screen& s, int x, int y) {
    return static_cast<char>(s.at(Row{y}, Col{x}).ch);
}

bool same_cells(const Screen& a, const Screen& b) {
    return a.cells == b.cells;
}

TEST_F(CommandLoopTest, StartsWithTheEmptyFieldAndEndsWithStatusZeroWhenInputEnds) {
    Outcome out = run({});
    EXPECT_EQ(out.status, 0);
    ASSERT_EQ(out.waits.size(), 1u);
    const Screen& start = out.waits[0];
    EXPECT_EQ(row_text(start, 1), padded(std::string(75, '.') + " 1"));
    EXPECT_EQ(row_text(start, 23), COMMAND_LINE_AT_ZERO);
    EXPECT_EQ(start.at(Row{23}, Col{70}).fg, 3);
    EXPECT_EQ(start.fg, 7);
}

// Every key that is not another command opens the New-cell dialogue.
TEST_F(CommandLoopTest, NewCellKeysOpenTheDialogueAndPlaceALiveCell) {
    const std::pair<const char*, PcKey> new_cell_keys[] = {
        {"n", ordinary_key('n')},
        {"N", ordinary_key('N')},
        {"another letter", ordinary_key('z')},
        {"a digit", ordinary_key('5')},
        {"Space", ordinary_key(' ')},
        {"Enter", ordinary_key(ENTER)},
        {"Escape", ordinary_key(27)},
        {"Ctrl+C", ordinary_key(3)},
        {"Up", extended_key(SCAN_UP)},
        {"F1", extended_key(SCAN_F1)},
        // An extended key whose scan code is a command letter is still no command.
        {"Alt+Q", extended_key(16)},
        {"extended 'r'", extended_key('r')},
    };
    for (const auto& [name, key] : new_cell_keys) {
        SCOPED_TRACE(name);
        Outcome out = run({{key}, answer("5"), answer("6")});
        ASSERT_EQ(out.waits.size(), 4u);
        const Screen& asking_x = out.waits[1];
        EXPECT_EQ(row_text(asking_x, 23), X_PROMPT_ROW);
        EXPECT_EQ(asking_x.row, 23);
        EXPECT_EQ(asking_x.column, 24);
        EXPECT_EQ(row_text(out.waits[2], 23), Y_PROMPT_ROW);
        EXPECT_EQ(cell_on_screen(out.final_screen, 5, 6), 'X');
        EXPECT_EQ(row_text(out.final_screen, 23), COMMAND_LINE_AT_ZERO);
    }
}

TEST_F(CommandLoopTest, RunInBothCasesStepsOnceWithoutRedrawingTheScreen) {
    for (char key : {'r', 'R'}) {
        SCOPED_TRACE(key);
        // Marks outside the field show whether anything but the field and row 23 is written.
        Outcome out = run({typed(std::string(1, key))}, [](std::size_t wait) {
            if (wait != 0) return;
            mutable_screen().at(Row{22}, Col{40}).ch = '#';
            mutable_screen().at(Row{25}, Col{1}).ch = '#';
            mutable_screen().at(Row{3}, Col{76}).ch = '#';
            mutable_screen().at(Row{10}, Col{30}).ch = '#';
        });
        ASSERT_EQ(out.waits.size(), 2u);
        const Screen& after = out.waits[1];
        EXPECT_EQ(row_text(after, 23), COMMAND_LINE_AT_ONE);
        EXPECT_EQ(after.at(Row{23}, Col{70}).fg, 3);
        EXPECT_EQ(after.at(Row{22}, Col{40}).ch, '#');
        EXPECT_EQ(after.at(Row{25}, Col{1}).ch, '#');
        EXPECT_EQ(after.at(Row{3}, Col{76}).ch, '#');
        // An empty field is redrawn cell by cell as dots.
        EXPECT_EQ(after.at(Row{10}, Col{30}).ch, '.');
        for (int y = 1; y <= 20; ++y)
            EXPECT_EQ(row_text(after, y).substr(0, 75), std::string(75, '.'));
    }
}

TEST_F(CommandLoopTest, RunAdvancesAPattern) {
    Outcome out = run({typed("n"), answer("10"), answer("5"), typed("n"), answer("11"), answer("5"),
                       typed("n"), answer("12"), answer("5"), typed("r")});
    const Screen& after = out.waits.back();
    EXPECT_EQ(cell_on_screen(after, 11, 4), 'X');
    EXPECT_EQ(cell_on_screen(after, 11, 5), 'X');
    EXPECT_EQ(cell_on_screen(after, 11, 6), 'X');
    EXPECT_EQ(cell_on_screen(after, 10, 5), '.');
    EXPECT_EQ(cell_on_screen(after, 12, 5), '.');
    EXPECT_EQ(row_text(after, 23), COMMAND_LINE_AT_ONE);
}

TEST_F(CommandLoopTest, DeleteInBothCasesKillsTheCell) {
    for (char key : {'d', 'D'}) {
        SCOPED_TRACE(key);
        Outcome out = run({typed("n"), answer("20"), answer("7"), typed(std::string(1, key)),
                           answer("20"), answer("7")});
        ASSERT_EQ(out.waits.size(), 7u);
        EXPECT_EQ(cell_on_screen(out.waits[4], 20, 7), 'X');
        EXPECT_EQ(row_text(out.waits[4], 23), X_PROMPT_ROW);
        EXPECT_EQ(row_text(out.waits[5], 23).substr(0, 23), "Enter the y-coordinate:");
        EXPECT_EQ(cell_on_screen(out.final_screen, 20, 7), '.');
        EXPECT_TRUE(same_cells(out.final_screen, out.waits[0]));
    }
}

TEST_F(CommandLoopTest, ClearAllInBothCasesRestartsAfterRuns) {
    for (char key : {'c', 'C'}) {
        SCOPED_TRACE(key);
        Outcome out =
            run({typed("n"), answer("30"), answer("10"), typed("n"), answer("31"), answer("10"),
                 typed("n"), answer("32"), answer("10"), typed("rrr"), typed(std::string(1, key))});
        const Screen& before_clear = out.waits[out.waits.size() - 2];
        EXPECT_EQ(row_text(before_clear, 23).substr(64, 7), "Tick 3 ");
        EXPECT_EQ(cell_on_screen(before_clear, 31, 9), 'X');
        EXPECT_TRUE(same_cells(out.final_screen, out.waits[0]));
    }
}

// A pattern from the command line is on the first screen at generation 0, runs like any
// cells, and is gone after Clear all.
TEST_F(CommandLoopTest, StartCellsAreDrawnFirstAndClearAllDropsThem) {
    const std::vector<CellCoordinates> blinker{{74, 20}, {75, 20}, {73, 20}};
    Outcome out = run({typed("r"), typed("c")}, {}, blinker);
    ASSERT_EQ(out.waits.size(), 3u);
    const Screen& start = out.waits[0];
    EXPECT_EQ(row_text(start, 20).substr(0, 75), std::string(72, '.') + "XXX");
    EXPECT_EQ(row_text(start, 19).substr(0, 75), std::string(75, '.'));
    EXPECT_EQ(row_text(start, 23), COMMAND_LINE_AT_ZERO);
    // One Run turns the blinker upright against the bottom edge: only two cells remain.
    const Screen& after_run = out.waits[1];
    EXPECT_EQ(row_text(after_run, 19).substr(0, 75), std::string(73, '.') + "X.");
    EXPECT_EQ(row_text(after_run, 20).substr(0, 75), std::string(73, '.') + "X.");
    EXPECT_EQ(row_text(after_run, 23), COMMAND_LINE_AT_ONE);
    EXPECT_EQ(row_text(out.final_screen, 20).substr(0, 75), std::string(75, '.'));
    EXPECT_EQ(row_text(out.final_screen, 23), COMMAND_LINE_AT_ZERO);
}

TEST_F(CommandLoopTest, QuitInBothCasesEndsAtOnceLeavingTheScreen) {
    for (char key : {'q', 'Q'}) {
        SCOPED_TRACE(key);
        // The last chunk must never be handed over: the program has ended before it.
        Outcome out = run({typed("r"), typed(std::string(1, key) + "n"), typed("r")});
        EXPECT_EQ(out.status, 0);
        ASSERT_EQ(out.waits.size(), 2u);
        EXPECT_TRUE(same_cells(out.final_screen, out.waits[1]));
        EXPECT_EQ(out.final_screen.row, out.waits[1].row);
        EXPECT_EQ(out.final_screen.column, out.waits[1].column);
        EXPECT_EQ(row_text(out.final_screen, 23), COMMAND_LINE_AT_ONE);
    }
}

TEST_F(CommandLoopTest, RefusedXAnswersAskForXAgain) {
    for (const char* refused : {"0", "76", "-3", "2.5", ""}) {
        SCOPED_TRACE(refused);
        Outcome out = run({typed("n"), answer(refused), answer("3"), answer("4")});
        ASSERT_EQ(out.waits.size(), 5u);
        // The whole row is blanked again, the refused answer with it.
        EXPECT_EQ(row_text(out.waits[2], 23), X_PROMPT_ROW);
        EXPECT_EQ(out.waits[2].column, 24);
        EXPECT_EQ(row_text(out.waits[3], 23).substr(0, 23), "Enter the y-coordinate:");
        EXPECT_EQ(cell_on_screen(out.final_screen, 3, 4), 'X');
    }
}

TEST_F(CommandLoopTest, XWithAZeroFractionIsAccepted) {
    Outcome out = run({typed("n"), answer("7.0"), answer("2")});
    ASSERT_EQ(out.waits.size(), 4u);
    // Only the answer's columns 24 to 26 are blanked before y is asked.
    EXPECT_EQ(row_text(out.waits[2], 23), Y_PROMPT_ROW);
    EXPECT_EQ(cell_on_screen(out.final_screen, 7, 2), 'X');
}

TEST_F(CommandLoopTest, RefusedYAnswersBlankOnlyTheAnswerAndKeepX) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "Enter the y-coordinate:"},
        {"21", "Enter the y-coordinate:"},
        // Columns 24 to 26 are blanked; the fourth character of the answer stays.
        {"19.5", "Enter the y-coordinate:   5"},
    };
    for (const auto& [refused, row_after] : cases) {
        SCOPED_TRACE(refused);
        Outcome out = run({typed("n"), answer("9"), answer(refused), answer("4")});
        ASSERT_EQ(out.waits.size(), 5u);
        EXPECT_EQ(row_text(out.waits[3], 23), padded(row_after));
        EXPECT_EQ(out.waits[3].column, 24);
        EXPECT_EQ(cell_on_screen(out.final_screen, 9, 4), 'X');
    }
}

TEST_F(CommandLoopTest, NewAndDeleteReachEveryCorner) {
    const std::pair<int, int> corners[] = {{1, 1}, {75, 1}, {1, 20}, {75, 20}};
    for (auto [x, y] : corners) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        Outcome out = run({typed("n"), answer(std::to_string(x)), answer(std::to_string(y)),
                           typed("d"), answer(std::to_string(x)), answer(std::to_string(y))});
        ASSERT_EQ(out.waits.size(), 7u);
        EXPECT_EQ(cell_on_screen(out.waits[3], x, y), 'X');
        EXPECT_EQ(cell_on_screen(out.final_screen, x, y), '.');
    }
}

TEST_F(CommandLoopTest, DeleteOfADeadCellAfterARefusedYStillRedrawsTheWholeScreen) {
    // A non-number gets "Redo from start", which scrolls the screen; only a full redraw
    // puts the field back where it belongs.
    Outcome out = run({typed("d"), answer("40"), answer("abc"), answer("25"), answer("10")});
    ASSERT_EQ(out.waits.size(), 6u);
    EXPECT_FALSE(same_cells(out.waits[3], out.waits[0]));
    EXPECT_TRUE(same_cells(out.final_screen, out.waits[0]));
    EXPECT_EQ(cell_on_screen(out.final_screen, 40, 10), '.');
}

} // namespace
