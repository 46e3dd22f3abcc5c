// Splits the bytes from the terminal into PC keys and answers: plain bytes, UTF-8
// characters and escape sequences, with a timeout to tell a lone Esc from a sequence's start.
#include "input/key_decoder.hpp"

#include "console/cp437.hpp"
#include "console/scan_codes.hpp"
#include "input/key_table.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

constexpr unsigned char ESC = 0x1b;
constexpr unsigned char BS = 0x08;
constexpr unsigned char DEL = 0x7f;
constexpr PcKey ESC_KEY = ordinary_key(27);
constexpr PcKey BACKSPACE_KEY = ordinary_key(8);
// Ctrl+@ and Ctrl+Space send byte 0, which the PC gives as an extended key.
constexpr PcKey CTRL_AT_KEY = extended_key(scan::CTRL_AT);

// No terminal sends a key sequence or an answer this long (xterm's device attributes are
// 36 bytes); beyond it the bytes are not kept, only waited out to the sequence's end.
constexpr std::size_t MAX_HELD = 64;
constexpr unsigned char BEL = 0x07;

// The parts of a sequence: parameters, intermediates and the final byte.
bool is_parameter(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3f;
}
bool is_intermediate(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2f;
}
bool is_final(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7e;
}
// "<", "=", ">" or "?" first in a CSI marks a private sequence: a report, never a key.
bool is_private_marker(unsigned char byte) {
    return byte >= 0x3c && byte <= 0x3f;
}

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The key for a byte that stands alone.
PcKey plain_key(unsigned char byte) {
    if (byte == 0) return CTRL_AT_KEY;
    // Terminals send DEL, and some BS, for Backspace; the PC has the one code 8.
    if (byte == DEL || byte == BS) return BACKSPACE_KEY;
    return ordinary_key(byte);
}

// How many bytes follow a UTF-8 lead byte; 0 for a byte that cannot lead a character
// (a continuation byte, or one that could only start an overlong or too large character).
int utf8_continuations(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 1;
    if (lead >= 0xe0 && lead <= 0xef) return 2;
    if (lead >= 0xf0 && lead <= 0xf4) return 3;
    return 0;
}

// The bytes allowed right after the lead; the narrower ranges shut out overlong forms,
// surrogates and characters beyond U+10FFFF.
std::pair<unsigned char, unsigned char> first_continuation_range(unsigned char lead) {
    switch (lead) {
    case 0xe0:
        return {0xa0, 0xbf};
    case 0xed:
        return {0x80, 0x9f};
    case 0xf0:
        return {0x90, 0xbf};
    case 0xf4:
        return {0x80, 0x8f};
    default:
        return {0x80, 0xbf};
    }
}

// The modifier parameter: 1 plus the Shift, Alt and Ctrl bits, with Meta (8) taken as Alt.
std::optional<std::uint8_t> parse_modifier(std::string_view text) {
    if (text.empty() || text.size() > 2 || !all_digits(text)) return std::nullopt;
    int value = text[0] - '0';
    if (text.size() == 2) value = value * 10 + (text[1] - '0');
    if (value < 1 || value > 16) return std::nullopt;
    const int bits = value - 1;
    int mods = bits & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (bits & 8) mods |= MOD_ALT;
    return static_cast<std::uint8_t>(mods);
}

struct RxvtFinal {
    char final_byte;
    std::uint8_t mods;
};

// rxvt ends a modified tilde key with its own final byte in place of the tilde.
constexpr std::array<RxvtFinal, 3> RXVT_FINALS = {{
    {'$', MOD_SHIFT},
    {'^', MOD_CTRL},
    {'@', MOD_CTRL | MOD_SHIFT},
}};

