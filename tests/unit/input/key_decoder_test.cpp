// The key decoder: terminal bytes and the time in, PC keys and the terminal's answers out,
// byte by byte and with the Esc timeout.
#include "input/key_decoder.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace std::string_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;
// What the decoder gives: keys, with the terminal's answers among them where they came.
using Keys = DecodedInputs;

TerminalAnswer answer(std::string bytes) {
    return TerminalAnswer{std::move(bytes)};
}

// A decoder with a clock of its own, moved on by hand.
class Decoder : public KeyDecoder {
  public:
    Decoder() : KeyDecoder(HostClock::time_point{}) {}
    // This much time passes, and the decoder is told.
    void wait(HostClock::duration passed, Keys& out) {
        clock_ += passed;
        advance(clock_, out);
    }
    HostClock::duration time_left() const { return deadline() - clock_; }

  private:
    HostClock::time_point clock_{};
};

constexpr PcKey ext(int scan) {
    return extended_key(static_cast<std::uint8_t>(scan));
}
constexpr PcKey ch(int code) {
    return ordinary_key(static_cast<std::uint8_t>(code));
}

struct Case {
    std::string bytes;
    Keys keys;
};

// Each key with ESC before it, as terminals send Alt with it.
std::string alt_each(std::string_view keys) {
    std::string bytes;
    for (char key : keys) {
        bytes += '\x1b'; // ESC
        bytes += key;
    }
    return bytes;
}

Keys feed_all(Decoder& decoder, std::string_view bytes) {
    Keys out;
    decoder.feed(bytes, out);
    return out;
}

