// Updates of the game's screen, as the real program draws them, and what showing each
// costs: the bytes the presenter sends, the floor, and whether the replay matches.
#pragma once

#include "console/screen_model.hpp"
#include "output/presenter.hpp"

#include <cstddef>
#include <string>
#include <vector>

struct ShownFrame {
    Screen screen;
    TerminalSize size;
};

struct Update {
    std::string name;
    // Every screen the program waited on, in turn; those from `measured` on are the update.
    std::vector<ShownFrame> frames;
    std::size_t measured = 0;
};

// The first frame, a blinker step (not the first), a glider step, a step of a field 40%
// alive, a whole New cell dialogue key by key, Clear all on a full field, and the repaint
// after the terminal grows.
std::vector<Update> presenter_updates();
inline constexpr int PRESENTER_UPDATES = 7;

struct UpdateFigures {
    std::size_t bytes = 0;
    int floor = 0;
    // The floor is exact for every frame of the update.
    bool exact = true;
    // "" when every frame, replayed into a terminal emulator, shows the model's screen.
    std::string wrong;
    double ratio() const { return floor > 0 ? static_cast<double>(bytes) / floor : 1.0; }
};

// Shows every frame through a fresh presenter into an emulator that got the session's
// setup (not counted), and adds up the figures of the measured frames.
UpdateFigures measure_update(const Update& update);
