// A fake terminal beneath the console for unit tests: keys handed over on cue, the screen
// kept at every sleep, the end of the program thrown instead of done.
#pragma once

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Thrown in place of ending the process, so a test can look at the status and the screen.
struct ProgramExit {
    int status;
};

struct FakeTerminal {
    // Keys the terminal has read but not yet handed over; read_pending_input takes them all.
    std::vector<PcKey> unread;
    // Keys that arrive one batch per sleep; when none are left, input has ended.
    std::vector<std::vector<PcKey>> arriving;
    // Runs at each sleep with its number (from 0), before that sleep's batch is queued.
    std::function<void(std::size_t)> on_sleep;
    bool interactive = false;
    int reads = 0;
    // The screen as the terminal would have shown it at each sleep.
    std::vector<Screen> sleeps;
};

inline FakeTerminal fake_terminal;

inline void fake_read_pending_input() {
    ++fake_terminal.reads;
    for (PcKey key : fake_terminal.unread)
        queue_key(key);
    fake_terminal.unread.clear();
}

inline bool fake_wait_for_input(int) {
    fake_terminal.sleeps.push_back(screen());
    if (fake_terminal.on_sleep) fake_terminal.on_sleep(fake_terminal.sleeps.size() - 1);
    if (fake_terminal.arriving.empty()) return false;
    for (PcKey key : fake_terminal.arriving.front())
        queue_key(key);
    fake_terminal.arriving.erase(fake_terminal.arriving.begin());
    return true;
}

[[noreturn]] inline void fake_exit_program(int status) {
    throw ProgramExit{status};
}

inline bool fake_is_interactive() {
    return fake_terminal.interactive;
}

// A blank screen, no keys queued and a fresh fake terminal installed as the console host.
inline void install_fake_host() {
    reset_screen_model();
    drop_pending_keys();
    fake_terminal = FakeTerminal{};
    set_console_host(ConsoleHost{fake_read_pending_input, fake_wait_for_input, nullptr,
                                 fake_exit_program, fake_is_interactive});
}

// Leaves no host and no keys behind for the next test.
inline void remove_fake_host() {
    set_console_host(ConsoleHost{});
    drop_pending_keys();
    fake_terminal = FakeTerminal{};
}

// Every test starts on a blank screen over a fresh fake terminal; SetUp() starts one again.
class FakeHostTest : public ::testing::Test {
  protected:
    void SetUp() override { install_fake_host(); }
    void TearDown() override { remove_fake_host(); }
};

// Each character of text as the ordinary key that types it.
inline std::vector<PcKey> typed(std::string_view text) {
    std::vector<PcKey> keys;
    for (char ch : text)
        keys.push_back(ordinary_key(static_cast<std::uint8_t>(ch)));
    return keys;
}

// Keys typed ahead, before the program asks for them.
inline void queue_keys(const std::vector<PcKey>& keys) {
    for (PcKey key : keys)
        queue_key(key);
}

// The characters of columns from..to of a row.
inline std::string row_text(const Screen& s, int row, int from = 1, int to = SCREEN_COLUMNS) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text.push_back(static_cast<char>(s.at(row, column).ch));
    return text;
}

inline std::string row_text(int row, int from = 1, int to = SCREEN_COLUMNS) {
    return row_text(screen(), row, from, to);
}

// Text followed by blanks to width; a longer text is a mistake in the test and throws.
inline std::string padded(const std::string& text, std::size_t width = SCREEN_COLUMNS) {
    return text + std::string(width - text.size(), ' ');
}
