// Fuzzes the key decoder: any bytes, split into feeds and pauses, give only real PC keys,
// the same keys and answers however the bytes are split, and never more than a small
// buffer held; with answers awaited or not, and without timing as from a pipe.
#include "fuzz_check.hpp"

#include "console/cp437.hpp"
#include "input/key_decoder.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Scan codes of the PC's extended keys that some terminal key can give. Ctrl+Break (0) is
// left out: no terminal sends it.
constexpr std::array<bool, 256> KNOWN_SCANS = [] {
    std::array<bool, 256> known{};
    const auto mark = [&known](std::initializer_list<int> scans) {
        for (int scan : scans)
            known[static_cast<std::size_t>(scan)] = true;
    };
    const auto mark_run = [&known](int first, int last) {
        for (int scan = first; scan <= last; ++scan)
            known[static_cast<std::size_t>(scan)] = true;
    };
    mark({72, 80, 75, 77, 71, 79, 73, 81, 82, 83}); // cursor and editing keys
    mark_run(59, 68);                               // F1 to F10
    mark_run(84, 93);                               // Shift+F1 to F10
    mark_run(94, 103);                              // Ctrl+F1 to F10
    mark_run(104, 113);                             // Alt+F1 to F10
    mark_run(133, 140);                             // F11, F12 alone and with Shift, Ctrl, Alt
    mark({115, 116, 119, 117, 132, 118});           // Ctrl+Left Right Home End PgUp PgDn
    mark({141, 145, 146, 147});                     // Ctrl+Up Down Ins Del
    mark({30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50}); // Alt+A to Alt+M
    mark({49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44}); // Alt+N to Alt+Z
    mark_run(120, 129);                                         // Alt+1 to Alt+0
    mark({130, 131, 15, 3});                                    // Alt+- Alt+= Shift+Tab Ctrl+2
    mark({151, 152, 153, 155, 157, 159, 160, 161, 162, 163});   // Alt with the grey keys
    mark({148, 165, 1, 14, 28}); // Ctrl+Tab Alt+Tab Alt+Esc Alt+Backspace Alt+Enter
    return known;
}();

constexpr std::uint8_t CTRL_C = 3;

// Pauses between feeds, around the Esc timeout and far beyond it.
constexpr std::array<milliseconds, 8> PAUSES = {
    milliseconds{0},  milliseconds{1},  milliseconds{10},   milliseconds{49},
    milliseconds{50}, milliseconds{51}, milliseconds{1000}, milliseconds{3'600'000}};

// The decoder holds at most a short sequence, whatever it is fed.
constexpr long MAX_DECODER_HEAP = 256;

// Heap bytes taken and not yet given back while the decoder runs, counted by the
// allocator's hooks. Only this thread's allocations count.
thread_local bool counting = false;
thread_local long live_bytes = 0;

void on_malloc(const volatile void*, std::size_t size) {
    if (counting) live_bytes += static_cast<long>(size);
}

void on_free(const volatile void* ptr) {
    if (counting && ptr) {
        live_bytes -= static_cast<long>(__sanitizer_get_allocated_size(const_cast<void*>(ptr)));
    }
}

// Some bytes, then a pause of this long.
struct Step {
    std::string bytes;
    milliseconds pause{0};
};

using Keys = std::vector<PcKey>;

// What a run decoded: the keys, and the terminal's answers that came among them.
struct Decoded {
    Keys keys;
    std::vector<std::string> answers;
    bool operator==(const Decoded&) const = default;
};

// Bytes come from the front of the input and the schedule from its end, so sequences
// from the dictionary stay whole.
std::vector<Step> read_schedule(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Step> steps;
    while (input.remaining_bytes() > 0) {
        const auto op = input.ConsumeIntegral<std::uint8_t>();
        Step step;
        step.bytes = input.ConsumeBytesAsString(op & 0x0f);
        if (op & 0x10) step.pause = PAUSES[op >> 5];
        steps.push_back(std::move(step));
    }
    return steps;
}

// The same bytes in one feed per pause: nothing but the pauses can change the keys.
std::vector<Step> merged(const std::vector<Step>& steps) {
    std::vector<Step> out;
    for (const Step& step : steps) {
        if (!out.empty() && out.back().pause == milliseconds{0}) {
            out.back().bytes += step.bytes;
            out.back().pause = step.pause;
        } else if (!out.empty() && step.bytes.empty()) {
            // Pauses in a row with nothing typed between them are one longer pause.
            out.back().pause += step.pause;
        } else {
            out.push_back(step);
        }
    }
    return out;
}

