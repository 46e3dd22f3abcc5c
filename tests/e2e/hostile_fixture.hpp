// The hostile-conditions fixture: the states to put the program in, and checks on its raw
// output, its screen and the terminal it leaves behind.
#pragma once

#include "game_fixture.hpp"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hostile {

using ms = std::chrono::milliseconds;
using clock_type = std::chrono::steady_clock;

inline constexpr ms WAIT_LIMIT = GameTerminal::WAIT_LIMIT;
inline constexpr std::string_view HIT_ANY_KEY = "Hit any key to return to system";

// The first thing in the output that the program has no business sending: only CSI
// sequences of the kinds it draws with, no control character but CR, LF and BEL, and UTF-8
// that is well formed and holds no C1 control. "" when there is none.
std::string stray_output(std::string_view bytes);

bool shows_text(const VtermScreen& screen, std::string_view text);
// Every line of text on the screen, trimmed and joined by single spaces: a notice that
// was wrapped reads as its one sentence again.
std::string shown_words(const VtermScreen& screen);
std::string notice_for(int rows, int columns);
bool at_command_wait(const VtermScreen& screen, long long tick);
bool at_prompt(const VtermScreen& screen, std::string_view prompt);
// The colour of every cell of a full screen: with the command line up its letters are red
// and the counter's cells cyan; everything else is light grey, every background black.
std::string colour_differences(const VtermScreen& screen, bool command_line);

// The terminal as the program found it: the same modes, the cursor shown in the terminal's
// own shape, and what comes next written in the default colours and wrapped at the edge.
::testing::AssertionResult terminal_restored(GameTerminal& term);
// The program's last bytes are the restore's last step: the cursor parked below the screen.
::testing::AssertionResult ends_with_restore(const GameTerminal& term, bool notice_shown = false);

// The states a test can put the program in before the hostile event. starting waits only
// until the program runs: it may not have set up its terminal yet.
enum class Where {
    starting,
    command_wait,
    dialogue,
    mid_answer,
    fatal_stop,
    partial_key,
    small_terminal
};

std::string name_of(Where where);

inline void PrintTo(const Where& where, std::ostream* out) {
    *out << name_of(where);
}

::testing::AssertionResult go_to(GameTerminal& term, Where where);

// The program with no terminal, between two pipes, its error output thrown away: keys
// go into one, the screen comes out of the other. Whatever is still open is closed at the
// end.
class PipedProgram {
  public:
    explicit PipedProgram(const GameOptions& options = {});
    ~PipedProgram();
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    // Writes keys; the program's input then ends.
    void send_and_close(std::string_view keys);
    // The reader of the screen goes away.
    void close_screen();
    int screen_fd() const { return screen_; }
    PlainProcess& process() { return *process_; }

  private:
    int keys_ = -1;
    int screen_ = -1;
    std::unique_ptr<PlainProcess> process_;
};

} // namespace hostile
