// The program under hostile conditions: signals from outside, hang-ups, key storms, control
// codes typed into answers, resize storms, output that cannot be written, and idling.
#include "game_fixture.hpp"
#include "terminal/cp437.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using ms = std::chrono::milliseconds;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr ms WAIT_LIMIT = 5000ms;
constexpr ms STEP = 10ms;
constexpr std::string_view HIT_ANY_KEY = "Hit any key to return to system";

const char* const ENVIRONMENT[] = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                   "PATH=/usr/local/bin:/usr/bin:/bin", nullptr};

ms time_left(clock_type::time_point deadline) {
    return std::max(ms{0}, std::chrono::duration_cast<ms>(deadline - clock_type::now()));
}

// Bytes as C would spell them, so control codes in a failure message can be read.
std::string spelled(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        }
    }
    return out;
}

std::string where_in(std::string_view bytes, std::size_t at) {
    const std::size_t from = at < 16 ? 0 : at - 16;
    return " at byte " + std::to_string(at) + ": ..." + spelled(bytes.substr(from, 40)) + "...";
}

// The first thing in the output that the program has no business sending: only CSI
// sequences of the kinds it draws with, no control character but CR, LF and BEL, and UTF-8
// that is well formed and holds no C1 control. "" when there is none.
std::string stray_output(std::string_view bytes) {
    // CUP, CUF, CUB, ED, SGR, DEC private mode set and reset, DECSCUSR (" q").
    constexpr std::string_view CSI_FINALS = "HCDJmhlq";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                return "an escape that starts no CSI" + where_in(bytes, i);
            }
            std::size_t end = i + 2;
            while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f)
                ++end;
            if (end >= bytes.size() || CSI_FINALS.find(bytes[end]) == std::string_view::npos) {
                return "a CSI the program never sends" + where_in(bytes, i);
            }
            i = end + 1;
            continue;
        }
        if (byte == '\r' || byte == '\n' || byte == '\a' || (byte >= 0x20 && byte < 0x7f)) {
            ++i;
            continue;
        }
        if (byte < 0x80) return "a control character" + where_in(bytes, i);
        const std::size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                                   : byte >= 0xe0 && byte <= 0xef ? 3
                                   : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > bytes.size()) return "broken UTF-8" + where_in(bytes, i);
        char32_t code = byte & (0x7fu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xc0) != 0x80) return "broken UTF-8" + where_in(bytes, i);
            code = (code << 6) | (next & 0x3fu);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10ffff) return "overlong UTF-8" + where_in(bytes, i);
        if (code <= 0x9f) return "a C1 control as UTF-8" + where_in(bytes, i);
        i += length;
    }
    return "";
}

std::string dump(const VtermScreen& screen) {
    std::string out = "screen (" + std::to_string(screen.columns()) + "x" +
                      std::to_string(screen.rows()) + "), cursor " +
                      (screen.cursor_visible() ? "shown" : "hidden") + " at row " +
                      std::to_string(screen.cursor_row()) + ", column " +
                      std::to_string(screen.cursor_column()) + ":\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        out +=
            (row < 10 ? " " : "") + std::to_string(row) + "|" + screen.trimmed_row_text(row) + "\n";
    }
    return out;
}

