// The harness's process side: starting the program in a pseudo-terminal (alone, or as a job
// of a stand-in shell), signals, resizes, terminal modes, processor time and reaping.
#include "game_terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

// How long a program gets to end by itself after the hang-up before it is killed.
constexpr milliseconds HANGUP_GRACE{2000};
constexpr const char* LANG_SETTING = "LANG=C.UTF-8";
constexpr const char* PATH_SETTING = "PATH=/usr/local/bin:/usr/bin:/bin";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void set_non_blocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void close_if_open(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string variable_name(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

// TERM, LANG and PATH, changed as the options say.
std::vector<std::string> environment_of(const GameOptions& options) {
    std::vector<std::string> settings{"TERM=" + options.term, LANG_SETTING, PATH_SETTING};
    for (const std::string& change : options.env) {
        const std::string name = variable_name(change);
        std::erase_if(settings, [&](const std::string& s) { return variable_name(s) == name; });
        if (change.find('=') != std::string::npos) settings.push_back(change);
    }
    return settings;
}

// Pointers into strings for execve; the strings must outlive them.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& word : words)
        out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

void wait_for_go(int gate_fd) {
    char go = 0;
    while (read(gate_fd, &go, 1) < 0 && errno == EINTR) {
    }
}

// Whatever the test runner set up for itself must not leak into the program.
void reset_signals() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The session leader lets go of its terminal; the SIGHUP that comes with that is ignored.
void give_up_controlling_terminal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    sigaction(SIGHUP, &ignore, &previous);
    ioctl(STDIN_FILENO, TIOCNOTTY);
    sigaction(SIGHUP, &previous, nullptr);
}

// Dropped from the bounding set, root's overrides of file permissions are gone from every
// program it starts afterwards. A user who never had them loses nothing, so a refused drop is
// no fault; a test that needs them gone checks that they are.
void give_up_file_overrides() {
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
}

// In a child, between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void become_program(char* const argv[], char* const envp[], int keys_fd) {
    if (keys_fd >= 0) dup2(keys_fd, STDIN_FILENO);
    close_range(3, ~0U, 0);
    execve(argv[0], argv, envp);
    _exit(127);
}

void report(int fd, JobEvent::Kind kind, int value) {
    const JobEvent event{kind, value};
    [[maybe_unused]] ssize_t ignored = write(fd, &event, sizeof event);
}

// The stand-in shell, forked into the terminal: it starts the program as a job in a process
// group of its own, in the terminal's foreground, and reports every stop, continue and end
// that waitpid shows. Only async-signal-safe calls.
[[noreturn]] void run_job_shell(char* const argv[], char* const envp[], int keys_fd,
                                int events_fd) {
    int start[2];
    if (pipe(start) != 0) _exit(120);
    const pid_t program = fork();
    if (program < 0) _exit(121);
    if (program == 0) {
        setpgid(0, 0);
        close(start[1]);
        // Held back until it has the terminal, so its first tcsetattr does not stop it.
        wait_for_go(start[0]);
        become_program(argv, envp, keys_fd);
    }
    setpgid(program, program);
    tcsetpgrp(STDIN_FILENO, program);
    close(start[0]);
    char go = 1;
    [[maybe_unused]] ssize_t ignored = write(start[1], &go, 1);
    close(start[1]);
    report(events_fd, JobEvent::started, program);

    for (;;) {
        int status = 0;
        if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
            if (errno == EINTR) continue;
            _exit(122);
        }
        if (WIFSTOPPED(status)) {
            report(events_fd, JobEvent::stopped, WSTOPSIG(status));
        } else if (WIFCONTINUED(status)) {
            report(events_fd, JobEvent::continued, 0);
        } else if (WIFEXITED(status)) {
            report(events_fd, JobEvent::exited, WEXITSTATUS(status));
            _exit(0);
        } else if (WIFSIGNALED(status)) {
            report(events_fd, JobEvent::killed, WTERMSIG(status));
            _exit(0);
        }
    }
}

