// Tells the key decoder how much time has passed, from the times read on the host's clock.
#pragma once

#include "console/host.hpp"
#include "input/key_decoder.hpp"

#include <vector>

class DecoderClock {
  public:
    explicit DecoderClock(HostClock::time_point start) : last_(start) {}
    // Lets the decoder know the time between the last advance and now, so a lone Esc
    // becomes a key once enough of it has passed; appends the keys that settles.
    void advance(KeyDecoder& decoder, HostClock::time_point now, std::vector<PcKey>& out);

  private:
    HostClock::time_point last_;
};