// Every row is a whole input: it ends with nothing held.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder;
        EXPECT_EQ(feed_all(decoder, c.bytes), c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

// Each spelling of terminal-keys table B, terminal by terminal.
const std::vector<Case>& terminal_cases() {
    static const std::vector<Case> cases = {
        // Cursor keys: normal and application mode.
        {"\x1b[A", {ext(72)}},
        {"\x1b[B", {ext(80)}},
        {"\x1b[C", {ext(77)}},
        {"\x1b[D", {ext(75)}},
        {"\x1bOA", {ext(72)}},
        {"\x1bOB", {ext(80)}},
        {"\x1bOC", {ext(77)}},
        {"\x1bOD", {ext(75)}},
        // Home and End: xterm normal, application, tmux/screen/Linux, rxvt.
        {"\x1b[H", {ext(71)}},
        {"\x1bOH", {ext(71)}},
        {"\x1b[1~", {ext(71)}},
        {"\x1b[7~", {ext(71)}},
        {"\x1b[F", {ext(79)}},
        {"\x1bOF", {ext(79)}},
        {"\x1b[4~", {ext(79)}},
        {"\x1b[8~", {ext(79)}},
        // Ins, Del, PgUp, PgDn.
        {"\x1b[2~", {ext(82)}},
        {"\x1b[3~", {ext(83)}},
        {"\x1b[5~", {ext(73)}},
        {"\x1b[6~", {ext(81)}},
        // F1-F4: xterm family, Linux console, rxvt.
        {"\x1bOP", {ext(59)}},
        {"\x1bOQ", {ext(60)}},
        {"\x1bOR", {ext(61)}},
        {"\x1bOS", {ext(62)}},
        {"\x1b[[A", {ext(59)}},
        {"\x1b[[B", {ext(60)}},
        {"\x1b[[C", {ext(61)}},
        {"\x1b[[D", {ext(62)}},
        {"\x1b[11~", {ext(59)}},
        {"\x1b[12~", {ext(60)}},
        {"\x1b[13~", {ext(61)}},
        {"\x1b[14~", {ext(62)}},
        // F5, F6-F10, F11, F12.
        {"\x1b[15~", {ext(63)}},
        {"\x1b[[E", {ext(63)}},
        {"\x1b[17~", {ext(64)}},
        {"\x1b[18~", {ext(65)}},
        {"\x1b[19~", {ext(66)}},
        {"\x1b[20~", {ext(67)}},
        {"\x1b[21~", {ext(68)}},
        {"\x1b[23~", {ext(133)}},
        {"\x1b[24~", {ext(134)}},
        // Shift+F1-F4: xterm family; the Linux console's and rxvt's clash with F11 and F12.
        {"\x1b[1;2P", {ext(84)}},
        {"\x1b[1;2Q", {ext(85)}},
        {"\x1b[1;2R", {ext(86)}},
        {"\x1b[1;2S", {ext(87)}},
        {"\x1b[25~", {ext(86)}},
        {"\x1b[26~", {ext(87)}},
        // Shift+F5-F10: xterm family, then the Linux console and rxvt.
        {"\x1b[15;2~", {ext(88)}},
        {"\x1b[17;2~", {ext(89)}},
        {"\x1b[18;2~", {ext(90)}},
        {"\x1b[19;2~", {ext(91)}},
        {"\x1b[20;2~", {ext(92)}},
        {"\x1b[21;2~", {ext(93)}},
        {"\x1b[28~", {ext(88)}},
        {"\x1b[29~", {ext(89)}},
        {"\x1b[31~", {ext(90)}},
        {"\x1b[32~", {ext(91)}},
        {"\x1b[33~", {ext(92)}},
        {"\x1b[34~", {ext(93)}},
        // Shift+F11 and F12: xterm family, rxvt.
        {"\x1b[23;2~", {ext(135)}},
        {"\x1b[24;2~", {ext(136)}},
        {"\x1b[23$", {ext(135)}},
        {"\x1b[24$", {ext(136)}},
        // Ctrl+Left/Right, Ctrl+Home/End, Ctrl+PgUp/PgDn: xterm family, rxvt.
        {"\x1b[1;5D", {ext(115)}},
        {"\x1b[1;5C", {ext(116)}},
        {"\x1bOd", {ext(115)}},
        {"\x1bOc", {ext(116)}},
        {"\x1b[1;5H", {ext(119)}},
        {"\x1b[1;5F", {ext(117)}},
        {"\x1b[7^", {ext(119)}},
        {"\x1b[8^", {ext(117)}},
        {"\x1b[5;5~", {ext(132)}},
        {"\x1b[6;5~", {ext(118)}},
        {"\x1b[5^", {ext(132)}},
        {"\x1b[6^", {ext(118)}},
        // Alt+letter and Alt+digit; tmux's Alt+Shift+a.
        {alt_each("a"), {ext(30)}},
        {alt_each("A"), {ext(30)}},
        {alt_each("9"), {ext(128)}},
        // Shift+Tab.
        {"\x1b[Z", {ext(15)}},
        // Backspace, Ctrl+Backspace, Alt+Backspace.
        {"\x7f", {ch(8)}},
        {"\x08", {ch(8)}},
        {"\x1b\x7f", {ext(14)}},
        // Enter, Tab.
        {"\r", {ch(13)}},
        {"\t", {ch(9)}},
        // The modifier examples of note 1, and keypad Enter.
        {"\x1b[1;2D", {ext(75)}},
        {"\x1b[1;3D", {ext(155)}},
        {"\x1b[1;5A", {ext(141)}},
        {"\x1b[1;5P", {ext(94)}},
        {"\x1b[3;5~", {ext(147)}},
        {"\x1b[a", {ext(72)}},
        {"\x1bOM", {ch(13)}},
    };
    return cases;
}

TEST(KeyDecoderTerminals, EverySpellingGivesItsPcKey) {
    expect_cases(terminal_cases());
}

// What st (keypad in normal mode) and konsole send where they differ from the xterm family.
const std::vector<Case>& st_and_konsole_cases() {
    static const std::vector<Case> cases = {
        // st: Ins, Del, Ctrl+End, Ctrl+Ins, Ctrl+Del; Shift+Home, Shift+End, Shift+Del
        // are the plain keys, as the PC has no Shift code for them.
        {"\x1b[4h", {ext(82)}},
        {"\x1b[P", {ext(83)}},
        {"\x1b[J", {ext(117)}},
        {"\x1b[L", {ext(146)}},
        {"\x1b[M", {ext(147)}},
        {"\x1b[2J", {ext(71)}},
        {"\x1b[K", {ext(79)}},
        {"\x1b[2K", {ext(83)}},
        // st sends Shift+Backspace as BS.
        {"\x08", {ch(8)}},
        // konsole: F1-F4 with a modifier digit after SS3, and Shift+Enter.
        {"\x1bO2R", {ext(86)}},
        {"\x1bO2S", {ext(87)}},
        {"\x1bO3P", {ext(104)}},
        {"\x1bO5P", {ext(94)}},
        {"\x1bO5S", {ext(97)}},
        {"\x1bOM", {ch(13)}},
    };
    return cases;
}

TEST(KeyDecoderTerminals, StAndKonsoleSpellingsGiveTheirPcKeys) {
    expect_cases(st_and_konsole_cases());
}

// A key's four PC codes (table A), and its spelling with the modifier parameter as %d.
struct ModifiedKey {
    const char* format;
    int plain;
    int shift;
    int ctrl;
    int alt;
};

const ModifiedKey MODIFIED_KEYS[] = {
    {"\x1b[1;%dA", 72, 72, 141, 152},
    {"\x1b[1;%dB", 80, 80, 145, 160},
    {"\x1b[1;%dC", 77, 77, 116, 157},
    {"\x1b[1;%dD", 75, 75, 115, 155},
    {"\x1b[1;%dH", 71, 71, 119, 151},
    {"\x1b[1;%dF", 79, 79, 117, 159},
    {"\x1b[2;%d~", 82, 82, 146, 162},
    {"\x1b[3;%d~", 83, 83, 147, 163},
    {"\x1b[5;%d~", 73, 73, 132, 153},
    {"\x1b[6;%d~", 81, 81, 118, 161},
    {"\x1b[1;%d~", 71, 71, 119, 151},
    {"\x1b[4;%d~", 79, 79, 117, 159},
    {"\x1b[1;%dP", 59, 84, 94, 104},
    {"\x1b[1;%dQ", 60, 85, 95, 105},
    {"\x1b[1;%dR", 61, 86, 96, 106},
    {"\x1b[1;%dS", 62, 87, 97, 107},
    {"\x1b[15;%d~", 63, 88, 98, 108},
    {"\x1b[17;%d~", 64, 89, 99, 109},
    {"\x1b[18;%d~", 65, 90, 100, 110},
    {"\x1b[19;%d~", 66, 91, 101, 111},
    {"\x1b[20;%d~", 67, 92, 102, 112},
    {"\x1b[21;%d~", 68, 93, 103, 113},
    {"\x1b[23;%d~", 133, 135, 137, 139},
    {"\x1b[24;%d~", 134, 136, 138, 140},
    // konsole puts the modifier straight after SS3 on F1-F4.
    {"\x1bO%dP", 59, 84, 94, 104},
    {"\x1bO%dQ", 60, 85, 95, 105},
    {"\x1bO%dR", 61, 86, 96, 106},
    {"\x1bO%dS", 62, 87, 97, 107},
    // Back tab is Shift+Tab already; more modifiers give Ctrl+Tab and Alt+Tab.
    {"\x1b[1;%dZ", 15, 15, 148, 165},
};

enum class Column { plain, shift, ctrl, alt };

// Which code each modifier parameter gives: the PC has one code per key and modifier,
// and Alt counts before Ctrl, Ctrl before Shift.
constexpr Column COLUMN_FOR_PARAMETER[] = {
    Column::plain, // 1: none
    Column::shift, // 2: Shift
    Column::alt,   // 3: Alt
    Column::alt,   // 4: Shift+Alt
    Column::ctrl,  // 5: Ctrl
    Column::ctrl,  // 6: Ctrl+Shift
    Column::alt,   // 7: Ctrl+Alt
    Column::alt,   // 8: Ctrl+Alt+Shift
    Column::alt,   // 9: Meta, taken as Alt
};

int code_in(const ModifiedKey& key, Column column) {
    switch (column) {
    case Column::plain:
        return key.plain;
    case Column::shift:
        return key.shift;
    case Column::ctrl:
        return key.ctrl;
    case Column::alt:
        return key.alt;
    }
    return -1;
}

TEST(KeyDecoderModifiers, EveryModifierParameterOnEveryKey) {
    for (const ModifiedKey& key : MODIFIED_KEYS) {
        for (int parameter = 1; parameter <= 9; ++parameter) {
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, key.format, parameter);
            SCOPED_TRACE(spelled(bytes));
            Decoder decoder;
            const int expected = code_in(key, COLUMN_FOR_PARAMETER[parameter - 1]);
            EXPECT_EQ(feed_all(decoder, bytes), Keys{ext(expected)});
            EXPECT_FALSE(decoder.has_partial());
        }
    }
}