// Reads a finished ESC [ or ESC O sequence as terminals build a key's: an optional key
// number, an optional modifier parameter after a semicolon, and the final byte (after
// ESC O, a number is the modifier itself). The table knows each key by the rest once the
// modifier is taken off.
std::optional<PcKey> decode_sequence(std::string_view sequence, std::uint8_t mods) {
    // ESC [ [ and one letter: the Linux console's F1-F5 take no parameters.
    if (sequence.starts_with("\x1b[[")) return sequence_key(sequence, mods);

    const std::string_view introducer = sequence.substr(0, 2);
    char final_byte = sequence.back();
    const std::string_view body = sequence.substr(2, sequence.size() - 3);

    // konsole sends a modified F1-F4 as SS3, the bare modifier and the final byte.
    if (introducer == "\x1bO" && !body.empty()) {
        const std::optional<std::uint8_t> modifier = parse_modifier(body);
        if (!modifier) return std::nullopt;
        std::string spelling(introducer);
        spelling += final_byte;
        return sequence_key(spelling, static_cast<std::uint8_t>(mods | *modifier));
    }

    bool rxvt = false;
    if (introducer == "\x1b[") {
        for (const RxvtFinal& candidate : RXVT_FINALS) {
            if (final_byte == candidate.final_byte) {
                final_byte = '~';
                mods = static_cast<std::uint8_t>(mods | candidate.mods);
                rxvt = true;
            }
        }
    }

    // xterm's form for a modified key that has no sequence of its own (zutty sends it for
    // Shift+Enter, Ctrl+Enter and Ctrl+Tab): CSI 27 ; modifier ; character ~.
    if (introducer == "\x1b[" && final_byte == '~' && body.starts_with("27;")) {
        const std::string_view rest = body.substr(3);
        const std::size_t split = rest.find(';');
        if (split == std::string_view::npos) return std::nullopt;
        const std::optional<std::uint8_t> modifier = parse_modifier(rest.substr(0, split));
        const std::string_view code = rest.substr(split + 1);
        if (!modifier || code.empty() || code.size() > 3 || !all_digits(code)) return std::nullopt;
        return modified_character_key(std::stoi(std::string(code)), mods | *modifier);
    }

    const std::size_t semicolon = body.find(';');
    const std::string_view number = body.substr(0, semicolon);
    if (!all_digits(number)) return std::nullopt;
    if (semicolon != std::string_view::npos) {
        if (rxvt) return std::nullopt;
        const std::optional<std::uint8_t> modifier = parse_modifier(body.substr(semicolon + 1));
        if (!modifier) return std::nullopt;
        mods = static_cast<std::uint8_t>(mods | *modifier);
    }

    std::string spelling(introducer);
    spelling += number;
    spelling += final_byte;
    return sequence_key(spelling, mods);
}

} // namespace

void KeyDecoder::feed(std::string_view bytes, DecodedInputs& out) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        take_byte(static_cast<unsigned char>(bytes[at]), out);
        // A slow line may deliver an answer a byte at a time: each byte of one begun gives
        // the rest a full wait, and so does each byte while answers are awaited; a byte of an
        // answer keeps answers awaited a while longer.
        if (has_partial() && (awaiting_answers() || answer_begun())) {
            held_since_ = now_;
            if (may_be_answer()) note_answer();
        }
    }
}

// The rest of an answer given up comes as the terminal writes it, in one go: bytes that
// could go on with the answer, each within ANSWER_BURST of the one before, up to the
// answer's terminator, are dropped. Anything else shows they were typed: they are read
// afresh as keys.
void KeyDecoder::take_rest(unsigned char byte, DecodedInputs& out) {
    enum class Fits { on, end, no };
    Fits fits = Fits::no;
    if (now_ - held_since_ <= ANSWER_BURST && partial_.size() < MAX_HELD) {
        if (dropped_ == Rest::string) {
            const bool after_escape = partial_.back() == static_cast<char>(ESC);
            if (after_escape) {
                fits = byte == '\\' ? Fits::end : Fits::no;
            } else if (byte == BEL) {
                fits = Fits::end;
            } else if (byte == ESC || (byte >= 0x20 && byte < DEL)) {
                fits = Fits::on;
            }
        } else if (is_final(byte)) {
            fits = Fits::end;
        } else if (is_parameter(byte) || is_intermediate(byte)) {
            fits = Fits::on;
        }
    }
    if (fits == Fits::on) {
        keep(byte);
        held_since_ = now_;
    } else if (fits == Fits::end) {
        dropped_ = Rest::none;
        clear();
    } else {
        give_back_rest(out);
        take_byte(byte, out);
    }
}