ExitStatus status_of(int raw) {
    if (WIFEXITED(raw)) return exited_with(WEXITSTATUS(raw));
    return killed_by(WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

// Reaps pid if it has ended (flags as waitpid's); the raw status then.
std::optional<int> reap(pid_t pid, int flags) {
    int raw = 0;
    pid_t done;
    do {
        done = waitpid(pid, &raw, flags);
    } while (done < 0 && errno == EINTR);
    if (done != pid) return std::nullopt;
    return raw;
}

} // namespace

ExitStatus exited_with(int status) {
    return ExitStatus{true, status};
}

ExitStatus killed_by(int signal_number) {
    return ExitStatus{false, signal_number};
}

std::string describe(const ExitStatus& status) {
    if (status.exited) return "exit status " + std::to_string(status.code);
    return std::string("killed by signal ") + std::to_string(status.code) + " (" +
           strsignal(status.code) + ")";
}

std::string describe(const std::optional<JobEvent>& event) {
    if (!event) return "nothing";
    switch (event->kind) {
    case JobEvent::started:
        return "started as process " + std::to_string(event->value);
    case JobEvent::stopped:
        return std::string("stopped by ") + strsignal(event->value);
    case JobEvent::continued:
        return "continued";
    case JobEvent::exited:
        return "ended with " + describe(exited_with(event->value));
    case JobEvent::killed:
        return describe(killed_by(event->value));
    }
    return "event '" + std::string(1, static_cast<char>(event->kind)) + "'";
}

GameTerminal::GameTerminal(const GameOptions& options)
    : job_control_(options.job_control), input_is_pipe_(options.stdin_pipe),
      screen_(std::make_unique<VtermScreen>(options.rows, options.cols)) {
    start(options);
}

// Everything the children need is made before forkpty, since a child may not allocate
// afterwards.
void GameTerminal::start(const GameOptions& options) {
    std::vector<std::string> words{options.program};
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers_to(words);
    std::vector<std::string> settings = environment_of(options);
    std::vector<char*> envp = pointers_to(settings);

    int gate[2] = {-1, -1};
    int keys[2] = {-1, -1};
    int events[2] = {-1, -1};
    auto close_all = [&] {
        for (int* pair : {gate, keys, events}) {
            close_if_open(pair[0]);
            close_if_open(pair[1]);
        }
    };
    if (pipe2(gate, O_CLOEXEC) != 0 || (input_is_pipe_ && pipe2(keys, O_CLOEXEC) != 0) ||
        (job_control_ && pipe2(events, O_CLOEXEC) != 0)) {
        const int error = errno;
        close_all();
        errno = error;
        fail("pipe");
    }

    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.cols);
    // The kernel's own modes for a new terminal: cooked, echoing, as a shell leaves them.
    child_pid_ = forkpty(&master_fd_, nullptr, nullptr, &size);
    if (child_pid_ == 0) {
        // Wait until the parent has noted the terminal's modes, so it sees them untouched.
        wait_for_go(gate[0]);
        reset_signals();
        if (!options.controlling_terminal) give_up_controlling_terminal();
        if (options.bound_by_file_permissions) give_up_file_overrides();
        if (job_control_) run_job_shell(argv.data(), envp.data(), keys[0], events[1]);
        become_program(argv.data(), envp.data(), keys[0]);
    }
    const int fork_errno = errno;
    const int gate_fd = gate[1];
    gate[1] = -1;
    input_fd_ = keys[1];
    keys[1] = -1;
    events_fd_ = events[0];
    events[0] = -1;
    close_all();
    if (child_pid_ < 0) {
        close_if_open(input_fd_);
        close_if_open(events_fd_);
        close(gate_fd);
        errno = fork_errno;
        fail("forkpty");
    }
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    set_non_blocking(master_fd_);
    tcgetattr(master_fd_, &initial_modes_);
    if (options.answering) answerer_ = std::make_unique<Answerer>(master_fd_, *options.answering);
    if (input_is_pipe_) {
        set_non_blocking(input_fd_);
    } else {
        input_fd_ = master_fd_;
    }
    // The child still waits at the gate, so these keys come before the program's first read.
    if (!options.typed_ahead.empty()) {
        [[maybe_unused]] ssize_t typed =
            write(input_fd_, options.typed_ahead.data(), options.typed_ahead.size());
    }
    started_ = clock_type::now();
    char go = 1;
    [[maybe_unused]] ssize_t ignored = write(gate_fd, &go, 1);
    close(gate_fd);

    if (!job_control_) {
        program_pid_ = child_pid_;
        return;
    }
    if (!wait_for_job_event(JobEvent::started, START_LIMIT)) {
        throw std::runtime_error("the stand-in shell did not start the program: " +
                                 describe(last_event_));
    }
    program_pid_ = last_event_->value;
}

GameTerminal::~GameTerminal() {
    close_input();
    if (!check_exit()) {
        if (job_control_ && program_pid_ > 0) kill(program_pid_, SIGKILL);
        hang_up();
        if (!await_exit(clock_type::now() + HANGUP_GRACE)) {
            if (program_pid_ > 0) kill(program_pid_, SIGKILL);
            kill(child_pid_, SIGKILL);
        }
    }
    // The stand-in shell ends right after it reports the program's end.
    if (child_pid_ > 0) reap(child_pid_, 0);
    hang_up();
    close_if_open(events_fd_);
}

