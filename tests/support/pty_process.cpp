// Starting a program in a pseudo-terminal, talking to it and reaping it, every wait bounded.
#include "pty_process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using clock_type = std::chrono::steady_clock;

constexpr std::size_t READ_CHUNK = 65536;
// How long a program gets to end by itself after the hang-up before it is killed.
constexpr milliseconds HANGUP_GRACE{2000};

// The program's environment, TERM apart, which comes from the options.
constexpr const char* LANG_SETTING = "LANG=C.UTF-8";
constexpr const char* PATH_SETTING = "PATH=/usr/local/bin:/usr/bin:/bin";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int milliseconds_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void set_non_blocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child, between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void become_program(char* const argv[], char* const envp[], int gate_fd,
                                 int pipe_read_fd) {
    if (pipe_read_fd >= 0) dup2(pipe_read_fd, STDIN_FILENO);
    // Wait until the parent has noted the terminal's modes, so it sees them untouched.
    char go = 0;
    while (read(gate_fd, &go, 1) < 0 && errno == EINTR) {
    }
    // Whatever the test runner set up for itself must not leak into the program.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close_range(3, ~0U, 0);
    execve(argv[0], argv, envp);
    _exit(127);
}

} // namespace

ExitStatus exited_with(int status) {
    return ExitStatus{true, status};
}

std::string describe(const ExitStatus& status) {
    if (status.exited) return "exit status " + std::to_string(status.code);
    return std::string("killed by signal ") + std::to_string(status.code) + " (" +
           strsignal(status.code) + ")";
}

PtyProcess::PtyProcess(const PtyOptions& options) : input_is_pipe_(options.input_from_pipe) {
    // Everything the child needs is made before fork, which may not allocate afterwards.
    std::vector<std::string> words{options.program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string term_setting = "TERM=" + options.term;
    std::string lang_setting = LANG_SETTING;
    std::string path_setting = PATH_SETTING;
    std::array<char*, 4> envp{term_setting.data(), lang_setting.data(), path_setting.data(),
                              nullptr};

    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) fail("pipe");
    int keys[2] = {-1, -1};
    if (input_is_pipe_ && pipe2(keys, O_CLOEXEC) != 0) {
        close(gate[0]);
        close(gate[1]);
        fail("pipe");
    }

    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // The kernel's own modes for a new terminal: cooked, echoing, as a shell leaves them.
    pid_ = forkpty(&master_fd_, nullptr, nullptr, &size);
    if (pid_ == 0) become_program(argv.data(), envp.data(), gate[0], keys[0]);

    const int fork_errno = errno;
    close(gate[0]);
    if (keys[0] >= 0) close(keys[0]);
    if (pid_ < 0) {
        close(gate[1]);
        if (keys[1] >= 0) close(keys[1]);
        errno = fork_errno;
        fail("forkpty");
    }
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    set_non_blocking(master_fd_);
    tcgetattr(master_fd_, &initial_modes_);
    input_fd_ = input_is_pipe_ ? keys[1] : master_fd_;
    if (input_is_pipe_) set_non_blocking(input_fd_);

    char go = 1;
    [[maybe_unused]] ssize_t ignored = ::write(gate[1], &go, 1);
    close(gate[1]);
}

PtyProcess::~PtyProcess() {
    close_input();
    if (!status_) {
        close_terminal();
        if (!wait_exit(HANGUP_GRACE)) {
            kill(pid_, SIGKILL);
            try_reap(0);
        }
    }
    close_terminal();
}

