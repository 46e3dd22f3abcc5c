// Turns the bytes a terminal sends into PC keys and the terminal's answers. Pure: no file
// descriptor and no clock of its own; the caller feeds bytes and tells it the time.
#pragma once

#include "console/host.hpp"
#include "console/pc_key.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// How the terminal's answers are told from keys.
//
// An answer is told by what it is: a DCS string (ESC P ... ST), an OSC string (ESC ] ...
// BEL or ST), or a CSI report with a private marker (ESC [ ? ... c). No key sends any of
// these, so once one has begun it is held to its end, however late it came and whether or
// not the program asked anything. What is ambiguous is only its start: ESC alone is also the
// Esc key, ESC ] and ESC P also Alt+] and Alt+Shift+P. That is told by time:
//  - a terminal writes an answer in one go, so the byte after ESC ] or ESC P comes in the
//    same read or within ANSWER_BURST; a key typed after Alt+] comes later than that;
//  - while answers are on their way (the questions went out, the last of them is not
//    answered, and the line has not been quiet for ANSWER_SILENCE), a lone ESC, ESC [,
//    ESC ] or ESC P may be an answer cut by a slow line, and waits ANSWER_TIMEOUT for its
//    next byte; otherwise it is a key after ESC_TIMEOUT;
//  - a begun answer waits ANSWER_TIMEOUT for each next byte, then is given up and dropped,
//    and the rest of it, when it comes as a terminal writes it (each byte within
//    ANSWER_BURST of the one before, up to the answer's terminator), is dropped too.
// The price: an Esc pressed while answers are on their way is slow (up to ANSWER_TIMEOUT),
// and a key typed faster than ANSWER_BURST after Alt+] or Alt+Shift+P is taken for an
// answer's text, together with the printable keys after it up to a control key.

// A lone Esc is told from the start of a sequence by this much silence after it.
inline constexpr std::chrono::milliseconds ESC_TIMEOUT{50};
// Bytes that come this close after ESC ] or ESC P come from the terminal, not a person.
inline constexpr std::chrono::milliseconds ANSWER_BURST{10};
// How long a begun answer waits for each next byte, however slow the line: longer than any
// pause a congested link puts into a write. While answers are on their way, a lone ESC or
// ESC with an answer's introducer waits as long.
inline constexpr std::chrono::milliseconds ANSWER_TIMEOUT{4000};
// Answers are on their way this long after the questions, or after the last byte of an
// answer: a terminal that never answers must not keep Esc slow for the whole game.
inline constexpr std::chrono::milliseconds ANSWER_SILENCE{5000};
// A terminal answers within this long of the questions, or of its answer before, even over
// a slow line: a program about to end waits no longer for one.
inline constexpr std::chrono::milliseconds ANSWER_IN_FLIGHT{1000};

// Whether the bytes come with the timing of keys typed on a terminal, or from a pipe or a
// file, with none: there a lone ESC is the Esc key, never Alt, whatever follows it.
enum class KeyTiming { typed, untimed };

// An answer of the terminal that came in among the keys: a DCS or OSC string without its
// terminator, or a CSI report (one with a private marker such as "?"), whole.
struct TerminalAnswer {
    std::string bytes;
    bool operator==(const TerminalAnswer&) const = default;
};

// What the decoder gives, in the order the bytes came: a key or an answer.
using DecodedInput = std::variant<PcKey, TerminalAnswer>;
using DecodedInputs = std::vector<DecodedInput>;

class KeyDecoder {
  public:
    // Starts at this time on the host's clock; bytes fed count as arriving at the time of
    // the last advance (or this one).
    explicit KeyDecoder(HostClock::time_point start = {}, KeyTiming timing = KeyTiming::typed)
        : now_(start), timing_(timing) {}

    // The terminal was asked questions at this time: until the answers are in (or
    // ANSWER_SILENCE passes with none), a lone ESC, or ESC with an answer's introducer,
    // waits ANSWER_TIMEOUT for its next byte.
    void expect_answers(HostClock::time_point asked);
    // Every answer is in.
    void answers_in() { answers_expected_ = false; }
    // SS3 and an arrow's letter is that arrow alone, not Ctrl and the arrow: Emacs's term
    // sends the cursor keys so in every mode.
    void set_ss3_arrows_plain(bool plain) { ss3_arrows_plain_ = plain; }
    // Answers are awaited at the time last told.
    bool awaiting_answers() const;
    // Until when an answer may still arrive, for a program about to end that would rather
    // take it than leave it to the shell: ANSWER_IN_FLIGHT after the questions or the last
    // byte of an answer. Long past once every answer is in, or with none asked.
    HostClock::time_point answer_due_until() const;

