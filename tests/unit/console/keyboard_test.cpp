// Key polling, waiting for a key, and prompted number input with its bad-answer screens.
#include "console/keyboard.hpp"
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 23 characters long, so an answer typed after it begins in column 24.
const std::string X_PROMPT = "Enter the x-coordinate:";

class KeyboardTest : public FakeHostTest {};

struct PollCase {
    PcKey key;
    std::string expected;
};

// The character after the zero is the scan code itself: 75 is "K" and 59 is ";". Those strings
// need their length given, as a plain literal would end at the zero. Code 3 appears in both kinds,
// told apart only by that leading zero.
TEST_F(KeyboardTest, PollKeyGivesOrdinaryKeysAsTheirCharacterAndExtendedAsZeroAndScan) {
    const std::vector<PollCase> cases = {
        {ordinary_key('a'), "a"},
        {ordinary_key('Q'), "Q"},
        {ordinary_key(3), "\x03"},
        {ordinary_key(13), "\r"},
        {ordinary_key(27), "\x1b"},
        {ordinary_key(130), "\x82"},
        {extended_key(75), std::string("\0K", 2)},
        {extended_key(59), std::string("\0;", 2)},
        {extended_key(134), std::string("\0\x86", 2)},
        {extended_key(3), std::string("\0\x03", 2)},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.expected);
        SetUp();
        queue_key(c.key);
        EXPECT_EQ(poll_key(), c.expected);
        EXPECT_FALSE(key_pending());
        // A key already in the queue is handed out without asking the host for more.
        EXPECT_EQ(fake_terminal.reads, 0);
    }
    EXPECT_EQ(fake_terminal.sleeps.size(), 0u);
}

// One read takes in both "r" and "q", so the second key comes from the queue and the count stays
// at 2.
TEST_F(KeyboardTest, PollKeyReadsPendingInputOnceWhenNothingIsQueuedAndNeverWaits) {
    EXPECT_EQ(poll_key(), "");
    EXPECT_EQ(fake_terminal.reads, 1);
    fake_terminal.unread = typed("rq");
    EXPECT_EQ(poll_key(), "r");
    EXPECT_EQ(fake_terminal.reads, 2);
    EXPECT_EQ(poll_key(), "q");
    EXPECT_EQ(fake_terminal.reads, 2);
    EXPECT_EQ(fake_terminal.sleeps.size(), 0u);
}

// The extended key with code 0 is skipped and the next key returned in the same call; alone it
// gives the same empty answer as no key.
TEST_F(KeyboardTest, PollKeyDiscardsCtrlBreak) {
    queue_key(extended_key(0));
    queue_key(ordinary_key('n'));
    EXPECT_EQ(poll_key(), "n");
    queue_key(extended_key(0));
    EXPECT_EQ(poll_key(), "");
    EXPECT_FALSE(key_pending());
}

TEST_F(KeyboardTest, WaitForKeyReturnsAtOnceWhenAKeyIsQueued) {
    queue_key(ordinary_key('r'));
    wait_for_key();
    EXPECT_EQ(fake_terminal.sleeps.size(), 0u);
    EXPECT_EQ(poll_key(), "r");
}

// Each sleep takes one batch from arriving. The empty first one must send the wait back to sleep,
// hence two sleeps.
TEST_F(KeyboardTest, WaitForKeySleepsUntilAKeyArrives) {
    // The first wake-up brings nothing, as after a resize.
    fake_terminal.arriving = {{}, typed("d")};
    wait_for_key();
    EXPECT_EQ(fake_terminal.sleeps.size(), 2u);
    EXPECT_EQ(poll_key(), "d");
}

