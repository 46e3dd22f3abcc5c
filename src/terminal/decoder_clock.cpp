// The decoder's clock: the decoder counts whole milliseconds, so the part of a millisecond
// left over stays on this clock for the next advance instead of being lost.
#include "terminal/decoder_clock.hpp"

void DecoderClock::advance(KeyDecoder& decoder, HostClock::time_point now,
                           std::vector<PcKey>& out) {
    const auto whole = std::chrono::floor<std::chrono::milliseconds>(now - last_);
    if (whole <= std::chrono::milliseconds::zero()) return;
    decoder.advance(whole, out);
    last_ += whole;
}
