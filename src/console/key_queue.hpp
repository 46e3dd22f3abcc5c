// Keys that have arrived and wait to be read, in the order they were typed.
#pragma once

#include <cstdint>

// A PC key: an ordinary key is its character code; an extended key has code 0 and a scan code.
struct PcKey {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    bool extended() const { return code == 0; }
    bool operator==(const PcKey&) const = default;
};

inline constexpr PcKey ordinary_key(std::uint8_t code) { return PcKey{code, 0}; }
inline constexpr PcKey extended_key(std::uint8_t scan) { return PcKey{0, scan}; }

void queue_key(PcKey key);
bool key_pending();
// Takes the oldest key; only call when key_pending().
PcKey take_key();
// Drops every key typed ahead.
void drop_pending_keys();
