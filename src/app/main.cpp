// Entry point: puts the terminal in charge of the console, then runs the game, which
// ends the program itself (Quit, the fatal stop, or the end of input).
#include "terminal/terminal_host.hpp"
#include "ui/command_loop.hpp"

int main() {
    start_terminal();
    run_program();
}
