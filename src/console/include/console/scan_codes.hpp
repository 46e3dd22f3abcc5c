// The PC keyboard's scan codes that the program knows extended keys by, each named once.
#pragma once

#include <array>
#include <cstdint>

namespace scan {

inline constexpr std::uint8_t CTRL_BREAK = 0;
inline constexpr std::uint8_t ALT_ESC = 1;
// Ctrl+2, Ctrl+@ and Ctrl+Space: the byte 0.
inline constexpr std::uint8_t CTRL_AT = 3;
inline constexpr std::uint8_t ALT_BACKSPACE = 14;
inline constexpr std::uint8_t SHIFT_TAB = 15;
inline constexpr std::uint8_t ALT_ENTER = 28;

// The grey cursor and editing keys, alone.
inline constexpr std::uint8_t HOME = 71;
inline constexpr std::uint8_t UP = 72;
inline constexpr std::uint8_t PAGE_UP = 73;
inline constexpr std::uint8_t LEFT = 75;
inline constexpr std::uint8_t RIGHT = 77;
inline constexpr std::uint8_t END = 79;
inline constexpr std::uint8_t DOWN = 80;
inline constexpr std::uint8_t PAGE_DOWN = 81;
inline constexpr std::uint8_t INSERT = 82;
inline constexpr std::uint8_t DELETE = 83;

// With Ctrl.
inline constexpr std::uint8_t CTRL_LEFT = 115;
inline constexpr std::uint8_t CTRL_RIGHT = 116;
inline constexpr std::uint8_t CTRL_END = 117;
inline constexpr std::uint8_t CTRL_PAGE_DOWN = 118;
inline constexpr std::uint8_t CTRL_HOME = 119;
inline constexpr std::uint8_t CTRL_PAGE_UP = 132;
inline constexpr std::uint8_t CTRL_UP = 141;
inline constexpr std::uint8_t CTRL_DOWN = 145;
inline constexpr std::uint8_t CTRL_INSERT = 146;
inline constexpr std::uint8_t CTRL_DELETE = 147;
inline constexpr std::uint8_t CTRL_TAB = 148;

// With Alt.
inline constexpr std::uint8_t ALT_HOME = 151;
inline constexpr std::uint8_t ALT_UP = 152;
inline constexpr std::uint8_t ALT_PAGE_UP = 153;
inline constexpr std::uint8_t ALT_LEFT = 155;
inline constexpr std::uint8_t ALT_RIGHT = 157;
inline constexpr std::uint8_t ALT_END = 159;
inline constexpr std::uint8_t ALT_DOWN = 160;
inline constexpr std::uint8_t ALT_PAGE_DOWN = 161;
inline constexpr std::uint8_t ALT_INSERT = 162;
inline constexpr std::uint8_t ALT_DELETE = 163;
inline constexpr std::uint8_t ALT_TAB = 165;

// F1 to F10 run in four blocks of ten: alone, with Shift, with Ctrl, with Alt.
inline constexpr std::uint8_t F1 = 59;
inline constexpr std::uint8_t SHIFT_F1 = 84;
inline constexpr std::uint8_t CTRL_F1 = 94;
inline constexpr std::uint8_t ALT_F1 = 104;
inline constexpr std::uint8_t ALT_F10 = ALT_F1 + 9;
// F11 and F12 came later and have codes of their own, in pairs.
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
inline constexpr std::uint8_t SHIFT_F11 = 135;
inline constexpr std::uint8_t SHIFT_F12 = 136;
inline constexpr std::uint8_t CTRL_F11 = 137;
inline constexpr std::uint8_t CTRL_F12 = 138;
inline constexpr std::uint8_t ALT_F11 = 139;
inline constexpr std::uint8_t ALT_F12 = 140;

// Alt with the top row: 1 to 9 run from here, then 0, - and =.
inline constexpr std::uint8_t ALT_1 = 120;
inline constexpr std::uint8_t ALT_0 = 129;
inline constexpr std::uint8_t ALT_MINUS = 130;
inline constexpr std::uint8_t ALT_EQUALS = 131;

// Alt+A to Alt+Z, in the order of the alphabet: the keys' places on the keyboard.
inline constexpr std::array<std::uint8_t, 26> ALT_LETTERS = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                             36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                             31, 20, 22, 47, 17, 45, 21, 44};

} // namespace scan