const std::vector<Case>& rxvt_and_alt_cases() {
    static const std::vector<Case> cases = {
        // rxvt's own modifier finals on tilde keys: $ Shift, ^ Ctrl, @ Ctrl+Shift.
        {"\x1b[3$", {ext(83)}},
        {"\x1b[3^", {ext(147)}},
        {"\x1b[3@", {ext(147)}},
        {"\x1b[2^", {ext(146)}},
        {"\x1b[11^", {ext(94)}},
        {"\x1b[b", {ext(80)}},
        {"\x1b[c", {ext(77)}},
        {"\x1b[d", {ext(75)}},
        {"\x1bOa", {ext(141)}},
        {"\x1bOb", {ext(145)}},
        // ESC before a sequence is Alt with that key.
        {"\x1b\x1b[A", {ext(152)}},
        {"\x1b\x1bOP", {ext(104)}},
        {"\x1b\x1b[3~", {ext(163)}},
        {"\x1b\x1b[1;5D", {ext(155)}},
        // Alt+A to Alt+Z, Alt+0 to Alt+9, Alt+- and Alt+=.
        {alt_each("abcdefghijklmnopqrstuvwxyz"),
         {ext(30), ext(48), ext(46), ext(32), ext(18), ext(33), ext(34), ext(35), ext(23),
          ext(36), ext(37), ext(38), ext(50), ext(49), ext(24), ext(25), ext(16), ext(19),
          ext(31), ext(20), ext(22), ext(47), ext(17), ext(45), ext(21), ext(44)}},
        {alt_each("1234567890-="),
         {ext(120), ext(121), ext(122), ext(123), ext(124), ext(125), ext(126), ext(127), ext(128),
          ext(129), ext(130), ext(131)}},
        // Alt+Backspace as BS, Alt+Enter, Alt+Tab; Alt+Esc once another key follows.
        {"\x1b\x08", {ext(14)}},
        {"\x1b\r", {ext(28)}},
        {"\x1b\t", {ext(165)}},
        {"\x1b\x1bx", {ext(1), ch('x')}},
        // Ctrl+Alt+letter keeps the control character: Ctrl+C is never lost.
        {"\x1b\x03", {ch(3)}},
        {"\x1b\x01", {ch(1)}},
        // Alt with a key the PC has no Alt code for gives nothing.
        {"\x1b,", {}},
        {"\x1b\xc3\xa9", {}},
    };
    return cases;
}