bool shows_text(const VtermScreen& screen, std::string_view text) {
    for (int row = 1; row <= screen.rows(); ++row) {
        if (screen.row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

// Every line of text on the screen, trimmed and joined by single spaces: a notice that
// was wrapped reads as its one sentence again.
std::string shown_words(const VtermScreen& screen) {
    std::string words;
    for (int row = 1; row <= screen.rows(); ++row) {
        std::string text = screen.trimmed_row_text(row);
        text.erase(0, text.find_first_not_of(' '));
        if (text.empty()) continue;
        if (!words.empty()) words += ' ';
        words += text;
    }
    return words;
}

std::string notice_for(int rows, int columns) {
    return "textlife needs a terminal of at least 80x25; this one is " + std::to_string(columns) +
           "x" + std::to_string(rows);
}

bool at_command_wait(const VtermScreen& screen, long long tick) {
    return screen.trimmed_row_text(COMMAND_ROW) == command_row(tick) && !screen.cursor_visible();
}

bool at_prompt(const VtermScreen& screen, std::string_view prompt) {
    return screen.trimmed_row_text(COMMAND_ROW) == prompt && screen.cursor_visible() &&
           screen.cursor_row() == COMMAND_ROW && screen.cursor_column() == ANSWER_COLUMN;
}

// Rows that differ from the expected 80-column rows, top-left of the terminal.
std::string text_differences(const VtermScreen& screen, const std::vector<std::string>& rows) {
    std::string out;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        std::string shown;
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            append_utf8(shown, screen.character(row, column));
        const std::string& wanted = rows[static_cast<std::size_t>(row - 1)];
        if (shown != wanted) {
            out += "row " + std::to_string(row) + " shows \"" + shown + "\"\n     expected \"" +
                   wanted + "\"\n";
        }
    }
    return out;
}

// The colour of every cell of a full screen: with the command line up its letters are red
// and the counter's cells cyan; everything else is light grey, every background black.
int expected_foreground(int row, int column, bool command_line) {
    if (!command_line || row != COMMAND_ROW) return 7;
    for (int letter : {1, 12, 26, 43, 49}) {
        if (column == letter) return 4;
    }
    return column >= COUNTER_COLUMN && column <= COUNTER_COLUMN + 2 ? 3 : 7;
}

std::string colour_differences(const VtermScreen& screen, bool command_line) {
    std::string out;
    int wrong = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const int want = expected_foreground(row, column, command_line);
            const int fg = screen.foreground(row, column);
            const int bg = screen.background(row, column);
            if (fg == want && bg == 0 && !screen.blink(row, column) &&
                !screen.other_attributes(row, column)) {
                continue;
            }
            if (++wrong <= 5) {
                out += "row " + std::to_string(row) + ", column " + std::to_string(column) +
                       ": colour " + std::to_string(fg) + " on " + std::to_string(bg) +
                       " (or other attributes), expected " + std::to_string(want) + " on 0\n";
            }
        }
    }
    return out;
}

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

    bool send(std::string_view keys) {
        const bool sent = process_.write(keys);
        pump(0ms);
        return sent;
    }
    std::size_t pump(ms timeout) {
        const std::string bytes = process_.read(timeout);
        screen_.feed(bytes);
        output_ += bytes;
        return bytes.size();
    }
    void resize(int rows, int columns) {
        screen_.resize(rows, columns);
        process_.resize(rows, columns);
    }
    bool running() { return !process_.wait_exit(0ms); }
    std::optional<ExitStatus> wait_exit(ms limit = WAIT_LIMIT) {
        const auto status = process_.wait_exit(limit);
        // The last of the output may still sit in the terminal.
        const auto deadline = clock_type::now() + 500ms;
        while (pump(STEP) > 0 && clock_type::now() < deadline) {
        }
        return status;
    }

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
template <typename Terminal> bool settle(Terminal& term, ms quiet = 150ms, ms limit = WAIT_LIMIT) {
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
AssertionResult terminal_restored(RecordedTerminal& term) {
    const std::string modes =
        termios_differences(term.process().initial_modes(), term.process().current_modes());
    if (!modes.empty()) return AssertionFailure() << "terminal modes not restored:\n" << modes;
    VtermScreen& screen = term.screen();
    if (!screen.cursor_visible()) return AssertionFailure() << "the cursor is still hidden";
    if (screen.cursor_shape() != TerminalCursorShape::block) {
        return AssertionFailure() << "the cursor keeps the program's shape";
    }
    // A shell's next line, written after the program: CUP home, then one more character
    // than the row holds.
    screen.feed("\x1b[H" + std::string(static_cast<std::size_t>(screen.columns()) + 1, 'W'));
    if (screen.character(2, 1) != U'W') return AssertionFailure() << "autowrap is still off";
    if (screen.foreground_index(1, 1) != DEFAULT_COLOUR ||
        screen.background_index(1, 1) != DEFAULT_COLOUR) {
        return AssertionFailure() << "the program's colours stay in force after it";
    }
    return AssertionSuccess();
}

// The states a test can put the program in before the hostile event.
enum class Where { command_wait, dialogue, fatal_stop, partial_key, small_terminal };

std::string name_of(Where where) {
    switch (where) {
    case Where::command_wait:
        return "AtCommandWait";
    case Where::dialogue:
        return "InDialogue";
    case Where::fatal_stop:
        return "AtHitAnyKey";
    case Where::partial_key:
        return "WithPartialKey";
    case Where::small_terminal:
        return "InSmallTerminal";
    }
    return "Unknown";
}

template <typename Terminal> AssertionResult go_to(Terminal& term, Where where) {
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

// --- Signals that end the program ---

struct SignalCase {
    int signal;
    Where where;
};

class TerminatingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminatingSignal, EndsWith128PlusTheSignalAndTheTerminalAsFound) {
    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, GetParam().where));
    term.process().send_signal(GetParam().signal);

    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << "still running after the signal\n" << dump(term.screen());
    EXPECT_EQ(*status, exited_with(128 + GetParam().signal)) << describe(*status);
    EXPECT_TRUE(terminal_restored(term));
}

