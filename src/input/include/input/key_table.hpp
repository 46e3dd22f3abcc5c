// The key table: the terminal key sequences and the PC key codes they stand for.
#pragma once

#include "console/pc_key.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Modifier bits, laid out as in the terminals' modifier parameter (its value minus one).
inline constexpr std::uint8_t MOD_SHIFT = 1;
inline constexpr std::uint8_t MOD_ALT = 2;
inline constexpr std::uint8_t MOD_CTRL = 4;

// What one key gives alone and with each modifier. The PC has a code for one modifier at a
// time, and its keyboard looks at Alt first, then Ctrl, then Shift; so Ctrl+Shift+F1 is
// Ctrl+F1, and a combination with no code of its own falls back to the plain key.
struct KeyCodes {
    PcKey plain;
    PcKey shift;
    PcKey ctrl;
    PcKey alt;
};

// One row of the table: a sequence, spelled without its modifier parameter, and its key.
struct KeySequence {
    std::string_view spelling;
    KeyCodes codes;
    // Modifiers the spelling itself stands for (rxvt's Shift+Up "\x1b[a").
    std::uint8_t mods = 0;
};

// Every row of the table, in its order.
std::span<const KeySequence> key_sequences();

// The code of the key with these modifiers held.
PcKey with_modifiers(const KeyCodes& codes, std::uint8_t mods);

// The PC key for a sequence spelled without its modifier parameter ("\x1b[3~" for Del,
// "\x1b[1A" for the modified form of Up), held with these modifiers. Nothing for a sequence
// that is no key.
std::optional<PcKey> sequence_key(std::string_view spelling, std::uint8_t mods);

// The PC key for a character key held with these modifiers, as xterm's CSI 27 form names
// it: Enter and Tab with their PC codes, other characters as they are typed. Nothing for a
// character the PC keyboard has no key for.
std::optional<PcKey> modified_character_key(int character, int mods);

// The PC key for Alt and the key that sends this byte, where the PC has one.
std::optional<PcKey> alt_key(unsigned char byte);
