// The terminal told by its secondary device attributes: where it carries REP the first
// frame repeats its rows of dots, where it carries DECSC/DECRC the Runs come back to the
// counter by the saved cursor; where it does not say, neither. The screens are the same.
#include "game_fixture.hpp"
#include "spelled_bytes.hpp"

#include <string>
#include <string_view>

namespace {

// xterm 379's answer to the secondary device attributes.
constexpr std::string_view XTERM_IDENTITY = "\x1b[>41;379;0c";
constexpr std::string_view REPEATED_DOTS = ".\x1b[74b"; // a dot, then REP: 74 more
constexpr std::string_view SAVE_CURSOR = "\x1b"
                                         "7"; // DECSC
constexpr std::string_view RESTORE_CURSOR = "\x1b"
                                            "8"; // DECRC

int count_of(std::string_view bytes, std::string_view part) {
    int count = 0;
    for (std::size_t at = bytes.find(part); at != std::string_view::npos;
         at = bytes.find(part, at + 1))
        ++count;
    return count;
}

const Pattern LEVEL = {{10, 5}, {11, 5}, {12, 5}};
const Pattern UPRIGHT = {{11, 4}, {11, 5}, {11, 6}};

class TerminalIdentity : public GameTest {
  protected:
    void SetUp() override {}

    // A blinker placed and run four times, each screen checked; the output of the Runs.
    std::string run_blinker() {
        EXPECT_TRUE(place(LEVEL));
        const std::size_t mark = term().raw_output().size();
        for (long long tick = 1; tick <= 4; ++tick) {
            EXPECT_TRUE(run());
            EXPECT_TRUE(screen_is(expected_screen(tick % 2 == 1 ? UPRIGHT : LEVEL, tick)));
        }
        return term().raw_output().substr(mark);
    }
};

// The answers come as soon as the questions are seen. Whether they are in before the first
// frame is the machine's to say; before the Runs, typed after them, they are.
TEST_F(TerminalIdentity, XtermGetsTheSavedCursorInRunsAndRepInRepaints) {
    start({.answering = AnsweringTerminal{.identity = std::string(XTERM_IDENTITY)}});
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
    const std::string runs = run_blinker();
    EXPECT_EQ(count_of(runs, SAVE_CURSOR), 1) << spelled(runs);
    EXPECT_GE(count_of(runs, RESTORE_CURSOR), 2) << spelled(runs);
    // The repaint after the terminal grew and shrank again: 19 rows of dots alone.
    const std::size_t mark = term().raw_output().size();
    term().resize(30, 100);
    ASSERT_TRUE(term().wait_for_quiet());
    term().resize(25, 80);
    EXPECT_TRUE(screen_is(expected_screen(LEVEL, 4)));
    const std::string repaint = term().raw_output().substr(mark);
    EXPECT_GE(count_of(repaint, REPEATED_DOTS), 19) << spelled(repaint);
    ASSERT_TRUE(send("q"));
    EXPECT_TRUE(ended_cleanly());
}

TEST_F(TerminalIdentity, ATerminalThatDoesNotSayGetsNeither) {
    start({});
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
    const std::string runs = run_blinker();
    const std::string& output = term().raw_output();
    EXPECT_EQ(count_of(output, REPEATED_DOTS), 0) << spelled(output.substr(0, 300));
    EXPECT_EQ(count_of(output, SAVE_CURSOR), 0) << spelled(runs);
    ASSERT_TRUE(send("q"));
    EXPECT_TRUE(ended_cleanly());
}

} // namespace
