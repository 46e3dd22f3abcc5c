// The hostile-conditions fixture: the program in a recorded terminal, the states to put it in,
// and checks on its raw output, its screen and the terminal it leaves behind.
#pragma once

#include "game_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hostile {

using ms = std::chrono::milliseconds;
using clock_type = std::chrono::steady_clock;

inline constexpr ms WAIT_LIMIT = TerminalSession::WAIT_LIMIT;
inline constexpr ms STEP{10};
inline constexpr std::string_view HIT_ANY_KEY = "Hit any key to return to system";

// What the program is started with when a test starts it itself.
inline const char* const ENVIRONMENT[] = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                          "PATH=/usr/local/bin:/usr/bin:/bin", nullptr};

ms time_left(clock_type::time_point deadline);

// The first thing in the output that the program has no business sending: only CSI
// sequences of the kinds it draws with, no control character but CR, LF and BEL, and UTF-8
// that is well formed and holds no C1 control. "" when there is none.
std::string stray_output(std::string_view bytes);

std::string dump(const VtermScreen& screen);
bool shows_text(const VtermScreen& screen, std::string_view text);
// Every line of text on the screen, trimmed and joined by single spaces: a notice that
// was wrapped reads as its one sentence again.
std::string shown_words(const VtermScreen& screen);
std::string notice_for(int rows, int columns);
bool at_command_wait(const VtermScreen& screen, long long tick);
bool at_prompt(const VtermScreen& screen, std::string_view prompt);
// Rows that differ from the expected 80-column rows, top-left of the terminal.
std::string text_differences(const VtermScreen& screen, const std::vector<std::string>& rows);
// The colour of every cell of a full screen: with the command line up its letters are red
// and the counter's cells cyan; everything else is light grey, every background black.
std::string colour_differences(const VtermScreen& screen, bool command_line);

// The program in a terminal, its output shown by the emulator and also kept byte for byte,
// so a test can look at what reached the terminal as well as at what it shows.
class RecordedTerminal {
  public:
    explicit RecordedTerminal(int rows = SCREEN_ROWS, int columns = SCREEN_COLUMNS)
        : process_(PtyOptions{TEXTLIFE_BINARY, {}, rows, columns, false}), screen_(rows, columns) {}

    PtyProcess& process() { return process_; }
    VtermScreen& screen() { return screen_; }
    const std::string& output() const { return output_; }
    bool output_ended() const { return process_.output_ended(); }

    bool send(std::string_view keys);
    std::size_t pump(ms timeout);
    void resize(int rows, int columns);
    bool running();
    std::optional<ExitStatus> wait_exit(ms limit = WAIT_LIMIT);

  private:
    PtyProcess process_;
    VtermScreen screen_;
    std::string output_;
};

template <typename Terminal>
bool wait_until(Terminal& term, const std::function<bool(const VtermScreen&)>& done,
                ms limit = WAIT_LIMIT) {
    const auto deadline = clock_type::now() + limit;
    for (;;) {
        if (done(term.screen())) return true;
        if (clock_type::now() >= deadline) return false;
        if (term.pump(std::min(STEP, time_left(deadline))) == 0 && term.output_ended()) {
            return done(term.screen());
        }
    }
}

// Waits until no output has come for quiet, at most limit.
template <typename Terminal>
bool settle(Terminal& term, ms quiet = ms{150}, ms limit = WAIT_LIMIT) {
    const auto deadline = clock_type::now() + limit;
    auto last_output = clock_type::now();
    while (clock_type::now() - last_output < quiet) {
        if (clock_type::now() >= deadline) return false;
        if (term.pump(STEP) > 0) last_output = clock_type::now();
        if (term.output_ended()) return true;
    }
    return true;
}

// The terminal as the program found it: the same modes, the cursor shown in the terminal's
// own shape, and what comes next written in the default colours and wrapped at the edge.
::testing::AssertionResult terminal_restored(RecordedTerminal& term);

// The states a test can put the program in before the hostile event.
enum class Where { command_wait, dialogue, fatal_stop, partial_key, small_terminal };

std::string name_of(Where where);

inline void PrintTo(const Where& where, std::ostream* out) {
    *out << name_of(where);
}

template <typename Terminal> testing::AssertionResult go_to(Terminal& term, Where where) {
    using ::testing::AssertionFailure;
    using ::testing::AssertionSuccess;
    if (!wait_until(term, [](const VtermScreen& s) { return at_command_wait(s, 0); })) {
        return AssertionFailure() << "no start-up screen\n" << dump(term.screen());
    }
    if (where == Where::command_wait) return AssertionSuccess();
    if (where == Where::small_terminal) {
        term.resize(10, 40);
        const std::string notice = notice_for(10, 40);
        if (wait_until(term, [&](const VtermScreen& s) { return shown_words(s) == notice; })) {
            return AssertionSuccess();
        }
        return AssertionFailure() << "no notice\n" << dump(term.screen());
    }
    term.send("n");
    if (!wait_until(term, [](const VtermScreen& s) { return at_prompt(s, X_PROMPT); })) {
        return AssertionFailure() << "no x prompt\n" << dump(term.screen());
    }
    if (where == Where::partial_key) {
        // The start of a cursor key's sequence, never finished.
        term.send("\x1b[1;");
    } else if (where == Where::fatal_stop) {
        term.send(keys::CTRL_C);
        if (!wait_until(term, [](const VtermScreen& s) { return shows_text(s, HIT_ANY_KEY); })) {
            return AssertionFailure() << "no fatal stop\n" << dump(term.screen());
        }
    }
    return AssertionSuccess();
}

} // namespace hostile