// With nothing queued and nothing to arrive the input counts as ended, and the wait leaves by
// throwing ProgramExit.
TEST_F(KeyboardTest, WaitForKeyEndsTheProgramWhenInputHasEnded) {
    try {
        wait_for_key();
        FAIL() << "wait_for_key returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
}

// Enter is held back until the first sleep, so that sleep's picture shows the answer half typed:
// 23 columns of prompt and 3 typed characters put the cursor in column 27. The space is shown but
// ignored in the number, so "1 2" is 12.
TEST_F(KeyboardTest, InputNumberWritesThePromptAloneAndReadsTheAnswerAfterIt) {
    move_cursor(Row{23}, Col{1});
    queue_keys(typed("1 2"));
    fake_terminal.arriving = {typed("\r")};
    EXPECT_EQ(input_number(X_PROMPT), 12.0f);
    ASSERT_FALSE(fake_terminal.sleeps.empty());
    EXPECT_EQ(fake_terminal.sleeps.front().row, 23);
    EXPECT_EQ(fake_terminal.sleeps.front().column, 27);
    EXPECT_EQ(row_text(screen(), 23), padded(X_PROMPT + "1 2"));
    // The answer's line is ended.
    EXPECT_EQ(screen().row, 24);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(KeyboardTest, InputNumberOfAnEmptyAnswerIsZero) {
    move_cursor(Row{23}, Col{1});
    queue_keys(typed("\r"));
    EXPECT_EQ(input_number(X_PROMPT), 0.0f);
}

struct BadAnswerCase {
    std::string answer;
    std::string message;
    // How many rows the text above row 25 has moved up by the time of the second prompt; a message
    // takes one more.
    int lifted;
};

// Seen at the sleep for the second answer: the bad answer lifted, its messages under it,
// the prompt back on row 24 with the cursor after it.
TEST_F(KeyboardTest, BadAnswerGetsRedoFromStartAndThePromptAgain) {
    const std::vector<BadAnswerCase> cases = {
        {"abc", "", 2},
        {"1.2.3", "", 2},
        {"1E39", "Overflow", 3},
        {"5.5%", "Type mismatch", 3},
    };
    for (const BadAnswerCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Sets the fake host up anew for each case, so that the first recorded sleep belongs to
        // this answer.
        SetUp();
        // The marker shows that the rows above scroll too; the text on row 25 must stay where it
        // is.
        move_cursor(Row{4}, Col{1});
        write_text("marker");
        move_cursor(Row{25}, Col{1});
        write_text("bottom");
        move_cursor(Row{23}, Col{1});
        queue_keys(typed(c.answer + "\r"));
        // The good answer arrives only at a sleep, after the whole bad one has been used up, so
        // the first sleep shows the finished error screen.
        fake_terminal.arriving = {typed("7\r")};
        EXPECT_EQ(input_number(X_PROMPT), 7.0f);
        ASSERT_FALSE(fake_terminal.sleeps.empty());
        const Screen& s = fake_terminal.sleeps.front();
        // For "abc" the answer ends on row 21 with row 22 blank. For "1E39" it ends on row 20,
        // with row 21 blank and "Overflow" on row 22.
        const int answer_row = 23 - c.lifted;
        EXPECT_EQ(row_text(s, 4 - c.lifted), padded("marker"));
        EXPECT_EQ(row_text(s, answer_row), padded(X_PROMPT + c.answer));
        EXPECT_EQ(row_text(s, answer_row + 1), padded(""));
        // The message row, or with none the blank row under the answer.
        EXPECT_EQ(row_text(s, 22), padded(c.message));
        EXPECT_EQ(row_text(s, 23), padded("Redo from start"));
        EXPECT_EQ(row_text(s, 24), padded(X_PROMPT));
        EXPECT_EQ(row_text(s, 25), padded("bottom"));
        EXPECT_EQ(s.row, 24);
        EXPECT_EQ(s.column, 24);
        EXPECT_TRUE(s.cursor_visible);
    }
}

// Digits without Enter are no answer: when the input ends, the program ends and the 12 is not
// returned.
TEST_F(KeyboardTest, InputNumberEndsTheProgramWhenInputEndsDuringTheAnswer) {
    move_cursor(Row{23}, Col{1});
    queue_keys(typed("12"));
    try {
        input_number(X_PROMPT);
        FAIL() << "input_number returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
}

} // namespace
