// The questions to the terminal, reading its answers, and the conversation that follows.
#include "tty/answers.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr CursorDialect XTERM = CursorDialect::decscusr;
constexpr CursorDialect USERS_OWN = CursorDialect::users_own;
constexpr std::string_view GREY_CURSOR = "\x1b]12;rgb:aaaa/aaaa/aaaa\x07";
constexpr std::string_view GREY_FOREGROUND = "\x1b]10;rgb:aaaa/aaaa/aaaa\x07";

bool holds(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

// Only what the program uses is asked: the cursor colour and shape where it may change
// them, the identity, and the device attributes last, whose answer ends the round. The
// default foreground is asked only of a terminal that draws its cursor in it.
TEST(TerminalQuestions, OnlyWhatIsUsedAndTheAttributesLast) {
    EXPECT_EQ(terminal_questions(XTERM), "\x1b]12;?\x07"
                                         "\x1bP$q q\x1b\\"
                                         "\x1b[>c"
                                         "\x1b[c");
    EXPECT_EQ(terminal_questions(USERS_OWN), "\x1b[>c"
                                             "\x1b[c");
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
        {"\x1b[>24;279;0c", {}, {}, false},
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
        EXPECT_EQ(answers.attributes_answers, c.all_in ? 1 : 0);
        EXPECT_EQ(answers.told.foreground, c.foreground);
        EXPECT_EQ(answers.told.shape_reset_is_users_setting, c.shape_reset_is_users_setting);
    }
}

// The identity is kept as told; mlterm's says its cursor is drawn in the foreground.
TEST(TerminalAnswersRead, TheIdentity) {
    TerminalAnswers answers;
    read_terminal_answer("\x1b[>41;379;0c", answers);
    EXPECT_EQ(answers.identity, "\x1b[>41;379;0c");
    EXPECT_FALSE(answers.cursor_in_foreground);
    read_terminal_answer("\x1b[>24;279;0c", answers);
    EXPECT_EQ(answers.identity, "\x1b[>24;279;0c");
    EXPECT_TRUE(answers.cursor_in_foreground);
}

TEST(DarkColours, TooDarkToSeeOnBlack) {
    for (const char* dark : {"rgb:0000/0000/0000", "rgb:0/0/0", "rgb:00/00/80", "#000", "#202020",
                             "rgb:2000/2000/2000", "red", "rgb:0/0", "#12"}) {
        EXPECT_TRUE(is_dark_colour(dark)) << dark;
    }
    for (const char* seen : {"rgb:ffff/ffff/ffff", "rgb:aaaa/aaaa/aaaa", "rgb:ff/00/00", "#ffff00",
                             "#fff", "rgb:8000/8000/8000", "rgb:0/ff/0"}) {
        EXPECT_FALSE(is_dark_colour(seen)) << seen;
    }
}

// The answers of one round, in the order asked, and what each setup then sends.
Answers after_start(CursorDialect dialect = XTERM) {
    Answers answers(true, dialect);
    const std::string first = answers.take_setup();
    EXPECT_TRUE(first.starts_with(terminal_questions(dialect))) << spelled(first);
    EXPECT_FALSE(holds(first, "\x1b]12;rgb")) << "the cursor set before the answers";
    EXPECT_TRUE(answers.pending());
    return answers;
}

// The cursor is set grey only where it would not be seen, and given back then only: where
// its colour was told and is dark, or where none was told by a terminal that answered.
TEST(Answers, TheCursorColourSetOnlyWhereNeeded) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        bool grey;
        const char* given_back; // the colour restored before the reset; nullptr: none
    };
    const Case cases[] = {
        {"dark told", {"\x1b]12;rgb:0000/0000/0000", "\x1b[?64;1c"}, true, "rgb:0000/0000/0000"},
        {"light told", {"\x1b]12;rgb:ffff/0000/0000", "\x1b[?64;1c"}, false, nullptr},
        {"none told", {"\x1bP1$r2 q", "\x1b[?64;1c"}, true, nullptr},
        {"no answer at all", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers = after_start();
        std::string sent;
        for (const std::string& answer : c.answers) {
            answers.take(answer);
            sent += answers.take_answer_setup();
        }
        EXPECT_EQ(holds(sent, GREY_CURSOR), c.grey) << spelled(sent);
        EXPECT_FALSE(holds(sent, "\x1b]10;")) << spelled(sent);
        const std::string restore = answers.restore();
        EXPECT_EQ(holds(restore, "\x1b]112;\x07"), c.grey) << spelled(restore);
        EXPECT_EQ(holds(restore, "\x1b]12;"), c.given_back != nullptr) << spelled(restore);
        if (c.given_back) {
            EXPECT_TRUE(holds(restore, c.given_back)) << spelled(restore);
        }
        EXPECT_FALSE(holds(restore, "\x1b]10;")) << spelled(restore);
        // Sent once; a setup after a stop sends it again.
        EXPECT_EQ(answers.take_answer_setup(), "");
        EXPECT_EQ(holds(answers.take_setup(), GREY_CURSOR), c.grey);
    }
}

