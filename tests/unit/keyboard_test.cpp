// Key polling, waiting for a key, and prompted number input with its bad-answer screens.
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/keyboard.hpp"
#include "console/screen_model.hpp"
#include "console/text_screen.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Thrown by fake_exit in place of ending the process, so a test can catch it and check the status.
struct ProgramExit {
    int status;
};

// Keys that the terminal has read but not yet handed over, taken by read_pending_input.
std::vector<PcKey> unread;
// Keys that arrive one batch per sleep; when none are left, input has ended.
std::vector<std::vector<PcKey>> arriving;
// Counts of calls to the two fakes below. Tests use them to tell a key taken straight from the
// queue from one that needed a read or a sleep.
int reads = 0;
int waits = 0;
// The screen as it was at the first sleep.
std::optional<Screen> first_sleep;

// Moves the whole unread batch into the key queue and empties it, so a second read delivers
// nothing new.
void fake_read() {
    ++reads;
    for (PcKey key : unread)
        queue_key(key);
    unread.clear();
}
// Each call hands over one batch. An empty batch still returns true, a wake-up without a key;
// false comes only when no batch is left.
bool fake_wait(int) {
    ++waits;
    // Taken before the batch is queued, so it shows what the player sees while the program waits.
    // Later sleeps leave it alone.
    if (!first_sleep) first_sleep = screen();
    if (arriving.empty()) return false;
    for (PcKey key : arriving.front())
        queue_key(key);
    arriving.erase(arriving.begin());
    return true;
}
// The function may not return to its caller, and throwing keeps that promise while the test runs
// on.
[[noreturn]] void fake_exit(int status) {
    throw ProgramExit{status};
}

std::vector<PcKey> typed(const std::string& text) {
    std::vector<PcKey> keys;
    for (char ch : text)
        keys.push_back(ordinary_key(static_cast<std::uint8_t>(ch)));
    return keys;
}

void queue_keys(const std::vector<PcKey>& keys) {
    for (PcKey key : keys)
        queue_key(key);
}

std::string row_text(const Screen& s, int row) {
    std::string text;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
        text.push_back(static_cast<char>(s.at(row, c).ch));
    return text;
}

// The text must fit in SCREEN_COLUMNS, since the unsigned subtraction would wrap for a longer one.
std::string padded(const std::string& text) {
    return text + std::string(SCREEN_COLUMNS - text.size(), ' ');
}

const std::string X_PROMPT = "Enter the x-coordinate:";

class KeyboardTest : public ::testing::Test {
  protected:
    // Also called by tests that loop over cases, so it must clear everything an earlier case could
    // leave behind.
    void SetUp() override {
        reset_screen_model();
        drop_pending_keys();
        unread.clear();
        arriving.clear();
        reads = 0;
        waits = 0;
        first_sleep.reset();
        set_console_host(ConsoleHost{fake_read, fake_wait, nullptr, fake_exit, nullptr});
    }
    void TearDown() override {
        // Takes the fakes out again, so nothing that runs later calls them.
        set_console_host(ConsoleHost{});
        drop_pending_keys();
    }
};

struct PollCase {
    PcKey key;
    std::string expected;
};

TEST_F(KeyboardTest, PollKeyGivesOrdinaryKeysAsTheirCharacterAndExtendedAsZeroAndScan) {
    // The strings starting with a zero byte need their length given, or they would end at that
    // byte and come out empty. Code 3 appears both ways: one byte as an ordinary key, two as an
    // extended one.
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
        EXPECT_EQ(reads, 0);
    }
    EXPECT_EQ(waits, 0);
}

// One read queues both "r" and "q", so the third poll finds "q" waiting and the count stays at 2.
TEST_F(KeyboardTest, PollKeyReadsPendingInputOnceWhenNothingIsQueuedAndNeverWaits) {
    EXPECT_EQ(poll_key(), "");
    EXPECT_EQ(reads, 1);
    unread = typed("rq");
    EXPECT_EQ(poll_key(), "r");
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(poll_key(), "q");
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(waits, 0);
}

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
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(poll_key(), "r");
}

TEST_F(KeyboardTest, WaitForKeySleepsUntilAKeyArrives) {
    // The first wake-up brings nothing, as after a resize.
    arriving = {{}, typed("d")};
    wait_for_key();
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(poll_key(), "d");
}

TEST_F(KeyboardTest, WaitForKeyEndsTheProgramWhenInputHasEnded) {
    try {
        wait_for_key();
        FAIL() << "wait_for_key returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
}

// The prompt is 23 characters long, so typing starts in column 24 and the three characters of "1
// 2" leave the cursor in column 27. The space is dropped from the value, giving 12, but stays on
// screen.
TEST_F(KeyboardTest, InputNumberWritesThePromptAloneAndReadsTheAnswerAfterIt) {
    move_cursor(23, 1);
    queue_keys(typed("1 2"));
    arriving = {typed("\r")};
    EXPECT_EQ(input_number(X_PROMPT), 12.0f);
    ASSERT_TRUE(first_sleep);
    EXPECT_EQ(first_sleep->row, 23);
    EXPECT_EQ(first_sleep->column, 27);
    EXPECT_EQ(row_text(screen(), 23), padded(X_PROMPT + "1 2"));
    // The answer's line is ended.
    EXPECT_EQ(screen().row, 24);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(KeyboardTest, InputNumberOfAnEmptyAnswerIsZero) {
    move_cursor(23, 1);
    queue_keys(typed("\r"));
    EXPECT_EQ(input_number(X_PROMPT), 0.0f);
}

struct BadAnswerCase {
    std::string answer;
    std::string message;
    // Rows the screen has scrolled up by the second prompt: 2 without a message, 3 with one.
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
        SetUp();
        move_cursor(4, 1);
        // The marker shows that rows far above the answer scroll too, while "bottom" shows that
        // row 25 stays put.
        write_text("marker");
        move_cursor(25, 1);
        write_text("bottom");
        move_cursor(23, 1);
        // The bad answer is queued with its Enter, so the first sleep comes only at the second
        // prompt.
        queue_keys(typed(c.answer + "\r"));
        arriving = {typed("7\r")};
        EXPECT_EQ(input_number(X_PROMPT), 7.0f);
        ASSERT_TRUE(first_sleep);
        const Screen& s = *first_sleep;
        // With "1E39" this is row 20: blank row 21, "Overflow" on 22, "Redo from start" on 23 and
        // the prompt on 24.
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

// The digits have no Enter after them, so the unfinished answer must end the program with status 0
// and not be returned as 12.
TEST_F(KeyboardTest, InputNumberEndsTheProgramWhenInputEndsDuringTheAnswer) {
    move_cursor(23, 1);
    queue_keys(typed("12"));
    try {
        input_number(X_PROMPT);
        FAIL() << "input_number returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
}

} // namespace
