// A key of the PC keyboard as the console receives it.
#pragma once

#include <cstdint>

// An ordinary key is its character code; an extended key has code 0 and a scan code.
struct PcKey {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    bool extended() const { return code == 0; }
    bool operator==(const PcKey&) const = default;
};

inline constexpr PcKey ordinary_key(std::uint8_t code) {
    return PcKey{code, 0};
}
inline constexpr PcKey extended_key(std::uint8_t scan) {
    return PcKey{0, scan};
}
