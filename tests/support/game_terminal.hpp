// The end-to-end harness: the real program in a pseudo-terminal, driven from the terminal's
// side. Keys go in; what comes out is kept byte for byte and shown by a terminal emulator;
// every wait is for a condition, and a wait that fails says what it waited for and shows the
// screen it saw.
#pragma once

#include "answering_terminal.hpp"
#include "vterm_screen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct GameOptions {
#ifdef TEXTLIFE_BINARY
    std::string program = TEXTLIFE_BINARY;
#else
    std::string program;
#endif
    // Arguments after the program's own name.
    std::vector<std::string> args{};
    int rows = 25;
    int cols = 80;
    // The terminal type the program is told it runs on.
    std::string term = "xterm-256color";
    // Changes to the program's environment, which otherwise holds only TERM, LANG=C.UTF-8
    // and a PATH: "NAME=value" sets a variable, a bare "NAME" removes it.
    std::vector<std::string> env{};
    // The program reads its keys from a pipe instead of the terminal; its screen and its
    // error output stay the terminal. send_keys() then feeds the pipe.
    bool stdin_pipe = false;
    // The program runs as a shell with job control runs it: as a job in a process group of
    // its own, in the terminal's foreground, its parent a stand-in shell that reports every
    // stop, continue and end. Only then does a stop signal stop it.
    bool job_control = false;
    // False: the terminal is not the program's controlling terminal, so closing it sends no
    // SIGHUP and the program learns of the hang-up only from its reads.
    bool controlling_terminal = true;
    // True: the program runs without the capabilities by which root passes over file
    // permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), so a directory without
    // write permission refuses it as it refuses any other user. Only GameTerminal heeds it.
    bool bound_by_file_permissions = false;
    // Keys typed before the program runs, as while a shell is still starting it: they wait
    // in the terminal (or the pipe), in the terminal's own modes, until the program reads.
    std::string typed_ahead{};
    // The terminal answers the program's questions, as set out there; without it, it
    // answers nothing (and tests answer by hand).
    std::optional<AnsweringTerminal> answering{};
};

// How the program ended: its exit status, or the signal that killed it.
struct ExitStatus {
    bool exited = false;
    int code = 0; // the status when exited, else the signal number
    bool operator==(const ExitStatus&) const = default;
};

ExitStatus exited_with(int status);
ExitStatus killed_by(int signal_number);
std::string describe(const ExitStatus& status);
inline std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    return out << describe(status);
}

// What the stand-in shell saw happen to a program run with job control.
struct JobEvent {
    enum Kind : char { started = 'P', stopped = 'S', continued = 'C', exited = 'X', killed = 'K' };
    Kind kind;
    int value; // started: the process id; stopped, killed: the signal; exited: the status
};
std::string describe(const std::optional<JobEvent>& event);

class GameTerminal {
  public:
    using Duration = std::chrono::milliseconds;
    // How long any wait gives its condition. A wait counts from when it is called, or from
    // the program's first output if that has not come yet: starting is not part of it.
    static constexpr Duration WAIT_LIMIT{10000};
    // How long the program gets to write anything at all.
    static constexpr Duration START_LIMIT{60000};
    // No output for this long counts as quiet.
    static constexpr Duration QUIET{200};

    // Starts the program; throws std::runtime_error when the terminal or the process cannot
    // be made.
    explicit GameTerminal(const GameOptions& options = {});
    // Hangs up the terminal and, if the program outlives that, kills it; always reaps.
    ~GameTerminal();
    GameTerminal(const GameTerminal&) = delete;
    GameTerminal& operator=(const GameTerminal&) = delete;

    // --- Keys ---

    // Types bytes as the terminal sends them for keys (into the pipe when the input is one).
    // Output that arrives meanwhile is taken, so a program blocked on its output never
    // deadlocks the writer.
    ::testing::AssertionResult send_keys(std::string_view keys, Duration limit = WAIT_LIMIT);
    // Ends the program's input, when it comes from a pipe.
    void close_input();

    // --- Waits ---

    // Takes output until the condition holds on the screen.
    ::testing::AssertionResult wait_for(std::string_view what,
                                        const std::function<bool(const VtermScreen&)>& done,
                                        Duration limit = WAIT_LIMIT);
    // Text stands on the row from the column on (positions 1-based).
    ::testing::AssertionResult wait_for_text(int row, int col, std::string_view text,
                                             Duration limit = WAIT_LIMIT);
    // Text stands anywhere on the screen.
    ::testing::AssertionResult wait_for_text(std::string_view text, Duration limit = WAIT_LIMIT);
    // The row, without trailing blanks, is exactly text.
    ::testing::AssertionResult wait_for_row(int row, std::string_view text,
                                            Duration limit = WAIT_LIMIT);
    // The raw output from byte from on holds these bytes.
    ::testing::AssertionResult wait_for_output(std::string_view bytes, std::size_t from = 0,
                                               Duration limit = WAIT_LIMIT);
    // No output has come for quiet (or the terminal can carry no more).
    ::testing::AssertionResult wait_for_quiet(Duration quiet = QUIET, Duration limit = WAIT_LIMIT);
    // The program has ended and everything it wrote is shown. exit_status() then says how.
    ::testing::AssertionResult wait_for_exit(Duration limit = WAIT_LIMIT);
    std::optional<ExitStatus> exit_status() const { return status_; }
    // The program has ended, seen without reading the terminal, as while a test plays a
    // terminal that has stopped reading. wait_for_exit() still follows, to take its output.
    ::testing::AssertionResult wait_for_end_unread(Duration limit = WAIT_LIMIT);
    bool running();

