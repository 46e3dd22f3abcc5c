// The program from its command line to the game, on whichever host goes beneath the console.
#include "app/play.hpp"

#include "app/command_line.hpp"
#include "app/field_save.hpp"

#include <cstdio>
#include <string>

int play_from_command_line(int argc, char** argv, HostStarter start_host) {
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

    start_host(start);
    run_program(start.cells, start.tick);
}