// mlterm draws its underline cursor in the default foreground: told so by its identity,
// the program asks that colour in a second round, and where it is dark sets it grey and
// gives it back at the end. The second round is awaited like the first.
TEST(Answers, TheForegroundAskedAndSetOnlyWhereTheCursorIsDrawnInIt) {
    Answers answers = after_start();
    EXPECT_FALSE(answers.take("\x1b[>24;279;0c"));
    EXPECT_EQ(answers.identity(), "\x1b[>24;279;0c");
    EXPECT_EQ(answers.take_answer_setup(), "\x1b]10;?\x07\x1b[c");
    answers.take("\x1b[?63;1c");
    EXPECT_TRUE(answers.pending()) << "the second round is out";
    EXPECT_TRUE(holds(answers.take_answer_setup(), GREY_CURSOR));
    EXPECT_TRUE(answers.take("\x1b]10;rgb:0000/0000/0000"));
    EXPECT_TRUE(holds(answers.take_answer_setup(), GREY_FOREGROUND));
    answers.take("\x1b[?63;1c");
    EXPECT_FALSE(answers.pending());
    EXPECT_TRUE(holds(answers.restore(), "\x1b]10;rgb:0000/0000/0000\x07"));

    // A light foreground is seen: left alone. Elsewhere it is never asked, nor set when a
    // host answers unasked (vim's terminal answers a foreground set so).
    for (const char* identity : {"\x1b[>24;279;0c", "\x1b[>0;100;0c"}) {
        SCOPED_TRACE(spelled(identity));
        Answers other = after_start();
        other.take(identity);
        const std::string asked = other.take_answer_setup();
        EXPECT_EQ(holds(asked, "\x1b]10;?"), std::string_view(identity) == "\x1b[>24;279;0c");
        other.take("\x1b[?63;1c");
        other.take("\x1b]10;rgb:ffff/ffff/ffff");
        other.take("\x1b[?63;1c");
        EXPECT_FALSE(holds(other.take_answer_setup(), "\x1b]10;"));
        EXPECT_FALSE(holds(other.restore(), "\x1b]10;"));
    }
}

// A host that answers a colour set as if asked (vim's terminal answers OSC 10 so): such an
// answer tells nothing of what the terminal had, and shows the restore's set of that colour
// will be answered too, so the program reads it before it ends.
TEST(Answers, AColourSetAnsweredAsIfAskedIsNoAnswer) {
    Answers answers = after_start();
    answers.take("\x1b[>24;279;0c");
    answers.take_answer_setup();
    answers.take("\x1b[?63;1c");
    answers.take("\x1b]10;rgb:0000/0000/0000");
    answers.take("\x1b[?63;1c");
    ASSERT_TRUE(holds(answers.take_answer_setup(), GREY_FOREGROUND));
    EXPECT_EQ(answers.restore_answers(), 0);
    // The set answered: the grey it now has, which must not be what goes back.
    EXPECT_FALSE(answers.take("\x1b]10;rgb:aaaa/aaaa/aaaa"));
    EXPECT_EQ(answers.restore_answers(), 1);
    EXPECT_TRUE(holds(answers.restore(), "\x1b]10;rgb:0000/0000/0000\x07"));
    EXPECT_EQ(answers.take_answer_setup(), "");

    // The cursor colour alike: its second answer answers the set.
    answers.take("\x1b]12;rgb:0000/0000/0000");
    answers.take("\x1b]12;rgb:aaaa/aaaa/aaaa");
    EXPECT_EQ(answers.restore_answers(), 2);

    // Never asked, never set: an answer to someone else's set brings nothing at the end.
    Answers vim = after_start();
    vim.take("\x1b]12;rgb:0000/0000/0000");
    vim.take("\x1b[?1;2c");
    vim.take("\x1b]10;rgb:0000/0000/0000");
    EXPECT_EQ(vim.restore_answers(), 0);
    EXPECT_FALSE(holds(vim.restore(), "\x1b]10;"));
}

// rxvt-unicode and Eterm: only the identity is asked, and nothing of the cursor is set or
// sent back, whatever comes.
TEST(Answers, TheUsersOwnCursorIsLeftAlone) {
    Answers answers = after_start(USERS_OWN);
    answers.take("\x1b]12;rgb:0000/0000/0000");
    answers.take("\x1b[>85;95;0c");
    answers.take("\x1b[?1;2c");
    EXPECT_FALSE(answers.pending());
    EXPECT_EQ(answers.take_answer_setup(), "");
    EXPECT_EQ(answers.take_setup(), setup_sequence(USERS_OWN));
    EXPECT_FALSE(holds(answers.restore(), "\x1b]")) << spelled(answers.restore());
    EXPECT_FALSE(holds(answers.restore(), " q")) << spelled(answers.restore());
}

// qterminal tells no shape and resets to a blinking block whatever its user chose: told by
// its identity, the restore gives no shape back once the shape is left alone; konsole, of
// the same version number but another type, is no such case.
TEST(Answers, AShapeThatCannotBeGivenBackIsLeftAlone) {
    Answers qterminal = after_start(XTERM);
    qterminal.take("\x1b[>0;115;0c");
    qterminal.take("\x1b[?1;2c");
    EXPECT_TRUE(qterminal.shape_unresettable());
    EXPECT_TRUE(holds(qterminal.restore(), "\x1b[0 q")) << spelled(qterminal.restore());
    EXPECT_TRUE(qterminal.leave_shape_alone());
    EXPECT_FALSE(qterminal.leave_shape_alone());
    EXPECT_FALSE(holds(qterminal.restore(), " q")) << spelled(qterminal.restore());

    Answers konsole = after_start(XTERM);
    konsole.take("\x1b[>1;115;0c");
    EXPECT_FALSE(konsole.shape_unresettable());
}

TEST(Answers, NothingAskedWhereNoAnswerCanComeBack) {
    Answers answers(false, XTERM);
    EXPECT_EQ(answers.take_setup(), setup_sequence(XTERM));
    EXPECT_FALSE(answers.pending());
    EXPECT_EQ(answers.restore(), restore_sequence(TerminalSettings{}, XTERM));
}

} // namespace
