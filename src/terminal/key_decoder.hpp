// Turns the bytes a terminal sends into PC keys. Pure: no file descriptor, no clock;
// the caller feeds bytes and tells it how much time has passed.
#pragma once

#include "console/key_queue.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// A lone Esc is told from the start of a sequence by this much silence after it.
inline constexpr std::chrono::milliseconds ESC_TIMEOUT{50};

class KeyDecoder {
  public:
    // Decodes the bytes that arrived and appends every finished key to out.
    void feed(std::string_view bytes, std::vector<PcKey>& out);
    // Tells the decoder that this much time passed with no new bytes. An unfinished
    // input that has waited ESC_TIMEOUT in all is settled: a lone Esc becomes the Esc
    // key, Esc and a character become Alt+key where that exists, the rest is dropped.
    void advance(std::chrono::milliseconds elapsed, std::vector<PcKey>& out);
    // True while bytes of an unfinished key are held.
    bool has_partial() const { return !partial_.empty(); }
    // How much longer the held bytes may wait before advance settles them.
    std::chrono::milliseconds time_left() const { return ESC_TIMEOUT - waited_; }

  private:
    std::string partial_;
    std::chrono::milliseconds waited_{0};
    // Further state is the implementation's own.
};
