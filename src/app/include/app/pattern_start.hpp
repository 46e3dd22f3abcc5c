// The pattern the game starts with and the file the field is saved to, from the command
// line: checked and read before the terminal is touched.
#pragma once

#include "patterns/placement.hpp"
#include "ui/command_loop.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PatternOptions {
    // Empty: the game starts with the empty field.
    std::string pattern_path;
    // The cell of the pattern's top-left corner; no value: centred.
    std::optional<FieldCell> at;
    // Empty: nothing is saved.
    std::string save_path;
};

// "X,Y" naming a field cell: whole numbers, X from 1 to FIELD_WIDTH, Y from 1 to
// FIELD_HEIGHT. No value for anything else.
std::optional<FieldCell> parse_field_cell(std::string_view text);

// Reads and places the pattern and makes sure the save file can be created. Returns the
// one line that refuses the start (without the program's name), or "" with start_cells
// holding the pattern's live cells.
std::string prepare_start(const PatternOptions& options, std::vector<CellCoordinates>& start_cells);
