// The command line's answers (help, version, faults) from the real program, in a terminal
// and through pipes: the right text on the right stream, the right status, and the terminal
// left exactly as it was, with not one byte of an escape sequence sent to it.
#include "app/command_line.hpp"
#include "game_terminal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

const std::string VERSION = std::string("textlife ") + TEXTLIFE_EXPECTED_VERSION + "\n";

const ArgumentsCase CASES[] = {
    {"LongHelp", {"--help"}, 0, help_text(), ""},
    {"ShortHelp", {"-h"}, 0, help_text(), ""},
    {"LongVersion", {"--version"}, 0, VERSION, ""},
    {"ShortVersion", {"-V"}, 0, VERSION, ""},
    {"UnknownLong", {"--bogus"}, 2, "", "textlife: unrecognized option '--bogus'\n"},
    {"UnknownShort", {"-x"}, 2, "", "textlife: invalid option -- 'x'\n"},
    {"ValueNotTaken",
     {"--help=please"},
     2,
     "",
     "textlife: option '--help' doesn't allow an argument\n"},
    // An operand is the pattern file, refused in one line when it cannot be read.
    {"MissingPattern", {"glider.rle"}, 2, "", "textlife: glider.rle: No such file or directory\n"},
    {"EscapeInPatternName",
     {"\x1b[2J\x1b[?1049h"},
     2,
     "",
     "textlife: \\x1B[2J\\x1B[?1049h: No such file or directory\n"},
    // Raw C1 bytes and other bytes outside UTF-8 are escaped as well.
    {"RawC1InPatternName",
     {"\x9b"
      "2J\x9d"
      "0;x\x9c\xe9.rle"},
     2,
     "",
     "textlife: \\x9B2J\\x9D0;x\\x9C\\xE9.rle: No such file or directory\n"},
    // An empty argument names no file there is, as from an unset variable.
    {"EmptyPattern", {""}, 2, "", "textlife: '': No such file or directory\n"},
    {"EmptyPatternAfterOptions",
     {"--at", "1,1", "--", ""},
     2,
     "",
     "textlife: '': No such file or directory\n"},
    // The keys come from standard input, so "-" cannot name it as the pattern as well.
    {"StandardInputAsPattern",
     {"-"},
     2,
     "",
     "textlife: standard input is the keyboard, so '-' cannot be a PATTERN (a file named - is "
     "./-)\n"},
    {"ExtraOperand", {"a.rle", "b.rle"}, 2, "", "textlife: extra operand 'b.rle'\n"},
    {"EmptyExtraOperand", {"a.rle", ""}, 2, "", "textlife: extra operand ''\n"},
    {"EscapeInExtraOperand",
     {"a.rle", "\x1b[2J\x1b[?1049h"},
     2,
     "",
     "textlife: extra operand '\\x1B[2J\\x1B[?1049h'\n"},
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<ArgumentsCase>& info) {
    return info.param.name;
}

// What the terminal shows for text written with its usual output processing: LF as CR LF.
std::string as_on_terminal(const std::string& text) {
    std::string shown;
    for (char ch : text) {
        if (ch == '\n') shown += '\r';
        shown += ch;
    }
    return shown;
}

class InATerminal : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(InATerminal, AnswersAndLeavesTheTerminalAsItWas) {
    const ArgumentsCase& c = GetParam();
    GameOptions options;
    options.args = c.arguments;
    GameTerminal term(options);
    ASSERT_TRUE(term.wait_for_exit()) << "it waits for keys instead of answering";
    EXPECT_EQ(term.exit_status(), exited_with(c.status));
    // Standard output and standard error are both the terminal here.
    EXPECT_EQ(term.raw_output(), as_on_terminal(c.out + c.err));
    EXPECT_EQ(term.raw_output().find('\x1b'), std::string::npos);
    EXPECT_EQ(term.modes_changed(), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, InATerminal, ::testing::ValuesIn(CASES), case_name);

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

class ThroughPipes : public ::testing::TestWithParam<ArgumentsCase> {};

// As in: textlife --help | head, typed at a terminal that stays the program's keyboard.
TEST_P(ThroughPipes, AnswersOnEachStreamAndNeverTouchesTheKeyboardTerminal) {
    const ArgumentsCase& c = GetParam();
    Fd master{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    ASSERT_GE(master.fd, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master.fd), 0);
    ASSERT_EQ(unlockpt(master.fd), 0);
    Fd keyboard{open(ptsname(master.fd), O_RDWR | O_NOCTTY | O_CLOEXEC)};
    ASSERT_GE(keyboard.fd, 0) << std::strerror(errno);
    termios before{};
    ASSERT_EQ(tcgetattr(keyboard.fd, &before), 0);

    int out_pipe[2];
    int err_pipe[2];
    ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]}, err_read{err_pipe[0]}, err_write{err_pipe[1]};
    GameOptions options;
    options.args = c.arguments;
    PlainProcess process(options, keyboard.fd, out_write.fd, err_write.fd);
    out_write.reset();
    err_write.reset();

    ASSERT_TRUE(process.wait_for_exit()) << "it waits for keys instead of answering";
    EXPECT_EQ(process.exit_status(), exited_with(c.status));
    EXPECT_EQ(read_to_end(out_read.fd), c.out);
    EXPECT_EQ(read_to_end(err_read.fd), c.err);

    termios after{};
    ASSERT_EQ(tcgetattr(keyboard.fd, &after), 0);
    EXPECT_EQ(termios_differences(before, after), "");
    // Nothing at all reached the keyboard's terminal.
    ASSERT_EQ(fcntl(master.fd, F_SETFL, O_NONBLOCK), 0);
    char byte = 0;
    EXPECT_EQ(read(master.fd, &byte, 1), -1);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ThroughPipes, ::testing::ValuesIn(CASES), case_name);

} // namespace
