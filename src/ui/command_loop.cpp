// The command loop: start sequence, one key per command, and the coordinate dialogue.
#include "ui/command_loop.hpp"

#include "console/host.hpp"
#include "console/keyboard.hpp"
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "core/board.hpp"
#include "core/generation.hpp"
#include "ui/screen_layout.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view X_PROMPT = "Enter the x-coordinate:";
constexpr std::string_view Y_PROMPT = "Enter the y-coordinate:";
// Blanks columns 1 to Y_LABEL_COLUMN of the command row, the menu and the counter with them.
constexpr std::string_view COMMAND_ROW_BLANK =
    "                                                                             ";
static_assert(COMMAND_ROW_BLANK.size() == Y_LABEL_COLUMN);
// Blanks the three columns after the prompt, where the x answer stands, before y is asked.
constexpr std::string_view ANSWER_BLANK = "   ";
constexpr int ANSWER_COLUMN = static_cast<int>(X_PROMPT.size()) + 1;
static_assert(X_PROMPT.size() == Y_PROMPT.size());

enum class Command { new_cell, delete_cell, clear_all, run, quit };

// Exact, case-sensitive, whole-string matches; every other key (other characters, control
// codes, the two-character extended keys) places a cell.
Command command_for(const std::string& key) {
    if (key == "N" || key == "n") return Command::new_cell;
    if (key == "D" || key == "d") return Command::delete_cell;
    if (key == "C" || key == "c") return Command::clear_all;
    if (key == "R" || key == "r") return Command::run;
    if (key == "Q" || key == "q") return Command::quit;
    return Command::new_cell;
}

void start_sequence(const std::vector<CellCoordinates>& start_cells = {}, float start_tick = 0.0f) {
    set_tick(start_tick);
    clear_board();
    for (const CellCoordinates& cell : start_cells)
        set_cell(cell.x, cell.y, LIVE_GLYPH);
    draw_full_screen();
}

// Sleeps between polls rather than spinning; wait_for_key ends the program when input ends.
std::string next_key() {
    std::string key;
    while (key.empty()) {
        key = poll_key();
        if (key.empty()) wait_for_key();
    }
    return key;
}

// A whole number from low to high. A NaN fails here too, since it equals nothing.
bool is_whole_in_range(float value, float low, float high) {
    return value >= low && value <= high && value == std::floor(value);
}

void edit_cell(char glyph) {
    CellCoordinates cell = ask_cell_coordinates();
    set_cell(cell.x, cell.y, glyph);
    draw_full_screen();
}

} // namespace

void run_program(const std::vector<CellCoordinates>& start_cells, float start_tick) {
    // The generation step draws what it changes through the layout's cell drawing.
    set_cell_drawer(draw_cell);
    start_sequence(start_cells, start_tick);
    run_command_loop();
}

void run_command_loop() {
    for (;;) {
        draw_command_line(tick());
        switch (command_for(next_key())) {
        case Command::new_cell:
            edit_cell(LIVE_GLYPH);
            break;
        case Command::delete_cell:
            edit_cell(DEAD_GLYPH);
            break;
        case Command::clear_all:
            start_sequence();
            break;
        case Command::run:
            // No full redraw: the step draws the cells it assigned, the next pass the counter.
            step_generation();
            break;
        case Command::quit:
            end_program();
        }
    }
}

CellCoordinates ask_cell_coordinates() {
    float x = 0.0f;
    do {
        move_cursor(Row{COMMAND_ROW}, Col{1});
        write_text_line(COMMAND_ROW_BLANK);
        move_cursor(Row{COMMAND_ROW}, Col{1});
        x = input_number(X_PROMPT);
    } while (!is_whole_in_range(x, 1.0f, static_cast<float>(FIELD_WIDTH)));

    float y = 0.0f;
    do {
        move_cursor(Row{COMMAND_ROW}, Col{ANSWER_COLUMN});
        write_text_line(ANSWER_BLANK);
        move_cursor(Row{COMMAND_ROW}, Col{1});
        y = input_number(Y_PROMPT);
    } while (!is_whole_in_range(y, 1.0f, static_cast<float>(FIELD_HEIGHT)));

    return CellCoordinates{static_cast<int>(x), static_cast<int>(y)};
}

void end_program() {
    console_host().exit_program(0);
}