    // Decodes the bytes that arrived and appends every finished key and answer to out.
    void feed(std::string_view bytes, DecodedInputs& out);
    // Tells the decoder the time. An unfinished input that has waited ESC_TIMEOUT since its
    // first byte (an answer begun, ANSWER_TIMEOUT since its last) is settled: a lone Esc becomes
    // the Esc key, Esc and a character become Alt+key where that exists, the rest is dropped. A
    // time before the last one told counts as that one.
    void advance(HostClock::time_point now, DecodedInputs& out);
    // The input has ended: whatever is held is settled now, as at its timeout.
    void finish(DecodedInputs& out);
    // True while bytes of an unfinished key are held.
    bool has_partial() const { return !partial_.empty(); }
    // True while held bytes settle by time: untimed input holds them until more comes or
    // the input ends.
    bool settles_in_time() const { return has_partial() && timing_ == KeyTiming::typed; }
    // When the held bytes settle, if nothing completes them first.
    HostClock::time_point deadline() const { return held_since_ + time_limit(); }

  private:
    // What the held bytes have begun.
    enum class Stage : unsigned char {
        idle,           // nothing held
        escape,         // ESC
        double_escape,  // ESC ESC: Alt+Esc, or Alt with a sequence
        csi,            // ESC [
        ss3,            // ESC O
        linux_function, // ESC [ [, the Linux console's F1-F5
        string_start,   // ESC P or ESC ]: a DCS or OSC string, or Alt with P or ]
        string,         // inside a DCS or OSC string
        string_escape,  // ESC inside a string: the start of its terminator
        utf8,           // part of a UTF-8 character
        rest,           // what may be the rest of an answer given up
    };

    // How long the held bytes may wait in all.
    std::chrono::milliseconds time_limit() const;
    // What a given-up answer's rest would look like, were it to come.
    enum class Rest : unsigned char { none, string, report };

    // The held bytes are a CSI with a private marker: the terminal's report, never a key.
    bool report_begun() const;
    // The held bytes are an answer begun, by their shape: never a key.
    bool answer_begun() const;
    // The held bytes are dropped; if they were an answer begun, its rest is dropped too.
    void give_up();
    void take_rest(unsigned char byte, DecodedInputs& out);
    // The bytes held as an answer's rest were typed: read afresh as keys.
    void give_back_rest(DecodedInputs& out);
    void settle(DecodedInputs& out);
    void take_byte(unsigned char byte, DecodedInputs& out);
    void take_first(unsigned char byte, DecodedInputs& out);
    void take_after_escape(unsigned char byte, DecodedInputs& out);
    void take_after_double_escape(unsigned char byte, DecodedInputs& out);
    void take_in_sequence(unsigned char byte, DecodedInputs& out);
    void take_linux_function(unsigned char byte, DecodedInputs& out);
    void take_utf8(unsigned char byte, DecodedInputs& out);
    void take_in_string(unsigned char byte, DecodedInputs& out);
    void take_string_escape(unsigned char byte, DecodedInputs& out);
    void finish_string(DecodedInputs& out);
    bool interrupts_sequence(unsigned char byte, DecodedInputs& out);
    void begin_utf8(unsigned char lead);
    void finish_sequence(DecodedInputs& out);
    void finish_utf8(DecodedInputs& out);
    // The held ESC was the Esc key: it goes out, and the byte after it starts afresh.
    void escape_key_then(unsigned char byte, DecodedInputs& out);
    // Untimed: the held ESC was the Esc key, and the bytes after it were typed.
    void give_back_as_typed(DecodedInputs& out);
    // The held bytes may be the start of an answer, while answers are awaited.
    bool may_be_answer() const;
    // An answer came: more may follow, so answers are awaited a while longer.
    void note_answer();
    void hold(unsigned char byte);
    void keep(unsigned char byte);
    void clear();

    std::string partial_;
    // The time last told, and the time the held bytes began: a terminal sends a sequence
    // in one go, so bytes that trickle in later do not keep it open. An answer's bytes may
    // trickle in while answers are awaited: each one moves this on.
    HostClock::time_point now_;
    HostClock::time_point held_since_;
    KeyTiming timing_;
    bool ss3_arrows_plain_ = false;
    bool answers_expected_ = false;
    // Answers are awaited until this time, moved on by every byte of one.
    HostClock::time_point answers_until_;
    // When the questions went out, or the last byte of an answer came.
    HostClock::time_point answer_heard_;
    Stage stage_ = Stage::idle;
    // An ESC came before the sequence or character: Alt was held.
    bool alt_ = false;
    // The held sequence broke the grammar or grew too long; it ends as nothing.
    bool broken_ = false;
    bool intermediate_seen_ = false;
    int utf8_left_ = 0;
    char32_t code_point_ = 0;
    // An answer was given up: the next bytes, if they are its rest, are dropped.
    Rest dropped_ = Rest::none;
};
