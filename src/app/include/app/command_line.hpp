// What the command line asks for, and the answers that need no terminal: help, version, errors.
#pragma once

#include "app/pattern_start.hpp"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class Request { PLAY, SHOW_HELP, SHOW_VERSION, REFUSE };

struct CommandLine {
    Request request = Request::PLAY;
    // Why the command line is refused (REFUSE): one line without the program's name.
    std::string error;
    // The pattern file to start with, where to place it, and where to save the field.
    PatternOptions patterns;
};

// The exit status of a refused command line, as GNU programs use for a usage fault.
inline constexpr int USAGE_FAULT_STATUS = 2;
// The exit status when the help or the version could not be written.
inline constexpr int WRITE_FAULT_STATUS = 1;

// Reads the arguments after the program's name. The first of --help, --version or a fault
// decides, in the order given; a later fault does not undo an earlier --help.
CommandLine read_command_line(std::span<const std::string_view> arguments);
// The same for main's argc and argv.
CommandLine read_command_line(int argc, const char* const* argv);

std::string help_text();
std::string version_text();

// Answers a request other than PLAY on the given streams (the help and the version on out,
// a fault with a pointer to --help on err) and gives the exit status.
int answer_command_line(const CommandLine& command_line, std::FILE* out, std::FILE* err);
