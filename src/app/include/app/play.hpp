// The program from its command line to the game, on whichever host goes beneath the console.
#pragma once

#include "app/pattern_start.hpp"

// Puts a host beneath the console, once the start is known to be good.
using HostStarter = void (*)(const StartState& start);

// Answers help, version and faults; reads the start pattern and checks the save file
// before anything is shown, refusing a bad one in one line on standard error; then starts
// the host and runs the game, which ends the program itself. Returns only the status of an
// answer or a refusal.
int play_from_command_line(int argc, char** argv, HostStarter start_host);