TEST(KeyDecoderModifiers, RxvtFinalsAndAltKeys) {
    expect_cases(rxvt_and_alt_cases());
}

const std::vector<Case>& plain_cases() {
    static const std::vector<Case> cases = {
        {"a", {ch('a')}},   {"Z", {ch('Z')}},
        {"0", {ch('0')}},   {" ", {ch(' ')}},
        {"~", {ch('~')}},   {"\n", {ch(10)}},
        {"\x03", {ch(3)}},  {"\x01", {ch(1)}},
        {"\x1a", {ch(26)}}, {"\x1c\x1d\x1e\x1f", {ch(28), ch(29), ch(30), ch(31)}},
        {"\0"s, {ext(3)}},  {"r1\r", {ch('r'), ch('1'), ch(13)}},
    };
    return cases;
}

TEST(KeyDecoderPlainBytes, ControlAndPrintableBytes) {
    expect_cases(plain_cases());
}

const std::vector<Case>& utf8_cases() {
    static const std::vector<Case> cases = {
        {"\xc3\xa9", {ch(130)}},
        {"\xc3\xbc", {ch(129)}},
        {"\xc2\xa3", {ch(156)}},
        {"\xc2\xa0", {ch(255)}},
        {"\xce\xb1", {ch(224)}},
        {"\xe2\x96\x91", {ch(176)}},
        {"a\xc3\xa9"
         "b",
         {ch('a'), ch(130), ch('b')}},
        // Characters the PC character set lacks.
        {"\xe2\x82\xac", {}},
        {"\xf0\x9f\x98\x80", {}},
        // C1 controls sent as UTF-8.
        {"\xc2\x80", {}},
        {"\xc2\x9b"
         "x",
         {ch('x')}},
        // Malformed: a stray continuation, a cut-short character, overlong forms, a
        // surrogate, beyond U+10FFFF, bytes that never lead. The next byte survives.
        {"\x80"
         "a",
         {ch('a')}},
        {"\xc3"
         "a",
         {ch('a')}},
        {"\xe2\x96\r", {ch(13)}},
        {"\xc3\x1b[A", {ext(72)}},
        {"\xc1\x81"
         "b",
         {ch('b')}},
        {"\xe0\x80\xaf", {}},
        {"\xed\xa0\x80", {}},
        {"\xf4\x90\x80\x80", {}},
        {"\xf5"
         "c\xff"
         "d",
         {ch('c'), ch('d')}},
        {"\xc3\xc3\xa9", {ch(130)}},
    };
    return cases;
}

