// Connects the console to the terminal: frames out, decoded keys in, sleeping in poll().
#include "terminal/terminal_host.hpp"

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/presenter.hpp"
#include "terminal/session.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int INPUT_FD = STDIN_FILENO;
constexpr int OUTPUT_FD = STDOUT_FILENO;
constexpr std::size_t READ_CHUNK = 4096;
// How long an ending program waits for a terminal that has stopped reading.
constexpr int GIVE_UP_MS = 200;

Presenter presenter;
KeyDecoder decoder;
TerminalSize terminal_size;
bool setup_needed = true;
bool input_ended = false;
clock_type::time_point decoder_clock = clock_type::now();

[[noreturn]] void leave(int status) {
    end_session();
    std::exit(status);
}

TerminalSize measure_terminal() {
    winsize ws{};
    if (output_is_terminal() && ioctl(OUTPUT_FD, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0) {
        return TerminalSize{ws.ws_row, ws.ws_col};
    }
    // Not a terminal (a file, a pipe): drawn as for an 80x25 terminal.
    return TerminalSize{};
}

// Writes everything, retrying short writes and interruptions; a terminal that is gone
// ends the program quietly rather than spinning on it.
void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // On the way out after a signal, a terminal that takes nothing is not waited for.
        if (int sig = pending_terminate_signal()) {
            pollfd out{OUTPUT_FD, POLLOUT, 0};
            if (poll(&out, 1, GIVE_UP_MS) <= 0) leave(128 + sig);
        }
        ssize_t n = write(OUTPUT_FD, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A terminal that stopped reading must not keep an ending signal waiting.
            if (int sig = pending_terminate_signal()) leave(128 + sig);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{OUTPUT_FD, POLLOUT, 0};
            poll(&out, 1, 1000);
        } else {
            leave(0);
        }
    }
}

void show_screen() {
    std::string bytes;
    if (setup_needed) {
        bytes += session_setup_sequence();
        setup_needed = false;
    }
    bytes += presenter.frame(screen(), terminal_size);
    mutable_screen().pending_bells = 0;
    if (!bytes.empty()) write_all(bytes);
}

void queue_keys(const std::vector<PcKey>& keys) {
    for (PcKey key : keys) queue_key(key);
}

// Lets the decoder know how much time has passed, so a lone Esc becomes a key.
void advance_decoder() {
    auto now = clock_type::now();
    std::vector<PcKey> keys;
    decoder.advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - decoder_clock),
                    keys);
    decoder_clock = now;
    queue_keys(keys);
}

void mark_input_ended() {
    input_ended = true;
    std::vector<PcKey> keys;
    decoder.advance(ESC_TIMEOUT, keys);
    queue_keys(keys);
}

// Reads one chunk of input that poll() reported; returns whether any keys were queued.
bool read_input() {
    char buffer[READ_CHUNK];
    ssize_t n = read(INPUT_FD, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
        // End of file, or EIO from a terminal that hung up.
        mark_input_ended();
        return key_pending();
    }
    advance_decoder();
    std::vector<PcKey> keys;
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys);
    queue_keys(keys);
    return !keys.empty();
}

// Acts on what the signal handlers left. Returns true when something happened.
bool handle_session_events() {
    bool any = false;
    int sig = 0;
    for (SessionEvent event = take_session_event(sig); event != SessionEvent::none;
         event = take_session_event(sig)) {
        any = true;
        switch (event) {
        case SessionEvent::terminate:
            show_screen();
            leave(128 + sig);
        case SessionEvent::suspend:
            // Returns once the program is continued, in raw mode again.
            suspend_session();
            setup_needed = true;
            terminal_size = measure_terminal();
            presenter.invalidate();
            break;
        case SessionEvent::resumed:
            // Continued after a stop that was not ours: the terminal may have been reset.
            resume_session();
            setup_needed = true;
            [[fallthrough]];
        case SessionEvent::resize:
            terminal_size = measure_terminal();
            presenter.invalidate();
            break;
        case SessionEvent::none:
            break;
        }
    }
    return any;
}

bool input_readable(int timeout_ms) {
    pollfd fds[2] = {{INPUT_FD, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const nfds_t count = input_ended ? 0 : 1;
    // The wake descriptor always comes along, so signals are seen while asleep.
    pollfd* first = input_ended ? &fds[1] : &fds[0];
    int ready = poll(first, count + 1, timeout_ms);
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) drain_signal_wake();
    // POLLNVAL too: a closed standard input reads as ended rather than polling forever.
    return !input_ended && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

void read_pending_input() {
    handle_session_events();
    if (input_ended) return;
    while (input_readable(0)) {
        if (read_input() || input_ended) break;
    }
    if (decoder.has_partial()) advance_decoder();
}

bool wait_for_input(int timeout_ms) {
    const bool forever = timeout_ms < 0;
    const auto deadline = clock_type::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);
    for (;;) {
        if (handle_session_events()) {
            show_screen();
            return true;
        }
        if (input_ended) return key_pending();
        show_screen();

        int wait_ms = -1;
        if (!forever) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - clock_type::now());
            wait_ms = static_cast<int>(std::max<long>(0, left.count()));
        }
        if (decoder.has_partial()) {
            int settle_ms = static_cast<int>(std::max<long>(0, decoder.time_left().count()));
            wait_ms = wait_ms < 0 ? settle_ms : std::min(wait_ms, settle_ms);
        }

        if (input_readable(wait_ms)) {
            if (read_input()) return true;
            continue;
        }
        if (decoder.has_partial()) {
            advance_decoder();
            if (key_pending()) return true;
        }
        if (!forever && clock_type::now() >= deadline) return true;
    }
}

void exit_program(int status) {
    show_screen();
    leave(status);
}

bool is_interactive() { return input_is_terminal() && output_is_terminal(); }

} // namespace

void start_terminal() {
    start_session();
    terminal_size = measure_terminal();
    presenter.invalidate();
    if (is_linux_console()) presenter.set_cursor_dialect(CursorDialect::linux_console);
    presenter.set_erase_uses_background(erase_uses_background());
    ConsoleHost host;
    host.read_pending_input = read_pending_input;
    host.wait_for_input = wait_for_input;
    host.show_screen = show_screen;
    host.exit_program = exit_program;
    host.is_interactive = is_interactive;
    set_console_host(host);
}
