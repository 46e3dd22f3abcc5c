// The decoder's clock: time read in small steps still adds up to the Esc timeout.
#include "terminal/decoder_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

namespace {

using std::chrono::microseconds;

struct Step {
    const char* name;
    microseconds step;
    friend std::ostream& operator<<(std::ostream& out, const Step& s) {
        return out << s.step.count() << " us";
    }
};

class DecoderClockSteps : public ::testing::TestWithParam<Step> {};

// A loop that wakes more often than once a millisecond (a storm of resizes or signals)
// must still let a lone Esc settle once ESC_TIMEOUT has passed in all.
TEST_P(DecoderClockSteps, LoneEscSettlesAfterTheTimeoutInAll) {
    const microseconds step = GetParam().step;
    HostClock::time_point now{};
    DecoderClock clock(now);
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    clock.advance(decoder, now, keys);
    decoder.feed("\x1b", keys); // ESC
    ASSERT_TRUE(keys.empty());

    const microseconds timeout = ESC_TIMEOUT;
    microseconds passed{0};
    while (keys.empty() && passed < 4 * timeout) {
        now += step;
        passed += step;
        clock.advance(decoder, now, keys);
    }
    ASSERT_EQ(keys.size(), 1u) << "no key after " << passed.count() << " us";
    EXPECT_EQ(keys[0], ordinary_key(27));
    EXPECT_GE(passed, timeout);
    EXPECT_LT(passed, timeout + step + microseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(StepSizes, DecoderClockSteps,
                         ::testing::Values(Step{"tenth_ms", microseconds(100)},
                                           Step{"four_tenths_ms", microseconds(400)},
                                           Step{"ms_and_a_half", microseconds(1500)},
                                           Step{"seven_ms", microseconds(7000)}),
                         [](const ::testing::TestParamInfo<Step>& step) {
                             return step.param.name;
                         });

} // namespace
