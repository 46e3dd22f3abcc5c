// What the command line asks for, and the help, version and fault answers with their statuses.
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the table: the arguments without the program's name, so an empty list means a bare
// start. The views point at string literals, which live as long as the test program, so the rows
// can be copied and kept.
struct RequestCase {
    std::vector<std::string_view> arguments;
    Request request;
    // The whole message, compared exactly; empty for a row that is not refused.
    std::string error;
};

class ReadCommandLine : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ReadCommandLine, TheFirstOfHelpVersionOrFaultDecides) {
    const CommandLine command_line = read_command_line(GetParam().arguments);
    EXPECT_EQ(command_line.request, GetParam().request);
    EXPECT_EQ(command_line.error, GetParam().error);
}

// Order decides: "--help" before "--bogus" shows the help, the other way round is refused. An
// operand does not stop the reading, so "life.rle" before "--help" still shows the help, but after
// "--" even "-h" is an operand. The rows for "--at" sit on the limits: 75,20 is taken, 76,1 is
// refused. Control bytes in a refused argument must come back as visible escapes.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCommandLine,
    ::testing::Values(
        RequestCase{{}, Request::PLAY, ""}, RequestCase{{"--help"}, Request::SHOW_HELP, ""},
        RequestCase{{"-h"}, Request::SHOW_HELP, ""},
        RequestCase{{"--version"}, Request::SHOW_VERSION, ""},
        RequestCase{{"-V"}, Request::SHOW_VERSION, ""},
        RequestCase{{"-Vh"}, Request::SHOW_VERSION, ""},
        RequestCase{{"--help", "--bogus"}, Request::SHOW_HELP, ""},
        RequestCase{{"life.rle", "--help"}, Request::SHOW_HELP, ""},
        RequestCase{{"--bogus", "--help"}, Request::REFUSE, "unrecognized option '--bogus'"},
        RequestCase{{"-q"}, Request::REFUSE, "invalid option -- 'q'"},
        RequestCase{
            {"--version=2"}, Request::REFUSE, "option '--version' doesn't allow an argument"},
        RequestCase{{"life.rle"}, Request::PLAY, ""},
        RequestCase{{"a.rle", "b.rle"}, Request::REFUSE, "extra operand 'b.rle'"},
        RequestCase{{"--", "a.rle", "-h"}, Request::REFUSE, "extra operand '-h'"},
        RequestCase{{"-"},
                    Request::REFUSE,
                    "standard input is the keyboard, so '-' cannot be a PATTERN (a file named - "
                    "is ./-)"},
        RequestCase{{"./-"}, Request::PLAY, ""},
        RequestCase{
            {"a.rle", "\x1b]0;owned\x07"}, Request::REFUSE, "extra operand '\\x1B]0;owned\\x07'"},
        RequestCase{{"--at", "75,20", "a.rle"}, Request::PLAY, ""},
        RequestCase{{"--at", "76,1", "a.rle"},
                    Request::REFUSE,
                    "invalid argument '76,1' for '--at': a field cell X,Y, X from 1 to 75, Y "
                    "from 1 to 20"},
        RequestCase{{"--at=1,\x1b[2J", "a.rle"},
                    Request::REFUSE,
                    "invalid argument '1,\\x1B[2J' for '--at': a field cell X,Y, X from 1 to "
                    "75, Y from 1 to 20"},
        RequestCase{
            {"--at", "3,4"}, Request::REFUSE, "option '--at' needs a PATTERN file to place"},
        RequestCase{{"--save"}, Request::REFUSE, "option '--save' requires an argument"},
        RequestCase{{"--save="}, Request::REFUSE, "option '--save' needs a file name"}));

