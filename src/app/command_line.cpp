// What the command line asks for, and the answers that need no terminal: help, version, errors.
#include "app/command_line.hpp"

#include "app/option_parser.hpp"
#include "console/screen_model.hpp"
#include "core/board.hpp"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Every option the program knows; help_text() describes each.
constexpr std::array OPTIONS{
    OptionSpec{"help", 'h', false},
    OptionSpec{"version", 'V', false},
    OptionSpec{"at", 0, true},
    OptionSpec{"save", 0, true},
};

// The patterns part is left at its defaults, so options read before the fault do not reach the
// caller.
CommandLine refused(std::string error) {
    return {Request::REFUSE, std::move(error), {}};
}

// Writes all of text and flushes; false with errno set when the stream would not take it.
bool write_all(std::FILE* stream, std::string_view text) {
    // The flush belongs to the test: fwrite may only fill the stream's buffer, and a full device
    // then shows up when the buffer is written out. After a short fwrite the flush is skipped,
    // which leaves errno as the failed write set it.
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

} // namespace

// Goes over the parsed options twice, first for help and version, then for the values. In between
// comes the parser's own fault, and the rules about operands are checked last.
CommandLine read_command_line(std::span<const std::string_view> arguments) {
    const ParsedArguments parsed = parse_options(arguments, OPTIONS);
    // parsed.options ends at the first fault, so looking here before looking at the error keeps
    // the given order: "--help --bogus" shows the help, while "--bogus --help" never records help
    // and is refused. Help also wins over a bad value, as in "--at 0,0 --help", because values are
    // checked only in the second pass.
    for (const GivenOption& option : parsed.options) {
        if (option.long_name == "help") return {Request::SHOW_HELP, "", {}};
        if (option.long_name == "version") return {Request::SHOW_VERSION, "", {}};
    }
    if (!parsed.error.empty()) return refused(parsed.error);

    CommandLine command_line;
    PatternOptions& patterns = command_line.patterns;
    for (const GivenOption& option : parsed.options) {
        if (option.long_name == "at") {
            // A repeated --at or --save replaces the one before it, but each value must be valid
            // by itself: a bad first --at is refused even if a good one follows.
            patterns.at = parse_field_cell(option.value);
            if (!patterns.at) {
                return refused("invalid argument '" + printable_argument(option.value) +
                               "' for '--at': a field cell X,Y, X from 1 to " +
                               std::to_string(FIELD_WIDTH) + ", Y from 1 to " +
                               std::to_string(FIELD_HEIGHT));
            }
        } else if (option.long_name == "save") {
            // An empty name would save nothing without a word, as from an unset variable.
            if (option.value.empty()) return refused("option '--save' needs a file name");
            patterns.save_path = option.value;
        }
    }
    if (parsed.operands.size() > 1)
        return refused("extra operand '" + printable_argument(parsed.operands[1]) + "'");
    // The keys come from standard input, so it cannot be read for the pattern too.
    if (!parsed.operands.empty() && parsed.operands.front() == "-") {
        // The parser makes "-" an operand after "--" as well, so "-- -" ends here too. "./-"
        // passes because only the exact text "-" is compared.
        return refused(
            "standard input is the keyboard, so '-' cannot be a PATTERN (a file named - is ./-)");
    }
    // Without an operand the path keeps no value, which means the empty field. An operand of ""
    // still sets it, and so counts as a file name.
    if (!parsed.operands.empty()) patterns.pattern_path = parsed.operands.front();
    // Checked only once the operands are known, so --at may stand before or after the PATTERN.
    if (patterns.at && !patterns.pattern_path)
        return refused("option '--at' needs a PATTERN file to place");
    return command_line;
}

// Skips argv[0]. The views point into argv, and what the result keeps from them is copied into
// strings.
CommandLine read_command_line(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    for (int index = 1; index < argc; ++index)
        arguments.emplace_back(argv[index]);
    return read_command_line(arguments);
}

std::string help_text() {
    const auto size = [](int width, int height) {
        return std::to_string(width) + "x" + std::to_string(height);
    };
    // The sizes and key ranges come from the same constants the program is built with, so only the
    // fixed wording needs care when an option or a key changes.
    return "Usage: textlife [OPTION]... [PATTERN]\n"
           "Conway's Game of Life on a " +
           size(FIELD_WIDTH, FIELD_HEIGHT) + " field of an " + size(SCREEN_COLUMNS, SCREEN_ROWS) +
           " colour text screen, one\n"
           "generation per key press. It needs a terminal of at least " +
           size(SMALLEST_TERMINAL_COLUMNS, SMALLEST_TERMINAL_ROWS) +
           ".\n"
           "The field starts empty, or with the PATTERN file (RLE, plaintext, Life 1.05 or\n"
           "Life 1.06) placed in its middle.\n"
           "\n"
           "Keys:\n"
           "  N  New cell: asks for x (1-" +
           std::to_string(FIELD_WIDTH) + ") and y (1-" + std::to_string(FIELD_HEIGHT) +
           ") and makes that cell live\n"
           "  D  Delete cell: asks the same and makes the cell dead\n"
           "  C  Clear all: every cell dead, the counter back to 0\n"
           "  R  Run: exactly one generation\n"
           "  Q  Quit: the last screen stays on the terminal\n"
           "  Any other key opens New cell; Ctrl+C typed into an answer stops the program.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "  --at X,Y       put the PATTERN's top-left corner on field cell X,Y instead\n"
           "  --save FILE    when the game ends, save the field to FILE as RLE\n"
           "\n"
           "Example: start from a glider gun, press r a few times and q, go on later:\n"
           "  cd /usr/share/doc/textlife/examples      # patterns/ in the source tree\n"
           "  textlife --save ~/gun.rle gosper_glider_gun.rle\n"
           "  textlife ~/gun.rle\n"
           "\n"
           "The manual page tells the rest: man 6 textlife\n";
}

std::string version_text() {
    // TEXTLIFE_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    return "textlife " TEXTLIFE_VERSION "\n";
}

int answer_command_line(const CommandLine& command_line, std::FILE* out, std::FILE* err) {
    switch (command_line.request) {
    case Request::SHOW_HELP:
    case Request::SHOW_VERSION: {
        const std::string text =
            command_line.request == Request::SHOW_HELP ? help_text() : version_text();
        if (write_all(out, text)) return 0;
        // Saying nothing would report a failure as success, as with textlife --help >/dev/full.
        const std::string reason = std::strerror(errno);
        // The reason was copied out before this second write, which may change errno. The result
        // of this write is ignored: the status already reports the failure.
        write_all(err, "textlife: write error: " + reason + "\n");
        return WRITE_FAULT_STATUS;
    }
    case Request::REFUSE:
        // One line: what is wrong, and nothing after it.
        write_all(err, "textlife: " + command_line.error + "\n");
        return USAGE_FAULT_STATUS;
    // Nothing is printed for PLAY, and the 0 only says there was nothing to answer.
    case Request::PLAY:
        break;
    }
    return 0;
}