TEST(KeyDecoderUtf8, CharactersBecomeCodePage437) {
    expect_cases(utf8_cases());
}

const std::vector<Case>& broken_cases() {
    static const std::vector<Case> cases = {
        // A control character cuts an unfinished sequence short and is itself a key.
        {"\x1b[12\x03", {ch(3)}},
        {"\x1b[1;5\r", {ch(13)}},
        {"\x1bO\x03", {ch(3)}},
        {"\x1b[[\r", {ch(13)}},
        {"\x1b\x1b[\x03", {ch(3)}},
        {"\x1b[1;5\x7f", {ch(8)}},
        {"\x1b[1;5\xc3\xa9", {ch(130)}},
        // An ESC inside one starts the next.
        {"\x1b[1;\x1b[B", {ext(80)}},
        {"\x1bO\x1bOP", {ext(59)}},
        // Unknown or malformed sequences go whole.
        {"\x1b[99~a\x03", {ch('a'), ch(3)}},
        {"\x1b[1;5;7Ax\r", {ch('x'), ch(13)}},
        {"\x1b[1;99Ab", {ch('b')}},
        {"\x1b[1;0Ab", {ch('b')}},
        {"\x1b[3;5^c", {ch('c')}},
        {"\x1b[ 1Ax", {ch('x')}},
        {"\x1b[[Za", {ch('a')}},
        {"\x1bOz1", {ch('1')}},
        {"\x1b[X\x03", {ch(3)}},
        {"\x1b[3J\x03", {ch(3)}},
        {"\x1bO1;5P\x03", {ch(3)}},
        {"\x1bO99P\x03", {ch(3)}},
        // Terminal reports: a mouse or mode report is an answer, never a key; focus in and
        // out go.
        {"\x1b[<0;10;5Mq", {answer("\x1b[<0;10;5M"), ch('q')}},
        {"\x1b[?2004;2$yk", {answer("\x1b[?2004;2$y"), ch('k')}},
        {"\x1b[2;1$yk", {ch('k')}},
        {"\x1b[I\x1b[Oz", {ch('z')}},
        // Bracketed paste: the markers go, the text between is typed keys.
        {"\x1b[200~hi\r\x1b[201~", {ch('h'), ch('i'), ch(13)}},
        {"\x1b[200~\x1b[201~", {}},
    };
    return cases;
}

