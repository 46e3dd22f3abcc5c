// A fake terminal beneath the console for unit tests: keys handed over on cue, the screen
// kept at every sleep, the end of the program thrown instead of done.
#pragma once

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Thrown in place of ending the process, so a test can look at the status and the screen.
struct ProgramExit {
    int status;
};

// The console's host in unit tests. Its clock is its own: an untimed sleep takes no time,
// a timed one lasts its whole limit, so pauses and timeouts are tested without sleeping.
struct FakeTerminal final : ConsoleHost {
    // Keys the terminal has read but not yet handed over; read_pending_input takes them all.
    std::vector<PcKey> unread;
    // Keys that arrive one batch per sleep; when none are left, input has ended.
    std::vector<std::vector<PcKey>> arriving;
    // Runs at each sleep with its number (from 0), before that sleep's batch is queued.
    std::function<void(std::size_t)> on_sleep;
    bool interactive = false;
    int reads = 0;
    // The screen as the terminal would have shown it at each sleep, and the clock then.
    std::vector<Screen> sleeps;
    std::vector<HostClock::time_point> sleep_times;
    HostClock::time_point clock{};
    // When set, a timed sleep ends after this long if its limit is longer, as when a resize
    // or a signal wakes the terminal early.
    std::optional<HostClock::duration> early_wake;

    void read_pending_input() override {
        ++reads;
        for (PcKey key : unread)
            queue_key(key);
        unread.clear();
    }

    bool wait_for_input(WaitLimit limit) override {
        sleeps.push_back(screen());
        sleep_times.push_back(clock);
        if (limit) clock += early_wake ? std::min(*limit, *early_wake) : *limit;
        if (on_sleep) on_sleep(sleeps.size() - 1);
        if (arriving.empty()) return false;
        for (PcKey key : arriving.front())
            queue_key(key);
        arriving.erase(arriving.begin());
        return true;
    }

    void show_screen() override {}
    HostClock::time_point now() override { return clock; }
    bool is_interactive() override { return interactive; }

  protected:
    void end_program(int status) override { throw ProgramExit{status}; }
};

inline FakeTerminal fake_terminal;

// A blank screen, no keys queued and a fresh fake terminal installed as the console host.
inline void install_fake_host() {
    reset_screen_model();
    drop_pending_keys();
    fake_terminal = FakeTerminal{};
    set_console_host(&fake_terminal);
}

// Leaves no host and no keys behind for the next test.
inline void remove_fake_host() {
    set_console_host(nullptr);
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
        text.push_back(static_cast<char>(s.at(Row{row}, Col{column}).ch));
    return text;
}

inline std::string row_text(int row, int from = 1, int to = SCREEN_COLUMNS) {
    return row_text(screen(), row, from, to);
}

// Text followed by blanks to width; a longer text is a mistake in the test and throws.
inline std::string padded(const std::string& text, std::size_t width = SCREEN_COLUMNS) {
    return text + std::string(width - text.size(), ' ');
}
