// The program under signals from outside: signals that end it, crashes, and a suspend from
// the shell followed by a continue.
#include "hostile_fixture.hpp"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace hostile;
using namespace std::chrono_literals;

// --- Signals that end the program ---

// No core files from the crashes and quits the tests provoke on purpose.
class NoCoreDumps {
  public:
    NoCoreDumps() {
        getrlimit(RLIMIT_CORE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreDumps() { setrlimit(RLIMIT_CORE, &saved_); }
    NoCoreDumps(const NoCoreDumps&) = delete;
    NoCoreDumps& operator=(const NoCoreDumps&) = delete;

  private:
    rlimit saved_{};
};

struct SignalCase {
    int signal;
    Where where;
};

void PrintTo(const SignalCase& test, std::ostream* out) {
    *out << "SIG" << sigabbrev_np(test.signal) << ' ' << name_of(test.where);
}

class WaysOut : public ::testing::TestWithParam<SignalCase> {};

// Whatever the program was doing, a signal from outside ends it by that signal (so a shell
// sees it killed, and a script's loop stops on Ctrl+C), after it has put the terminal back.
TEST_P(WaysOut, EndByTheSignalWithTheTerminalAsFound) {
    NoCoreDumps no_core;
    // In a sanitizer build the sanitizer's own SIGSEGV handler, not the default action,
    // would meet a signal that comes before the program's handlers are in place.
    GameTerminal term({.env = {"ASAN_OPTIONS=handle_segv=0"}});
    ASSERT_TRUE(go_to(term, GetParam().where));
    term.send_signal(GetParam().signal);

    ASSERT_TRUE(term.wait_for_exit()) << "still running after the signal";
    EXPECT_EQ(*term.exit_status(), killed_by(GetParam().signal));
    EXPECT_TRUE(terminal_restored(term));
    // Killed before it wrote anything, a program has nothing to put back.
    if (GetParam().where != Where::starting || !term.raw_output().empty()) {
        EXPECT_TRUE(ends_with_restore(term, GetParam().where == Where::small_terminal));
    }
}

std::vector<SignalCase> ways_out() {
    std::vector<SignalCase> cases;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
        for (Where where : {Where::starting, Where::command_wait, Where::dialogue,
                            Where::mid_answer, Where::fatal_stop, Where::small_terminal})
            cases.push_back({sig, where});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hostile, WaysOut, ::testing::ValuesIn(ways_out()),
                         [](const auto& test_case) {
                             return std::string(sigabbrev_np(test_case.param.signal)) + "_" +
                                    name_of(test_case.param.where);
                         });

// Quit on a terminal that has not answered its questions yet waits a moment for the
// answers; a signal in that moment ends the program by that signal, with the terminal as
// found.
class SignalAfterQuit : public ::testing::TestWithParam<int> {};

TEST_P(SignalAfterQuit, EndsTheProgramByThatSignal) {
    GameTerminal term;
    // At once after the start, while an answer could still be on its way.
    ASSERT_TRUE(go_to(term, Where::command_wait));
    ASSERT_TRUE(term.send_keys("q"));
    std::this_thread::sleep_for(20ms);
    term.send_signal(GetParam());

    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), killed_by(GetParam()));
    EXPECT_TRUE(terminal_restored(term));
    EXPECT_TRUE(ends_with_restore(term));
}

INSTANTIATE_TEST_SUITE_P(Hostile, SignalAfterQuit, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& test_case) {
                             return std::string(sigabbrev_np(test_case.param));
                         });