bool PtyProcess::write(std::string_view bytes, milliseconds limit) {
    const auto deadline = clock_type::now() + limit;
    while (!bytes.empty()) {
        if (input_fd_ < 0) return false;
        ssize_t n = ::write(input_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (clock_type::now() >= deadline) return false;

        // The program is not reading yet; take its output meanwhile so it can go on.
        pollfd fds[2] = {{input_fd_, POLLOUT, 0}, {master_fd_, POLLIN, 0}};
        nfds_t count = 1;
        if (master_fd_ >= 0 && !output_ended_) {
            if (input_fd_ == master_fd_) {
                fds[0].events |= POLLIN;
            } else {
                count = 2;
            }
        }
        poll(fds, count, std::min(milliseconds_left(deadline), 50));
        collect_output(0);
    }
    return true;
}

void PtyProcess::close_input() {
    if (input_is_pipe_ && input_fd_ >= 0) {
        close(input_fd_);
        input_fd_ = -1;
    }
}

void PtyProcess::collect_output(int timeout_ms) {
    if (master_fd_ < 0 || output_ended_) return;
    pollfd fd{master_fd_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return;
    std::array<char, READ_CHUNK> buffer;
    for (;;) {
        ssize_t n = ::read(master_fd_, buffer.data(), buffer.size());
        if (n > 0) {
            pending_.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the program's side has closed it.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) output_ended_ = true;
        return;
    }
}

std::string PtyProcess::read(milliseconds timeout) {
    collect_output(pending_.empty() ? static_cast<int>(timeout.count()) : 0);
    std::string out;
    out.swap(pending_);
    return out;
}

void PtyProcess::resize(int rows, int columns) {
    if (master_fd_ < 0) return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_fd_, TIOCSWINSZ, &size);
}

void PtyProcess::send_signal(int signal_number) {
    if (!status_) kill(pid_, signal_number);
}

void PtyProcess::close_terminal() {
    if (master_fd_ < 0) return;
    if (input_fd_ == master_fd_) input_fd_ = -1;
    close(master_fd_);
    master_fd_ = -1;
    output_ended_ = true;
}

bool PtyProcess::try_reap(int flags) {
    if (status_) return true;
    int raw = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &raw, flags);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) return false;
    if (WIFEXITED(raw)) {
        status_ = ExitStatus{true, WEXITSTATUS(raw)};
    } else {
        status_ = ExitStatus{false, WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
    }
    return true;
}

std::optional<ExitStatus> PtyProcess::wait_exit(milliseconds limit) {
    const auto deadline = clock_type::now() + limit;
    while (!try_reap(WNOHANG)) {
        const int left = milliseconds_left(deadline);
        if (left == 0) return std::nullopt;
        // Taking the output doubles as the pause between looks, and keeps the program
        // from blocking on a full terminal while it ends.
        const int pause = std::min(left, 5);
        if (master_fd_ >= 0 && !output_ended_) {
            collect_output(pause);
        } else {
            poll(nullptr, 0, pause);
        }
    }
    return status_;
}

termios PtyProcess::current_modes() const {
    termios modes{};
    if (master_fd_ >= 0) tcgetattr(master_fd_, &modes);
    return modes;
}

long long PtyProcess::cpu_time_us() const {
    if (status_) return -1;
    const std::string dir = "/proc/" + std::to_string(pid_);
    // Nanoseconds on a processor, where the kernel keeps them; far finer than clock ticks.
    std::ifstream schedstat(dir + "/schedstat");
    long long nanoseconds = -1;
    if (schedstat >> nanoseconds && nanoseconds >= 0) return nanoseconds / 1000;

    std::ifstream stat(dir + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The command name may hold spaces and parentheses; the fields start after the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long user = -1;
    long long system = -1;
    // utime and stime are fields 14 and 15 of the line, counting the pid and name as 1 and 2.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoll(field);
        if (index == 15) system = std::stoll(field);
    }
    if (user < 0 || system < 0) return -1;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    return (user + system) * 1000000LL / ticks_per_second;
}

std::string termios_differences(const termios& before, const termios& after) {
    std::ostringstream out;
    auto flags = [&out](const char* name, tcflag_t was, tcflag_t is) {
        if (was != is) {
            out << name << ": was 0" << std::oct << was << ", is 0" << is << std::dec
                << " (changed bits 0" << std::oct << (was ^ is) << std::dec << ")\n";
        }
    };
    flags("c_iflag", before.c_iflag, after.c_iflag);
    flags("c_oflag", before.c_oflag, after.c_oflag);
    flags("c_cflag", before.c_cflag, after.c_cflag);
    flags("c_lflag", before.c_lflag, after.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (before.c_cc[i] != after.c_cc[i]) {
            out << "c_cc[" << i << "]: was " << static_cast<int>(before.c_cc[i]) << ", is "
                << static_cast<int>(after.c_cc[i]) << "\n";
        }
    }
    if (cfgetispeed(&before) != cfgetispeed(&after) ||
        cfgetospeed(&before) != cfgetospeed(&after)) {
        out << "line speed changed\n";
    }
    return out.str();
}
