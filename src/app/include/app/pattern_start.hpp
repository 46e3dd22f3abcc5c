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
    // No value: the game starts with the empty field. An empty name is a file that is
    // not there.
    std::optional<std::string> pattern_path;
    // The cell of the pattern's top-left corner; no value: centred.
    std::optional<FieldCell> at;
    // Empty: nothing is saved.
    std::string save_path;
};

// "X,Y" naming a field cell: whole numbers, X from 1 to FIELD_WIDTH, Y from 1 to
// FIELD_HEIGHT. No value for anything else.
std::optional<FieldCell> parse_field_cell(std::string_view text);

// How the game starts: from the pattern file, if one was given.
struct StartState {
    std::vector<CellCoordinates> cells;
    // The generation the file was saved at, as far as the counter counts; else 0.
    float tick = 0.0f;
    // The file's name, author and comment lines, for the save.
    std::vector<std::string> notes;
};

// The largest generation the counter holds exactly, where it stops.
inline constexpr float MAX_TICK = 16'777'216.0f;

// Reads and places the pattern and makes sure the save file can be written. Returns the
// one line that refuses the start (without the program's name), or "" with start filled.
std::string prepare_start(const PatternOptions& options, StartState& start);
