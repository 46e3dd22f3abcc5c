// Entry point: reads the command line and the start pattern without touching the terminal,
// then puts the terminal in charge of the console and runs the game, which ends the program
// itself (Quit, the fatal stop, or the end of input).
#include "app/play.hpp"
#include "tty/host.hpp"

int main(int argc, char** argv) {
    return play_from_command_line(argc, argv, [](const StartState&) { start_terminal(); });
}
