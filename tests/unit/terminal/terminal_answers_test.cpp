// The questions to the terminal, and reading its answers.
#include "terminal/terminal_answers.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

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
        EXPECT_EQ(answers.told.cursor_shape, c.shape);
        EXPECT_EQ(answers.told.cursor_colour, c.colour);
        EXPECT_EQ(answers.all_in, c.all_in);
        EXPECT_EQ(answers.told.foreground, c.foreground);
    }
}

} // namespace
