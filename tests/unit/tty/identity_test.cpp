// The terminals told by their secondary device attributes, and what each is known to carry.
#include "tty/identity.hpp"

#include "spelled_bytes.hpp"
#include "tty/answers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Follows a terminal's answer from raw bytes to what the program may use: the bytes are parsed
// into three numbers, the numbers give a repertoire, and a conversation fed the same bytes reports
// that repertoire. The first two tests are tables of independent cases. The last two drive an
// Answers object, where take_setup() comes first so that the questions are out before an answer is
// taken.
TEST(SecondaryAttributes, ReadFromTheAnswerAndNothingElse) {
    struct Case {
        std::string answer;
        std::optional<SecondaryAttributes> read;
    };
    // Exactly three numbers between "\x1b[>" and "c" are read. Two or four fields, an empty field,
    // a stray letter, a number past 32 bits, the "?" form and a missing final "c" each give
    // nullopt, not a partly filled value.
    const std::vector<Case> cases = {
        {"\x1b[>41;379;0c", SecondaryAttributes{41, 379, 0}},
        {"\x1b[>1;4000;26c", SecondaryAttributes{1, 4000, 26}},
        {"\x1b[>0;276;0c", SecondaryAttributes{0, 276, 0}},
        {"\x1b[>41;379c", std::nullopt},
        {"\x1b[>41;379;0;1c", std::nullopt},
        {"\x1b[>41;;0c", std::nullopt},
        {"\x1b[>41;3x9;0c", std::nullopt},
        {"\x1b[>41;9999999999;0c", std::nullopt},
        {"\x1b[?64;1;2c", std::nullopt},
        {"\x1b[>41;379;0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.answer));
        EXPECT_EQ(read_secondary_attributes(c.answer), c.read);
    }
}

// Each terminal's own answer, as it gave it here, and what it carries: REP where it
// repeated, DECSC/DECRC where the restore took the cursor back; others nothing, whatever
// they are called.
TEST(SecondaryAttributes, WhatEachKnownTerminalCarries) {
    constexpr TerminalRepertoire NOTHING;
    constexpr TerminalRepertoire SAVED{.saved_cursor = true};
    constexpr TerminalRepertoire BOTH{.repeat_character = true, .saved_cursor = true};
    struct Case {
        // Labels a failure only; the lookup sees the numbers alone.
        const char* terminal;
        SecondaryAttributes attributes;
        TerminalRepertoire repertoire;
    };
    // The first number does not settle the case. Type 1 stands for kitty, konsole, mosh and a
    // VT220 here, and {1, 4000, 26} repeats characters where {1, 4000, 17} does not, so all three
    // fields matter.
    const std::vector<Case> cases = {
        {"xterm 379", {41, 379, 0}, BOTH},
        {"VTE 0.70.6", {65, 7006, 1}, BOTH},
        {"VTE 0.52", {65, 5200, 1}, BOTH},
        {"VTE 0.50", {65, 5000, 1}, SAVED},
        {"kitty 0.26", {1, 4000, 26}, BOTH},
        {"kitty 0.17", {1, 4000, 17}, SAVED},
        {"konsole", {1, 115, 0}, SAVED},
        {"mlterm 3.9", {24, 279, 0}, SAVED},
        {"alacritty", {0, 1700, 1}, SAVED},
        {"xterm.js", {0, 276, 0}, BOTH},
        {"tmux", {84, 0, 0}, BOTH},
        {"GNU screen 4.9", {83, 40900, 0}, SAVED},
        {"rxvt-unicode 9.30", {85, 95, 0}, SAVED},
        {"mosh", {1, 10, 0}, NOTHING},
        {"a VT220", {1, 2, 0}, NOTHING},
        {"unknown", {99, 1, 0}, NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(repertoire_of(c.attributes), c.repertoire);
    }
}

TEST(SecondaryAttributes, TheAnswerTellsTheConversationWhatTheTerminalCarries) {
    Answers answers(true, CursorDialect::decscusr);
    answers.take_setup();
    EXPECT_TRUE(answers.identity_pending());
    EXPECT_EQ(answers.repertoire(), TerminalRepertoire{});
    answers.take("\x1b[>41;379;0c");
    // The identity stops being awaited at its own answer, but the round stays open until the
    // primary attributes arrive below.
    EXPECT_FALSE(answers.identity_pending());
    EXPECT_TRUE(answers.pending());
    EXPECT_EQ(answers.repertoire(),
              (TerminalRepertoire{.repeat_character = true, .saved_cursor = true}));
    answers.take("\x1b[?64;1;2c");
    EXPECT_FALSE(answers.pending());
}

// Where the primary attributes come without a secondary answer, nothing more is waited for.
TEST(SecondaryAttributes, NoIdentityIsAwaitedOnceEveryAnswerIsIn) {
    Answers answers(true, CursorDialect::decscusr);
    answers.take_setup();
    answers.take("\x1b[?1;2c");
    EXPECT_FALSE(answers.identity_pending());
    // The same value an unknown terminal gets, so silence grants nothing extra.
    EXPECT_EQ(answers.repertoire(), TerminalRepertoire{});
}

} // namespace
