// Entry point: reads the command line without touching the terminal, then puts the terminal
// in charge of the console and runs the game, which ends the program itself (Quit, the fatal
// stop, or the end of input).
#include "app/command_line.hpp"
#include "terminal/terminal_host.hpp"
#include "ui/command_loop.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv);
    if (command_line.request != Request::PLAY)
        return answer_command_line(command_line, stdout, stderr);
    start_terminal();
    run_program();
}
