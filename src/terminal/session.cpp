// Raw mode, its restore, and the signal handlers of the terminal session.
#include "terminal/session.hpp"

#include "terminal/terminal_answers.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int INPUT_FD = STDIN_FILENO;
constexpr int OUTPUT_FD = STDOUT_FILENO;

bool linux_console = false;
CursorDialect dialect() {
    return linux_console ? CursorDialect::linux_console : CursorDialect::decscusr;
}
// Questions go only to a terminal that is both the keyboard and the screen: only there
// can the answers come back.
bool ask_terminal = false;
bool questions_sent = false;
TerminalAnswers answers;
// What the answers allow to set up waits for the next frame.
bool answer_setup_due = false;

// The restore string, rebuilt as answers come in. Two buffers, so a crash handler always
// writes a whole one: the next is filled, then made current.
constexpr std::size_t RESTORE_CAPACITY = 256;
char restore_buffers[2][RESTORE_CAPACITY];
std::size_t restore_lengths[2] = {0, 0};
volatile std::sig_atomic_t current_restore = 0;

void build_restore() {
    const std::string restore = restore_sequence(answers.told, dialect());
    const int next = 1 - current_restore;
    const std::size_t length = std::min(restore.size(), RESTORE_CAPACITY);
    std::memcpy(restore_buffers[next], restore.data(), length);
    restore_lengths[next] = length;
    current_restore = next;
}

termios saved_modes{};
bool have_saved_modes = false;
bool in_raw_mode = false;
bool output_touched = false;
// Asked once, at start: a terminal that has hung up no longer answers as a terminal.
int input_terminal = -1;
int output_terminal = -1;
int wake_pipe[2] = {-1, -1};

volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t terminate_signal = 0;
volatile std::sig_atomic_t suspend_flag = 0;
volatile std::sig_atomic_t continue_flag = 0;