// What a command line to play with gives the game: the pattern, its place, the save file.
TEST(ReadCommandLine, PatternPlaceAndSaveFileReachTheGame) {
    struct PatternCase {
        std::vector<std::string_view> arguments;
        // In the order pattern path, place, save file.
        PatternOptions expected;
    };
    // No pattern (nullopt) and a pattern with an empty name ("") are different results, while a
    // missing save file is the empty string. "--sa" stands for "--save" because no other option
    // begins so.
    const PatternCase cases[] = {
        {{}, {}},
        {{"glider.rle"}, {"glider.rle", std::nullopt, ""}},
        {{"--", "-glider.rle"}, {"-glider.rle", std::nullopt, ""}},
        {{"--at", "1,20", "--save", "out.rle", "gun.rle"},
         {"gun.rle", FieldCell{1, 20}, "out.rle"}},
        {{"--sa=out.rle", "--at=75,1", "gun.rle"}, {"gun.rle", FieldCell{75, 1}, "out.rle"}},
        {{"--save", "out.rle"}, {std::nullopt, std::nullopt, "out.rle"}},
        // An empty name is a file name all the same: reading it fails as for a missing file.
        {{""}, {"", std::nullopt, ""}},
    };
    for (const PatternCase& c : cases) {
        const CommandLine command_line = read_command_line(c.arguments);
        // Stops the whole test at the first row that is not played, showing the refusal, as there
        // would be no options worth comparing.
        ASSERT_EQ(command_line.request, Request::PLAY) << command_line.error;
        EXPECT_EQ(command_line.patterns.pattern_path, c.expected.pattern_path);
        EXPECT_EQ(command_line.patterns.at, c.expected.at);
        EXPECT_EQ(command_line.patterns.save_path, c.expected.save_path);
    }
}

// A stream in memory that can be read back.
class Captured {
  public:
    // The temporary file is open for writing and reading, and the system removes it once closed.
    // The pointer is null if it could not be made, which the destructor allows for but text() does
    // not.
    Captured() : file_(std::tmpfile()) {}
    ~Captured() {
        if (file_ != nullptr) std::fclose(file_);
    }
    // A copy would close the same file a second time.
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    // Lent only: the destructor closes it, so callers must not.
    std::FILE* stream() { return file_; }
    std::string text() {
        // Going back to the start also writes out what is still buffered, and C requires such a
        // step between writing to a stream and reading from it.
        std::rewind(file_);
        std::string result;
        // An int, so that a byte 0xFF is not mistaken for EOF.
        for (int ch; (ch = std::fgetc(file_)) != EOF;)
            result += static_cast<char>(ch);
        return result;
    }

  private:
    std::FILE* file_;
};

TEST(AnswerCommandLine, HelpGoesToStandardOutputWithStatusZero) {
    Captured out, err;
    ASSERT_NE(out.stream(), nullptr);
    ASSERT_NE(err.stream(), nullptr);
    EXPECT_EQ(answer_command_line({Request::SHOW_HELP, "", {}}, out.stream(), err.stream()), 0);
    EXPECT_EQ(out.text(), help_text());
    EXPECT_EQ(err.text(), "");
}

TEST(AnswerCommandLine, VersionIsTheProgramNameAndThreeNumbers) {
    Captured out, err;
    EXPECT_EQ(answer_command_line({Request::SHOW_VERSION, "", {}}, out.stream(), err.stream()), 0);
    // The match covers the whole output: "textlife 1.2.3" with its newline passes, while "textlife
    // 1.2" or a second line fails.
    EXPECT_TRUE(std::regex_match(out.text(), std::regex("textlife [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << out.text();
    EXPECT_EQ(err.text(), "");
}

// The error carries neither program name nor newline; the answer adds both.
TEST(AnswerCommandLine, FaultGoesToStandardErrorInOneLineWithStatusTwo) {
    Captured out, err;
    EXPECT_EQ(
        answer_command_line({Request::REFUSE, "extra operand 'x'", {}}, out.stream(), err.stream()),
        2);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "textlife: extra operand 'x'\n");
}

// Opening /dev/full works but writing to it fails for want of space. A short text can wait in the
// stream's buffer, so the status is right only if the failure is noticed before the call returns,
// not at the fclose below.
TEST(AnswerCommandLine, HelpThatCannotBeWrittenIsAFailure) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    Captured err;
    EXPECT_EQ(answer_command_line({Request::SHOW_HELP, "", {}}, full, err.stream()), 1);
    std::fclose(full);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the system's reason open.
    EXPECT_EQ(err.text().rfind("textlife: write error: ", 0), 0u) << err.text();
}

TEST(HelpText, NamesEveryOptionAndTheManualAndFitsEightyColumns) {
    const std::string help = help_text();
    EXPECT_EQ(help.rfind("Usage: textlife [OPTION]... [PATTERN]\n", 0), 0u);
    for (const char* needed : {"-h, --help", "-V, --version", "--at X,Y", "--save FILE",
                               "gosper_glider_gun.rle", "man 6 textlife", "Quit"})
        EXPECT_NE(help.find(needed), std::string::npos) << needed;
    // getline drops the newline, so a line of exactly 80 bytes passes and one of 81 fails.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

} // namespace
