// Command-line options read the GNU way: short and long forms, bundling, values, "--".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option the program knows.
struct OptionSpec {
    std::string_view long_name; // without the leading "--"
    char short_name = 0;        // 0 when there is no short form
    bool takes_value = false;
};

// An option as given, under its long name; value is "" when it takes none.
struct GivenOption {
    std::string_view long_name;
    std::string value;
};

struct ParsedArguments {
    // Options in the order given, up to the first fault.
    std::vector<GivenOption> options;
    // Everything that is not an option: arguments anywhere among the options, "-" alone,
    // and every argument after "--".
    std::vector<std::string> operands;
    // The first fault as one line without the program's name, "" when there is none.
    std::string error;
};

// Reads the arguments after the program's name. A long option may be shortened to any
// prefix that names only one option; a value follows "=" or comes as the next argument
// (for a short option also glued to it: -sFILE).
ParsedArguments parse_options(std::span<const std::string_view> arguments,
                              std::span<const OptionSpec> specs);

// The argument as it may be shown on a terminal: control characters (C0, DEL and C1, raw
// or UTF-8-encoded) and every other byte that is not part of well-formed UTF-8 written as
// \xHH, so that no argument can become an escape sequence.
std::string printable_argument(std::string_view argument);