TEST(KeyDecoderBroken, DroppedWholeWithoutSwallowingWhatFollows) {
    expect_cases(broken_cases());
}

// The terminal's answers to the program's questions: no key, but each one given whole,
// its terminator taken off, in its place among the keys.
const std::vector<Case>& reply_cases() {
    static const std::vector<Case> cases = {
        // DECRQSS answers: the cursor shape, and "not understood".
        {"\x1bP1$r2 q\x1b\\", {answer("\x1bP1$r2 q")}},
        {"\x1bP0$r\x1b\\", {answer("\x1bP0$r")}},
        // The cursor colour, ended by ST (xterm) or by BEL (st).
        {"\x1b]12;rgb:0000/0000/0000\x1b\\", {answer("\x1b]12;rgb:0000/0000/0000")}},
        {"\x1b]12;rgb:cccc/cccc/cccc\x07", {answer("\x1b]12;rgb:cccc/cccc/cccc")}},
        // DECRQM's mode report and xterm's primary device attributes.
        {"\x1b[?1036;2$y", {answer("\x1b[?1036;2$y")}},
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
         {answer("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c")}},
        // Between keys, which stay keys, in the order they came.
        {"a\x1bP1$r2 q\x1b\\q", {ch('a'), answer("\x1bP1$r2 q"), ch('q')}},
        {"\x1b]12;rgb:0/0/0\x07\x1b[A", {answer("\x1b]12;rgb:0/0/0"), ext(72)}},
        // Cut short by a typed control character, or by an ESC that starts a key: dropped,
        // and the key counts.
        {"\x1b]12;rgb\r", {ch(13)}},
        {"\x1bP1$r2 \x03", {ch(3)}},
        {"\x1b]12;x\x1b[B", {ext(80)}},
        {"\x1bP\x7f", {ch(8)}},
        // Longer than any answer: dropped whole up to its end.
        {"\x1b]" + std::string(5000, '7') + "\x07z", {ch('z')}},
    };
    return cases;
}

TEST(KeyDecoderReplies, SwallowedWholeAndGivenInTheirPlace) {
    expect_cases(reply_cases());
}

// An answer split by a slow line: its rest may come later than a key's would, and must not
// become keys ("q" ends the program).
struct SplitAnswer {
    std::string_view first;
    std::string_view rest;
};
constexpr SplitAnswer SPLIT_ANSWERS[] = {
    {"\x1bP1$r2", " q\x1b\\"},
    {"\x1b]12;rgb:0/0/0\x1b", "\\"},
    {"\x1b]10;r", "gb:0/0/0\x07"},
    {"\x1b[?1036;2$", "y"},
};