void KeyDecoder::give_back_rest(DecodedInputs& out) {
    const std::string typed = partial_;
    dropped_ = Rest::none;
    clear();
    // Read as they came, at the time of the last of them, so what they begin times out as
    // it would have.
    const HostClock::time_point now = now_;
    now_ = held_since_;
    for (char byte : typed)
        take_byte(static_cast<unsigned char>(byte), out);
    now_ = now;
}

void KeyDecoder::expect_answers(HostClock::time_point asked) {
    answers_expected_ = true;
    answer_heard_ = asked;
    answers_until_ = asked + ANSWER_SILENCE;
}

HostClock::time_point KeyDecoder::answer_due_until() const {
    if (!answers_expected_) return HostClock::time_point::min();
    // Every byte of an answer begun counts as heard, and its timeout is shorter than this.
    return answer_heard_ + ANSWER_IN_FLIGHT;
}

bool KeyDecoder::awaiting_answers() const {
    return answers_expected_ && now_ < answers_until_;
}

bool KeyDecoder::answer_begun() const {
    return stage_ == Stage::string || stage_ == Stage::string_escape || report_begun();
}

bool KeyDecoder::may_be_answer() const {
    if (!awaiting_answers()) return false;
    switch (stage_) {
    case Stage::escape:
    case Stage::string_start:
    case Stage::string:
    case Stage::string_escape:
        return true;
    case Stage::csi:
        return !alt_;
    default:
        return false;
    }
}

void KeyDecoder::advance(HostClock::time_point now, DecodedInputs& out) {
    now_ = std::max(now_, now);
    // Settling a rest reads its bytes afresh, and what they begin may be due as well.
    while (settles_in_time() && now_ - held_since_ >= time_limit())
        settle(out);
}

void KeyDecoder::finish(DecodedInputs& out) {
    if (has_partial()) settle(out);
}

void KeyDecoder::settle(DecodedInputs& out) {
    if (stage_ == Stage::rest) {
        give_back_rest(out);
        return;
    }
    if (timing_ == KeyTiming::untimed && stage_ != Stage::utf8) {
        give_back_as_typed(out);
        return;
    }
    std::optional<PcKey> key;
    switch (stage_) {
    case Stage::escape:
        key = ESC_KEY;
        break;
    case Stage::double_escape:
        key = alt_key(ESC);
        break;
    case Stage::csi:
    case Stage::ss3:
    case Stage::string_start:
        // ESC [, ESC O, ESC P or ESC ] and nothing after: Alt with that key, where the PC
        // has a code.
        if (!alt_ && partial_.size() == 2) key = alt_key(static_cast<unsigned char>(partial_[1]));
        break;
    default:
        // A sequence or a character cut short: nothing any key sends.
        break;
    }
    give_up();
    if (key) out.emplace_back(*key);
}

void KeyDecoder::give_up() {
    const Rest rest = !answer_begun()        ? Rest::none
                      : stage_ == Stage::csi ? Rest::report
                                             : Rest::string;
    clear();
    if (timing_ == KeyTiming::typed) dropped_ = rest;
}

// A DCS or OSC string with something after its introducer, or a CSI with a private marker,
// can only be the terminal's answer, never a key.
std::chrono::milliseconds KeyDecoder::time_limit() const {
    if (stage_ == Stage::rest) return ANSWER_BURST;
    return answer_begun() || may_be_answer() ? ANSWER_TIMEOUT : ESC_TIMEOUT;
}

