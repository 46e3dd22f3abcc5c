// The questions to the terminal, reading its answers, and the conversation that follows.
#include "tty/answers.hpp"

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
    const std::size_t identity = questions.find("\x1b[>c");
    const std::size_t attributes = questions.find("\x1b[c");
    ASSERT_NE(colour, std::string_view::npos) << spelled(questions);
    ASSERT_NE(identity, std::string_view::npos) << spelled(questions);
    ASSERT_NE(shape, std::string_view::npos) << spelled(questions);
    ASSERT_NE(attributes, std::string_view::npos) << spelled(questions);
    EXPECT_LT(foreground, attributes);
    EXPECT_LT(colour, attributes);
    EXPECT_LT(shape, attributes);
    EXPECT_LT(identity, attributes);
}

struct AnswerCase {
    std::string answer;
    std::optional<int> shape;
    std::optional<std::string> colour;
    bool all_in;
    std::optional<std::string> foreground = {};
    bool shape_reset_is_users_setting = false;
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
        // The secondary device attributes: xterm.js says it is xterm patch 276 of type 0,
        // and takes DECSCUSR 0 as its user's cursor setting; xterm itself is no such case.
        {"\x1b[>0;276;0c", {}, {}, false, {}, true},
        {"\x1b[>41;379;0c", {}, {}, false},
        {"\x1b[>0;2760;0c", {}, {}, false},
        {"\x1b[>0;276;0;1c", {}, {}, false},
        // Other reports are not answers to these questions.
        {"\x1b[?1036;2$y", {}, {}, false},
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
        EXPECT_EQ(answers.told.shape_reset_is_users_setting, c.shape_reset_is_users_setting);
    }
}

// rxvt-unicode makes DECSCUSR 0 a blinking block and ignores OSC 112: where it says nothing,
// it gets back what it starts with, a steady block in the colour COLORFGBG names as its
// foreground (a digit: that colour of its palette), or keeps the cursor's grey where that
// colour has no number.
TEST(KnownAnswers, RxvtUnicodeGetsTheCursorItStartsWith) {
    struct Case {
        const char* colorfgbg;
        const char* colour; // nullptr: no OSC 12 at all
    };
    for (const Case& c : {Case{"0;default", "\x1b]12;0\x07"}, Case{"7;0", "\x1b]12;7\x07"},
                          Case{"0;default;15", "\x1b]12;0\x07"}, Case{"0", "\x1b]12;0\x07"},
                          Case{"default;0", nullptr}, Case{"12;0", nullptr}, Case{"8;0", nullptr},
                          Case{"", nullptr}}) {
        SCOPED_TRACE(c.colorfgbg);
        const std::string restore = restore_sequence(
            known_answers("rxvt-unicode-256color", c.colorfgbg).told, CursorDialect::decscusr);
        EXPECT_TRUE(holds(restore, "\x1b[2 q")) << spelled(restore);
        EXPECT_FALSE(holds(restore, "\x1b[0 q")) << spelled(restore);
        EXPECT_FALSE(holds(restore, "\x1b]112")) << spelled(restore);
        EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
        if (c.colour) {
            EXPECT_TRUE(holds(restore, c.colour)) << spelled(restore);
        } else {
            EXPECT_FALSE(holds(restore, "\x1b]12;")) << spelled(restore);
        }
    }
}

// What a terminal answers counts over what it is known to start with.
TEST(KnownAnswers, AnswersTakeTheirPlace) {
    TerminalAnswers answers = known_answers("rxvt-unicode", "0;default");
    read_terminal_answer("\x1bP1$r4 q", answers);
    read_terminal_answer("\x1b]12;rgb:1234/5678/9abc", answers);
    EXPECT_EQ(answers.told.cursor_shape, 4);
    EXPECT_EQ(answers.told.cursor_colour, "rgb:1234/5678/9abc");
    EXPECT_FALSE(answers.told.honours_cursor_resets);
}

TEST(KnownAnswers, OtherTerminalsAreKnownOnlyByTheirAnswers) {
    for (const char* term : {"xterm-256color", "rxvt", "screen", ""}) {
        SCOPED_TRACE(term);
        const TerminalSettings told = known_answers(term, "0;default").told;
        EXPECT_EQ(restore_sequence(told, CursorDialect::decscusr),
                  restore_sequence(TerminalSettings{}, CursorDialect::decscusr));
    }
}

// The questions go out once, with the first setup; each answer counts once it is taken.
TEST(Answers, QuestionsAskedOnceAndAnswersTakenAsTheyCome) {
    Answers answers(true, CursorDialect::decscusr);
    EXPECT_FALSE(answers.pending());
    const std::string first = answers.take_setup();
    EXPECT_TRUE(first.starts_with(terminal_questions()));
    EXPECT_TRUE(first.ends_with(setup_sequence(CursorDialect::decscusr)));
    EXPECT_TRUE(answers.pending());
    EXPECT_EQ(answers.take_setup(), setup_sequence(CursorDialect::decscusr));

    // The shape changes the restore; the foreground the setup besides.
    EXPECT_TRUE(answers.take("\x1bP1$r2 q"));
    EXPECT_EQ(answers.take_answer_setup(), "");
    EXPECT_TRUE(answers.take("\x1b]10;rgb:0000/0000/0000"));
    TerminalSettings foreground_told;
    foreground_told.foreground = "rgb:0000/0000/0000";
    EXPECT_EQ(answers.take_answer_setup(), answer_setup(foreground_told, CursorDialect::decscusr));
    EXPECT_EQ(answers.take_answer_setup(), "") << "sent once";
    EXPECT_FALSE(answers.take("\x1b[?1036;2$y")) << "no answer to these questions";
    EXPECT_TRUE(answers.pending());
    EXPECT_FALSE(answers.take("\x1b[?64;1c"));
    EXPECT_FALSE(answers.pending());

    TerminalSettings told;
    told.cursor_shape = 2;
    told.foreground = "rgb:0000/0000/0000";
    EXPECT_EQ(answers.restore(), restore_sequence(told, CursorDialect::decscusr));
}

TEST(Answers, NothingAskedWhereNoAnswerCanComeBack) {
    Answers answers(false, CursorDialect::decscusr);
    EXPECT_EQ(answers.take_setup(), setup_sequence(CursorDialect::decscusr));
    EXPECT_FALSE(answers.pending());
    EXPECT_EQ(answers.restore(), restore_sequence(TerminalSettings{}, CursorDialect::decscusr));
}

// What the terminal is known to start with stands until it answers.
TEST(Answers, TheKnownStartStandsForTheAnswers) {
    Answers answers(true, CursorDialect::decscusr, known_answers("rxvt-unicode", "0;default"));
    EXPECT_EQ(answers.restore(), restore_sequence(known_answers("rxvt-unicode", "0;default").told,
                                                  CursorDialect::decscusr));
    EXPECT_TRUE(answers.take("\x1bP1$r4 q"));
    EXPECT_NE(answers.restore().find("\x1b[4 q"), std::string::npos);
}

} // namespace
