// The key table: the terminal key sequences and the PC key codes they stand for.
#pragma once

#include "console/pc_key.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

// Modifier bits, laid out as in the terminals' modifier parameter (its value minus one).
inline constexpr std::uint8_t MOD_SHIFT = 1;
inline constexpr std::uint8_t MOD_ALT = 2;
inline constexpr std::uint8_t MOD_CTRL = 4;

// The PC key for a sequence spelled without its modifier parameter ("\x1b[3~" for Del,
// "\x1b[1A" for the modified form of Up), held with these modifiers. Nothing for a sequence
// that is no key.
std::optional<PcKey> sequence_key(std::string_view spelling, std::uint8_t mods);

// The PC key for Alt and the key that sends this byte, where the PC has one.
std::optional<PcKey> alt_key(unsigned char byte);
