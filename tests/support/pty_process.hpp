// A program run in a pseudo-terminal, driven from the terminal's side: keys in, output out.
// Plain POSIX, no emulator and no test framework, so benchmarks can use it as well.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct PtyOptions {
    std::string program;
    // Arguments after the program's own name.
    std::vector<std::string> arguments;
    int rows = 25;
    int columns = 80;
    // The program reads its keyboard from a pipe instead of the terminal; its screen (and
    // error output) stay the terminal. write() then feeds the pipe.
    bool input_from_pipe = false;
    // The terminal type the program is told it runs on.
    std::string term = "xterm-256color";
};

// How the program ended: its exit status, or the signal that killed it.
struct ExitStatus {
    bool exited = false;
    int code = 0; // the status when exited, else the signal number
    bool operator==(const ExitStatus&) const = default;
};

ExitStatus exited_with(int status);
std::string describe(const ExitStatus& status);

class PtyProcess {
  public:
    // Starts the program; throws std::runtime_error when the terminal or process cannot
    // be made. The environment holds only TERM (options.term), LANG=C.UTF-8 and a PATH.
    explicit PtyProcess(const PtyOptions& options);
    // Hangs up the terminal and, if the program outlives that, kills it; always reaps it.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes every byte, as a terminal sends typed keys (to the pipe when the input is a
    // pipe). Output that arrives meanwhile is kept for read(), so a program blocked on its
    // own output never deadlocks the writer. False when not all bytes went within limit.
    bool write(std::string_view bytes,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Closes the pipe the program reads its keys from: its input ends.
    void close_input();

    // What the program has written since the last read, waiting up to timeout for the
    // first byte; "" when nothing came.
    std::string read(std::chrono::milliseconds timeout);
    // The terminal reported that no more output can come (the program and everything it
    // started have closed the terminal), or it was hung up from here.
    bool output_ended() const { return output_ended_; }

    // Sets the terminal's size; the kernel sends SIGWINCH to the program.
    void resize(int rows, int columns);
    void send_signal(int signal_number);
    // Hangs up: closes the terminal's master side, which sends SIGHUP to the program.
    void close_terminal();

    // Waits up to limit for the program to end and reaps it; nullopt while it still runs.
    // Output that arrives meanwhile is kept for read().
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds limit);
    std::optional<ExitStatus> exit_status() const { return status_; }

    // The terminal's modes just before the program started, and as they are now.
    // On Linux the master side reports the modes of the program's side.
    const termios& initial_modes() const { return initial_modes_; }
    termios current_modes() const;

    // Microseconds of processor time the running program has used so far (user and
    // system), from /proc; -1 when that cannot be read.
    long long cpu_time_us() const;

  private:
    // Reads whatever output is ready into pending_, waiting up to timeout_ms for it.
    void collect_output(int timeout_ms);
    bool try_reap(int flags);

    pid_t pid_ = -1;
    int master_fd_ = -1;
    int input_fd_ = -1; // where write() goes: the master, or the pipe
    bool input_is_pipe_ = false;
    bool output_ended_ = false;
    std::string pending_;
    termios initial_modes_{};
    std::optional<ExitStatus> status_;
};

// "" when the two sets of modes agree in every flag, control character and speed, else a
// line per field that differs.
std::string termios_differences(const termios& before, const termios& after);
