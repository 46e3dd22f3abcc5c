// The questions to the terminal, reading its answers, and the strings that set it up and
// give it back.
#include "terminal/terminal_answers.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

bool holds(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

TEST(TerminalQuestions, ColourAndShapeAskedBeforeTheAttributesThatEndThem) {
    const std::string_view questions = terminal_questions();
    const std::size_t foreground = questions.find("\x1b]10;?\x07");
    ASSERT_NE(foreground, std::string_view::npos) << spelled(questions);
    const std::size_t colour = questions.find("\x1b]12;?\x07");
    const std::size_t shape = questions.find("\x1bP$q q\x1b\\");
    const std::size_t attributes = questions.find("\x1b[c");
    ASSERT_NE(colour, std::string_view::npos) << spelled(questions);
    ASSERT_NE(shape, std::string_view::npos) << spelled(questions);
    ASSERT_NE(attributes, std::string_view::npos) << spelled(questions);
    EXPECT_LT(foreground, attributes);
    EXPECT_LT(colour, attributes);
    EXPECT_LT(shape, attributes);
}

struct AnswerCase {
    std::string answer;
    std::optional<int> shape;
    std::optional<std::string> colour;
    bool all_in;
    std::optional<std::string> foreground = {};
};

TEST(TerminalAnswersRead, WhatEachAnswerTells) {
    const std::vector<AnswerCase> cases = {
        // DECRQSS: the shape; "0 $ r" is a terminal that did not understand.
        {"\x1bP1$r2 q", 2, {}, false},
        {"\x1bP1$r0 q", 0, {}, false},
        {"\x1bP1$r6 q", 6, {}, false},
        {"\x1bP0$r", {}, {}, false},
        {"\x1bP1$r7 q", {}, {}, false},
        {"\x1bP1$r q", {}, {}, false},
        {"\x1bP1$r2 q2", {}, {}, false},
        {"\x1bP1$r0m", {}, {}, false},
        // OSC 12: the colour, only in a spelling that is safe to send back.
        {"\x1b]12;rgb:0000/0000/0000", {}, "rgb:0000/0000/0000", false},
        {"\x1b]12;rgb:cc/cc/cc", {}, "rgb:cc/cc/cc", false},
        {"\x1b]12;#a0b0c0", {}, "#a0b0c0", false},
        {"\x1b]12;?", {}, {}, false},
        {"\x1b]12;", {}, {}, false},
        {"\x1b]12;rgb:00/00/00;1", {}, {}, false},
        {"\x1b]12;red", {}, {}, false},
        {"\x1b]12;rgb:" + std::string(60, 'f'), {}, {}, false},
        // OSC 10: the default foreground, under the same rule.
        {"\x1b]10;rgb:0000/0000/0000", {}, {}, false, "rgb:0000/0000/0000"},
        {"\x1b]10;rgb:0/0/0\x1b", {}, {}, false},
        {"\x1b]11;rgb:ffff/ffff/ffff", {}, {}, false},
        // Device attributes, which come last: every answer is in.
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {}, {}, true},
        {"\x1b[?1;2c", {}, {}, true},
        {"\x1b[?6c", {}, {}, true},
        // Other reports are not answers to these questions.
        {"\x1b[?1036;2$y", {}, {}, false},
        {"\x1b[>41;379;0c", {}, {}, false},
        {"\x1b[?c", {}, {}, false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(spelled(c.answer));
        TerminalAnswers answers;
        read_terminal_answer(c.answer, answers);
        EXPECT_EQ(answers.cursor_shape, c.shape);
        EXPECT_EQ(answers.cursor_colour, c.colour);
        EXPECT_EQ(answers.all_in, c.all_in);
        EXPECT_EQ(answers.foreground, c.foreground);
    }
}

TEST(TerminalSetup, AltAsEscapeWithTheTerminalsOwnSettingKept) {
    const std::string_view setup = setup_sequence(false);
    const std::size_t save = setup.find("\x1b[?1036s");
    const std::size_t set = setup.find("\x1b[?1036h");
    ASSERT_NE(save, std::string_view::npos) << spelled(setup);
    ASSERT_NE(set, std::string_view::npos) << spelled(setup);
    EXPECT_LT(save, set);
    EXPECT_TRUE(holds(setup, "\x1b]12;")) << "no cursor colour: " << spelled(setup);
}

// mlterm draws its underline cursor in the default foreground: where the terminal has
// said what that is, it is set to the cursor's grey, and given back at the end.
TEST(TerminalSetup, ForegroundChangedOnlyWhereItCanBeGivenBack) {
    TerminalAnswers answers;
    EXPECT_EQ(answer_setup(answers), "");
    read_terminal_answer("\x1b]10;rgb:0000/0000/0000", answers);
    EXPECT_EQ(answer_setup(answers), "\x1b]10;rgb:aaaa/aaaa/aaaa\x07");
    const std::string restore = restore_sequence(answers, false);
    EXPECT_TRUE(holds(restore, "\x1b]10;rgb:0000/0000/0000\x07")) << spelled(restore);
    EXPECT_FALSE(holds(restore_sequence(TerminalAnswers{}, false), "\x1b]10;"));
}

TEST(TerminalRestore, GivesBackWhatTheAnswersTold) {
    TerminalAnswers answers;
    read_terminal_answer("\x1bP1$r2 q", answers);
    read_terminal_answer("\x1b]12;rgb:1234/5678/9abc", answers);
    const std::string restore = restore_sequence(answers, false);
    EXPECT_TRUE(holds(restore, "\x1b[2 q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b]12;rgb:1234/5678/9abc\x07")) << spelled(restore);
    // Then the reset, where the terminal knows it: alacritty answers black for a cursor it
    // draws in the cell's colours, and only the reset brings that back. st knows only the
    // colour it answered.
    const std::size_t reset = restore.find("\x1b]112;\x07");
    ASSERT_NE(reset, std::string::npos) << spelled(restore);
    EXPECT_GT(reset, restore.find("\x1b]12;rgb:1234/5678/9abc\x07")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
}

// DECSCUSR 1 and 0 are both the blinking block, 0 being the terminal's default; kitty
// reports its default as 1 and, once set to 1 outright, reports 0. So 1 goes back as 0.
TEST(TerminalRestore, ABlinkingBlockGoesBackAsTheDefault) {
    TerminalAnswers answers;
    read_terminal_answer("\x1bP1$r1 q", answers);
    const std::string restore = restore_sequence(answers, false);
    EXPECT_TRUE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b[1 q")) << spelled(restore);
}

TEST(TerminalRestore, WithoutAnswersResetsToTheTerminalsDefaults) {
    const std::string restore = restore_sequence(TerminalAnswers{}, false);
    EXPECT_TRUE(holds(restore, "\x1b[0 q")) << spelled(restore);
    // With its empty text: mlterm, which does not know OSC 112, reads a string without the
    // semicolon on into the sequence after it.
    EXPECT_TRUE(holds(restore, "\x1b]112;\x07")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
}

// The shell's prompt comes where the program parks the cursor: that row gets the terminal's
// own colours, so a cursor drawn in the default foreground shows on it.
TEST(TerminalRestore, ShowsTheCursorOnARowOfTheTerminalsOwnColours) {
    for (bool linux_console : {false, true}) {
        SCOPED_TRACE(linux_console ? "linux" : "xterm");
        const std::string restore = restore_sequence(TerminalAnswers{}, linux_console);
        const std::size_t colours = restore.find("\x1b[0m");
        const std::size_t park = restore.find("\x1b[25;1H");
        const std::size_t erase = restore.find("\x1b[2K");
        ASSERT_NE(colours, std::string::npos) << spelled(restore);
        ASSERT_NE(park, std::string::npos) << spelled(restore);
        ASSERT_NE(erase, std::string::npos) << spelled(restore);
        EXPECT_LT(colours, erase);
        EXPECT_LT(park, erase);
        EXPECT_TRUE(holds(restore, "\x1b[?25h")) << spelled(restore);
    }
}

// The Linux console prints strings it does not know, and has no metaSendsEscape.
TEST(TerminalLinuxConsole, NoStringsAndNoAltModeReachIt) {
    TerminalAnswers answers;
    read_terminal_answer("\x1bP1$r2 q", answers);
    read_terminal_answer("\x1b]12;rgb:1234/5678/9abc", answers);
    read_terminal_answer("\x1b]10;rgb:1234/5678/9abc", answers);
    for (const std::string& bytes : {std::string(setup_sequence(true)), answer_setup(answers, true),
                                     restore_sequence(answers, true)}) {
        SCOPED_TRACE(spelled(bytes));
        EXPECT_FALSE(holds(bytes, "\x1b]"));
        EXPECT_FALSE(holds(bytes, "\x1bP"));
        EXPECT_FALSE(holds(bytes, "1036"));
        EXPECT_FALSE(holds(bytes, " q"));
    }
    EXPECT_TRUE(holds(restore_sequence(answers, true), "\x1b[?0c"));
}

} // namespace
