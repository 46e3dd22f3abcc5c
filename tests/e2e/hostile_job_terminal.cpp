// The stand-in job-control shell, forked into a pseudo-terminal, and the terminal it runs in.
#include "hostile_job_terminal.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostile {

namespace {

using namespace std::chrono_literals;

// An event is far smaller than what a pipe takes in one piece, so it arrives whole and next_event
// can read exactly one struct at a time.
void report(int fd, char kind, int value) {
    const JobEvent event{kind, value};
    [[maybe_unused]] ssize_t ignored = write(fd, &event, sizeof event);
}

// In the forked stand-in shell: only async-signal-safe calls from here on. It starts the
// program as a job in a process group of its own, in the terminal's foreground, and reports
// every stop, continue and end that waitpid shows.
[[noreturn]] void run_job_shell(char* const argv[], int gate_fd, int events_fd) {
    char go = 0;
    // Waits until the constructor has read the terminal's initial modes, so the program cannot
    // change them first.
    while (read(gate_fd, &go, 1) < 0 && errno == EINTR) {
    }
    // Ignored signals and the signal mask survive execve, so without this reset the program would
    // inherit whatever the test runner had set.
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    int start[2];
    if (pipe(start) != 0) _exit(120);
    const pid_t program = fork();
    if (program < 0) _exit(121);
    if (program == 0) {
        setpgid(0, 0);
        // With its own copy of the write end closed, the child sees end of input if the shell
        // dies, rather than waiting forever.
        close(start[1]);
        // Held back until it has the terminal, so its first tcsetattr does not stop it.
        while (read(start[0], &go, 1) < 0 && errno == EINTR) {
        }
        close_range(3, ~0U, 0);
        execve(argv[0], argv, const_cast<char* const*>(ENVIRONMENT));
        _exit(127);
    }
    // Set from this side too, so that the group exists before tcsetpgrp names it, even if the
    // child has not run yet.
    setpgid(program, program);
    tcsetpgrp(STDIN_FILENO, program);
    close(start[0]);
    [[maybe_unused]] ssize_t ignored = write(start[1], &go, 1);
    close(start[1]);
    // Sent before the first waitpid, so it is the first event in the pipe; the constructor takes
    // the process id from it.
    report(events_fd, PROGRAM_STARTED, program);

    for (;;) {
        int status = 0;
        // Without the two flags waitpid would return only for the program's end, not for a stop or
        // a continue.
        if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
            if (errno == EINTR) continue;
            _exit(122);
        }
        if (WIFSTOPPED(status)) {
            report(events_fd, STOPPED, WSTOPSIG(status));
        } else if (WIFCONTINUED(status)) {
            report(events_fd, CONTINUED, 0);
        } else if (WIFEXITED(status)) {
            report(events_fd, EXITED, WEXITSTATUS(status));
            _exit(0);
        } else if (WIFSIGNALED(status)) {
            report(events_fd, KILLED, WTERMSIG(status));
            _exit(0);
        }
    }
}

} // namespace

JobTerminal::JobTerminal() : screen_(SCREEN_ROWS, SCREEN_COLUMNS) {
    std::string program = TEXTLIFE_BINARY;
    // Built before the fork, because the forked child must not allocate memory.
    std::array<char*, 2> argv{program.data(), nullptr};
    int gate[2];
    int events[2];
    if (pipe2(gate, O_CLOEXEC) != 0 || pipe2(events, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    winsize size{};
    size.ws_row = SCREEN_ROWS;
    size.ws_col = SCREEN_COLUMNS;
    shell_ = forkpty(&master_, nullptr, nullptr, &size);
    if (shell_ == 0) {
        close(gate[1]);
        close(events[0]);
        run_job_shell(argv.data(), gate[0], events[1]);
    }
    close(gate[0]);
    close(events[1]);
    events_ = events[0];
    if (shell_ < 0) {
        close(gate[1]);
        throw std::runtime_error("forkpty failed");
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so that pump can read until nothing is left and send can turn to pumping when
    // the terminal takes no more keys.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    tcgetattr(master_, &initial_modes_);
    char go = 1;
    [[maybe_unused]] ssize_t ignored = write(gate[1], &go, 1);
    close(gate[1]);
    if (const auto started = next_event(WAIT_LIMIT); started && started->kind == PROGRAM_STARTED) {
        program_ = started->value;
    }
}

JobTerminal::~JobTerminal() {
    // Once the end has been seen the process id may belong to another process, so it is no longer
    // signalled. Killing the program also makes the shell's waitpid return, and the shell then
    // exits by itself.
    if (program_ > 0 && !ended_) kill(program_, SIGKILL);
    const auto deadline = clock_type::now() + 2000ms;
    int status = 0;
    while (waitpid(shell_, &status, WNOHANG) == 0) {
        if (clock_type::now() >= deadline) {
            kill(shell_, SIGKILL);
            waitpid(shell_, &status, 0);
            break;
        }
        pump(STEP);
    }
    close(master_);
    close(events_);
}

termios JobTerminal::current_modes() const {
    termios modes{};
    tcgetattr(master_, &modes);
    return modes;
}

// The emulated screen changes first, so the repaint meets the new size. Setting the size on the
// terminal sends SIGWINCH to its foreground group, which is the program's.
void JobTerminal::resize(int rows, int columns) {
    screen_.resize(rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
}

// A write may take only some of the keys. Pumping between attempts matters because a program
// blocked on its own output would not read them; keys still unsent at WAIT_LIMIT are dropped.
void JobTerminal::send(std::string_view keys) {
    const auto deadline = clock_type::now() + WAIT_LIMIT;
    while (!keys.empty() && clock_type::now() < deadline) {
        const ssize_t n = write(master_, keys.data(), keys.size());
        if (n > 0) {
            keys.remove_prefix(static_cast<std::size_t>(n));
        } else {
            pump(STEP);
        }
    }
}

// The timeout covers only the wait for the first output; after that it reads until the terminal
// has nothing more. Zero means either a timeout or ended output.
std::size_t JobTerminal::pump(ms timeout) {
    if (output_ended_) return 0;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return 0;
    std::size_t total = 0;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = read(master_, buffer.data(), buffer.size());
        if (n > 0) {
            screen_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: nothing holds the program's side of the terminal any more.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) output_ended_ = true;
        return total;
    }
}

std::optional<JobEvent> JobTerminal::next_event(ms limit) {
    const auto deadline = clock_type::now() + limit;
    do {
        pollfd fd{events_, POLLIN, 0};
        // Does not wait here: the waiting is done in pump, so output keeps flowing. The loop body
        // runs before the deadline is checked, so even a zero limit looks for an event once.
        if (poll(&fd, 1, 0) > 0) {
            JobEvent event{};
            // After the shell has exited, poll reports the hang-up and read returns 0, so the
            // answer is nullopt at once, not after the limit.
            if (read(events_, &event, sizeof event) != sizeof event) return std::nullopt;
            if (event.kind == EXITED || event.kind == KILLED) ended_ = true;
            return event;
        }
        // With the output ended pump returns immediately, so this pause keeps the loop from
        // spinning.
        if (pump(std::min(STEP, time_left(deadline))) == 0 && output_ended_) {
            poll(nullptr, 0, static_cast<int>(STEP.count()));
        }
    } while (clock_type::now() < deadline);
    return std::nullopt;
}

std::string describe_event(const std::optional<JobEvent>& event) {
    if (!event) return "nothing";
    // A clean exit reads: event 'X' with 0.
    return std::string("event '") + event->kind + "' with " + std::to_string(event->value);
}

} // namespace hostile