void wake_main_loop() {
    const int saved_errno = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void on_resize(int) {
    resize_flag = 1;
    wake_main_loop();
}

void on_terminate(int sig) {
    terminate_signal = sig;
    wake_main_loop();
}

void on_suspend(int) {
    suspend_flag = 1;
    wake_main_loop();
}

void on_continue(int) {
    continue_flag = 1;
    wake_main_loop();
}

// A crash: the terminal comes back in one write and one tcsetattr, then the signal
// is raised again with its default action so a core dump still happens.
void on_crash(int sig) {
    if (output_touched) {
        const int current = current_restore;
        [[maybe_unused]] ssize_t ignored =
            write(OUTPUT_FD, restore_buffers[current], restore_lengths[current]);
    }
    if (have_saved_modes) tcsetattr(INPUT_FD, TCSANOW, &saved_modes);
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

// when: TCSAFLUSH at start drops what was typed before the program ran; TCSANOW on a
// resume keeps what is typed just after it.
void enter_raw_mode(int when) {
    if (!have_saved_modes) return;
    termios raw = saved_modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // ISIG off: Ctrl+C, Ctrl+Z and Ctrl+\ arrive as keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(INPUT_FD, when, &raw) == 0) in_raw_mode = true;
}

// The modes come back at once, even when the terminal has stopped reading our output (a
// drain would wait for it forever); keys typed and not yet read are dropped, so they do
// not spill into the shell.
void leave_raw_mode() {
    if (in_raw_mode) {
        tcsetattr(INPUT_FD, TCSANOW, &saved_modes);
        tcflush(INPUT_FD, TCIFLUSH);
    }
    in_raw_mode = false;
}

// A terminal that does not take the restore within a moment is not waited for.
constexpr int RESTORE_WAIT_MS = 200;

// The errno of a write that failed, or 0: written, nothing to write, or not waited for.
int write_restore() {
    if (!output_touched) return 0;
    output_touched = false;
    const int current = current_restore;
    const char* p = restore_buffers[current];
    std::size_t left = restore_lengths[current];
    while (left > 0) {
        pollfd out{OUTPUT_FD, POLLOUT, 0};
        int ready = poll(&out, 1, RESTORE_WAIT_MS);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = write(OUTPUT_FD, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return errno;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A standard descriptor that was closed gets /dev/null, so input reads as ended and
// output goes nowhere, rather than the program's own pipe landing on it.
void fill_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

} // namespace

void start_session(TerminalQuestions questions) {
    fill_closed_standard_descriptors();
    input_is_terminal();
    output_is_terminal();
    linux_console = is_linux_console();
    const char* term = std::getenv("TERM");
    const char* colorfgbg = std::getenv("COLORFGBG");
    answers = known_answers(term ? term : "", colorfgbg ? colorfgbg : "");
    ask_terminal = questions == TerminalQuestions::ask && !linux_console && isatty(INPUT_FD) &&
                   isatty(OUTPUT_FD);
    build_restore();
    if (pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (isatty(INPUT_FD) && tcgetattr(INPUT_FD, &saved_modes) == 0) have_saved_modes = true;

    // A dead terminal or pipe shows up as EPIPE from write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    install(SIGWINCH, on_resize, SA_RESTART);
    // No SA_RESTART: a write blocked on a terminal that stopped reading must give way.
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        install(sig, on_terminate, 0);
    install(SIGTSTP, on_suspend, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
        install(sig, on_crash, SA_RESETHAND);

    enter_raw_mode(TCSAFLUSH);
}

std::string session_setup_sequence() {
    output_touched = true;
    std::string bytes;
    // Asked once, before the setup changes what is asked about.
    if (ask_terminal && !questions_sent) {
        bytes += terminal_questions();
        questions_sent = true;
    }
    bytes += setup_sequence(dialect());
    bytes += answer_setup(answers.told, dialect());
    answer_setup_due = false;
    return bytes;
}

std::string session_answer_setup() {
    if (!answer_setup_due) return "";
    answer_setup_due = false;
    return answer_setup(answers.told, dialect());
}

void take_terminal_answer(std::string_view answer) {
    const std::string before = answer_setup(answers.told, dialect());
    read_terminal_answer(answer, answers);
    build_restore();
    if (answer_setup(answers.told, dialect()) != before) answer_setup_due = true;
}

bool terminal_answers_pending() {
    return questions_sent && !answers.all_in;
}

int end_session() {
    const int error = write_restore();
    leave_raw_mode();
    return error;
}

void resume_session() {
    enter_raw_mode(TCSANOW);
}

int signal_wake_fd() {
    return wake_pipe[0];
}

void drain_signal_wake() {
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

int pending_terminate_signal() {
    return terminate_signal;
}

void note_hang_up() {
    if (terminate_signal == 0) terminate_signal = SIGHUP;
}

void die_by_signal(int sig) {
    signal(sig, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    // Only a signal whose default action is to be ignored comes back here; none of ours is.
    std::_Exit(128 + sig);
}

SessionEvent take_session_event(int& signal_number) {
    if (terminate_signal != 0) {
        signal_number = terminate_signal;
        return SessionEvent::terminate;
    }
    if (suspend_flag != 0) {
        suspend_flag = 0;
        return SessionEvent::suspend;
    }
    if (continue_flag != 0) {
        continue_flag = 0;
        return SessionEvent::resumed;
    }
    if (resize_flag != 0) {
        resize_flag = 0;
        return SessionEvent::resize;
    }
    return SessionEvent::none;
}

void suspend_session() {
    end_session();
    // Stop for real with the default action; execution resumes here on SIGCONT.
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    install(SIGTSTP, on_suspend, SA_RESTART);
    continue_flag = 0;
    resume_session();
}

bool is_linux_console() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

bool erase_uses_background() {
    // GNU screen, which sets STY, erases with the default background unless told otherwise.
    const char* term = std::getenv("TERM");
    const bool screen_term = term != nullptr && std::strncmp(term, "screen", 6) == 0;
    return !(screen_term && std::getenv("STY") != nullptr);
}

bool line_feed_keeps_column() {
    termios modes{};
    if (!isatty(OUTPUT_FD) || tcgetattr(OUTPUT_FD, &modes) != 0) return true;
    // Raw mode turns output processing off, but only on the terminal that is read.
    return (modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0;
}

bool input_is_terminal() {
    if (input_terminal < 0) input_terminal = isatty(INPUT_FD) != 0 ? 1 : 0;
    return input_terminal == 1;
}
bool output_is_terminal() {
    if (output_terminal < 0) output_terminal = isatty(OUTPUT_FD) != 0 ? 1 : 0;
    return output_terminal == 1;
}

bool terminal_cannot_draw() {
    const char* term = std::getenv("TERM");
    return output_is_terminal() && term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool output_shares_error_file() {
    struct stat out {};
    struct stat error {};
    return fstat(OUTPUT_FD, &out) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
           out.st_dev == error.st_dev && out.st_ino == error.st_ino;
}
