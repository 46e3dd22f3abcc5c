// Colour changes as SGR sequences: the PC palette in the terminal's order, blink on and off.
#pragma once

#include "console/screen_model.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The colours the terminal writes with: a foreground 0..31 (16..31 blink) and a background 0..7.
struct Pen {
    std::uint8_t fg = DEFAULT_FOREGROUND;
    std::uint8_t bg = DEFAULT_BACKGROUND;
    bool operator==(const Pen&) const = default;
};

// PC colour 0..7 (black, blue, green, cyan, red, magenta, brown, light grey) to the
// terminal's colour number 0..7, where red and blue, and cyan and brown, trade places.
inline constexpr std::array<std::uint8_t, 8> PC_TO_ANSI = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR parameter that selects this foreground (without blink) or background.
int foreground_parameter(std::uint8_t fg);
int background_parameter(std::uint8_t bg);

// Appends the SGR that turns the active pen into the wanted one, naming only what changes.
// With the active pen unknown, it first resets every attribute so nothing left over by
// earlier output (bold, reverse, a default colour) survives. Appends nothing when equal.
void append_pen_change(std::string& out, const std::optional<Pen>& active, Pen wanted);
// Bytes append_pen_change would append.
int pen_change_cost(const std::optional<Pen>& active, Pen wanted);