// Within the answer's timeout the rest completes it; at the timeout the answer is dropped
// and what comes after is typed.
TEST(KeyDecoderReplies, AnAnswerBegunWaitsLongerThanAKey) {
    for (const SplitAnswer& answer : SPLIT_ANSWERS) {
        for (const milliseconds pause : {ANSWER_TIMEOUT - milliseconds(1), ANSWER_TIMEOUT}) {
            SCOPED_TRACE(spelled(answer.first) + " then " + std::to_string(pause.count()) + " ms");
            Decoder decoder;
            Keys keys;
            decoder.feed(answer.first, keys);
            EXPECT_EQ(decoder.time_left(), ANSWER_TIMEOUT);
            decoder.wait(pause, keys);
            EXPECT_TRUE(keys.empty());
            const bool in_time = pause < ANSWER_TIMEOUT;
            EXPECT_EQ(decoder.has_partial(), in_time);
            decoder.feed(in_time ? answer.rest : "r", keys);
            ASSERT_EQ(keys.size(), 1u);
            if (in_time) {
                EXPECT_TRUE(std::holds_alternative<TerminalAnswer>(keys[0]));
            } else {
                EXPECT_EQ(keys[0], Keys::value_type{ch('r')});
            }
            EXPECT_FALSE(decoder.has_partial());
        }
    }
}

TEST(KeyDecoderBroken, OverlongSequencesAreDroppedWhole) {
    const std::string digits = "\x1b[" + std::string(5000, '1') + "~z\x03";
    const std::string blanks = "\x1b[" + std::string(5000, ' ') + "Az\x03";
    for (const std::string& bytes : {digits, blanks}) {
        Decoder decoder;
        EXPECT_EQ(feed_all(decoder, bytes), (Keys{ch('z'), ch(3)}));
        EXPECT_FALSE(decoder.has_partial());
    }
}

// All the rows above as one stream, so splits also fall between one key and the next.
std::vector<Case> all_cases() {
    std::vector<Case> all;
    for (const auto* table : {&terminal_cases(), &st_and_konsole_cases(), &rxvt_and_alt_cases(),
                              &plain_cases(), &utf8_cases(), &broken_cases(), &reply_cases()}) {
        all.insert(all.end(), table->begin(), table->end());
    }
    return all;
}

TEST(KeyDecoderSplitting, AnySplitGivesTheSameKeys) {
    std::string stream;
    Keys expected;
    for (const Case& c : all_cases()) {
        stream += c.bytes;
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        Decoder decoder;
        Keys out;
        decoder.feed(std::string_view(stream).substr(0, split), out);
        decoder.feed(std::string_view(stream).substr(split), out);
        ASSERT_EQ(out, expected) << "split at byte " << split;
    }
    Decoder decoder;
    Keys out;
    for (char byte : stream)
        decoder.feed(std::string_view(&byte, 1), out);
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(decoder.has_partial());
}

TEST(KeyDecoderTimeout, LoneEscIsHeldFor49MsAndAKeyAt50) {
    Decoder decoder;
    Keys out;
    decoder.feed("\x1b", out);
    EXPECT_TRUE(decoder.has_partial());
    EXPECT_EQ(decoder.time_left(), ESC_TIMEOUT);
    decoder.wait(milliseconds(49), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.has_partial());
    EXPECT_EQ(decoder.time_left(), milliseconds(1));
    decoder.wait(milliseconds(1), out);
    EXPECT_EQ(out, Keys{ch(27)});
    EXPECT_FALSE(decoder.has_partial());
}

TEST(KeyDecoderTimeout, WaitCountsInAllAcrossAdvances) {
    struct Steps {
        std::vector<milliseconds> steps;
        Keys keys;
    };
    const Steps cases[] = {
        {{milliseconds(49)}, {}},
        {{milliseconds(50)}, {ch(27)}},
        {{milliseconds(20), milliseconds(29)}, {}},
        {{milliseconds(20), milliseconds(29), milliseconds(1)}, {ch(27)}},
        {{milliseconds(0), milliseconds(-5), milliseconds(49)}, {}},
        {{std::chrono::hours(24 * 365)}, {ch(27)}},
    };
    for (const Steps& c : cases) {
        Decoder decoder;
        Keys out;
        decoder.feed("\x1b", out);
        for (milliseconds step : c.steps)
            decoder.wait(step, out);
        EXPECT_EQ(out, c.keys);
        EXPECT_EQ(decoder.has_partial(), c.keys.empty());
    }
}