// The same bytes one at a time.
std::vector<Step> byte_by_byte(const std::vector<Step>& steps) {
    std::vector<Step> out;
    for (const Step& step : steps) {
        for (char byte : step.bytes)
            out.push_back(Step{std::string(1, byte), milliseconds{0}});
        if (step.pause > milliseconds{0}) out.push_back(Step{"", step.pause});
    }
    return out;
}

// How the decoder is run: as at the command wait, just after the questions to the
// terminal went out, or on keys from a pipe, which come with no timing.
enum class Mode { typed, answers_awaited, untimed };

void check_held_state(const KeyDecoder& decoder, HostClock::time_point now) {
    fuzz_check(live_bytes <= MAX_DECODER_HEAP, "the decoder holds more than a short sequence");
    if (decoder.settles_in_time()) {
        const HostClock::duration left = decoder.deadline() - now;
        fuzz_check(left > HostClock::duration::zero() && left <= ANSWER_TIMEOUT,
                   "held bytes wait longer than an answer's timeout");
    }
}

// Moves what the decoder gave into the run's result, outside the decoder's count: answers
// are the caller's to keep, not bytes the decoder holds.
void take(DecodedInputs& out, Decoded& into) {
    counting = false;
    for (const DecodedInput& item : out) {
        if (const PcKey* key = std::get_if<PcKey>(&item)) {
            into.keys.push_back(*key);
        } else {
            into.answers.push_back(std::get<TerminalAnswer>(item).bytes);
        }
    }
    counting = true;
    out.clear();
}

// Runs the steps through a fresh decoder, then lets the longest timeout pass (or, without
// timing, ends the input).
Decoded run(const std::vector<Step>& steps, std::size_t byte_count, Mode mode) {
    Decoded decoded;
    decoded.keys.reserve(byte_count + steps.size() + 2);
    // Room for every key up front, so only the decoder allocates while counting.
    DecodedInputs out;
    out.reserve(byte_count + 2);
    live_bytes = 0;
    {
        HostClock::time_point now{};
        KeyDecoder decoder(now, mode == Mode::untimed ? KeyTiming::untimed : KeyTiming::typed);
        if (mode == Mode::answers_awaited) decoder.expect_answers(now);
        counting = true;
        for (const Step& step : steps) {
            decoder.feed(step.bytes, out);
            check_held_state(decoder, now);
            now += step.pause;
            decoder.advance(now, out);
            check_held_state(decoder, now);
            take(out, decoded);
        }
        if (mode == Mode::untimed) {
            decoder.finish(out);
        } else {
            decoder.advance(now + ANSWER_TIMEOUT, out);
        }
        take(out, decoded);
        fuzz_check(!decoder.has_partial(), "bytes still held after an answer's timeout");
        // Whatever came before, a key typed now is a key at once.
        decoder.feed("\r", out);
        fuzz_check(out == DecodedInputs{ordinary_key(13)},
                   "a settled decoder swallows the next key");
        out.clear();
        counting = false;
    }
    return decoded;
}

void check_keys(const Keys& keys, std::string_view bytes) {
    fuzz_check(keys.size() <= bytes.size(), "more keys than bytes");
    std::size_t ctrl_c_keys = 0;
    for (const PcKey key : keys) {
        if (key.extended()) {
            fuzz_check(KNOWN_SCANS[key.scan], "an extended key with no PC scan code");
            continue;
        }
        if (key.code == CTRL_C) ++ctrl_c_keys;
        if (key.code >= 0x7f) {
            // The house glyph and the upper half come only from the character typed.
            std::string glyph;
            append_utf8(glyph, cp437_to_unicode(key.code));
            fuzz_check(bytes.find(glyph) != std::string_view::npos,
                       "a character key that was never typed");
        }
    }
    std::size_t ctrl_c_bytes = 0;
    for (char byte : bytes)
        ctrl_c_bytes += byte == CTRL_C ? 1 : 0;
    fuzz_check(ctrl_c_keys == ctrl_c_bytes, "Ctrl+C lost or made up");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    // The character set's reverse table is built on first use and kept for good: built
    // here, it is not counted as held by a decoder.
    (void)unicode_to_cp437(U'\u2302');
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Step> steps = read_schedule(data, size);
    std::string bytes;
    for (const Step& step : steps)
        bytes += step.bytes;

    // The input's length picks the mode, so every input keeps the one it was found in.
    const auto mode = static_cast<Mode>(size % 3);
    const Decoded decoded = run(steps, bytes.size(), mode);
    check_keys(decoded.keys, bytes);
    fuzz_check(run(byte_by_byte(steps), bytes.size(), mode) == decoded,
               "feeding byte by byte changes the keys or answers");
    fuzz_check(run(merged(steps), bytes.size(), mode) == decoded,
               "feeding in one go changes the keys or answers");
    return 0;
}