std::vector<SignalCase> terminating_cases() {
    std::vector<SignalCase> cases;
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        for (Where where : {Where::command_wait, Where::dialogue, Where::fatal_stop})
            cases.push_back({sig, where});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hostile, TerminatingSignal, ::testing::ValuesIn(terminating_cases()),
                         [](const auto& test_case) {
                             return std::string(sigabbrev_np(test_case.param.signal)) + "_" +
                                    name_of(test_case.param.where);
                         });

// True once the process has ended, without reaping it and without reading its output.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

TEST(HostileFrozenTerminal, SigtermEndsTheProgramWhileTheTerminalReadsNothing) {
    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    // A terminal that has stopped reading (a stuck connection, a paused pane): every resize
    // makes a full repaint, far more than the terminal's buffers hold, and none is read.
    for (int i = 0; i < 300; ++i) {
        term.process().resize(SCREEN_ROWS + i % 2, SCREEN_COLUMNS);
        std::this_thread::sleep_for(1ms);
    }
    term.process().send_signal(SIGTERM);

    const auto deadline = clock_type::now() + 1000ms;
    while (!has_ended(term.process().pid()) && clock_type::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(has_ended(term.process().pid()))
        << "still running a second after SIGTERM, blocked on its output";
    // Only now is the terminal read again, which lets a blocked program go on.
    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << "still running once the terminal reads again";
    EXPECT_EQ(*status, exited_with(128 + SIGTERM)) << describe(*status);
    EXPECT_EQ(termios_differences(term.process().initial_modes(), term.process().current_modes()),
              "");
}

// No core files from the crashes the tests provoke on purpose.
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

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, DiesByItWithTheTerminalRestored) {
    NoCoreDumps no_core;
    RecordedTerminal term;
    // At the command wait the cursor is hidden, so seeing it again shows the restore came.
    ASSERT_TRUE(go_to(term, Where::command_wait));
    term.process().send_signal(GetParam());

    const auto status = term.wait_exit();
    ASSERT_TRUE(status) << "still running after the signal";
    EXPECT_EQ(*status, (ExitStatus{false, GetParam()})) << describe(*status);
    EXPECT_TRUE(terminal_restored(term));
}

INSTANTIATE_TEST_SUITE_P(Hostile, CrashSignal, ::testing::Values(SIGABRT, SIGSEGV, SIGBUS, SIGFPE),
                         [](const auto& test_case) {
                             return std::string(sigabbrev_np(test_case.param));
                         });

// --- Suspend and continue ---

// What the stand-in shell saw happen to the program.
struct JobEvent {
    char kind;
    int value;
};
constexpr char PROGRAM_STARTED = 'P'; // value: its process id
constexpr char STOPPED = 'S';         // value: the stop signal
constexpr char CONTINUED = 'C';
constexpr char EXITED = 'X'; // value: the exit status
constexpr char KILLED = 'K'; // value: the signal

void report(int fd, char kind, int value) {
    const JobEvent event{kind, value};
    [[maybe_unused]] ssize_t ignored = write(fd, &event, sizeof event);
}

