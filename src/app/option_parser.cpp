// Command-line options read the GNU way: short and long forms, bundling, values, "--".
#include "app/option_parser.hpp"

#include "patterns/utf8.hpp"

#include <algorithm>
#include <cstdio>

namespace {

// The test for 0 keeps an option without a short form from matching a NUL character in the bundle.
// The pointer returned points into specs.
const OptionSpec* find_short(std::span<const OptionSpec> specs, char name) {
    for (const OptionSpec& rule : specs)
        if (rule.short_name != 0 && rule.short_name == name) return &rule;
    return nullptr;
}

// The option a long name (or an unambiguous prefix of one) names; a list of the candidates
// when it names several.
const OptionSpec* find_long(std::span<const OptionSpec> specs, std::string_view name,
                            std::string& candidates) {
    const OptionSpec* found = nullptr;
    int matches = 0;
    for (const OptionSpec& rule : specs) {
        // An exact name wins at once, even where it is also the beginning of a longer one, so
        // adding a longer option cannot make an existing name ambiguous.
        if (rule.long_name == name) return &rule;
        if (rule.long_name.starts_with(name)) {
            found = &rule;
            ++matches;
            candidates += " '--" + std::string(rule.long_name) + "'";
        }
    }
    // A single match also leaves its name in candidates, so the caller may read the list only
    // after a null result, where empty means unknown and filled means ambiguous. An empty name, as
    // in "--=x", is a prefix of every option.
    return matches == 1 ? found : nullptr;
}

// Reads one "--name" or "--name=value" argument; may take the next argument as its value.
void read_long(std::span<const std::string_view> arguments, std::size_t& index,
               std::span<const OptionSpec> specs, ParsedArguments& parsed) {
    const std::string_view body = arguments[index].substr(2);
    const std::size_t equals = body.find('=');
    // Without "=" the position is npos, and substr then takes the whole body.
    const std::string_view name = body.substr(0, equals);
    std::string candidates;
    const OptionSpec* rule = find_long(specs, name, candidates);
    if (rule == nullptr) {
        // Cuts off the value, so "--bogus=1" is reported as '--bogus'.
        const std::string shown = printable_argument(arguments[index].substr(0, 2 + name.size()));
        parsed.error = candidates.empty()
                           ? "unrecognized option '" + shown + "'"
                           : "option '" + shown + "' is ambiguous; possibilities:" + candidates;
        return;
    }
    // Later messages give the full name even when a prefix was typed: "--he=x" is reported as
    // '--help'.
    const std::string full = "--" + std::string(rule->long_name);
    if (!rule->takes_value) {
        if (equals != std::string_view::npos)
            parsed.error = "option '" + full + "' doesn't allow an argument";
        else
            parsed.options.push_back({rule->long_name, ""});
        return;
    }
    if (equals != std::string_view::npos) {
        // Only the first "=" separates, so "--save=a=b" gives "a=b". "--save=" gives an empty
        // value, which is left for the caller to judge.
        parsed.options.push_back({rule->long_name, std::string(body.substr(equals + 1))});
    } else if (index + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like: "--save --help" names a file
        // "--help". Raising index here keeps the main loop from reading it again.
        parsed.options.push_back({rule->long_name, std::string(arguments[++index])});
    } else {
        parsed.error = "option '" + full + "' requires an argument";
    }
}

// Reads one "-abc" argument: a bundle of short options, the last of which may take a value.
void read_shorts(std::span<const std::string_view> arguments, std::size_t& index,
                 std::span<const OptionSpec> specs, ParsedArguments& parsed) {
    const std::string_view bundle = arguments[index];
    for (std::size_t at = 1; at < bundle.size(); ++at) {
        const OptionSpec* rule = find_short(specs, bundle[at]);
        if (rule == nullptr) {
            // Shows one byte of the bundle, so the first byte of a longer UTF-8 character comes
            // out as \xHH.
            parsed.error = "invalid option -- '" + printable_argument(bundle.substr(at, 1)) + "'";
            return;
        }
        if (!rule->takes_value) {
            // Letters before a bad one stay recorded: "-hx" gives both help and an error.
            parsed.options.push_back({rule->long_name, ""});
            continue;
        }
        if (at + 1 < bundle.size()) {
            // The rest of the bundle is the value as it stands, even if its letters are options
            // themselves.
            parsed.options.push_back({rule->long_name, std::string(bundle.substr(at + 1))});
        } else if (index + 1 < arguments.size()) {
            parsed.options.push_back({rule->long_name, std::string(arguments[++index])});
        } else {
            parsed.error = "option requires an argument -- '" + std::string(1, bundle[at]) + "'";
        }
        return;
    }
}

} // namespace

ParsedArguments parse_options(std::span<const std::string_view> arguments,
                              std::span<const OptionSpec> specs) {
    ParsedArguments parsed;
    bool options_ended = false;
    // The readers may move index on past a value they took. The first error ends the loop, so
    // later arguments are not looked at.
    for (std::size_t index = 0; index < arguments.size() && parsed.error.empty(); ++index) {
        const std::string_view argument = arguments[index];
        // An empty argument does not start with "-" and so becomes an operand. "-" must be caught
        // here, before the branch for short options.
        if (options_ended || argument == "-" || !argument.starts_with('-')) {
            parsed.operands.emplace_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument.starts_with("--")) {
            read_long(arguments, index, specs, parsed);
        } else {
            read_shorts(arguments, index, specs, parsed);
        }
    }
    return parsed;
}

std::string printable_argument(std::string_view argument) {
    std::string shown;
    const auto escape = [&](std::string_view bytes) {
        for (char byte : bytes) {
            // Room for the backslash, the x, two digits and the closing NUL. The cast to unsigned
            // char below keeps a byte such as 0x9F from being widened as a negative number, which
            // would print more than two digits.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
            shown += escaped;
        }
    };
    for (std::size_t at = 0; at < argument.size();) {
        const auto byte = static_cast<unsigned char>(argument[at]);
        // A byte that starts no UTF-8 character is escaped alone: raw 0x80..0x9F are C1
        // controls to a terminal that reads 8-bit codes, and no terminal shows the others
        // as what the name holds.
        const std::size_t length = std::max<std::size_t>(utf8_length(argument, at), 1);
        const std::string_view character = argument.substr(at, length);
        // A C1 control encoded in UTF-8 is well formed, so it needs its own test. It is escaped
        // byte by byte: U+009B becomes \xC2\x9B.
        const bool control = byte < 0x20 || byte == 0x7F || utf8_length(argument, at) == 0 ||
                             is_encoded_c1(argument, at, length);
        if (control) {
            escape(character);
        } else {
            shown += character;
        }
        // The length is at least 1, so the loop moves on even over malformed bytes.
        at += length;
    }
    return shown;
}
