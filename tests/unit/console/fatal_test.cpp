// The fatal stop: its pause on the host's clock, the keys typed during it, and its end.
#include "console/fatal.hpp"

#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct PauseCase {
    const char* name;
    // How long a timed sleep lasts at most before something wakes it; none: its limit.
    std::optional<HostClock::duration> early_wake;
};

class FatalStopPause : public FakeHostTest, public ::testing::WithParamInterface<PauseCase> {};

// Keys typed while the message is read are dropped; the key after the pause ends the stop,
// however often the sleep is woken early.
TEST_P(FatalStopPause, LastsHalfASecondAndDropsWhatIsTypedMeanwhile) {
    fake_terminal.interactive = true;
    fake_terminal.early_wake = GetParam().early_wake;
    fake_terminal.on_sleep = [](std::size_t sleep) {
        // Typed during the first sleep of the pause.
        if (sleep == 0) fake_terminal.unread = typed("zz");
        // Nothing more during the pause; the key the stop waits for once it is over.
        const bool pause_over =
            fake_terminal.sleep_times.back() >= HostClock::time_point(milliseconds(500));
        fake_terminal.arriving = {pause_over ? typed("k") : std::vector<PcKey>{}};
    };

    try {
        fatal_stop();
        FAIL() << "fatal_stop returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    ASSERT_GE(fake_terminal.sleep_times.size(), 2u);
    EXPECT_EQ(fake_terminal.sleep_times.front(), HostClock::time_point{});
    // The untimed sleep for the key starts when the pause has passed in all, not before.
    EXPECT_EQ(fake_terminal.sleep_times.back(), HostClock::time_point(milliseconds(500)));
    EXPECT_FALSE(key_pending());
    // The message goes on a line of its own below the cursor.
    EXPECT_EQ(row_text(2), padded("Hit any key to return to system"));
}

INSTANTIATE_TEST_SUITE_P(Wakes, FatalStopPause,
                         ::testing::Values(PauseCase{"sleeps_its_limit", std::nullopt},
                                           PauseCase{"woken_every_0_4_ms", microseconds(400)},
                                           PauseCase{"woken_every_7_ms", milliseconds(7)}),
                         [](const ::testing::TestParamInfo<PauseCase>& c) {
                             return std::string(c.param.name);
                         });

TEST_F(FakeHostTest, FatalStopWithoutATerminalEndsAtOnce) {
    try {
        fatal_stop();
        FAIL() << "fatal_stop returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_TRUE(fake_terminal.sleeps.empty());
    EXPECT_EQ(row_text(1), padded(""));
}

} // namespace
