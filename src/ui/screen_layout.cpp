// The screen layout: the field, its axis labels and the command line with the counter.
#include "ui/screen_layout.hpp"

#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "core/board.hpp"

#include <array>
#include <string_view>

namespace {

struct Label {
    int place; // the column on the x axis, the row on the y axis
    std::string_view text;
};

constexpr std::array<Label, 8> X_LABELS{
    {{1, "1"}, {10, "10"}, {20, "20"}, {30, "30"}, {40, "40"}, {50, "50"}, {60, "60"}, {70, "70"}}};

constexpr std::array<Label, 5> Y_LABELS{{{1, "1"}, {5, "5"}, {10, "10"}, {15, "15"}, {20, "20"}}};

struct MenuPiece {
    std::string_view text;
    int colour;
};

// The trailing spaces are part of the texts: they place each command name.
constexpr std::array<MenuPiece, 10> MENU_PIECES{{{"N", MENU_KEY_COLOR},
                                                 {"ew cell   ", NORMAL_COLOR},
                                                 {"D", MENU_KEY_COLOR},
                                                 {"elete cell   ", NORMAL_COLOR},
                                                 {"C", MENU_KEY_COLOR},
                                                 {"lear all        ", NORMAL_COLOR},
                                                 {"R", MENU_KEY_COLOR},
                                                 {"un   ", NORMAL_COLOR},
                                                 {"Q", MENU_KEY_COLOR},
                                                 {"uit", NORMAL_COLOR}}};

constexpr std::string_view TICK_LABEL = "Tick";

} // namespace

void draw_full_screen() {
    clear_screen();
    for (int y = 1; y <= FIELD_HEIGHT; ++y) {
        for (int x = 1; x <= FIELD_WIDTH; ++x)
            draw_cell(x, y, get_cell(x, y));
    }
    for (const Label& label : X_LABELS) {
        move_cursor(Row{X_LABEL_ROW}, Col{label.place});
        write_text_line(label.text);
    }
    for (const Label& label : Y_LABELS) {
        move_cursor(Row{label.place}, Col{Y_LABEL_COLUMN});
        write_text_line(label.text);
    }
}

void draw_command_line(float tick) {
    move_cursor(Row{COMMAND_ROW}, Col{1});
    for (std::size_t i = 0; i < MENU_PIECES.size(); ++i) {
        set_foreground(MENU_PIECES[i].colour);
        if (i + 1 == MENU_PIECES.size()) {
            write_text_line(MENU_PIECES[i].text);
        } else {
            write_text(MENU_PIECES[i].text);
        }
    }
    move_cursor(Row{COMMAND_ROW}, Col{TICK_LABEL_COLUMN});
    write_text(TICK_LABEL);
    set_foreground(TICK_COLOR);
    write_number(tick);
    // Whatever is drawn next (the cells of a generation) appears in the normal colour.
    set_foreground(NORMAL_COLOR);
}

void draw_cell(int x, int y, char glyph) {
    move_cursor(Row{y}, Col{x});
    write_text_line(std::string_view(&glyph, 1));
}
