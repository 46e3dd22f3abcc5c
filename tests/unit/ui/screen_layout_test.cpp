// The screen layout: the start-up screen cell by cell, the counter, cursor and colour left behind.
#include "ui/screen_layout.hpp"

#include "console/screen_model.hpp"
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "core/board.hpp"
#include "core/generation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Each row padded to 80 columns.
std::array<std::string, SCREEN_ROWS> startup_rows() {
    // Rows that get no text below, such as 22 and 24, stay 80 blanks, so stray output there fails
    // the comparison too.
    std::array<std::string, SCREEN_ROWS> rows;
    for (std::string& row : rows)
        row.assign(80, ' ');
    // Takes 1-based screen positions and shifts them to the 0-based array and string. As many
    // characters are replaced as inserted, so a row stays 80 long as long as the text ends by
    // column 80.
    auto put = [&rows](int row, int column, const std::string& text) {
        rows[row - 1].replace(column - 1, text.size(), text);
    };
    for (int y = 1; y <= 20; ++y)
        put(y, 1, std::string(75, '.'));
    put(1, 77, "1");
    put(5, 77, "5");
    put(10, 77, "10");
    put(15, 77, "15");
    put(20, 77, "20");
    put(21, 1, "1        10        20        30        40        50        60        70");
    put(23, 1, "New cell   Delete cell   Clear all        Run   Quit");
    // The number carries a blank on both sides: "Tick" fills columns 65 to 68, then blank, 0 and
    // blank fill 69 to 71.
    put(23, 65, "Tick 0 ");
    return rows;
}

// Keeps trailing blanks, so the result is a full row and string index i is column i + 1.
std::string row_text(int row) {
    std::string text;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        text += static_cast<char>(screen().at(Row{row}, Col{column}).ch);
    }
    return text;
}

class ScreenLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_board();
        reset_screen_model();
    }
    // The board and the screen model outlive a test, so both are reset again for whatever runs
    // next.
    void TearDown() override { SetUp(); }
};

TEST_F(ScreenLayoutTest, StartUpScreenCellByCell) {
    draw_full_screen();
    draw_command_line(0.0f);

    const auto rows = startup_rows();
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        EXPECT_EQ(row_text(row), rows[row - 1]);

    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            int expected = 7;
            if (row == 23) {
                // The first letters of New, Delete, Clear, Run and Quit; the rest of each label
                // stays in colour 7.
                if (column == 1 || column == 12 || column == 26 || column == 43 || column == 49) {
                    expected = 4;
                }
                // Colour 3 covers the number together with its two blanks, but not the word
                // "Tick".
                if (column >= 69 && column <= 71) expected = 3;
            }
            EXPECT_EQ(screen().at(Row{row}, Col{column}).fg, expected)
                << "row " << row << " col " << column;
            EXPECT_EQ(screen().at(Row{row}, Col{column}).bg, 0)
                << "row " << row << " col " << column;
        }
    }
}

TEST_F(ScreenLayoutTest, LiveCellsInTheCornersOfTheField) {
    set_cell(1, 1, LIVE_GLYPH);
    // Board calls take x before y, the reverse of Row and Col: this is row 20, column 75.
    set_cell(75, 20, LIVE_GLYPH);
    draw_full_screen();
    EXPECT_EQ(screen().at(Row{1}, Col{1}).ch, 'X');
    EXPECT_EQ(screen().at(Row{1}, Col{2}).ch, '.');
    // Columns 71 to 80: four dots, the live cell in 75, a gap, then the row label from 77.
    EXPECT_EQ(row_text(20).substr(70, 10), "....X 20  ");
}

TEST_F(ScreenLayoutTest, CounterOfThreeDigits) {
    draw_full_screen();
    draw_command_line(123.0f);
    EXPECT_EQ(row_text(23).substr(64, 10), "Tick 123  ");
    // Two more digits than at start-up widen the coloured field from 69-71 to 69-73, and the
    // cursor stops just after it, in 74.
    for (int column = 69; column <= 73; ++column)
        EXPECT_EQ(screen().at(Row{23}, Col{column}).fg, 3);
    EXPECT_EQ(screen().at(Row{23}, Col{74}).fg, 7);
    EXPECT_EQ(screen().row, 23);
    EXPECT_EQ(screen().column, 74);
}

TEST_F(ScreenLayoutTest, CursorAndColourLeftBehind) {
    // A colour other than the usual 7, so a redraw that selected its own would show.
    set_foreground(5);
    draw_full_screen();
    // The full redraw selects no colour of its own.
    EXPECT_EQ(screen().fg, 5);
    EXPECT_EQ(screen().at(Row{1}, Col{1}).fg, 5);
    EXPECT_EQ(screen().row, 21);
    EXPECT_EQ(screen().column, 1);

    draw_command_line(0.0f);
    EXPECT_EQ(screen().fg, 7);
    EXPECT_EQ(screen().row, 23);
    EXPECT_EQ(screen().column, 72);

    // The command line left 7 in force; 2 shows that a single cell is drawn in the current colour
    // and leaves it so.
    set_foreground(2);
    draw_cell(75, 20, LIVE_GLYPH);
    EXPECT_EQ(screen().at(Row{20}, Col{75}).ch, 'X');
    EXPECT_EQ(screen().at(Row{20}, Col{75}).fg, 2);
    EXPECT_EQ(screen().fg, 2);
    EXPECT_EQ(screen().row, 21);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(ScreenLayoutTest, CommandLineWritesOverTheRowWithoutClearingIt) {
    // Index 22 is row 23. The filler survives wherever the command line writes nothing: columns 53
    // to 64 and 72 to 80.
    for (Cell& cell : mutable_screen().cells[22])
        cell.ch = '#';
    draw_command_line(0.0f);
    EXPECT_EQ(row_text(23),
              "New cell   Delete cell   Clear all        Run   Quit############Tick 0 #########");

    // A copy, so the second drawing can't change what it is compared with.
    const Screen before = screen();
    draw_command_line(0.0f);
    EXPECT_EQ(screen().cells, before.cells);
}

} // namespace

// A generation drawn through the layout's cell drawing, as the command loop installs it.
TEST_F(ScreenLayoutTest, GenerationDrawsInTheColourInForceAndSelectsNone) {
    set_cell_drawer(draw_cell);
    set_foreground(5);
    // The board is empty here, so the dots checked below show that dead cells are drawn as well.
    step_generation();
    // The drawer stays installed between calls, so it is removed before a later test can step a
    // generation.
    set_cell_drawer(nullptr);
    EXPECT_EQ(screen().at(Row{1}, Col{1}).ch, '.');
    EXPECT_EQ(screen().at(Row{1}, Col{1}).fg, 5);
    EXPECT_EQ(screen().at(Row{20}, Col{75}).fg, 5);
    EXPECT_EQ(screen().fg, 5);
    // The last cell drawn is (75, 20), ended as a line of its own.
    EXPECT_EQ(screen().row, 21);
    EXPECT_EQ(screen().column, 1);
}