TEST(KeyDecoderTimeout, HeldInputSettles) {
    const std::vector<Case> cases = {
        {"\x1b", {ch(27)}}, {"\x1b\x1b", {ext(1)}}, {"\x1bO", {ext(24)}},
        {"\x1b[", {}},      {"\x1b\x1b[", {}},      {"\x1b[1;5", {}},
        {"\x1b[[", {}},     {"\xc3", {}},           {"\x1bP", {ext(25)}},
        {"\x1b]", {}},      {"\xe2\x82", {}},       {"a\x1b", {ch('a'), ch(27)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder;
        Keys out = feed_all(decoder, c.bytes);
        EXPECT_TRUE(decoder.has_partial());
        decoder.wait(ESC_TIMEOUT, out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(decoder.has_partial());
        // Settled means forgotten: what follows starts afresh.
        EXPECT_EQ(feed_all(decoder, "A"), Keys{ch('A')});
    }
}

TEST(KeyDecoderTimeout, SequenceFinishedWithinTheTimeoutIsAKey) {
    Decoder decoder;
    Keys out;
    decoder.feed("\x1b", out);
    decoder.wait(milliseconds(49), out);
    decoder.feed("[A", out);
    EXPECT_EQ(out, Keys{ext(72)});
}

TEST(KeyDecoderTimeout, WaitRunsFromTheFirstHeldByte) {
    Decoder decoder;
    Keys out;
    decoder.feed("\x1b", out);
    decoder.wait(milliseconds(30), out);
    decoder.feed("[", out);
    decoder.wait(milliseconds(20), out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(decoder.has_partial());
    decoder.feed("A", out);
    EXPECT_EQ(out, Keys{ch('A')});
}

TEST(KeyDecoderTimeout, TimeWithNothingHeldDoesNotCount) {
    Decoder decoder;
    Keys out;
    decoder.wait(milliseconds(1000), out);
    decoder.feed("x\x1b", out);
    decoder.wait(milliseconds(49), out);
    EXPECT_EQ(out, Keys{ch('x')});
    EXPECT_TRUE(decoder.has_partial());
    // After one Esc settles, the next one has its own full wait.
    decoder.wait(milliseconds(1), out);
    decoder.feed("\x1b", out);
    decoder.wait(milliseconds(49), out);
    EXPECT_EQ(out, (Keys{ch('x'), ch(27)}));
    EXPECT_TRUE(decoder.has_partial());
}

// A loop that wakes more often than once a millisecond (a storm of resizes or signals)
// must still let a lone Esc settle once ESC_TIMEOUT has passed in all, and soon after.
TEST(KeyDecoderTimeout, SmallStepsAddUpToTheTimeout) {
    for (const microseconds step :
         {microseconds(100), microseconds(400), microseconds(1500), microseconds(7000)}) {
        SCOPED_TRACE(std::to_string(step.count()) + " us a step");
        Decoder decoder;
        Keys keys;
        decoder.feed("\x1b", keys); // ESC
        ASSERT_TRUE(keys.empty());
        const microseconds timeout = ESC_TIMEOUT;
        microseconds passed{0};
        while (keys.empty() && passed < 4 * timeout) {
            decoder.wait(step, keys);
            passed += step;
        }
        EXPECT_EQ(keys, Keys{ch(27)});
        EXPECT_GE(passed, timeout);
        EXPECT_LT(passed, timeout + step);
    }
}

// The end of input settles what is held at once, an answer begun included.
TEST(KeyDecoderTimeout, FinishSettlesWithoutWaiting) {
    const std::vector<Case> cases = {
        {"\x1b", {ch(27)}}, {"\x1b\x1b", {ext(1)}}, {"\x1bP1$r2", {}}, {"x\x1b[1;5", {ch('x')}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder;
        Keys out = feed_all(decoder, c.bytes);
        decoder.finish(out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

} // namespace