bool KeyDecoder::report_begun() const {
    return stage_ == Stage::csi && !alt_ && partial_.size() > 2 &&
           is_private_marker(static_cast<unsigned char>(partial_[2]));
}

void KeyDecoder::take_byte(unsigned char byte, DecodedInputs& out) {
    switch (stage_) {
    case Stage::idle:
        take_first(byte, out);
        break;
    case Stage::escape:
        take_after_escape(byte, out);
        break;
    case Stage::double_escape:
        take_after_double_escape(byte, out);
        break;
    case Stage::csi:
    case Stage::ss3:
        take_in_sequence(byte, out);
        break;
    case Stage::linux_function:
        take_linux_function(byte, out);
        break;
    case Stage::utf8:
        take_utf8(byte, out);
        break;
    case Stage::string_start:
    case Stage::string:
        take_in_string(byte, out);
        break;
    case Stage::string_escape:
        take_string_escape(byte, out);
        break;
    case Stage::rest:
        take_rest(byte, out);
        break;
    }
}

void KeyDecoder::take_first(unsigned char byte, DecodedInputs& out) {
    // After an answer given up, its rest may be coming: a byte that could begin it is held.
    if (dropped_ != Rest::none) {
        const bool may_begin = dropped_ == Rest::string
                                   ? byte == BEL || byte == ESC || (byte >= 0x20 && byte < DEL)
                                   : is_parameter(byte) || is_intermediate(byte);
        if (!may_begin) {
            dropped_ = Rest::none;
        } else if (byte == BEL) {
            dropped_ = Rest::none;
            return;
        } else {
            hold(byte);
            stage_ = Stage::rest;
            return;
        }
    }
    if (byte == ESC) {
        hold(byte);
        stage_ = Stage::escape;
    } else if (byte >= 0x80) {
        begin_utf8(byte);
    } else {
        out.emplace_back(plain_key(byte));
    }
}

void KeyDecoder::take_after_escape(unsigned char byte, DecodedInputs& out) {
    // Held past a key's timeout only because an answer might have begun: a byte that no
    // answer goes on with shows that the ESC was the Esc key.
    const bool may_go_on = byte == '[' || byte == ']' || byte == 'P';
    if (timing_ == KeyTiming::typed && now_ - held_since_ >= ESC_TIMEOUT && !may_go_on) {
        escape_key_then(byte, out);
        return;
    }
    if (byte == '[' || byte == 'O') {
        keep(byte);
        stage_ = byte == '[' ? Stage::csi : Stage::ss3;
        return;
    }
    // Without timing there is no Alt: the ESC was the Esc key, and the byte starts afresh.
    if (timing_ == KeyTiming::untimed) {
        escape_key_then(byte, out);
        return;
    }
    if (byte == ESC) {
        keep(byte);
        stage_ = Stage::double_escape;
        return;
    }
    // DCS and OSC: the terminal's answer, unless nothing follows at once (Alt+Shift+P and
    // Alt+]): held until that shows.
    if (byte == 'P' || byte == ']') {
        keep(byte);
        stage_ = Stage::string_start;
        return;
    }
    if (byte >= 0x80) {
        alt_ = true;
        begin_utf8(byte);
        return;
    }
    const std::optional<PcKey> key = alt_key(byte);
    clear();
    if (key) {
        out.emplace_back(*key);
    } else if (byte < 0x20) {
        // The ESC goes, never the control character after it: Ctrl+C must not be lost.
        out.emplace_back(plain_key(byte));
    }
    // Alt with any other key has no PC code and gives nothing, as on the PC.
}