TEST(HostileFrozenTerminal, SigtermEndsTheProgramWhileTheTerminalReadsNothing) {
    GameTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    // A terminal that has stopped reading (a stuck connection, a paused pane): every resize
    // makes a full repaint, far more than the terminal's buffers hold, and none is read.
    // The pause between resizes lets each one be seen by itself rather than merged.
    for (int i = 0; i < 300; ++i) {
        term.resize(SCREEN_ROWS + i % 2, SCREEN_COLUMNS);
        std::this_thread::sleep_for(1ms);
    }
    term.send_signal(SIGTERM);

    EXPECT_TRUE(term.wait_for_end_unread()) << "blocked on its output after SIGTERM";
    // Only now is the terminal read again, which lets a blocked program go on.
    ASSERT_TRUE(term.wait_for_exit()) << "still running once the terminal reads again";
    EXPECT_EQ(*term.exit_status(), killed_by(SIGTERM));
    EXPECT_EQ(term.modes_changed(), "");
}

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, DiesByItWithTheTerminalRestored) {
    NoCoreDumps no_core;
    GameTerminal term;
    // At the command wait the cursor is hidden, so seeing it again shows the restore came.
    ASSERT_TRUE(go_to(term, Where::command_wait));
    term.send_signal(GetParam());

    ASSERT_TRUE(term.wait_for_exit()) << "still running after the signal";
    EXPECT_EQ(*term.exit_status(), killed_by(GetParam()));
    EXPECT_TRUE(terminal_restored(term));
}

INSTANTIATE_TEST_SUITE_P(Hostile, CrashSignal, ::testing::Values(SIGABRT, SIGSEGV, SIGBUS, SIGFPE),
                         [](const auto& test_case) {
                             return std::string(sigabbrev_np(test_case.param));
                         });

// --- Suspend and continue ---

class Suspend : public ::testing::TestWithParam<Where> {};

TEST_P(Suspend, StopsInTheShellsModesAndComesBackRawAndRepainted) {
    const bool in_dialogue = GetParam() == Where::dialogue;
    GameTerminal job({.job_control = true});
    ASSERT_TRUE(go_to(job, GetParam()));
    const termios raw_modes = job.current_modes();
    ASSERT_NE(job.modes_changed(), "") << "never in raw mode";

    job.send_signal(SIGTSTP);
    ASSERT_TRUE(job.wait_for_job_event(JobEvent::stopped));
    EXPECT_EQ(job.last_job_event()->value, SIGTSTP);
    // The restore was written before the stop.
    EXPECT_TRUE(job.wait_for("the terminal's own cursor while stopped", [](const VtermScreen& s) {
        return s.cursor_visible() && s.cursor_shape() == TerminalCursorShape::block;
    }));
    EXPECT_EQ(job.modes_changed(), "") << "not in the shell's modes while stopped";

    // The terminal forgets the screen, as a shell's output in the meantime would overwrite it.
    job.feed_screen("\x1b[2J"); // ED 2: erase the whole display
    job.send_signal(SIGCONT);
    ASSERT_TRUE(job.wait_for_job_event(JobEvent::continued));

    std::vector<std::string> rows = expected_screen({}, 0);
    if (in_dialogue) {
        rows[COMMAND_ROW - 1] = std::string(X_PROMPT);
        rows[COMMAND_ROW - 1].resize(SCREEN_COLUMNS, ' ');
    }
    EXPECT_TRUE(job.wait_for("the whole screen repainted", [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() &&
               (in_dialogue ? at_prompt(s, X_PROMPT) : !s.cursor_visible());
    })) << text_differences(job.screen(), rows);
    EXPECT_EQ(colour_differences(job.screen(), !in_dialogue), "");
    EXPECT_EQ(termios_differences(raw_modes, job.current_modes()), "") << "not raw again";

    if (in_dialogue) {
        EXPECT_EQ(job.screen().cursor_shape(), TerminalCursorShape::underline);
        job.send_keys("5\r7\r");
        EXPECT_TRUE(job.wait_for("the cell at 5, 7 and the command line", [](const VtermScreen& s) {
            return at_command_wait(s, 0) && s.character(7, 5) == U'X';
        }));
    }
    job.send_keys("q");
    ASSERT_TRUE(job.wait_for_job_event(JobEvent::exited));
    EXPECT_EQ(job.last_job_event()->value, 0);
    EXPECT_EQ(job.modes_changed(), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, Suspend, ::testing::Values(Where::command_wait, Where::dialogue),
                         [](const auto& test_case) { return name_of(test_case.param); });

} // namespace