    // Takes whatever output arrives within timeout; the number of bytes.
    std::size_t pump(Duration timeout);

    // --- The answering terminal (GameOptions::answering) ---

    // Every answer due so far has been written to the program; output is taken meanwhile.
    ::testing::AssertionResult wait_for_answers(Duration limit = WAIT_LIMIT);
    // Bytes of answers written so far.
    std::size_t answer_bytes_written();
    // Once the program has ended and every answer due is written: the bytes waiting in the
    // terminal, unread, for whatever reads it next (the shell).
    std::string left_for_the_shell();

    // --- What the terminal received and shows ---

    // Every byte of the program's output taken so far (waits and pump take it).
    const std::string& raw_output() const { return output_; }
    const VtermScreen& screen() const;
    // The row without trailing blanks, and the text of length cells from a position.
    std::string row_text(int row) const { return screen().trimmed_row_text(row); }
    std::string text_at(int row, int col, int length) const;
    // Every row of the screen, numbered, and the cursor, for failure messages.
    std::string dump() const;
    // Shows bytes on the screen as if something else wrote them to the terminal, a shell
    // for instance; they are not part of the program's output.
    void feed_screen(std::string_view bytes);
    // The terminal reported that no more output can come: everything holding the program's
    // side has closed it, or it was hung up from here.
    bool output_ended() const { return output_ended_; }

    // --- The terminal and the process ---

    // Resizes the terminal and the emulator together, as a terminal window does; the kernel
    // sends SIGWINCH to the program.
    void resize(int rows, int cols);
    // Closes the terminal's master side, which hangs up the program's terminal.
    void hang_up();
    // Sends a signal to the program (not to the stand-in shell).
    void send_signal(int signal_number);
    pid_t pid() const { return program_pid_; }

    // The terminal's modes just before the program started, and as they are now.
    const termios& initial_modes() const { return initial_modes_; }
    termios current_modes() const;
    // "" when the terminal is back in the modes it had before the program, else what differs.
    std::string modes_changed() const;

    // The next thing the stand-in shell saw, with job_control; output is taken meanwhile.
    ::testing::AssertionResult wait_for_job_event(JobEvent::Kind kind, Duration limit = WAIT_LIMIT);
    // What the last wait_for_job_event found, if anything.
    std::optional<JobEvent> last_job_event() const { return last_event_; }

    // Microseconds of processor time the running program has used so far (user and
    // system); -1 when that cannot be read.
    long long cpu_time_us() const;

  private:
    using clock_type = std::chrono::steady_clock;

    void start(const GameOptions& options);
    // Takes output until the program has ended or the deadline passes; true if it ended.
    bool await_exit(std::chrono::steady_clock::time_point deadline);
    // Looks (without waiting) whether the program has ended; true once it has.
    bool check_exit();
    void read_job_events();
    // Reads whatever output is ready, waiting up to timeout_ms for it.
    std::size_t collect_output(int timeout_ms);
    // When a wait that started at started must give up.
    clock_type::time_point deadline(clock_type::time_point started, Duration limit) const;
    ::testing::AssertionResult failed(std::string_view what, Duration limit) const;

    bool job_control_ = false;
    bool input_is_pipe_ = false;
    pid_t child_pid_ = -1;   // what we reap: the program, or the stand-in shell
    pid_t program_pid_ = -1; // what signals go to
    int master_fd_ = -1;
    int input_fd_ = -1; // where keys go: the master, or the pipe
    int events_fd_ = -1;
    bool output_ended_ = false;
    clock_type::time_point started_;
    std::optional<clock_type::time_point> first_output_;
    termios initial_modes_{};
    std::optional<ExitStatus> status_;
    std::deque<JobEvent> job_events_;
    std::optional<JobEvent> last_event_;

    std::string output_;
    std::unique_ptr<Answerer> answerer_;
    // The emulator shows the output lazily, when the screen is looked at.
    mutable std::unique_ptr<VtermScreen> screen_;
    mutable std::size_t shown_ = 0;
};

// The program started with no terminal at all, its standard input, output and error on the
// descriptors given (-1: closed), for what a terminal cannot stand for: output into a closed
// pipe or onto a full disk, a closed input. Only program, args, term and env of the options
// count. The descriptors stay the caller's.
class PlainProcess {
  public:
    using Duration = GameTerminal::Duration;

    // Throws std::runtime_error when the program cannot be started.
    PlainProcess(const GameOptions& options, int stdin_fd, int stdout_fd, int stderr_fd);
    // Kills the program if it still runs, and reaps it.
    ~PlainProcess();
    PlainProcess(const PlainProcess&) = delete;
    PlainProcess& operator=(const PlainProcess&) = delete;

    pid_t pid() const { return pid_; }
    ::testing::AssertionResult wait_for_exit(Duration limit = GameTerminal::WAIT_LIMIT);
    std::optional<ExitStatus> exit_status() const { return status_; }

  private:
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
};

// "" when the two sets of modes agree in every flag, control character and speed, else a
// line per field that differs.
std::string termios_differences(const termios& before, const termios& after);

// Everything left in a pipe whose writers are all gone (a PlainProcess's output, read
// once the parent's copy of the write end is closed).
std::string read_to_end(int fd);
