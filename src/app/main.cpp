// Entry point: reads the command line and the start pattern without touching the terminal,
// then puts the terminal in charge of the console and runs the game, which ends the program
// itself (Quit, the fatal stop, or the end of input).
#include "app/command_line.hpp"
#include "app/field_save.hpp"
#include "app/pattern_start.hpp"
#include "tty/host.hpp"
#include "ui/command_loop.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv);
    if (command_line.request != Request::PLAY)
        return answer_command_line(command_line, stdout, stderr);

    // A pattern or a save file that will not do is refused before the game, in one line.
    StartState start;
    const std::string refusal = prepare_start(command_line.patterns, start);
    if (!refusal.empty()) {
        std::fprintf(stderr, "textlife: %s\n", refusal.c_str());
        return USAGE_FAULT_STATUS;
    }
    if (!command_line.patterns.save_path.empty())
        save_field_at_exit(command_line.patterns.save_path, start.notes);

    start_terminal();
    run_program(start.cells, start.tick);
}