void KeyDecoder::take_after_double_escape(unsigned char byte, DecodedInputs& out) {
    // ESC before a sequence: Alt held with that key (rxvt sends Alt+Up so).
    if (byte == '[' || byte == 'O') {
        keep(byte);
        alt_ = true;
        stage_ = byte == '[' ? Stage::csi : Stage::ss3;
        return;
    }
    // An Esc pressed, then an answer begun right behind it.
    if (byte == 'P' || byte == ']') {
        escape_key_then(ESC, out);
        take_byte(byte, out);
        return;
    }
    clear();
    if (const std::optional<PcKey> key = alt_key(ESC)) out.emplace_back(*key);
    take_byte(byte, out);
}

void KeyDecoder::take_in_sequence(unsigned char byte, DecodedInputs& out) {
    if (interrupts_sequence(byte, out)) return;
    const std::size_t body_start = alt_ ? 3 : 2;
    const std::string_view body = std::string_view(partial_).substr(body_start);
    if (stage_ == Stage::csi && body.empty() && byte == '[') {
        keep(byte);
        stage_ = Stage::linux_function;
        return;
    }
    // rxvt ends a Shift+key with '$', which is an intermediate anywhere else: it is a final
    // only straight after a bare key number.
    const bool rxvt_final = stage_ == Stage::csi && byte == '$' && !intermediate_seen_ &&
                            !broken_ && !body.empty() && all_digits(body);
    if (is_final(byte) || rxvt_final) {
        keep(byte);
        finish_sequence(out);
        return;
    }
    if (is_intermediate(byte)) {
        intermediate_seen_ = true;
    } else if (is_parameter(byte) && intermediate_seen_) {
        broken_ = true;
    }
    keep(byte);
}

void KeyDecoder::take_linux_function(unsigned char byte, DecodedInputs& out) {
    if (interrupts_sequence(byte, out)) return;
    keep(byte);
    finish_sequence(out);
}

// A string runs to ST (ESC \\) or BEL. Answers hold only printable characters; anything
// else was typed, and cuts the string short as it does a sequence.
void KeyDecoder::take_in_string(unsigned char byte, DecodedInputs& out) {
    // A byte after ESC ] or ESC P later than a terminal would send it, with no answer on its
    // way: that was Alt+] or Alt+Shift+P typed, and the byte is typed after it.
    if (stage_ == Stage::string_start && timing_ == KeyTiming::typed && !awaiting_answers() &&
        now_ - held_since_ > ANSWER_BURST) {
        const std::optional<PcKey> key = alt_key(static_cast<unsigned char>(partial_[1]));
        clear();
        if (key) out.emplace_back(*key);
        take_byte(byte, out);
        return;
    }
    if (byte == BEL && stage_ == Stage::string) {
        finish_string(out);
        return;
    }
    if (byte == ESC && stage_ == Stage::string) {
        stage_ = Stage::string_escape;
        return;
    }
    if (interrupts_sequence(byte, out)) return;
    keep(byte);
    stage_ = Stage::string;
}

void KeyDecoder::take_string_escape(unsigned char byte, DecodedInputs& out) {
    if (byte == '\\') {
        finish_string(out);
        return;
    }
    // The ESC began a key: the string is dropped and the key read afresh.
    give_up();
    take_byte(ESC, out);
    take_byte(byte, out);
}

void KeyDecoder::take_utf8(unsigned char byte, DecodedInputs& out) {
    const std::size_t lead_at = alt_ ? 1 : 0;
    const auto lead = static_cast<unsigned char>(partial_[lead_at]);
    const bool first = partial_.size() == lead_at + 1;
    const auto [low, high] = first ? first_continuation_range(lead)
                                   : std::pair<unsigned char, unsigned char>{0x80, 0xbf};
    if (byte < low || byte > high) {
        // A malformed character is dropped, and the byte that showed it starts afresh.
        clear();
        take_byte(byte, out);
        return;
    }
    keep(byte);
    code_point_ = (code_point_ << 6) | (byte & 0x3fu);
    if (--utf8_left_ == 0) finish_utf8(out);
}

