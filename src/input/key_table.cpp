// The key table: the terminal key sequences and the PC key codes they stand for.
#include "input/key_table.hpp"

#include <array>

namespace {

// What one key gives alone and with each modifier. The PC has a code for one modifier at a
// time, and its keyboard looks at Alt first, then Ctrl, then Shift; so Ctrl+Shift+F1 is
// Ctrl+F1, and a combination with no code of its own falls back to the plain key.
struct KeyCodes {
    PcKey plain;
    PcKey shift;
    PcKey ctrl;
    PcKey alt;
};

constexpr PcKey ext(int scan) {
    return extended_key(static_cast<std::uint8_t>(scan));
}
constexpr PcKey ord(int code) {
    return ordinary_key(static_cast<std::uint8_t>(code));
}

// The grey cursor and editing keys have no Shift code: Shift+Up is Up.
constexpr KeyCodes grey_key(int plain, int ctrl, int alt) {
    return {ext(plain), ext(plain), ext(ctrl), ext(alt)};
}

// F1 to F10 keep their four codes in four runs of ten.
constexpr KeyCodes function_key(int number) {
    return {ext(58 + number), ext(83 + number), ext(93 + number), ext(103 + number)};
}

// A keypad key in application mode is its character whatever else is held.
constexpr KeyCodes keypad_key(char character) {
    return {ord(character), ord(character), ord(character), ord(character)};
}

constexpr KeyCodes UP = grey_key(72, 141, 152);
constexpr KeyCodes DOWN = grey_key(80, 145, 160);
constexpr KeyCodes LEFT = grey_key(75, 115, 155);
constexpr KeyCodes RIGHT = grey_key(77, 116, 157);
constexpr KeyCodes HOME = grey_key(71, 119, 151);
constexpr KeyCodes END = grey_key(79, 117, 159);
constexpr KeyCodes PAGE_UP = grey_key(73, 132, 153);
constexpr KeyCodes PAGE_DOWN = grey_key(81, 118, 161);
constexpr KeyCodes INSERT = grey_key(82, 146, 162);
constexpr KeyCodes DELETE = grey_key(83, 147, 163);
constexpr KeyCodes F1 = function_key(1);
constexpr KeyCodes F2 = function_key(2);
constexpr KeyCodes F3 = function_key(3);
constexpr KeyCodes F4 = function_key(4);
constexpr KeyCodes F5 = function_key(5);
constexpr KeyCodes F6 = function_key(6);
constexpr KeyCodes F7 = function_key(7);
constexpr KeyCodes F8 = function_key(8);
constexpr KeyCodes F9 = function_key(9);
constexpr KeyCodes F10 = function_key(10);
constexpr KeyCodes F11{ext(133), ext(135), ext(137), ext(139)};
constexpr KeyCodes F12{ext(134), ext(136), ext(138), ext(140)};
constexpr KeyCodes TAB{ord(9), ext(15), ext(148), ext(165)};
// Ctrl+Enter is the line feed character on the PC.
constexpr KeyCodes ENTER{ord(13), ord(13), ord(10), ext(28)};

struct Sequence {
    std::string_view spelling;
    KeyCodes codes;
    // Modifiers the spelling itself stands for (rxvt's Shift+Up "\x1b[a").
    std::uint8_t mods = 0;
};

constexpr std::array SEQUENCES = {
    // Cursor keys in normal mode, as the xterm family sends them.
    Sequence{"\x1b[A", UP},             // CSI A
    Sequence{"\x1b[B", DOWN},           // CSI B
    Sequence{"\x1b[C", RIGHT},          // CSI C
    Sequence{"\x1b[D", LEFT},           // CSI D
    Sequence{"\x1b[H", HOME},           // CSI H
    Sequence{"\x1b[F", END},            // CSI F
    Sequence{"\x1b[Z", TAB, MOD_SHIFT}, // CSI Z, back tab
    // Cursor keys in application mode, and F1-F4 everywhere but the Linux console and rxvt.
    Sequence{"\x1bOA", UP},    // SS3 A
    Sequence{"\x1bOB", DOWN},  // SS3 B
    Sequence{"\x1bOC", RIGHT}, // SS3 C
    Sequence{"\x1bOD", LEFT},  // SS3 D
    Sequence{"\x1bOH", HOME},  // SS3 H
    Sequence{"\x1bOF", END},   // SS3 F
    Sequence{"\x1bOP", F1},    // SS3 P
    Sequence{"\x1bOQ", F2},    // SS3 Q
    Sequence{"\x1bOR", F3},    // SS3 R
    Sequence{"\x1bOS", F4},    // SS3 S
    // The same keys with a modifier: CSI 1;m X, here with ";m" taken off.
    Sequence{"\x1b[1A", UP},             // CSI 1;m A
    Sequence{"\x1b[1B", DOWN},           // CSI 1;m B
    Sequence{"\x1b[1C", RIGHT},          // CSI 1;m C
    Sequence{"\x1b[1D", LEFT},           // CSI 1;m D
    Sequence{"\x1b[1H", HOME},           // CSI 1;m H
    Sequence{"\x1b[1F", END},            // CSI 1;m F
    Sequence{"\x1b[1P", F1},             // CSI 1;m P
    Sequence{"\x1b[1Q", F2},             // CSI 1;m Q
    Sequence{"\x1b[1R", F3},             // CSI 1;m R
    Sequence{"\x1b[1S", F4},             // CSI 1;m S
    Sequence{"\x1b[1Z", TAB, MOD_SHIFT}, // CSI 1;m Z, back tab with more modifiers
    // Editing and function keys ending in a tilde: CSI n ~ (and CSI n;m ~).
    Sequence{"\x1b[1~", HOME},      // CSI 1 ~, tmux, screen and the Linux console
    Sequence{"\x1b[2~", INSERT},    // CSI 2 ~
    Sequence{"\x1b[3~", DELETE},    // CSI 3 ~
    Sequence{"\x1b[4~", END},       // CSI 4 ~, tmux, screen and the Linux console
    Sequence{"\x1b[5~", PAGE_UP},   // CSI 5 ~
    Sequence{"\x1b[6~", PAGE_DOWN}, // CSI 6 ~
    Sequence{"\x1b[7~", HOME},      // CSI 7 ~, rxvt
    Sequence{"\x1b[8~", END},       // CSI 8 ~, rxvt
    Sequence{"\x1b[11~", F1},       // CSI 11 ~, rxvt
    Sequence{"\x1b[12~", F2},       // CSI 12 ~, rxvt
    Sequence{"\x1b[13~", F3},       // CSI 13 ~, rxvt
    Sequence{"\x1b[14~", F4},       // CSI 14 ~, rxvt
    Sequence{"\x1b[15~", F5},       // CSI 15 ~
    Sequence{"\x1b[17~", F6},       // CSI 17 ~
    Sequence{"\x1b[18~", F7},       // CSI 18 ~
    Sequence{"\x1b[19~", F8},       // CSI 19 ~
    Sequence{"\x1b[20~", F9},       // CSI 20 ~
    Sequence{"\x1b[21~", F10},      // CSI 21 ~
    // The Linux console and rxvt send Shift+F1 and Shift+F2 as these two.
    Sequence{"\x1b[23~", F11}, // CSI 23 ~
    Sequence{"\x1b[24~", F12}, // CSI 24 ~
    // Shift+F3 to Shift+F10 on the Linux console and rxvt.
    Sequence{"\x1b[25~", F3, MOD_SHIFT},  // CSI 25 ~
    Sequence{"\x1b[26~", F4, MOD_SHIFT},  // CSI 26 ~
    Sequence{"\x1b[28~", F5, MOD_SHIFT},  // CSI 28 ~
    Sequence{"\x1b[29~", F6, MOD_SHIFT},  // CSI 29 ~
    Sequence{"\x1b[31~", F7, MOD_SHIFT},  // CSI 31 ~
    Sequence{"\x1b[32~", F8, MOD_SHIFT},  // CSI 32 ~
    Sequence{"\x1b[33~", F9, MOD_SHIFT},  // CSI 33 ~
    Sequence{"\x1b[34~", F10, MOD_SHIFT}, // CSI 34 ~
    // st, with the keypad in normal mode, sends editing keys as the editing functions. The
    // Linux console's Pause sends CSI P too; the PC has no code for Pause.
    Sequence{"\x1b[4h", INSERT},            // CSI 4 h, set insert mode
    Sequence{"\x1b[P", DELETE},             // CSI P, delete character
    Sequence{"\x1b[J", END, MOD_CTRL},      // CSI J, erase below: Ctrl+End
    Sequence{"\x1b[L", INSERT, MOD_CTRL},   // CSI L, insert line: Ctrl+Ins
    Sequence{"\x1b[M", DELETE, MOD_CTRL},   // CSI M, delete line: Ctrl+Del
    Sequence{"\x1b[2J", HOME, MOD_SHIFT},   // CSI 2 J, erase screen: Shift+Home
    Sequence{"\x1b[K", END, MOD_SHIFT},     // CSI K, erase right: Shift+End
    Sequence{"\x1b[2K", DELETE, MOD_SHIFT}, // CSI 2 K, erase line: Shift+Del
    // F1-F5 on the Linux console.
    Sequence{"\x1b[[A", F1}, // CSI [ A
    Sequence{"\x1b[[B", F2}, // CSI [ B
    Sequence{"\x1b[[C", F3}, // CSI [ C
    Sequence{"\x1b[[D", F4}, // CSI [ D
    Sequence{"\x1b[[E", F5}, // CSI [ E
    // rxvt's modified cursor keys: lower-case finals.
    Sequence{"\x1b[a", UP, MOD_SHIFT},    // CSI a
    Sequence{"\x1b[b", DOWN, MOD_SHIFT},  // CSI b
    Sequence{"\x1b[c", RIGHT, MOD_SHIFT}, // CSI c
    Sequence{"\x1b[d", LEFT, MOD_SHIFT},  // CSI d
    Sequence{"\x1bOa", UP, MOD_CTRL},     // SS3 a
    Sequence{"\x1bOb", DOWN, MOD_CTRL},   // SS3 b
    Sequence{"\x1bOc", RIGHT, MOD_CTRL},  // SS3 c
    Sequence{"\x1bOd", LEFT, MOD_CTRL},   // SS3 d
    // The keypad in application mode, which an earlier program may have left on.
    Sequence{"\x1bOM", ENTER},           // SS3 M, keypad Enter
    Sequence{"\x1bOX", keypad_key('=')}, // SS3 X
    Sequence{"\x1bOj", keypad_key('*')}, // SS3 j
    Sequence{"\x1bOk", keypad_key('+')}, // SS3 k
    Sequence{"\x1bOl", keypad_key(',')}, // SS3 l
    Sequence{"\x1bOm", keypad_key('-')}, // SS3 m
    Sequence{"\x1bOn", keypad_key('.')}, // SS3 n
    Sequence{"\x1bOo", keypad_key('/')}, // SS3 o
    Sequence{"\x1bOp", keypad_key('0')}, // SS3 p
    Sequence{"\x1bOq", keypad_key('1')}, // SS3 q
    Sequence{"\x1bOr", keypad_key('2')}, // SS3 r
    Sequence{"\x1bOs", keypad_key('3')}, // SS3 s
    Sequence{"\x1bOt", keypad_key('4')}, // SS3 t
    Sequence{"\x1bOu", keypad_key('5')}, // SS3 u
    Sequence{"\x1bOv", keypad_key('6')}, // SS3 v
    Sequence{"\x1bOw", keypad_key('7')}, // SS3 w
    Sequence{"\x1bOx", keypad_key('8')}, // SS3 x
    Sequence{"\x1bOy", keypad_key('9')}, // SS3 y
};

PcKey with_modifiers(const KeyCodes& codes, std::uint8_t mods) {
    if (mods & MOD_ALT) return codes.alt;
    if (mods & MOD_CTRL) return codes.ctrl;
    if (mods & MOD_SHIFT) return codes.shift;
    return codes.plain;
}

// Scan codes of Alt+A to Alt+Z, in the order of the alphabet.
constexpr std::array<std::uint8_t, 26> ALT_LETTER_SCANS = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                           36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                           31, 20, 22, 47, 17, 45, 21, 44};

