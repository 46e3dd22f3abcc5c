// The key decoder: terminal bytes and the time in, PC keys and the terminal's answers out,
// byte by byte and with the Esc timeout.
#include "input/key_decoder.hpp"

#include "console/scan_codes.hpp"
#include "input/key_table.hpp"

#include "spelled_bytes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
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

// Whether the decoder was told that the terminal has just been asked its questions.
enum class Asked { no, yes };

// A decoder with a clock of its own, moved on by hand.
class Decoder : public KeyDecoder {
  public:
    explicit Decoder(Asked asked = Asked::no, KeyTiming timing = KeyTiming::typed)
        : KeyDecoder(HostClock::time_point{}, timing) {
        if (asked == Asked::yes) expect_answers(clock_);
    }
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
void expect_cases(const std::vector<Case>& cases, Asked asked = Asked::no) {
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder(asked);
        EXPECT_EQ(feed_all(decoder, c.bytes), c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

// The key table's rows are what the decoder is checked against; which key each terminal
// sends for which PC key is checked against the recordings (recorded_keys_test.cpp).
std::span<const KeySequence> table() {
    return key_sequences();
}

// Which of a key's four codes a modifier parameter gives: the PC has one code per key and
// modifier, and Alt counts before Ctrl, Ctrl before Shift.
enum class Column { plain, shift, ctrl, alt };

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

PcKey code_in(const KeyCodes& codes, Column column) {
    switch (column) {
    case Column::plain:
        return codes.plain;
    case Column::shift:
        return codes.shift;
    case Column::ctrl:
        return codes.ctrl;
    case Column::alt:
        return codes.alt;
    }
    return {};
}

// The column a row's own modifiers stand for, with more held on top.
Column column_for(std::uint8_t mods) {
    if (mods & MOD_ALT) return Column::alt;
    if (mods & MOD_CTRL) return Column::ctrl;
    if (mods & MOD_SHIFT) return Column::shift;
    return Column::plain;
}

constexpr std::uint8_t MODS_FOR_PARAMETER[] = {0,
                                               MOD_SHIFT,
                                               MOD_ALT,
                                               MOD_SHIFT | MOD_ALT,
                                               MOD_CTRL,
                                               MOD_CTRL | MOD_SHIFT,
                                               MOD_CTRL | MOD_ALT,
                                               MOD_CTRL | MOD_ALT | MOD_SHIFT,
                                               MOD_ALT};

// Every row's spelling as a terminal sends it, alone and after ESC (Alt held).
std::vector<Case> table_cases() {
    std::vector<Case> cases;
    for (const KeySequence& row : table()) {
        const std::string spelling(row.spelling);
        cases.push_back({spelling, {code_in(row.codes, column_for(row.mods))}});
        cases.push_back({"\x1b" + spelling, {row.codes.alt}});
    }
    return cases;
}

TEST(KeyDecoderTable, EveryRowGivesItsKeyAloneAndWithAlt) {
    expect_cases(table_cases());
}

// A row spelled CSI number final, the form that takes a modifier parameter: its number
// and final byte.
struct Parameterised {
    std::string number;
    char final_byte;
};

std::optional<Parameterised> takes_parameter(std::string_view spelling) {
    if (!spelling.starts_with("\x1b[") || spelling.size() < 4) return std::nullopt;
    const std::string_view number = spelling.substr(2, spelling.size() - 3);
    for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return Parameterised{std::string(number), spelling.back()};
}

TEST(KeyDecoderModifiers, EveryModifierParameterOnEveryKey) {
    std::size_t checked = 0;
    for (const KeySequence& row : table()) {
        const std::optional<Parameterised> form = takes_parameter(row.spelling);
        if (!form) continue;
        for (int parameter = 1; parameter <= 9; ++parameter) {
            const std::string bytes =
                "\x1b[" + form->number + ";" + std::to_string(parameter) + form->final_byte;
            SCOPED_TRACE(spelled(bytes));
            Decoder decoder;
            const Column column = row.mods != 0 && parameter == 1
                                      ? column_for(row.mods)
                                      : column_for(row.mods | MODS_FOR_PARAMETER[parameter - 1]);
            EXPECT_EQ(feed_all(decoder, bytes), Keys{code_in(row.codes, column)});
            EXPECT_FALSE(decoder.has_partial());
            ++checked;
        }
    }
    // The cursor, editing and function keys in both their forms.
    EXPECT_GT(checked, 30u * 9u);
    // The parameter's columns, spelled out once, on one key.
    const KeySequence& up = table().front();
    ASSERT_EQ(up.spelling, "\x1b[A");
    for (int parameter = 1; parameter <= 9; ++parameter) {
        Decoder decoder;
        EXPECT_EQ(feed_all(decoder, "\x1b[1;" + std::to_string(parameter) + "A"),
                  Keys{code_in(up.codes, COLUMN_FOR_PARAMETER[parameter - 1])});
    }
}

// rxvt ends a modified tilde key with its own final byte, and konsole puts the modifier
// straight after SS3 on F1-F4.
TEST(KeyDecoderModifiers, RxvtFinalsAndKonsoleSs3Modifiers) {
    std::vector<Case> cases;
    for (const KeySequence& row : table()) {
        const std::string spelling(row.spelling);
        if (takes_parameter(spelling) && spelling.back() == '~' && row.mods == 0) {
            const std::string stem = spelling.substr(0, spelling.size() - 1);
            cases.push_back({stem + "$", {row.codes.shift}});
            cases.push_back({stem + "^", {row.codes.ctrl}});
            cases.push_back({stem + "@", {row.codes.ctrl}});
        }
        if (spelling.size() == 3 && spelling.starts_with("\x1bO") && spelling[2] >= 'P' &&
            spelling[2] <= 'S') {
            for (int parameter = 2; parameter <= 9; ++parameter) {
                cases.push_back({"\x1bO" + std::to_string(parameter) + spelling[2],
                                 {code_in(row.codes, COLUMN_FOR_PARAMETER[parameter - 1])}});
            }
        }
    }
    EXPECT_GT(cases.size(), 40u);
    expect_cases(cases);
}

// Alt as ESC before a byte: the Alt codes, and what Alt does with keys that have none.
const std::vector<Case>& alt_cases() {
    static const std::vector<Case> cases = {
        // tmux's Alt+Shift+a is Alt+A.
        {alt_each("A"), {alt_key('a').value()}},
        // Alt+Esc once another key follows.
        {"\x1b\x1bx", {ext(scan::ALT_ESC), ch('x')}},
        // Ctrl+Alt+letter keeps the control character: Ctrl+C is never lost.
        {"\x1b\x03", {ch(3)}},
        {"\x1b\x01", {ch(1)}},
        // Alt with a key the PC has no Alt code for gives nothing.
        {"\x1b,", {}},
        {"\x1b\xc3\xa9", {}},
        // Backspace in both its bytes, and a modified Tab.
        {"\x7f", {ch(8)}},
        {"\x08", {ch(8)}},
        {"\x1b\x7f", {ext(scan::ALT_BACKSPACE)}},
        {"\x1b\x08", {ext(scan::ALT_BACKSPACE)}},
    };
    return cases;
}

TEST(KeyDecoderModifiers, AltKeys) {
    expect_cases(alt_cases());
}

// The program leaves the cursor keys in normal mode, where PuTTY sends SS3 and the arrow's
// letter for Ctrl and an arrow; the plain arrows are CSI there.
TEST(KeyDecoderModifiers, PuttyCtrlArrowsAreCtrlArrows) {
    expect_cases({
        {"\x1bOD", {ext(scan::CTRL_LEFT)}},
        {"\x1bOC", {ext(scan::CTRL_RIGHT)}},
        {"\x1bOA", {ext(scan::CTRL_UP)}},
        {"\x1bOB", {ext(scan::CTRL_DOWN)}},
        {"\x1b[D", {ext(scan::LEFT)}},
        {"\x1b[C", {ext(scan::RIGHT)}},
        {"\x1b\x1bOD", {ext(scan::ALT_LEFT)}},
    });
}

// xterm's CSI 27 ; modifier ; character ~ for keys with no sequence of their own, as zutty
// sends Shift+Enter, Ctrl+Enter and Ctrl+Tab.
TEST(KeyDecoderModifiers, ModifiedCharacterKeys) {
    expect_cases({
        {"\x1b[27;2;13~", {ch(13)}},
        {"\x1b[27;5;13~", {ch(10)}},
        {"\x1b[27;3;13~", {ext(scan::ALT_ENTER)}},
        {"\x1b[27;5;9~", {ext(scan::CTRL_TAB)}},
        {"\x1b[27;2;9~", {ext(scan::SHIFT_TAB)}},
        {"\x1b[27;5;97~", {ch(1)}},
        {"\x1b[27;3;97~", {alt_key('a').value()}},
        {"\x1b[27;2;65~", {ch('A')}},
        {"\x1b[27;5~", {}},
        {"\x1b[27;5;1000~", {}},
    });
}

// Emacs's term sends SS3 for the plain arrows in every mode, and CSI 1;5 for Ctrl.
TEST(KeyDecoderModifiers, Ss3ArrowsPlainWhereTheTerminalSendsThemSo) {
    const std::vector<Case> cases = {
        {"\x1bOD", {ext(scan::LEFT)}},         {"\x1bOC", {ext(scan::RIGHT)}},
        {"\x1bOA", {ext(scan::UP)}},           {"\x1bOB", {ext(scan::DOWN)}},
        {"\x1b\x1bOD", {ext(scan::ALT_LEFT)}}, {"\x1b[1;5D", {ext(scan::CTRL_LEFT)}},
        {"\x1bOH", {ext(scan::HOME)}},         {"\x1bOP", {ext(scan::F1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder;
        decoder.set_ss3_arrows_plain(true);
        EXPECT_EQ(feed_all(decoder, c.bytes), c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

const std::vector<Case>& plain_cases() {
    static const std::vector<Case> cases = {
        {"a", {ch('a')}},
        {"Z", {ch('Z')}},
        {"0", {ch('0')}},
        {" ", {ch(' ')}},
        {"~", {ch('~')}},
        {"\n", {ch(10)}},
        {"\x03", {ch(3)}},
        {"\x01", {ch(1)}},
        {"\x1a", {ch(26)}},
        {"\x1c\x1d\x1e\x1f", {ch(28), ch(29), ch(30), ch(31)}},
        {"\0"s, {ext(scan::CTRL_AT)}},
        {"r1\r", {ch('r'), ch('1'), ch(13)}},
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
        {"\xc3\x1b[A", {ext(scan::UP)}},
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
        {"\x1b[1;\x1b[B", {ext(scan::DOWN)}},
        {"\x1bO\x1bOP", {ext(scan::F1)}},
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
        {"\x1b]12;rgb:0/0/0\x07\x1b[A", {answer("\x1b]12;rgb:0/0/0"), ext(scan::UP)}},
        // Cut short by a typed control character, or by an ESC that starts a key: dropped,
        // and the key counts.
        {"\x1b]12;rgb\r", {ch(13)}},
        {"\x1bP1$r2 \x03", {ch(3)}},
        {"\x1b]12;x\x1b[B", {ext(scan::DOWN)}},
        {"\x1bP\x7f", {ch(8)}},
        // Longer than any answer: dropped whole up to its end.
        {"\x1b]" + std::string(5000, '7') + "\x07z", {ch('z')}},
    };
    return cases;
}

TEST(KeyDecoderReplies, SwallowedWholeAndGivenInTheirPlace) {
    expect_cases(reply_cases(), Asked::yes);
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
// and what comes after is typed (once ANSWER_BURST shows it is no rest of the answer).
TEST(KeyDecoderReplies, AnAnswerBegunWaitsLongerThanAKey) {
    for (const SplitAnswer& answer : SPLIT_ANSWERS) {
        for (const milliseconds pause : {ANSWER_TIMEOUT - milliseconds(1), ANSWER_TIMEOUT}) {
            SCOPED_TRACE(spelled(answer.first) + " then " + std::to_string(pause.count()) + " ms");
            Decoder decoder(Asked::yes);
            Keys keys;
            decoder.feed(answer.first, keys);
            EXPECT_EQ(decoder.time_left(), ANSWER_TIMEOUT);
            decoder.wait(pause, keys);
            EXPECT_TRUE(keys.empty());
            const bool in_time = pause < ANSWER_TIMEOUT;
            EXPECT_EQ(decoder.has_partial(), in_time);
            decoder.feed(in_time ? answer.rest : "r", keys);
            if (!in_time) decoder.wait(ANSWER_BURST, keys);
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
    const std::vector<Case> rows = table_cases();
    for (const auto* cases :
         {&rows, &alt_cases(), &plain_cases(), &utf8_cases(), &broken_cases(), &reply_cases()}) {
        all.insert(all.end(), cases->begin(), cases->end());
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
        Decoder decoder(Asked::yes);
        Keys out;
        decoder.feed(std::string_view(stream).substr(0, split), out);
        decoder.feed(std::string_view(stream).substr(split), out);
        ASSERT_EQ(out, expected) << "split at byte " << split;
    }
    Decoder decoder(Asked::yes);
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
        {"\x1b", {ch(27)}},
        {"\x1b\x1b", {ext(scan::ALT_ESC)}},
        {"\x1bO", {alt_key('o').value()}},
        {"\x1b[", {}},
        {"\x1b\x1b[", {}},
        {"\x1b[1;5", {}},
        {"\x1b[[", {}},
        {"\xc3", {}},
        {"\xe2\x82", {}},
        {"a\x1b", {ch('a'), ch(27)}},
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
    EXPECT_EQ(out, Keys{ext(scan::UP)});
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
    const std::vector<Case> cases = {{"\x1b", {ch(27)}},
                                     {"\x1b\x1b", {ext(scan::ALT_ESC)}},
                                     {"\x1bP1$r2", {}},
                                     {"x\x1b[1;5", {ch('x')}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder(Asked::yes);
        Keys out = feed_all(decoder, c.bytes);
        decoder.finish(out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

// --- Keys without timing: from a pipe or a file ---

// A pipe has no timing and no Alt: ESC is the Esc key unless a whole CSI or SS3 sequence
// follows it, and what came after an ESC whose sequence never finished was typed.
const std::vector<Case>& untimed_cases() {
    static const std::vector<Case> cases = {
        {"\x1b", {ch(27)}},
        {"\x1b"
         "5",
         {ch(27), ch('5')}},
        {"\x1b\r", {ch(27), ch(13)}},
        {"\x1b\x1b", {ch(27), ch(27)}},
        {"\x1bx", {ch(27), ch('x')}},
        {"\x1bP1", {ch(27), ch('P'), ch('1')}},
        {"\x1b]", {ch(27), ch(']')}},
        {"\x1b\xc3\xa9", {ch(27), ch(130)}},
        {"\x1b\x7f", {ch(27), ch(8)}},
        {"\x1b\x03", {ch(27), ch(3)}},
        // Whole sequences are their keys; a whole one no key sends goes whole.
        {"\x1b[D", {ext(scan::LEFT)}},
        {"\x1bOH", {ext(scan::HOME)}},
        {"\x1b[1;5C", {ext(scan::CTRL_RIGHT)}},
        {"\x1b\x1b[A", {ch(27), ext(scan::UP)}},
        {"\x1b[99~", {}},
        // Begun and cut short, by a control character, an ESC or the end of the input.
        {"\x1b[12\r", {ch(27), ch('['), ch('1'), ch('2'), ch(13)}},
        {"\x1b[1;\x1b[B", {ch(27), ch('['), ch('1'), ch(';'), ext(scan::DOWN)}},
        {"\x1bO", {ch(27), ch('O')}},
        {"\x1b[", {ch(27), ch('[')}},
    };
    return cases;
}

// However long the input pauses, nothing settles by time; the end of the input settles it.
TEST(KeyDecoderUntimed, EscIsTheEscKeyUnlessAWholeSequenceFollows) {
    for (const Case& c : untimed_cases()) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder(Asked::no, KeyTiming::untimed);
        Keys out = feed_all(decoder, c.bytes);
        const Keys before_pause = out;
        decoder.wait(std::chrono::hours(1), out);
        EXPECT_EQ(out, before_pause);
        EXPECT_FALSE(decoder.settles_in_time());
        decoder.finish(out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

// A pipe delivers its bytes in reads of any size: every split, with any pause, is the same.
TEST(KeyDecoderUntimed, AnySplitAndPauseGivesTheSameKeys) {
    std::string stream;
    Keys expected;
    for (const Case& c : untimed_cases()) {
        stream += c.bytes;
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        Decoder decoder(Asked::no, KeyTiming::untimed);
        Keys out;
        decoder.feed(std::string_view(stream).substr(0, split), out);
        decoder.wait(std::chrono::seconds(10), out);
        decoder.feed(std::string_view(stream).substr(split), out);
        decoder.finish(out);
        ASSERT_EQ(out, expected) << "split at byte " << split;
    }
}

// --- The terminal's answers awaited ---

// What a terminal answers to the questions at start, in the order asked.
const std::string& startup_answers() {
    static const std::string answers = "\x1b]10;rgb:0000/0000/0000\x1b\\" // OSC 10
                                       "\x1b]12;rgb:1234/5678/9abc\x07"   // OSC 12
                                       "\x1bP1$r2 q\x1b\\"                // DECRQSS
                                       "\x1b[?64;1;2;22c";                // DA1
    return answers;
}

const Keys& startup_answers_decoded() {
    static const Keys decoded = {answer("\x1b]10;rgb:0000/0000/0000"),
                                 answer("\x1b]12;rgb:1234/5678/9abc"), answer("\x1bP1$r2 q"),
                                 answer("\x1b[?64;1;2;22c")};
    return decoded;
}

// Pauses a slow or busy line puts into an answer, around the Esc timeout and far beyond it.
constexpr milliseconds LINE_PAUSES[] = {milliseconds(1),   milliseconds(49),   milliseconds(50),
                                        milliseconds(51),  milliseconds(60),   milliseconds(100),
                                        milliseconds(400), milliseconds(499),  milliseconds(600),
                                        milliseconds(800), milliseconds(1200), milliseconds(3000)};

// The bytes in two pieces, the first split bytes and the rest, with the pause between them,
// and long enough after them for all to settle.
Keys feed_split(Decoder& decoder, std::string_view bytes, std::size_t split, milliseconds pause) {
    Keys out;
    decoder.feed(bytes.substr(0, split), out);
    decoder.wait(pause, out);
    decoder.feed(bytes.substr(split), out);
    decoder.wait(ANSWER_TIMEOUT, out);
    return out;
}

// The answers cut in two at every byte, with every pause between the pieces: they stay
// answers, and no key comes of them.
TEST(KeyDecoderAnswersAwaited, SplitAtEveryByteWithAnyPauseTheyStayAnswers) {
    const std::string& answers = startup_answers();
    for (const milliseconds pause : LINE_PAUSES) {
        for (std::size_t split = 1; split < answers.size(); ++split) {
            Decoder decoder(Asked::yes);
            ASSERT_EQ(feed_split(decoder, answers, split, pause), startup_answers_decoded())
                << "split at byte " << split << ", " << pause.count() << " ms";
            ASSERT_FALSE(decoder.has_partial());
        }
    }
}

// One byte at a time with the pause after each: the whole takes far longer than the quiet
// after which answers are no longer awaited, yet every byte keeps them awaited.
TEST(KeyDecoderAnswersAwaited, ByteByByteWithAnyPauseTheyStayAnswers) {
    for (const milliseconds pause : LINE_PAUSES) {
        SCOPED_TRACE(std::to_string(pause.count()) + " ms after every byte");
        Decoder decoder(Asked::yes);
        Keys out;
        for (char byte : startup_answers()) {
            decoder.feed(std::string_view(&byte, 1), out);
            decoder.wait(pause, out);
        }
        decoder.wait(ANSWER_TIMEOUT, out);
        EXPECT_EQ(out, startup_answers_decoded());
    }
}

// While answers are awaited a lone ESC may be an answer's first byte, and waits as long;
// Esc pressed then is a key all the same, only later.
TEST(KeyDecoderAnswersAwaited, LoneEscWaitsAsLongAsAnAnswer) {
    Decoder decoder(Asked::yes);
    Keys out;
    decoder.feed("\x1b", out);
    EXPECT_EQ(decoder.time_left(), ANSWER_TIMEOUT);
    decoder.wait(ANSWER_TIMEOUT - milliseconds(1), out);
    EXPECT_TRUE(out.empty());
    decoder.wait(milliseconds(1), out);
    EXPECT_EQ(out, Keys{ch(27)});
    // Esc pressed, and an answer right behind it.
    EXPECT_EQ(feed_all(decoder, "\x1b\x1b]12;rgb:0/0/0\x07"),
              (Keys{ch(27), answer("\x1b]12;rgb:0/0/0")}));
    // Esc, and a key typed later than Alt would send it: no answer goes on so.
    for (std::string_view after : {"5", "\x1b", "O"}) {
        SCOPED_TRACE(spelled(after));
        decoder.feed("\x1b", out);
        decoder.wait(ESC_TIMEOUT, out);
        out.clear();
        decoder.feed(after, out);
        decoder.wait(ANSWER_TIMEOUT, out);
        const Keys expected = after == "5"   ? Keys{ch(27), ch('5')}
                              : after == "O" ? Keys{ch(27), ch('O')}
                                             : Keys{ch(27), ch(27)};
        EXPECT_EQ(out, expected);
        out.clear();
    }
}

// ESC P or ESC ] and nothing more may be an answer's start while answers are awaited; at
// the answer's timeout it is the Alt key after all.
TEST(KeyDecoderAnswersAwaited, EscPAndEscBracketAloneSettleAsAltKeys) {
    const std::vector<Case> cases = {{"\x1bP", {alt_key('p').value()}}, {"\x1b]", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(spelled(c.bytes));
        Decoder decoder(Asked::yes);
        Keys out = feed_all(decoder, c.bytes);
        EXPECT_TRUE(decoder.has_partial());
        decoder.wait(ANSWER_TIMEOUT, out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(decoder.has_partial());
    }
}

// After the last answer, or after a quiet of ANSWER_SILENCE with none, a lone Esc is quick
// again and ESC P and ESC ] typed, each followed by a pause, are Alt keys: Alt+Shift+P, and
// Alt+] which the PC has no code for. Neither swallows what is typed after it.
TEST(KeyDecoderAnswersAwaited, OverByTheLastAnswerOrBySilence) {
    const Keys typed = {ch('1'), alt_key('p').value(), ch('2'), ch('2'), ch(13)};
    struct Ending {
        const char* name;
        milliseconds quiet;
        bool answers_in;
    };
    for (const Ending& ending : {Ending{"not asked", milliseconds(0), false},
                                 Ending{"all answers in", milliseconds(0), true},
                                 Ending{"silence", ANSWER_SILENCE, false}}) {
        SCOPED_TRACE(ending.name);
        Decoder decoder(std::string_view(ending.name) == "not asked" ? Asked::no : Asked::yes);
        Keys out;
        decoder.wait(ending.quiet, out);
        if (ending.answers_in) decoder.answers_in();
        EXPECT_FALSE(decoder.awaiting_answers());
        for (std::string_view key : {"1", "\x1bP", "2", "\x1b]", "2", "\r"}) {
            decoder.feed(key, out);
            decoder.wait(ESC_TIMEOUT, out);
        }
        EXPECT_EQ(out, typed);
        out.clear();
        EXPECT_FALSE(decoder.has_partial());
        decoder.feed("\x1b", out);
        EXPECT_EQ(decoder.time_left(), ESC_TIMEOUT);
    }
    // Just inside the quiet, ESC ] may still begin an answer.
    Decoder decoder(Asked::yes);
    Keys out;
    decoder.wait(ANSWER_SILENCE - milliseconds(1), out);
    EXPECT_TRUE(decoder.awaiting_answers());
    decoder.feed("\x1b]", out);
    EXPECT_TRUE(decoder.has_partial());
}

// --- Answers told by their shape ---

// How long after the questions the answers came: well inside the time they are awaited,
// and long after it, when nothing is awaited any more.
constexpr milliseconds LATENESS[] = {milliseconds(0),    milliseconds(2000), milliseconds(2500),
                                     milliseconds(3000), milliseconds(6000), milliseconds(10000)};

// Each answer written whole, however late: an answer by what it is, never keys.
TEST(KeyDecoderAnswersByShape, LateAnswersAreNoKeys) {
    for (const milliseconds late : LATENESS) {
        for (const Asked asked : {Asked::yes, Asked::no}) {
            SCOPED_TRACE(std::to_string(late.count()) + " ms late" +
                         (asked == Asked::yes ? "" : ", nothing asked"));
            Decoder decoder(asked);
            Keys out;
            decoder.wait(late, out);
            decoder.feed(startup_answers(), out);
            decoder.wait(ANSWER_TIMEOUT, out);
            EXPECT_EQ(out, startup_answers_decoded());
            EXPECT_FALSE(decoder.has_partial());
        }
    }
}

// A late answer, begun in one write, then cut by a slow line at every byte: held to its end.
TEST(KeyDecoderAnswersByShape, ALateAnswerBegunIsHeldToItsEnd) {
    const std::string& answers = startup_answers();
    for (const milliseconds pause : {milliseconds(600), milliseconds(3000)}) {
        for (std::size_t split = 3; split < answers.size(); ++split) {
            // Cut only inside an answer that has shown what it is.
            const std::size_t begun = answers.rfind('\x1b', split - 1);
            if (split - begun < 3) continue;
            Decoder decoder;
            Keys out;
            decoder.wait(std::chrono::seconds(10), out);
            ASSERT_EQ(feed_split(decoder, answers, split, pause), startup_answers_decoded())
                << "split at byte " << split << ", " << pause.count() << " ms";
        }
    }
}

// Alt+] and Alt+Shift+P typed and a key after them, later than a terminal writes but inside
// the Esc timeout: the Alt key, then the key.
TEST(KeyDecoderAnswersByShape, AKeyTypedAfterAltBracketOrAltPIsAKey) {
    for (const milliseconds after :
         {ANSWER_BURST + milliseconds(1), ESC_TIMEOUT - milliseconds(1)}) {
        SCOPED_TRACE(std::to_string(after.count()) + " ms after");
        Decoder decoder;
        Keys out;
        decoder.feed("\x1bP", out);
        decoder.wait(after, out);
        decoder.feed("1", out);
        decoder.feed("\x1b]", out);
        decoder.wait(after, out);
        decoder.feed("x", out);
        decoder.wait(ESC_TIMEOUT, out);
        EXPECT_EQ(out, (Keys{alt_key('p').value(), ch('1'), ch('x')}));
    }
}

// An answer given up after ANSWER_TIMEOUT with no byte is dropped; its rest, when it comes,
// is dropped too, and the keys after it count. A key alone, or keys that end no answer, are
// typed.
TEST(KeyDecoderAnswersByShape, AnAnswerGivenUpIsDroppedAndSoIsItsRest) {
    struct GivenUp {
        std::string_view begun;
        std::string_view later;
        Keys keys;
    };
    const GivenUp cases[] = {
        {"\x1b]10;rgb", ":0000/0000/0000\x07q", {ch('q')}},
        {"\x1b]12;rgb:0/0/0", "\x1b\\r", {ch('r')}},
        {"\x1bP1$r2", " q\x1b\\n", {ch('n')}},
        {"\x1b[?64;1;", "6;9;15;18;21;22cd", {ch('d')}},
        {"\x1b]10;rgb", "q", {ch('q')}},
        {"\x1b]10;rgb", "12\r", {ch('1'), ch('2'), ch(13)}},
        {"\x1b[?64;1;", "c", {ch('c')}},
    };
    for (const GivenUp& c : cases) {
        SCOPED_TRACE(spelled(c.begun) + " then " + spelled(c.later));
        Decoder decoder;
        Keys out;
        decoder.feed(c.begun, out);
        decoder.wait(ANSWER_TIMEOUT - milliseconds(1), out);
        EXPECT_TRUE(decoder.has_partial()) << "given up early";
        decoder.wait(milliseconds(1), out);
        EXPECT_FALSE(decoder.has_partial());
        decoder.wait(std::chrono::seconds(2), out);
        decoder.feed(c.later, out);
        decoder.wait(ANSWER_TIMEOUT, out);
        EXPECT_EQ(out, c.keys);

        // The same rest a byte at a time, as fast as a terminal writes: the same keys.
        Decoder bytewise;
        Keys one_by_one;
        bytewise.feed(c.begun, one_by_one);
        bytewise.wait(ANSWER_TIMEOUT + std::chrono::seconds(2), one_by_one);
        for (char byte : c.later) {
            bytewise.feed(std::string_view(&byte, 1), one_by_one);
            bytewise.wait(milliseconds(1), one_by_one);
        }
        bytewise.wait(ANSWER_TIMEOUT, one_by_one);
        EXPECT_EQ(one_by_one, c.keys);
    }
}

// A program about to end waits for answers only while one can still be on its way: soon
// after the questions or after the last byte of an answer, never once all are in.
TEST(KeyDecoderAnswersAwaited, AnAnswerIsDueOnlyWhileOneCanBeOnItsWay) {
    const HostClock::time_point asked{};
    Keys out;
    Decoder not_asked;
    EXPECT_LT(not_asked.answer_due_until(), asked);
    Decoder all_in(Asked::yes);
    all_in.answers_in();
    EXPECT_LT(all_in.answer_due_until(), asked);

    // Nothing back: due until ANSWER_IN_FLIGHT after the questions, however long after.
    Decoder silent(Asked::yes);
    EXPECT_EQ(silent.answer_due_until(), asked + ANSWER_IN_FLIGHT);
    silent.wait(std::chrono::seconds(5), out);
    EXPECT_EQ(silent.answer_due_until(), asked + ANSWER_IN_FLIGHT);

    // An answer begun, or one just in: due until ANSWER_IN_FLIGHT after its last byte.
    Decoder answering(Asked::yes);
    answering.wait(milliseconds(900), out);
    answering.feed("\x1b]10;rgb", out);
    EXPECT_EQ(answering.answer_due_until(), asked + milliseconds(900) + ANSWER_IN_FLIGHT);
    answering.wait(milliseconds(400), out);
    answering.feed(":0/0/0\x07", out);
    EXPECT_EQ(out, Keys{answer("\x1b]10;rgb:0/0/0")});
    EXPECT_EQ(answering.answer_due_until(), asked + milliseconds(1300) + ANSWER_IN_FLIGHT);
}

} // namespace