// In the forked stand-in shell: only async-signal-safe calls from here on. It starts the
// program as a job in a process group of its own, in the terminal's foreground, and reports
// every stop, continue and end that waitpid shows.
[[noreturn]] void run_job_shell(char* const argv[], int gate_fd, int events_fd) {
    char go = 0;
    while (read(gate_fd, &go, 1) < 0 && errno == EINTR) {
    }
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
        close(start[1]);
        // Held back until it has the terminal, so its first tcsetattr does not stop it.
        while (read(start[0], &go, 1) < 0 && errno == EINTR) {
        }
        close_range(3, ~0U, 0);
        execve(argv[0], argv, const_cast<char* const*>(ENVIRONMENT));
        _exit(127);
    }
    setpgid(program, program);
    tcsetpgrp(STDIN_FILENO, program);
    close(start[0]);
    [[maybe_unused]] ssize_t ignored = write(start[1], &go, 1);
    close(start[1]);
    report(events_fd, PROGRAM_STARTED, program);

    for (;;) {
        int status = 0;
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

// The program as a shell with job control runs it: its parent, in the same session, is in
// another process group. Only then does a stop signal stop it; the kernel discards stops
// for a process group that has no such parent, as the program started alone in a terminal
// would be.
class JobTerminal {
  public:
    JobTerminal() : screen_(SCREEN_ROWS, SCREEN_COLUMNS) {
        std::string program = TEXTLIFE_BINARY;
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
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        tcgetattr(master_, &initial_modes_);
        char go = 1;
        [[maybe_unused]] ssize_t ignored = write(gate[1], &go, 1);
        close(gate[1]);
        if (const auto started = next_event(WAIT_LIMIT);
            started && started->kind == PROGRAM_STARTED) {
            program_ = started->value;
        }
    }

    ~JobTerminal() {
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
    JobTerminal(const JobTerminal&) = delete;
    JobTerminal& operator=(const JobTerminal&) = delete;

    pid_t program() const { return program_; }
    VtermScreen& screen() { return screen_; }
    bool output_ended() const { return output_ended_; }
    const termios& initial_modes() const { return initial_modes_; }
    termios current_modes() const {
        termios modes{};
        tcgetattr(master_, &modes);
        return modes;
    }

    void resize(int rows, int columns) {
        screen_.resize(rows, columns);
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    void send(std::string_view keys) {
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

    std::size_t pump(ms timeout) {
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

    // The next thing the stand-in shell saw, within limit; output is shown meanwhile.
    std::optional<JobEvent> next_event(ms limit) {
        const auto deadline = clock_type::now() + limit;
        do {
            pollfd fd{events_, POLLIN, 0};
            if (poll(&fd, 1, 0) > 0) {
                JobEvent event{};
                if (read(events_, &event, sizeof event) != sizeof event) return std::nullopt;
                if (event.kind == EXITED || event.kind == KILLED) ended_ = true;
                return event;
            }
            if (pump(std::min(STEP, time_left(deadline))) == 0 && output_ended_) {
                poll(nullptr, 0, static_cast<int>(STEP.count()));
            }
        } while (clock_type::now() < deadline);
        return std::nullopt;
    }

  private:
    pid_t shell_ = -1;
    pid_t program_ = -1;
    int master_ = -1;
    int events_ = -1;
    bool output_ended_ = false;
    bool ended_ = false;
    termios initial_modes_{};
    VtermScreen screen_;
};

std::string describe_event(const std::optional<JobEvent>& event) {
    if (!event) return "nothing";
    return std::string("event '") + event->kind + "' with " + std::to_string(event->value);
}

class Suspend : public ::testing::TestWithParam<Where> {};

TEST_P(Suspend, StopsInTheShellsModesAndComesBackRawAndRepainted) {
    const bool in_dialogue = GetParam() == Where::dialogue;
    JobTerminal job;
    ASSERT_GT(job.program(), 0) << "the program did not start";
    ASSERT_TRUE(go_to(job, GetParam()));
    const termios raw_modes = job.current_modes();
    ASSERT_NE(termios_differences(job.initial_modes(), raw_modes), "") << "never in raw mode";

    kill(job.program(), SIGTSTP);
    const auto stopped = job.next_event(WAIT_LIMIT);
    ASSERT_TRUE(stopped && stopped->kind == STOPPED) << describe_event(stopped);
    EXPECT_EQ(stopped->value, SIGTSTP);
    // The restore was written before the stop.
    EXPECT_TRUE(wait_until(job, [](const VtermScreen& s) {
        return s.cursor_visible() && s.cursor_shape() == TerminalCursorShape::block;
    })) << "the cursor is not the terminal's own while stopped";
    EXPECT_EQ(termios_differences(job.initial_modes(), job.current_modes()), "")
        << "not in the shell's modes while stopped";

    // The terminal forgets the screen, as a shell's output in the meantime would overwrite it.
    job.screen().feed("\x1b[2J"); // ED 2: erase the whole display
    kill(job.program(), SIGCONT);
    const auto continued = job.next_event(WAIT_LIMIT);
    ASSERT_TRUE(continued && continued->kind == CONTINUED) << describe_event(continued);

    std::vector<std::string> rows = expected_screen({}, 0);
    if (in_dialogue) {
        rows[COMMAND_ROW - 1] = std::string(X_PROMPT);
        rows[COMMAND_ROW - 1].resize(SCREEN_COLUMNS, ' ');
    }
    EXPECT_TRUE(wait_until(job,
                           [&](const VtermScreen& s) {
                               return text_differences(s, rows).empty() &&
                                      (in_dialogue ? at_prompt(s, X_PROMPT) : !s.cursor_visible());
                           }))
        << text_differences(job.screen(), rows) << dump(job.screen());
    EXPECT_EQ(colour_differences(job.screen(), !in_dialogue), "");
    EXPECT_EQ(termios_differences(raw_modes, job.current_modes()), "") << "not raw again";

    if (in_dialogue) {
        EXPECT_EQ(job.screen().cursor_shape(), TerminalCursorShape::underline);
        job.send("5\r7\r");
        EXPECT_TRUE(wait_until(job, [](const VtermScreen& s) {
            return at_command_wait(s, 0) && s.character(7, 5) == U'X';
        })) << dump(job.screen());
    }
    job.send("q");
    const auto ended = job.next_event(WAIT_LIMIT);
    ASSERT_TRUE(ended && ended->kind == EXITED) << describe_event(ended);
    EXPECT_EQ(ended->value, 0);
    EXPECT_EQ(termios_differences(job.initial_modes(), job.current_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, Suspend, ::testing::Values(Where::command_wait, Where::dialogue),
                         [](const auto& test_case) { return name_of(test_case.param); });

// --- Hang-up ---

class HangUp : public ::testing::TestWithParam<Where> {};

TEST_P(HangUp, TheProgramIsGoneWithinASecond) {
    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, GetParam()));
    term.process().close_terminal();

    const auto status = term.process().wait_exit(1000ms);
    ASSERT_TRUE(status) << "still running a second after the terminal was closed";
    // Status 0 when the gone terminal was noticed first, 128 + SIGHUP when the signal was.
    EXPECT_TRUE(*status == exited_with(0) || *status == exited_with(128 + SIGHUP))
        << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HangUp,
                         ::testing::Values(Where::command_wait, Where::dialogue, Where::fatal_stop),
                         [](const auto& test_case) { return name_of(test_case.param); });

// --- A storm of keys ---

// Random key input from a fixed seed: letters, digits, Enter, editing keys, broken and
// unknown sequences, stray bytes above 127. Never Ctrl+C and never Quit, so nothing in it
// may end the program.
std::string key_storm(std::size_t size, std::uint32_t seed) {
    static const std::vector<std::string_view> PIECES = {
        // Editing keys.
        keys::ENTER, keys::ESC, keys::BACKSPACE, keys::LEFT, keys::RIGHT, keys::HOME, keys::INSERT,
        keys::UP, keys::F1, keys::ALT_X, "\t",
        "\x0b",      // Ctrl+K: Home
        "\x12",      // Ctrl+R: Ins
        "\x1b[F",    // CSI F: End
        "\x1b[3~",   // CSI 3 ~: Del
        "\x1b[1;5D", // CSI 1;5 D: Ctrl+Left
        "\x1b[1;5C", // CSI 1;5 C: Ctrl+Right
        "\x1b[1;5F", // CSI 1;5 F: Ctrl+End
        "\x1b[6~",   // CSI 6 ~: PgDn
        "\x1b[15~",  // CSI 15 ~: F5
        // Sequences cut short.
        "\x1b[",     // CSI alone
        "\x1b[1;",   // CSI with a parameter and no final byte
        "\x1b[12;3", // CSI with two
        "\x1bO",     // SS3 alone
        "\x1b[[",    // the Linux console's function key prefix alone
        "\xe2\x82",  // a three-byte UTF-8 character missing its last byte
        // Sequences no key sends, and terminal controls that are no keys at all.
        "\x1b[1;99A",       // CSI 1;99 A: a modifier out of range
        "\x1b[99~",         // CSI 99 ~: no such key
        "\x1bOz",           // SS3 z: no such key
        "\x1b[5 !x",        // CSI 5 SP !: a parameter after an intermediate
        "\x1b[?25h",        // DECTCEM set
        "\x1b[2J",          // ED 2
        "\x1b]0;storm\x07", // OSC 0: the window title
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20~", // longer than any key's
        // Characters and bytes above 127.
        "\xc3\xa9",         // é
        "\xe2\x96\x88",     // full block
        "\xf0\x9f\x98\x80", // an emoji, not on the PC
        "\xc2\x9b",         // CSI as a C1 control in UTF-8
        "\xff",             // never in UTF-8
        "\xc0\xaf",         // an overlong '/'
        "\x80",             // a continuation byte alone
    };
    constexpr std::string_view PLAIN = "abcdefghijklmnoprstuvwxyzABCDEFGHIJKLMNOPRSTUVWXYZ"
                                       "0123456789 .-+&";
    constexpr std::string_view COMMANDS = "nNdDcCrR";
    std::mt19937 generator(seed);
    auto pick = [&generator](std::size_t count) {
        return static_cast<std::size_t>(generator() % count);
    };
    std::string out;
    while (out.size() < size) {
        switch (pick(8)) {
        case 0:
        case 1:
            // Junk: characters, keys and sequences mixed.
            for (std::size_t n = 1 + pick(40); n > 0; --n) {
                if (pick(3) == 0) {
                    out += PIECES[pick(PIECES.size())];
                } else {
                    out += PLAIN[pick(PLAIN.size())];
                }
            }
            break;
        case 2:
        case 3:
            // An answer that a dialogue may accept, after Ctrl+U has cleared the line, so the
            // storm gets through dialogues to the command wait and back.
            out += "\x15" + std::to_string(1 + pick(20)) + "\r";
            break;
        case 4:
        case 5:
            out += COMMANDS[pick(COMMANDS.size())];
            break;
        case 6:
            out += keys::ENTER;
            break;
        default: {
            const auto byte = static_cast<char>(pick(256));
            if (byte != '\x03' && byte != 'q' && byte != 'Q') out += byte;
            break;
        }
        }
    }
    return out;
}

TEST(HostileKeyStorm, NeverEndsTheProgramAndCtrlCStillBreaksOut) {
    constexpr std::size_t STORM_SIZE = 40000;
    constexpr std::size_t CHUNK = 500;
    const std::string storm = key_storm(STORM_SIZE, 20240601);
    ASSERT_EQ(storm.find_first_of("\x03qQ"), std::string::npos);

    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    for (std::size_t at = 0; at < storm.size(); at += CHUNK) {
        ASSERT_TRUE(term.send(std::string_view(storm).substr(at, CHUNK)))
            << "keys not taken at byte " << at;
        term.pump(1ms);
        ASSERT_TRUE(term.running()) << "the program ended at byte " << at
                                    << " of the storm: " << describe(*term.process().exit_status());
    }
    ASSERT_TRUE(settle(term, 300ms, 20000ms)) << "output never stopped after the storm";
    ASSERT_TRUE(term.running()) << describe(*term.process().exit_status());
    EXPECT_EQ(stray_output(term.output()), "");

    // The cursor shows only while an answer is awaited; at the command wait Ctrl+C is an
    // ordinary key that opens the New cell dialogue, and only there does it break.
    if (!term.screen().cursor_visible()) {
        term.send(keys::CTRL_C);
        ASSERT_TRUE(wait_until(term, [](const VtermScreen& s) { return at_prompt(s, X_PROMPT); }))
            << dump(term.screen());
    }
    term.send(keys::CTRL_C);
    ASSERT_TRUE(wait_until(term, [](const VtermScreen& s) {
        return shows_text(s, "*Break*") && shows_text(s, HIT_ANY_KEY);
    })) << dump(term.screen());

    // Keys typed during the stop's short pause are dropped; one after it ends the program.
    std::optional<ExitStatus> status;
    const auto deadline = clock_type::now() + WAIT_LIMIT;
    while (!status && clock_type::now() < deadline) {
        term.send("x");
        status = term.wait_exit(300ms);
    }
    ASSERT_TRUE(status) << "no key ended the fatal stop\n" << dump(term.screen());
    EXPECT_EQ(*status, exited_with(0)) << describe(*status);
    EXPECT_TRUE(terminal_restored(term));
}

// --- Control codes typed into an answer ---

TEST(HostileInjection, ControlCodesInAnAnswerShowAsGlyphsAndNeverReachTheTerminal) {
    const std::string injected = keys::join({
        "\x01\x0f",         // Ctrl+A and Ctrl+O: typed characters
        "\x0e",             // Ctrl+N: End, a move
        "\x1b]0;title\x07", // OSC 0, the window title: Alt+], then text and a typed BEL
        "\xc2\x9b", "\x9b", // CSI as a C1 control, in UTF-8 and as a lone byte
        "\x1b[2J",          // ED 2, erase the display
        "\x1b[?25h",        // DECTCEM set
        "\x1b[31m",         // SGR 31, red
        "\x18\x1a",         // CAN and SUB, which cut a terminal's sequence short
    });
    // ☺ ☼ for 1 and 15, • for 7, ↑ → for 24 and 26: the PC's glyphs for those codes.
    const std::string echoed = "\u263a\u263c"
                               "0;title"
                               "\u2022\u2191\u2192";
    constexpr int ECHOED_LENGTH = 12;

    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::dialogue));
    const std::size_t mark = term.output().size();
    const int bells = term.screen().bells();
    term.send(injected);

    const std::string prompt_row = std::string(X_PROMPT) + echoed;
    ASSERT_TRUE(wait_until(term, [&](const VtermScreen& s) {
        return s.trimmed_row_text(COMMAND_ROW) == prompt_row && s.cursor_visible() &&
               s.cursor_column() == ANSWER_COLUMN + ECHOED_LENGTH;
    })) << dump(term.screen());
    ASSERT_TRUE(settle(term));

    std::vector<std::string> rows = expected_screen({}, 0);
    std::string& dialogue_row = rows[COMMAND_ROW - 1];
    dialogue_row =
        prompt_row +
        std::string(static_cast<std::size_t>(SCREEN_COLUMNS - ANSWER_COLUMN + 1 - ECHOED_LENGTH),
                    ' ');
    EXPECT_EQ(text_differences(term.screen(), rows), "");
    EXPECT_EQ(colour_differences(term.screen(), false), "");
    EXPECT_EQ(term.screen().cursor_row(), COMMAND_ROW);
    EXPECT_EQ(term.screen().bells(), bells) << "typed codes rang the bell";

    const std::string_view since = std::string_view(term.output()).substr(mark);
    EXPECT_EQ(stray_output(since), "");
    EXPECT_EQ(since.find("\x1b[2J"), std::string_view::npos) << "the display was erased";
}

// --- Resizes ---

TEST(HostileResize, StormWhileTypingEndsWithTheExactScreen) {
    constexpr int RESIZES = 200;
    constexpr int KEY_EVERY = 25;
    const std::string typed = "n40\r12\r";

    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    std::mt19937 generator(1988);
    std::size_t next_key = 0;
    for (int i = 0; i < RESIZES; ++i) {
        const int rows = 10 + static_cast<int>(generator() % 51);
        const int columns = 40 + static_cast<int>(generator() % 161);
        term.resize(rows, columns);
        if (i % KEY_EVERY == KEY_EVERY / 2 && next_key < typed.size()) {
            term.send(typed.substr(next_key++, 1));
        }
        term.pump(2ms);
        ASSERT_TRUE(term.running()) << "ended at resize " << i;
    }
    ASSERT_EQ(next_key, typed.size());

    term.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    const std::vector<std::string> rows = expected_screen({{40, 12}}, 0);
    EXPECT_TRUE(wait_until(term, [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() && !s.cursor_visible();
    })) << text_differences(term.screen(), rows);
    ASSERT_TRUE(settle(term));
    EXPECT_EQ(text_differences(term.screen(), rows), "");
    EXPECT_EQ(colour_differences(term.screen(), true), "");
    EXPECT_FALSE(term.screen().cursor_visible());
    EXPECT_EQ(stray_output(term.output()), "");
}

TEST(HostileResize, TooSmallShowsTheNoticeAndKeysStillCount) {
    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));

    // Wrapped over two lines at 40 columns, on one line at 70.
    term.resize(10, 40);
    ASSERT_TRUE(wait_until(term, [](const VtermScreen& s) {
        return shown_words(s) == notice_for(10, 40) && !s.cursor_visible();
    })) << dump(term.screen());

    // A whole New cell dialogue, typed blind.
    term.send("n30\r7\r");
    term.resize(24, 70);
    ASSERT_TRUE(wait_until(term, [](const VtermScreen& s) {
        return shown_words(s) == notice_for(24, 70) && !s.cursor_visible();
    })) << dump(term.screen());
    ASSERT_TRUE(settle(term));
    EXPECT_EQ(shown_words(term.screen()), notice_for(24, 70));

    term.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    const std::vector<std::string> rows = expected_screen({{30, 7}}, 0);
    EXPECT_TRUE(wait_until(term, [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() && !s.cursor_visible();
    })) << text_differences(term.screen(), rows);
    EXPECT_EQ(colour_differences(term.screen(), true), "");
}

// --- Output that cannot be written ---

struct OutputCase {
    const char* name;
    // Where the screen goes: a pipe whose reader has closed it, or a full disk.
    bool to_closed_pipe;
    const char* keys;
    bool input_ends;
};

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// As in: printf 'n' | textlife | true, with the reader long gone.
TEST_P(UnwritableOutput, EndsWithStatusZeroWithinASecond) {
    const OutputCase& test = GetParam();
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    int screen_fd = -1;
    if (test.to_closed_pipe) {
        int output[2];
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        close(output[0]);
        screen_fd = output[1];
    } else {
        screen_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(screen_fd, 0);
    ASSERT_GE(null_fd, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, screen_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, null_fd, STDERR_FILENO);
    // SIGPIPE at its default, whatever the test runner does: ignoring it is the program's own
    // business.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = TEXTLIFE_BINARY;
    std::array<char*, 2> argv{program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                    const_cast<char* const*>(ENVIRONMENT));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(screen_fd);
    close(null_fd);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    // The program may be gone before its keys are written: EPIPE here, never SIGPIPE.
    const std::string_view keys = test.keys;
    const auto previous = signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t ignored = write(input[1], keys.data(), keys.size());
    signal(SIGPIPE, previous);
    if (test.input_ends) close(input[1]);

    int raw = 0;
    pid_t done = 0;
    const auto deadline = clock_type::now() + 1000ms;
    while ((done = waitpid(pid, &raw, WNOHANG)) == 0 && clock_type::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    if (!test.input_ends) close(input[1]);
    ASSERT_EQ(done, pid) << "still running a second after its output failed";
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
}

INSTANTIATE_TEST_SUITE_P(Hostile, UnwritableOutput,
                         ::testing::Values(OutputCase{"ClosedPipe", true, "n", true},
                                           OutputCase{"ClosedPipeInputOpen", true, "", false},
                                           OutputCase{"FullDisk", false, "n10\r5\r", true},
                                           OutputCase{"FullDiskInputOpen", false, "", false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// --- Idling ---

class Idle : public ::testing::TestWithParam<Where> {};

// Whether it sleeps, not how fast it is: a program that polls in a loop burns a processor.
TEST_P(Idle, UsesNoProcessorTimeWhileWaiting) {
    constexpr ms IDLE = 2000ms;
    constexpr long long ALLOWED_TICKS = 5;

    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, GetParam()));
    ASSERT_TRUE(settle(term));
    const long long before = term.process().cpu_time_us();
    ASSERT_GE(before, 0);
    const auto until = clock_type::now() + IDLE;
    while (clock_type::now() < until && !term.output_ended())
        term.pump(time_left(until));
    const long long after = term.process().cpu_time_us();
    ASSERT_GE(after, 0) << "the program ended while idle";
    EXPECT_LT(after - before, ALLOWED_TICKS * 1000000 / sysconf(_SC_CLK_TCK))
        << "microseconds of processor time in " << IDLE.count() << " ms of waiting";
}

INSTANTIATE_TEST_SUITE_P(Hostile, Idle,
                         ::testing::Values(Where::command_wait, Where::dialogue, Where::partial_key,
                                           Where::small_terminal),
                         [](const auto& test_case) { return name_of(test_case.param); });

} // namespace
