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
    // The sequences the terminal is known to carry beyond every terminal's.
    TerminalRepertoire repertoire;
    // Every screen the program waited on, in turn; those from `measured` on are the update.
    std::vector<ShownFrame> frames;
    std::size_t measured = 0;
};

// The first frame, a blinker step (not the first), a glider step, a step of a field 40%
// alive, a whole New cell dialogue key by key, Clear all on a full field, and the repaint
// after the terminal grows; then the blinker's steps 2 to 4; all with the moves every
// terminal has, and again on a terminal that carries REP and DECSC/DECRC (xterm) for the
// first frame, the repaint and the steps; then runs of steps: the blinker's 4 to 7, the
// field's 2 to 4 and the glider's 5 to 8, each with both.
std::vector<Update> presenter_updates();
inline constexpr int PRESENTER_UPDATES = 20;

struct UpdateFigures {
    std::size_t bytes = 0;
    // Where the terminal carries DECSC, the floor with the saved cursor wherever it serves
    // each frame best.
    int floor = 0;
    // Frames measured.
    int frames = 0;
    // The floor is exact for every frame of the update.
    bool exact = true;
    // "" when every frame, replayed into a terminal emulator, shows the model's screen.
    std::string wrong;
    double ratio() const { return floor > 0 ? static_cast<double>(bytes) / floor : 1.0; }
    double mean() const { return frames > 0 ? static_cast<double>(bytes) / frames : 0.0; }
};

// Shows every frame through a fresh presenter into an emulator that got the session's
// setup (not counted), and adds up the figures of the measured frames.
UpdateFigures measure_update(const Update& update);