// A control character, an ESC or a non-ASCII byte cannot be part of a sequence: the
// sequence was cut short and is dropped, and the byte counts as typed.
bool KeyDecoder::interrupts_sequence(unsigned char byte, DecodedInputs& out) {
    if (byte >= 0x20 && byte < DEL) return false;
    if (timing_ == KeyTiming::untimed) {
        give_back_as_typed(out);
    } else {
        give_up();
    }
    take_byte(byte, out);
    return true;
}

void KeyDecoder::escape_key_then(unsigned char byte, DecodedInputs& out) {
    clear();
    out.emplace_back(ESC_KEY);
    take_byte(byte, out);
}

// Only an unfinished ESC [ or ESC O sequence, or a lone ESC, is held without timing; what
// came after the ESC is printable, each byte a key of its own.
void KeyDecoder::give_back_as_typed(DecodedInputs& out) {
    const std::string typed = partial_.substr(1);
    clear();
    out.emplace_back(ESC_KEY);
    for (char byte : typed)
        out.emplace_back(plain_key(static_cast<unsigned char>(byte)));
}

void KeyDecoder::begin_utf8(unsigned char lead) {
    const int continuations = utf8_continuations(lead);
    if (continuations == 0) {
        // Not a character's start: dropped, with an ESC held before it.
        clear();
        return;
    }
    if (stage_ == Stage::idle) {
        hold(lead);
    } else {
        keep(lead);
    }
    stage_ = Stage::utf8;
    utf8_left_ = continuations;
    code_point_ = lead & (0x7fu >> (continuations + 1));
}

void KeyDecoder::finish_sequence(DecodedInputs& out) {
    std::optional<PcKey> key;
    if (!broken_) {
        if (report_begun()) {
            note_answer();
            out.emplace_back(TerminalAnswer{partial_});
        } else {
            std::string sequence = partial_.substr(alt_ ? 1 : 0);
            // The arrow's CSI form, for a terminal that sends SS3 for the plain arrows.
            if (ss3_arrows_plain_ && sequence.size() == 3 && sequence.starts_with("\x1bO") &&
                sequence[2] >= 'A' && sequence[2] <= 'D')
                sequence[1] = '['; // SS3 X to CSI X
            key = decode_sequence(sequence, alt_ ? MOD_ALT : 0);
        }
    }
    clear();
    if (key) out.emplace_back(*key);
}

void KeyDecoder::finish_string(DecodedInputs& out) {
    if (!broken_) {
        note_answer();
        out.emplace_back(TerminalAnswer{partial_});
    }
    clear();
}

void KeyDecoder::note_answer() {
    if (!awaiting_answers()) return;
    answer_heard_ = now_;
    answers_until_ = now_ + ANSWER_SILENCE;
}

void KeyDecoder::finish_utf8(DecodedInputs& out) {
    const char32_t character = code_point_;
    const bool alt = alt_;
    clear();
    // Alt with a character that is no letter or digit has no PC code.
    if (alt) return;
    // C1 control characters sent as UTF-8 are no keys.
    if (character <= 0x9f) return;
    if (const std::optional<std::uint8_t> byte = unicode_to_cp437(character)) {
        out.emplace_back(ordinary_key(*byte));
    }
}

void KeyDecoder::hold(unsigned char byte) {
    partial_.assign(1, static_cast<char>(byte));
    held_since_ = now_;
}

void KeyDecoder::keep(unsigned char byte) {
    if (partial_.size() < MAX_HELD) {
        partial_.push_back(static_cast<char>(byte));
    } else {
        broken_ = true;
    }
}

void KeyDecoder::clear() {
    partial_.clear();
    stage_ = Stage::idle;
    alt_ = false;
    broken_ = false;
    intermediate_seen_ = false;
    utf8_left_ = 0;
    code_point_ = 0;
}
