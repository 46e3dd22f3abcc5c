// The web page's host over a stand-in page: keys as the browser hands them over, whole,
// Ctrl+Break and Save from the page, sleeping only when nothing is there, frames and the end.
#include "web/page_host.hpp"

#include "console/key_queue.hpp"
#include "console/scan_codes.hpp"
#include "console/screen_model.hpp"
#include "console/text_screen.hpp"
#include "web/page_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Event = std::pair<PageEvent, std::string>;

// What the page holds, what comes while the game sleeps, and what the game did.
struct StandInPage {
    std::deque<Event> waiting;
    // One event arrives at each untimed sleep; with none left, nothing more ever comes.
    std::deque<Event> arriving;
    std::vector<int> sleeps;
    std::string written;
    std::string downloaded;
    int ended = -1;
};
StandInPage page;

// Thrown from a sleep that would never end, so that a test can go on.
struct NothingMoreComes {};

std::string save_text() {
    return "#C the field\n";
}

class PageHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page = StandInPage{};
        drop_pending_keys();
        clear_screen();
    }
    void TearDown() override { drop_pending_keys(); }

    std::vector<PcKey> queued() {
        std::vector<PcKey> keys;
        while (key_pending())
            keys.push_back(take_key());
        return keys;
    }

    std::unique_ptr<ConsoleHost> host = make_page_host(save_text);
};

TEST_F(PageHostTest, EachChunkOfKeysIsDecodedWholeWithNoTimeToWait) {
    // A lone ESC is the Esc key at once, ESC and a letter Alt with it, a sequence its key.
    struct Case {
        const char* bytes;
        std::vector<PcKey> keys;
    };
    const Case cases[] = {
        {"\x1b", {ordinary_key(27)}},         {"\x1bx", {extended_key(0x2d)}}, // Alt+X
        {"\x1b[A", {extended_key(scan::UP)}}, {"12", {ordinary_key('1'), ordinary_key('2')}},
        {"\xc3\xa9", {ordinary_key(0x82)}}, // é, as code page 437 has it
    };
    for (const Case& c : cases) {
        page.waiting.push_back({PageEvent::keys, c.bytes});
        EXPECT_TRUE(host->wait_for_input(std::nullopt));
        EXPECT_EQ(queued(), c.keys) << "bytes " << c.bytes;
        EXPECT_TRUE(page.sleeps.empty()) << "slept with keys there, bytes " << c.bytes;
    }
}

TEST_F(PageHostTest, SleepsUntilTheNextEventWhenNothingIsThere) {
    page.arriving.push_back({PageEvent::keys, "r"});
    EXPECT_TRUE(host->wait_for_input(std::nullopt));
    EXPECT_EQ(page.sleeps, std::vector<int>{-1});
    EXPECT_EQ(queued(), std::vector<PcKey>{ordinary_key('r')});
}

TEST_F(PageHostTest, ATimedWaitSleepsNoLongerThanItsLimit) {
    EXPECT_TRUE(host->wait_for_input(std::chrono::milliseconds(5)));
    ASSERT_FALSE(page.sleeps.empty());
    for (int sleep : page.sleeps) {
        EXPECT_GE(sleep, 0);
        EXPECT_LE(sleep, 5);
    }
    EXPECT_FALSE(key_pending());
}

TEST_F(PageHostTest, CtrlBreakFromThePageIsTheKey) {
    page.waiting.push_back({PageEvent::ctrl_break, ""});
    host->read_pending_input();
    EXPECT_EQ(queued(), std::vector<PcKey>{extended_key(scan::CTRL_BREAK)});
}

TEST_F(PageHostTest, SaveDownloadsTheSourcesTextAndIsNoKey) {
    page.waiting.push_back({PageEvent::save, ""});
    page.arriving.push_back({PageEvent::keys, "q"});
    EXPECT_TRUE(host->wait_for_input(std::nullopt));
    EXPECT_EQ(page.downloaded, "#C the field\n");
    // The save did not wake the game: it slept on until the key.
    EXPECT_EQ(page.sleeps, std::vector<int>{-1});
    EXPECT_EQ(queued(), std::vector<PcKey>{ordinary_key('q')});
}

TEST_F(PageHostTest, FramesCarryTheSetUpOnceAndNothingWhenNothingChanged) {
    host->show_screen();
    const std::string first = page.written;
    EXPECT_EQ(first.rfind("\x1b[?7l", 0), 0u) << "the first frame starts with the setup";
    host->show_screen();
    EXPECT_EQ(page.written, first);
    write_text("X");
    host->show_screen();
    EXPECT_NE(page.written.find('X', first.size()), std::string::npos);
    EXPECT_EQ(page.written.find("\x1b[?7l", first.size()), std::string::npos);
}

TEST_F(PageHostTest, TheEndGivesTheTerminalBackAndStillAnswersSave) {
    host->show_screen();
    const std::size_t before_end = page.written.size();
    page.arriving.push_back({PageEvent::keys, "n"});
    page.arriving.push_back({PageEvent::save, ""});
    EXPECT_THROW(host->exit_program(0), NothingMoreComes);
    EXPECT_EQ(page.ended, 0);
    // SGR 0 and DECAWM on, the user's own cursor, the cursor shown.
    const std::string end = page.written.substr(before_end);
    EXPECT_NE(end.find("\x1b[0m\x1b[?7h"), std::string::npos);
    EXPECT_NE(end.find("\x1b[0 q"), std::string::npos);
    EXPECT_NE(end.find("\x1b[?25h"), std::string::npos);
    EXPECT_FALSE(key_pending()) << "a key after the end reached the game";
    EXPECT_EQ(page.downloaded, "#C the field\n");
}

} // namespace

// The page's side, played by the stand-in.
extern "C" {
void page_write(const char* bytes, int length) {
    page.written.append(bytes, static_cast<std::size_t>(length));
}

void page_sleep(int timeout_ms) {
    page.sleeps.push_back(timeout_ms);
    if (timeout_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return;
    }
    if (page.arriving.empty()) throw NothingMoreComes{};
    page.waiting.push_back(page.arriving.front());
    page.arriving.pop_front();
}

int page_next_event(char* buffer, int capacity, int* length) {
    if (page.waiting.empty()) return static_cast<int>(PageEvent::none);
    const Event event = page.waiting.front();
    page.waiting.pop_front();
    EXPECT_LE(event.second.size(), static_cast<std::size_t>(capacity));
    event.second.copy(buffer, event.second.size());
    *length = static_cast<int>(event.second.size());
    return static_cast<int>(event.first);
}

void page_download(const char* text, int length) {
    page.downloaded.assign(text, static_cast<std::size_t>(length));
}

void page_started() {}

void page_ended(int status) {
    page.ended = status;
}
}
