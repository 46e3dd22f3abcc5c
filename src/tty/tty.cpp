// Raw mode and its exact undoing, the one write loop, the size and the stop of a terminal.
#include "tty/tty.hpp"

#include "tty/signals.hpp"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a write that waits as long as it takes sleeps between tries on a terminal that
// takes nothing (a full non-blocking descriptor).
constexpr int RETRY_WAIT_MS = 1000;

int patience_ms() {
    return static_cast<int>(TERMINAL_PATIENCE.count());
}

// A terminal that has hung up refuses every question with EIO, where anything else says
// it is no terminal: it is still the terminal, gone, and the program ends as a hang-up ends
// it however early that came.
bool is_terminal(int fd) {
    return isatty(fd) != 0 || errno == EIO;
}

// Whether the descriptor takes bytes within timeout_ms; interruptions wait again.
bool output_ready(int fd, int timeout_ms) {
    for (;;) {
        pollfd out{fd, POLLOUT, 0};
        const int ready = poll(&out, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

} // namespace

Tty::Tty(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), input_terminal_(is_terminal(input_fd)),
      output_terminal_(is_terminal(output_fd)) {
    termios modes{};
    if (input_terminal_ && tcgetattr(input_fd_, &modes) == 0) {
        saved_modes_ = modes;
        publish_saved_modes(input_fd_, modes);
    }
}

void Tty::enter_raw_mode(TypedAhead typed) {
    if (!saved_modes_) return;
    termios raw = *saved_modes_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // ISIG off: Ctrl+C, Ctrl+Z and Ctrl+\ arrive as keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH drops what was typed before; TCSANOW keeps it.
    const int when = typed == TypedAhead::dropped ? TCSAFLUSH : TCSANOW;
    if (tcsetattr(input_fd_, when, &raw) == 0) raw_ = true;
}

// The modes come back at once, even when the terminal has stopped reading the output (a
// drain would wait for it forever).
void Tty::leave_raw_mode() {
    if (raw_ && saved_modes_) {
        tcsetattr(input_fd_, TCSANOW, &*saved_modes_);
        tcflush(input_fd_, TCIFLUSH);
    }
    raw_ = false;
}

WriteOutcome Tty::write_all(std::string_view bytes, Patience patience) {
    WriteOutcome outcome;
    while (outcome.bytes_written < bytes.size()) {
        // On the way out, a terminal that takes nothing is not waited for.
        const bool hurry = patience == Patience::a_moment || pending_terminate_signal() != 0;
        if (hurry && !output_ready(output_fd_, patience_ms())) {
            outcome.end = WriteOutcome::End::gave_up;
            return outcome;
        }
        const std::string_view left = bytes.substr(outcome.bytes_written);
        const ssize_t n = write(output_fd_, left.data(), left.size());
        if (n > 0) {
            outcome.bytes_written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A terminal that stopped reading must not keep an ending signal waiting.
            if (patience == Patience::until_written && pending_terminate_signal() != 0) {
                outcome.end = WriteOutcome::End::gave_up;
                return outcome;
            }
        } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!output_ready(output_fd_, hurry ? patience_ms() : RETRY_WAIT_MS) && hurry) {
                outcome.end = WriteOutcome::End::gave_up;
                return outcome;
            }
        } else {
            outcome.end = WriteOutcome::End::failed;
            outcome.error = errno;
            return outcome;
        }
    }
    return outcome;
}

TerminalSize Tty::size() const {
    winsize ws{};
    if (output_terminal_ && ioctl(output_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0) {
        return TerminalSize{ws.ws_row, ws.ws_col};
    }
    return TerminalSize{};
}

bool Tty::line_feed_keeps_column() const {
    termios modes{};
    if (!isatty(output_fd_) || tcgetattr(output_fd_, &modes) != 0) return true;
    return (modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0;
}

std::optional<int> Tty::slow_line_baud() const {
    termios modes{};
    if (!isatty(output_fd_) || tcgetattr(output_fd_, &modes) != 0) return std::nullopt;
    struct Speed {
        speed_t code;
        int baud;
    };
    constexpr std::array<Speed, 12> SLOW = {{{B50, 50},
                                             {B75, 75},
                                             {B110, 110},
                                             {B150, 150},
                                             {B300, 300},
                                             {B600, 600},
                                             {B1200, 1200},
                                             {B1800, 1800},
                                             {B2400, 2400},
                                             {B4800, 4800},
                                             {B9600, 9600},
                                             {B19200, 19200}}};
    const speed_t speed = cfgetospeed(&modes);
    for (const Speed& slow : SLOW)
        if (slow.code == speed) return slow.baud;
    return std::nullopt;
}

bool Tty::output_shares_error_file() const {
    struct stat out {};
    struct stat error {};
    return fstat(output_fd_, &out) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
           out.st_dev == error.st_dev && out.st_ino == error.st_ino;
}

void Tty::suspend() {
    leave_raw_mode();
    stop_until_continued();
    enter_raw_mode(TypedAhead::kept);
}