struct AltByte {
    unsigned char byte;
    std::uint8_t scan;
};

// Alt with the keys that are neither letters nor digits; Backspace and Enter in both the
// bytes a terminal may send for them.
constexpr std::array<AltByte, 8> ALT_OTHER_SCANS = {{
    {'-', 130},
    {'=', 131},
    {0x1b, 1},  // Esc
    {0x7f, 14}, // Backspace as DEL
    {0x08, 14}, // Backspace as BS
    {'\r', 28}, // Enter
    {'\n', 28}, // Enter as line feed (Ctrl+Enter, alacritty's keypad Enter)
    {'\t', 165},
}};

// Alt codes by byte, 0 where the PC has none.
constexpr std::array<std::uint8_t, 128> build_alt_scans() {
    std::array<std::uint8_t, 128> scans{};
    for (std::size_t i = 0; i < ALT_LETTER_SCANS.size(); ++i) {
        scans['a' + i] = ALT_LETTER_SCANS[i];
        scans['A' + i] = ALT_LETTER_SCANS[i];
    }
    // Alt+1 to Alt+9 run from 120, and Alt+0 follows them as on the keyboard.
    for (std::size_t digit = 1; digit <= 9; ++digit) {
        scans['0' + digit] = static_cast<std::uint8_t>(119 + digit);
    }
    scans['0'] = 129;
    for (const AltByte& other : ALT_OTHER_SCANS)
        scans[other.byte] = other.scan;
    return scans;
}

constexpr std::array<std::uint8_t, 128> ALT_SCANS = build_alt_scans();

} // namespace

std::optional<PcKey> sequence_key(std::string_view spelling, std::uint8_t mods) {
    for (const Sequence& sequence : SEQUENCES) {
        if (sequence.spelling == spelling) {
            return with_modifiers(sequence.codes, static_cast<std::uint8_t>(mods | sequence.mods));
        }
    }
    return std::nullopt;
}

std::optional<PcKey> alt_key(unsigned char byte) {
    if (byte >= ALT_SCANS.size() || ALT_SCANS[byte] == 0) return std::nullopt;
    return extended_key(ALT_SCANS[byte]);
}
