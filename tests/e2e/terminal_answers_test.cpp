// What the program asks the terminal at start, and how it gives the terminal back: the
// cursor shape and colour it had, and its own metaSendsEscape, at every way out.
#include "game_fixture.hpp"
#include "spelled_bytes.hpp"

#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view QUESTIONS = "\x1b]12;?\x07"         // OSC 12 ?: cursor colour
                                       "\x1bP$q q\x1b\\"       // DECRQSS: cursor shape
                                       "\x1b[>c"               // DA2
                                       "\x1b[c";               // DA1
constexpr std::string_view SHAPE_ANSWER = "\x1bP1$r2 q\x1b\\"; // a steady block
// A cursor too dark to see on the black cells.
constexpr std::string_view COLOUR_ANSWER = "\x1b]12;rgb:1234/1234/1234\x07";
constexpr std::string_view FOREGROUND_ANSWER = "\x1b]10;rgb:0000/0000/0000\x07";
constexpr std::string_view ATTRIBUTES_ANSWER = "\x1b[?64;1;2;22c";

bool holds(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

class TerminalAnswers : public GameTest {
  protected:
    // The output from the end of the command wait on: the restore.
    std::string quit_and_take_restore() {
        const std::size_t mark = term().raw_output().size();
        EXPECT_TRUE(send("q"));
        EXPECT_TRUE(term().wait_for_exit());
        EXPECT_EQ(term().exit_status(), std::optional(exited_with(0)));
        return term().raw_output().substr(mark);
    }
};

TEST_F(TerminalAnswers, AskedOnceBeforeTheFirstScreen) {
    const std::string& output = term().raw_output();
    const std::size_t asked = output.find(QUESTIONS);
    ASSERT_NE(asked, std::string::npos) << spelled(output.substr(0, 200));
    EXPECT_LT(asked, output.find("Tick"));
    EXPECT_EQ(output.find(QUESTIONS, asked + 1), std::string::npos) << "asked twice";
}

// The answers, split across reads as a slow line delivers them, are no keys: the "q" of
// the shape's answer does not quit, its "1" and "2" open no dialogue.
TEST_F(TerminalAnswers, AnswersAreNoKeysAndTheRestoreGivesBackWhatTheyTold) {
    const std::string answers = std::string(FOREGROUND_ANSWER) + std::string(SHAPE_ANSWER) +
                                std::string(COLOUR_ANSWER) + std::string(ATTRIBUTES_ANSWER);
    const std::size_t mark = term().raw_output().size();
    // One write for each piece, back to back: the program must see each piece within its
    // timeout for a terminal's answer, so nothing here may pause between them.
    for (std::size_t at = 0; at < answers.size(); at += 5)
        ASSERT_TRUE(send(std::string_view(answers).substr(at, 5)));
    ASSERT_TRUE(term().wait_for_quiet());
    EXPECT_TRUE(term().running());
    EXPECT_EQ(term().row_text(COMMAND_ROW), command_row(0));
    // The cursor told is too dark, so it takes the grey once the answers are in; the
    // foreground, told though not asked, is left alone.
    EXPECT_TRUE(term().wait_for_output("\x1b]12;rgb:aaaa/aaaa/aaaa\x07", mark));
    EXPECT_FALSE(holds(term().raw_output(), "\x1b]10;"));

    const std::string restore = quit_and_take_restore();
    EXPECT_TRUE(holds(restore, "\x1b[2 q")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b]12;rgb:1234/1234/1234\x07")) << spelled(restore);
    EXPECT_FALSE(holds(restore, "\x1b]10;")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
}

// What a slow or busy line makes of the answers: pieces with pauses between them, here at
// every split point given. Each piece is written once the pause after the last is over.
struct SplitAnswers {
    const char* name;
    std::vector<std::size_t> splits;
    std::chrono::milliseconds pause;
};

void PrintTo(const SplitAnswers& split, std::ostream* out) {
    *out << split.name;
}

std::string all_answers() {
    return std::string(FOREGROUND_ANSWER) + std::string(SHAPE_ANSWER) + std::string(COLOUR_ANSWER) +
           std::string(ATTRIBUTES_ANSWER);
}

std::vector<std::size_t> every_byte() {
    std::vector<std::size_t> splits;
    for (std::size_t at = 1; at < all_answers().size(); ++at)
        splits.push_back(at);
    return splits;
}

// Where an answer is most easily taken for keys: after its ESC, after ESC ] or ESC P,
// inside its text, between the ESC and the backslash of its end, after ESC [ and ESC [ ?.
std::vector<std::size_t> telling_points() {
    const std::string answers = all_answers();
    const std::size_t shape = answers.find("\x1bP");
    const std::size_t attributes = answers.find("\x1b[?");
    const std::size_t string_end = answers.find("\x1b\\", shape);
    return {1, 2, 9, shape + 2, string_end + 1, attributes + 1, attributes + 2, attributes + 3};
}

class SplitInTime : public TerminalAnswers, public ::testing::WithParamInterface<SplitAnswers> {};

// The answers' pieces are no keys however long the pauses between them: no dialogue opens,
// no text appears, and the restore gives back what they told.
TEST_P(SplitInTime, AnswersAreStillNoKeys) {
    const std::string answers = all_answers();
    std::size_t from = 0;
    for (std::size_t split : GetParam().splits) {
        ASSERT_TRUE(send(std::string_view(answers).substr(from, split - from)));
        // At least the pause, and longer if the program writes meanwhile.
        ASSERT_TRUE(term().wait_for_quiet(GetParam().pause));
        from = split;
    }
    ASSERT_TRUE(send(std::string_view(answers).substr(from)));
    ASSERT_TRUE(term().wait_for_quiet());
    EXPECT_TRUE(term().running());
    EXPECT_EQ(term().row_text(COMMAND_ROW), command_row(0));
    EXPECT_EQ(term().row_text(COMMAND_ROW + 1), "");
    EXPECT_FALSE(term().screen().cursor_visible()) << "a dialogue opened";

    const std::string restore = quit_and_take_restore();
    EXPECT_TRUE(holds(restore, "\x1b[2 q")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b]12;rgb:1234/1234/1234\x07")) << spelled(restore);
}

INSTANTIATE_TEST_SUITE_P(SlowLines, SplitInTime,
                         ::testing::Values(SplitAnswers{"EveryByte30ms", every_byte(),
                                                        std::chrono::milliseconds(30)},
                                           SplitAnswers{"TellingPoints400ms", telling_points(),
                                                        std::chrono::milliseconds(400)},
                                           SplitAnswers{"TellingPoints1200ms", telling_points(),
                                                        std::chrono::milliseconds(1200)}),
                         [](const auto& split) { return std::string(split.param.name); });

// Once the last answer is in, ESC P and ESC ] typed (each a key, a pause after it) are
// Alt+Shift+P and Alt+] again: keys that type nothing and swallow nothing after them.
TEST_F(TerminalAnswers, AfterTheLastAnswerAltKeysSwallowNothing) {
    ASSERT_TRUE(send(ATTRIBUTES_ANSWER));
    ASSERT_TRUE(send("n"));
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    for (std::string_view key : {"1", "\x1bP", "2", "\x1b]", "\r"}) {
        ASSERT_TRUE(send(key));
        ASSERT_TRUE(term().wait_for_quiet(std::chrono::milliseconds(100)));
    }
    ASSERT_TRUE(wait_for_prompt(Y_PROMPT));
    ASSERT_TRUE(send("7\r"));
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_EQ(live_cells(), Pattern({{12, 7}}));
}

// A terminal that answers nothing: the first screen and the keys came without waiting
// (the fixture got both), the restore falls back to the terminal's default shape, and no
// colour is set, since nothing says it can be given back.
TEST_F(TerminalAnswers, WithoutAnswersTheRestoreResetsToTheDefaults) {
    const std::string restore = quit_and_take_restore();
    EXPECT_TRUE(holds(restore, "\x1b[0 q")) << spelled(restore);
    EXPECT_FALSE(holds(term().raw_output(), "\x1b]12;rgb")) << "the cursor colour changed";
    EXPECT_FALSE(holds(term().raw_output(), "\x1b]10;rgb")) << "the foreground changed";
    EXPECT_FALSE(holds(restore, "\x1b]112")) << spelled(restore);
    EXPECT_TRUE(holds(restore, "\x1b[?1036r")) << spelled(restore);
}

// rxvt-unicode and Eterm tell neither the cursor's colour nor its shape and have no reset:
// the cursor is never touched, in a dialogue or at the end, so it stays the user's own
// colour, shape and blink. Eterm answers nothing and is asked nothing.
struct UsersOwnCursor {
    const char* term;
    std::string_view questions;
};

void PrintTo(const UsersOwnCursor& terminal, std::ostream* out) {
    *out << terminal.term;
}

class CursorLeftAlone : public TerminalAnswers,
                        public ::testing::WithParamInterface<UsersOwnCursor> {
  protected:
    void SetUp() override { start({.term = GetParam().term}); }
};

TEST_P(CursorLeftAlone, NeitherChangedNorSentBack) {
    ASSERT_TRUE(send("n"));
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    ASSERT_TRUE(send(std::string(keys::INSERT) + "1"));
    ASSERT_TRUE(term().wait_for_text(COMMAND_ROW, 24, "1"));
    ASSERT_TRUE(send("\r1\r"));
    ASSERT_TRUE(wait_for_command_line(0));
    quit_and_take_restore();
    const std::string& output = term().raw_output();
    EXPECT_FALSE(holds(output, " q")) << "DECSCUSR sent";
    EXPECT_FALSE(holds(output, "\x1b]1")) << "a colour set or asked";
    EXPECT_TRUE(holds(output, "\x1b[?1036r")) << "metaSendsEscape not given back";
    EXPECT_EQ(holds(output, "\x1b[c"), !GetParam().questions.empty());
    if (!GetParam().questions.empty()) {
        EXPECT_TRUE(holds(output, GetParam().questions)) << spelled(output.substr(0, 100));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorLeftAlone,
                         ::testing::Values(UsersOwnCursor{"rxvt-unicode-256color", "\x1b[>c\x1b[c"},
                                           UsersOwnCursor{"Eterm", ""}),
                         [](const auto& terminal) {
                             return std::string(terminal.param.term).substr(0, 4);
                         });

// How the program is made to end, from the command wait or a dialogue.
struct WayOut {
    const char* name;
    std::string_view keys;
    int signal_number = 0; // 0: none
    // Once this shows, a key that the program waits for.
    std::string_view wait_text = "";
    std::string_view last_key = "";
};

class EveryWayOut : public GameTest, public ::testing::WithParamInterface<WayOut> {};

// xterm's metaSendsEscape is saved before it is set and put back however the program ends.
TEST_P(EveryWayOut, GivesBackMetaSendsEscape) {
    // A terminal that answers, so the cursor colour is set as well.
    const std::size_t mark = term().raw_output().size();
    ASSERT_TRUE(send(ATTRIBUTES_ANSWER));
    ASSERT_TRUE(term().wait_for_output("\x1b]12;rgb:aaaa/aaaa/aaaa\x07", mark));
    const std::string& output = term().raw_output();
    const std::size_t save = output.find("\x1b[?1036s");
    ASSERT_NE(save, std::string::npos);
    EXPECT_LT(save, output.find("\x1b[?1036h"));

    ASSERT_TRUE(send(GetParam().keys));
    if (!GetParam().wait_text.empty()) {
        ASSERT_TRUE(term().wait_for_text(GetParam().wait_text));
        // Keys typed in the pause before the wait are dropped: typed until one is taken.
        for (int tries = 0; tries < 30 && term().running(); ++tries) {
            ASSERT_TRUE(send(GetParam().last_key));
            if (term().wait_for_exit(GameTerminal::Duration(300))) break;
        }
    }
    if (GetParam().signal_number != 0) {
        ASSERT_TRUE(term().wait_for_quiet());
        term().send_signal(GetParam().signal_number);
    }
    ASSERT_TRUE(term().wait_for_exit());
    const std::string& all = term().raw_output();
    const std::size_t restored = all.rfind("\x1b[?1036r");
    ASSERT_NE(restored, std::string::npos) << "metaSendsEscape not given back";
    EXPECT_GT(restored, all.rfind("\x1b[?1036h"));
    EXPECT_GT(restored, all.rfind("\x1b]12;rgb:aaaa/aaaa/aaaa\x07"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EveryWayOut,
    ::testing::Values(WayOut{"Quit", "q"},
                      // Ctrl+C in an answer, then the key the fatal stop waits for.
                      WayOut{"Break", "n\x03", 0, "Hit any key", " "},
                      WayOut{"SIGTERM", "n", SIGTERM}, WayOut{"SIGHUP", "", SIGHUP}),
    [](const auto& way) { return std::string(way.param.name); });

} // namespace
