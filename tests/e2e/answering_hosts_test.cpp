// The program in a terminal that answers its questions as hosts do at their worst: late,
// cut at every byte by a slow link, or answering a colour set as if asked (vim's terminal).
// Whatever the host does, no answer becomes a key, Esc and typed keys work as ever, and
// after Quit nothing the terminal sent is left for the shell to read.
#include "game_fixture.hpp"
#include "spelled_bytes.hpp"

#include <chrono>
#include <ostream>
#include <string>

namespace {

using std::chrono::milliseconds;

struct Host {
    const char* name;
    AnsweringTerminal answering;
    // The host can neither tell nor give back its cursor's shape (qterminal): none is sent.
    bool shape_left_alone = false;
};

void PrintTo(const Host& host, std::ostream* out) {
    *out << host.name;
}

// What the questions bring, as this terminal answers them: the cursor colour, its shape, the
// identity and the device attributes.
constexpr std::size_t ANSWERS_SIZE = 24 + 10 + 11 + 7;
// Long enough for the slowest host here to write every answer.
constexpr milliseconds ANSWERS_LIMIT{40000};

class AnsweringHost : public GameTest, public ::testing::WithParamInterface<Host> {
  protected:
    void SetUp() override { start({.answering = GetParam().answering}); }
};

TEST_P(AnsweringHost, AnswersAreNoKeysKeysWorkAndNothingIsLeftForTheShell) {
    ASSERT_TRUE(term().wait_for_answers(ANSWERS_LIMIT));
    EXPECT_GE(term().answer_bytes_written(), ANSWERS_SIZE);
    ASSERT_TRUE(term().wait_for_quiet());
    EXPECT_TRUE(term().running());
    EXPECT_EQ(term().row_text(COMMAND_ROW), command_row(0));
    EXPECT_EQ(term().row_text(COMMAND_ROW + 1), "");
    EXPECT_FALSE(term().screen().cursor_visible()) << "a dialogue opened";
    // The answers were heard: the dark cursor the terminal told is set grey.
    EXPECT_NE(term().raw_output().find("\x1b]12;rgb:aaaa/aaaa/aaaa\x07"), std::string::npos);

    // Typed keys, and Esc, which clears the answer typed so far.
    ASSERT_TRUE(send("n"));
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    ASSERT_TRUE(send("12"));
    ASSERT_TRUE(term().wait_for_text(COMMAND_ROW, ANSWER_COLUMN, "12"));
    ASSERT_TRUE(send(keys::ESC));
    ASSERT_TRUE(wait_for_prompt(X_PROMPT));
    ASSERT_TRUE(send("7\r5\r"));
    ASSERT_TRUE(wait_for_command_line(0));
    EXPECT_EQ(live_cells(), Pattern({{7, 5}}));

    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(term().wait_for_exit());
    EXPECT_EQ(term().exit_status(), std::optional(exited_with(0)));
    EXPECT_EQ(spelled(term().left_for_the_shell()), "");
    // DECSCUSR: CSI, the shape's number, space, q.
    bool shape_sent = false;
    for (const char* shape : {"\x1b[0 q", "\x1b[1 q", "\x1b[2 q", "\x1b[4 q"})
        shape_sent = shape_sent || term().raw_output().find(shape) != std::string::npos;
    EXPECT_EQ(shape_sent, !GetParam().shape_left_alone);
}

AnsweringTerminal late(milliseconds by) {
    return {.late = by};
}
AnsweringTerminal cut(std::size_t piece, milliseconds pause) {
    return {.piece = piece, .pause = pause};
}
// vim's terminal: its identity, and every foreground or background set answered.
AnsweringTerminal vim() {
    return {.answers_colour_sets = true};
}
// A host that answers colour sets and says it is mlterm, so the program asks its foreground
// and sets it: its answer to that set comes during the game, and the restore's at the end.
AnsweringTerminal echoing_mlterm() {
    return {.answers_colour_sets = true, .identity = "\x1b[>24;279;0c"};
}

// qterminal's identity: it tells no cursor shape, and resets to a blinking block whatever
// its user chose.
AnsweringTerminal qterminal() {
    return {.identity = "\x1b[>0;115;0c"};
}

INSTANTIATE_TEST_SUITE_P(Hosts, AnsweringHost,
                         ::testing::Values(Host{"Prompt", {}},
                                           Host{"Late2500ms", late(milliseconds(2500))},
                                           Host{"Late10s", late(milliseconds(10000))},
                                           Host{"EveryByte60ms", cut(1, milliseconds(60))},
                                           Host{"Pieces3s", cut(14, milliseconds(3000))},
                                           Host{"Vim", vim()},
                                           Host{"EchoingMlterm", echoing_mlterm()},
                                           Host{"Qterminal", qterminal(), true}),
                         [](const auto& host) { return std::string(host.param.name); });

} // namespace