void GameTerminal::close_input() {
    if (input_is_pipe_) close_if_open(input_fd_);
}

void GameTerminal::hang_up() {
    if (master_fd_ < 0) return;
    // The answers' writer goes first: it writes to the master.
    answerer_.reset();
    if (input_fd_ == master_fd_) input_fd_ = -1;
    close(master_fd_);
    master_fd_ = -1;
    output_ended_ = true;
}

void GameTerminal::resize(int rows, int cols) {
    // What came before the resize is shown at the old size. Nothing is read here: a test
    // may be playing a terminal that has stopped reading.
    screen();
    screen_->resize(rows, cols);
    if (master_fd_ < 0) return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_fd_, TIOCSWINSZ, &size);
}

void GameTerminal::send_signal(int signal_number) {
    if (!status_ && program_pid_ > 0) kill(program_pid_, signal_number);
}

void GameTerminal::read_job_events() {
    if (events_fd_ < 0) return;
    for (;;) {
        pollfd fd{events_fd_, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) return;
        JobEvent event{};
        if (read(events_fd_, &event, sizeof event) != sizeof event) {
            // The shell is gone without a word: nothing more will come.
            close_if_open(events_fd_);
            return;
        }
        job_events_.push_back(event);
        if (event.kind == JobEvent::exited) status_ = exited_with(event.value);
        if (event.kind == JobEvent::killed) status_ = killed_by(event.value);
    }
}

bool GameTerminal::check_exit() {
    if (status_) return true;
    if (job_control_) {
        read_job_events();
        return status_.has_value();
    }
    if (const auto raw = reap(child_pid_, WNOHANG)) {
        status_ = status_of(*raw);
        child_pid_ = -1;
    }
    return status_.has_value();
}

::testing::AssertionResult GameTerminal::wait_for_end_unread(Duration limit) {
    const auto deadline = clock_type::now() + limit;
    for (;;) {
        if (job_control_) read_job_events();
        if (status_) return ::testing::AssertionSuccess();
        // Looks at the end without reaping, so the output can still be taken afterwards.
        siginfo_t info{};
        if (!job_control_ &&
            waitid(P_PID, static_cast<id_t>(child_pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child_pid_) {
            return ::testing::AssertionSuccess();
        }
        if (clock_type::now() >= deadline) {
            return ::testing::AssertionFailure()
                   << "waited " << limit.count()
                   << " ms for the program to end while the terminal reads nothing; it still runs";
        }
        // Nothing that is read here tells of the end: look often.
        poll(nullptr, 0, 5);
    }
}

bool GameTerminal::running() {
    return !check_exit();
}

termios GameTerminal::current_modes() const {
    termios modes{};
    if (master_fd_ >= 0) tcgetattr(master_fd_, &modes);
    return modes;
}

std::string GameTerminal::modes_changed() const {
    return termios_differences(initial_modes_, current_modes());
}

long long GameTerminal::cpu_time_us() const {
    if (status_ || program_pid_ <= 0) return -1;
    const std::string dir = "/proc/" + std::to_string(program_pid_);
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

PlainProcess::PlainProcess(const GameOptions& options, int stdin_fd, int stdout_fd, int stderr_fd) {
    std::vector<std::string> words{options.program};
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers_to(words);
    std::vector<std::string> settings = environment_of(options);
    std::vector<char*> envp = pointers_to(settings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int wanted[3] = {stdin_fd, stdout_fd, stderr_fd};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (wanted[fd] < 0) {
            posix_spawn_file_actions_addclose(&actions, fd);
        } else {
            posix_spawn_file_actions_adddup2(&actions, wanted[fd], fd);
        }
    }
    // Every signal at its default and none blocked, whatever the test runner does for itself
    // (SIGPIPE above all: what the program does with it is its own business).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned =
        posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn");
    }
}

PlainProcess::~PlainProcess() {
    if (status_) return;
    kill(pid_, SIGKILL);
    reap(pid_, 0);
}

::testing::AssertionResult PlainProcess::wait_for_exit(Duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        if (const auto raw = reap(pid_, WNOHANG)) {
            status_ = status_of(*raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure()
                   << "waited " << limit.count() << " ms for the program to end; it still runs";
        }
        // Nothing tells of the end without a terminal to read: look often.
        poll(nullptr, 0, 5);
    }
    return ::testing::AssertionSuccess();
}

std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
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
