// The key table: the terminal key sequences and the PC key codes they stand for.
#include "input/key_table.hpp"

#include "console/scan_codes.hpp"

#include <array>
#include <cctype>

namespace {

constexpr PcKey ext(std::uint8_t scan) {
    return extended_key(scan);
}
constexpr PcKey ord(char code) {
    return ordinary_key(static_cast<std::uint8_t>(code));
}

// The grey cursor and editing keys have no Shift code: Shift+Up is Up.
constexpr KeyCodes grey_key(std::uint8_t plain, std::uint8_t ctrl, std::uint8_t alt) {
    return {ext(plain), ext(plain), ext(ctrl), ext(alt)};
}

// F1 to F10 keep their four codes in four runs of ten.
constexpr KeyCodes function_key(int number) {
    const auto nth = [number](std::uint8_t first) {
        return ext(static_cast<std::uint8_t>(first + number - 1));
    };
    return {nth(scan::F1), nth(scan::SHIFT_F1), nth(scan::CTRL_F1), nth(scan::ALT_F1)};
}

// A keypad key in application mode is its character whatever else is held.
constexpr KeyCodes keypad_key(char character) {
    return {ord(character), ord(character), ord(character), ord(character)};
}

constexpr KeyCodes UP = grey_key(scan::UP, scan::CTRL_UP, scan::ALT_UP);
constexpr KeyCodes DOWN = grey_key(scan::DOWN, scan::CTRL_DOWN, scan::ALT_DOWN);
constexpr KeyCodes LEFT = grey_key(scan::LEFT, scan::CTRL_LEFT, scan::ALT_LEFT);
constexpr KeyCodes RIGHT = grey_key(scan::RIGHT, scan::CTRL_RIGHT, scan::ALT_RIGHT);
constexpr KeyCodes HOME = grey_key(scan::HOME, scan::CTRL_HOME, scan::ALT_HOME);
constexpr KeyCodes END = grey_key(scan::END, scan::CTRL_END, scan::ALT_END);
constexpr KeyCodes PAGE_UP = grey_key(scan::PAGE_UP, scan::CTRL_PAGE_UP, scan::ALT_PAGE_UP);
constexpr KeyCodes PAGE_DOWN = grey_key(scan::PAGE_DOWN, scan::CTRL_PAGE_DOWN, scan::ALT_PAGE_DOWN);
constexpr KeyCodes INSERT = grey_key(scan::INSERT, scan::CTRL_INSERT, scan::ALT_INSERT);
constexpr KeyCodes DELETE = grey_key(scan::DELETE, scan::CTRL_DELETE, scan::ALT_DELETE);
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
constexpr KeyCodes F11{ext(scan::F11), ext(scan::SHIFT_F11), ext(scan::CTRL_F11),
                       ext(scan::ALT_F11)};
constexpr KeyCodes F12{ext(scan::F12), ext(scan::SHIFT_F12), ext(scan::CTRL_F12),
                       ext(scan::ALT_F12)};
constexpr KeyCodes TAB{ord('\t'), ext(scan::SHIFT_TAB), ext(scan::CTRL_TAB), ext(scan::ALT_TAB)};
// Ctrl+Enter is the line feed character on the PC.
constexpr KeyCodes ENTER{ord('\r'), ord('\r'), ord('\n'), ext(scan::ALT_ENTER)};

using Sequence = KeySequence;

constexpr std::array SEQUENCES = {
    // Cursor keys in normal mode, as the xterm family sends them.
    Sequence{"\x1b[A", UP},             // CSI A
    Sequence{"\x1b[B", DOWN},           // CSI B
    Sequence{"\x1b[C", RIGHT},          // CSI C
    Sequence{"\x1b[D", LEFT},           // CSI D
    Sequence{"\x1b[H", HOME},           // CSI H
    Sequence{"\x1b[F", END},            // CSI F
    Sequence{"\x1b[Z", TAB, MOD_SHIFT}, // CSI Z, back tab
    // The cursor keys as SS3 are application mode, which the program never sets: PuTTY sends
    // them for Ctrl and the arrow while the cursor keys are in normal mode.
    Sequence{"\x1bOA", UP, MOD_CTRL},    // SS3 A
    Sequence{"\x1bOB", DOWN, MOD_CTRL},  // SS3 B
    Sequence{"\x1bOC", RIGHT, MOD_CTRL}, // SS3 C
    Sequence{"\x1bOD", LEFT, MOD_CTRL},  // SS3 D
    // Home and End in application mode, and F1-F4 everywhere but the Linux console and rxvt.
    Sequence{"\x1bOH", HOME}, // SS3 H
    Sequence{"\x1bOF", END},  // SS3 F
    Sequence{"\x1bOP", F1},   // SS3 P
    Sequence{"\x1bOQ", F2},   // SS3 Q
    Sequence{"\x1bOR", F3},   // SS3 R
    Sequence{"\x1bOS", F4},   // SS3 S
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

struct AltByte {
    unsigned char byte;
    std::uint8_t scan;
};

// Alt with the keys that are neither letters nor digits; Backspace and Enter in both the
// bytes a terminal may send for them.
constexpr std::array<AltByte, 8> ALT_OTHER_SCANS = {{
    {'-', scan::ALT_MINUS},
    {'=', scan::ALT_EQUALS},
    {0x1b, scan::ALT_ESC},       // Esc
    {0x7f, scan::ALT_BACKSPACE}, // Backspace as DEL
    {0x08, scan::ALT_BACKSPACE}, // Backspace as BS
    {'\r', scan::ALT_ENTER},     // Enter
    {'\n', scan::ALT_ENTER},     // Enter as line feed (Ctrl+Enter, alacritty's keypad Enter)
    {'\t', scan::ALT_TAB},
}};

// Alt codes by byte, 0 where the PC has none.
constexpr std::array<std::uint8_t, 128> build_alt_scans() {
    std::array<std::uint8_t, 128> scans{};
    for (std::size_t i = 0; i < scan::ALT_LETTERS.size(); ++i) {
        scans['a' + i] = scan::ALT_LETTERS[i];
        scans['A' + i] = scan::ALT_LETTERS[i];
    }
    // Alt+1 to Alt+9 run on, and Alt+0 follows them as on the keyboard.
    for (std::size_t digit = 1; digit <= 9; ++digit) {
        scans['0' + digit] = static_cast<std::uint8_t>(scan::ALT_1 + digit - 1);
    }
    scans['0'] = scan::ALT_0;
    for (const AltByte& other : ALT_OTHER_SCANS)
        scans[other.byte] = other.scan;
    return scans;
}

constexpr std::array<std::uint8_t, 128> ALT_SCANS = build_alt_scans();

} // namespace

std::span<const KeySequence> key_sequences() {
    return SEQUENCES;
}

PcKey with_modifiers(const KeyCodes& codes, std::uint8_t mods) {
    if (mods & MOD_ALT) return codes.alt;
    if (mods & MOD_CTRL) return codes.ctrl;
    if (mods & MOD_SHIFT) return codes.shift;
    return codes.plain;
}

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

std::optional<PcKey> modified_character_key(int character, int mods) {
    const auto held = static_cast<std::uint8_t>(mods);
    if (character == '\r') return with_modifiers(ENTER, held);
    if (character == '\t') return with_modifiers(TAB, held);
    if (character < 0x20 || character >= 0x7f) return std::nullopt;
    if (held & MOD_ALT) return alt_key(static_cast<unsigned char>(character));
    // Ctrl with a letter is its control character, as a terminal sends it.
    if ((held & MOD_CTRL) && std::isalpha(character)) return ordinary_key(character & 0x1f);
    return ordinary_key(static_cast<std::uint8_t>(character));
}
