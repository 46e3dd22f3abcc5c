// Connects the console to the terminal: frames out, decoded keys in, sleeping in poll().
#include "terminal/terminal_host.hpp"

#include "console/exit_hook.hpp"
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"
#include "input/key_decoder.hpp"
#include "output/presenter.hpp"
#include "terminal/session.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

constexpr int INPUT_FD = STDIN_FILENO;
constexpr int OUTPUT_FD = STDOUT_FILENO;
constexpr std::size_t READ_CHUNK = 4096;
// How long an ending program waits for a terminal that has stopped reading.
constexpr int GIVE_UP_MS = 200;
// How long an ending program waits for the terminal's answers to its questions at start.
constexpr std::chrono::milliseconds ANSWER_WAIT{200};

// Every way out by a signal but a crash: the terminal restored, the program's last work
// done, then the signal's own end, so the one who started the program sees it killed.
[[noreturn]] void leave_by_signal(int sig) {
    end_session();
    run_exit_hook();
    die_by_signal(sig);
}

// The signal a failed write ends the program by, or 0 when it ends by saying why.
int signal_for_write_error(int error) {
    // In a pipeline whose reader has gone, the end programs get from SIGPIPE.
    if (error == EPIPE) return SIGPIPE;
    // A terminal that has hung up refuses writes before the program has read its end.
    if (error == EIO && output_is_terminal()) return SIGHUP;
    return 0;
}

[[noreturn]] void fail_for_write_error(int error) {
    if (!output_shares_error_file()) {
        std::fprintf(stderr, "textlife: cannot write to the terminal: %s\n", std::strerror(error));
    }
    finish_program(1);
}

// The screen cannot be written: what can be is restored, and the failure is told.
[[noreturn]] void leave_after_write_error(int error) {
    if (int sig = signal_for_write_error(error)) leave_by_signal(sig);
    end_session();
    fail_for_write_error(error);
}

// Every way out by a status: the terminal restored, then the program's last work. Closing
// bytes that cannot be written fail the program as any other write does.
[[noreturn]] void leave(int status) {
    if (const int error = end_session()) {
        if (int sig = signal_for_write_error(error)) {
            run_exit_hook();
            die_by_signal(sig);
        }
        fail_for_write_error(error);
    }
    finish_program(status);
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

// Writes everything, retrying short writes and interruptions; output that cannot be
// written ends the program, saying why, rather than spinning on it.
void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // On the way out after a signal, a terminal that takes nothing is not waited for.
        if (int sig = pending_terminate_signal()) {
            pollfd out{OUTPUT_FD, POLLOUT, 0};
            if (poll(&out, 1, GIVE_UP_MS) <= 0) leave_by_signal(sig);
        }
        ssize_t n = write(OUTPUT_FD, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A terminal that stopped reading must not keep an ending signal waiting.
            if (int sig = pending_terminate_signal()) leave_by_signal(sig);
        } else if (n == 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            pollfd out{OUTPUT_FD, POLLOUT, 0};
            poll(&out, 1, 1000);
        } else {
            const int error = errno;
            // Already on the way out by a signal: that stays the way out.
            if (int sig = pending_terminate_signal()) leave_by_signal(sig);
            leave_after_write_error(error);
        }
    }
}

// A poll(2) timeout for the time left, rounded up so a wait never ends just short of its
// deadline and spins on the rest; -1 waits without limit.
int poll_timeout(std::optional<HostClock::duration> left) {
    if (!left) return -1;
    if (*left <= HostClock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*left).count());
}

// The keys that end the program from the notice: q, Q and Ctrl+C.
bool leaves_notice(PcKey key) {
    return key == ordinary_key('q') || key == ordinary_key('Q') || key == ordinary_key(0x03);
}

class TerminalHost final : public ConsoleHost {
  public:
    TerminalHost();

    void read_pending_input() override;
    bool wait_for_input(WaitLimit limit) override;
    void show_screen() override;
    HostClock::time_point now() override { return HostClock::now(); }

  protected:
    void end_program(int status) override;

  private:
    bool is_interactive() override { return input_is_terminal() && output_is_terminal(); }

  private:
    // Hands decoded keys to the console and answers to the session; returns whether any
    // keys were queued.
    bool take_decoded(DecodedInputs& decoded);
    void advance_decoder();
    void mark_input_ended();
    bool read_input();
    void await_answers();
    bool handle_session_events();
    bool input_readable(int timeout_ms);

    Presenter presenter_;
    // Keys from a pipe or a file come with no timing to tell Esc from Alt by.
    KeyDecoder decoder_{HostClock::now(),
                        input_is_terminal() ? KeyTiming::typed : KeyTiming::untimed};
    // The decoder was told that the questions went out.
    bool decoder_expects_answers_ = false;
    TerminalSize terminal_size_;
    bool setup_needed_ = true;
    bool input_ended_ = false;
    // Set once q, Q or Ctrl+C under the notice ends the program: no key counts after it.
    bool leaving_from_notice_ = false;
};

bool TerminalHost::take_decoded(DecodedInputs& decoded) {
    std::vector<PcKey> keys;
    for (const DecodedInput& item : decoded) {
        if (const PcKey* key = std::get_if<PcKey>(&item)) {
            keys.push_back(*key);
        } else {
            take_terminal_answer(std::get<TerminalAnswer>(item).bytes);
            if (!terminal_answers_pending()) decoder_.answers_in();
        }
    }
    decoded.clear();
    if (leaving_from_notice_) return false;
    // While the notice stands the user cannot see what a key would do, so typed keys never
    // reach the hidden game; q, Q and Ctrl+C end the program at once, whatever it was doing.
    // The size is measured now: a resize may have come with these keys, its signal not yet
    // handled.
    if (input_is_terminal() && !screen_fits(measure_terminal())) {
        for (PcKey key : keys) {
            if (!leaves_notice(key)) continue;
            leaving_from_notice_ = true;
            await_answers();
            leave(0);
        }
        return false;
    }
    for (PcKey key : keys)
        queue_key(key);
    return !keys.empty();
}

TerminalHost::TerminalHost() {
    terminal_size_ = measure_terminal();
    presenter_.invalidate();
    if (is_linux_console()) presenter_.set_cursor_dialect(CursorDialect::linux_console);
    presenter_.set_erase_uses_background(erase_uses_background());
    presenter_.set_line_feed_keeps_column(line_feed_keeps_column());
}

void TerminalHost::show_screen() {
    std::string bytes;
    if (setup_needed_) {
        bytes += session_setup_sequence();
        setup_needed_ = false;
        if (terminal_answers_pending() && !decoder_expects_answers_) {
            decoder_.expect_answers(HostClock::now());
            decoder_expects_answers_ = true;
        }
    }
    bytes += session_answer_setup();
    bytes += presenter_.frame(screen(), terminal_size_);
    clear_pending_bells();
    if (!bytes.empty()) write_all(bytes);
}

// Lets the decoder know how much time has passed, so a lone Esc becomes a key.
void TerminalHost::advance_decoder() {
    DecodedInputs decoded;
    decoder_.advance(HostClock::now(), decoded);
    take_decoded(decoded);
}

void TerminalHost::mark_input_ended() {
    input_ended_ = true;
    DecodedInputs decoded;
    decoder_.finish(decoded);
    take_decoded(decoded);
}

// Reads one chunk of input that poll() reported; returns whether any keys were queued.
bool TerminalHost::read_input() {
    char buffer[READ_CHUNK];
    ssize_t n = read(INPUT_FD, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if ((n == 0 || (n < 0 && errno == EIO)) && input_is_terminal()) {
        // End of file or EIO from a terminal: it hung up, signal or no signal.
        note_hang_up();
        mark_input_ended();
        return false;
    }
    if (n <= 0) {
        // The end of piped input or of a file: the designed normal end.
        mark_input_ended();
        return key_pending();
    }
    advance_decoder();
    DecodedInputs decoded;
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), decoded);
    return take_decoded(decoded);
}

// Answers still on their way when the program ends would be typed into the shell after
// it: they are read for a moment first, and the restore gives back what they tell.
void TerminalHost::await_answers() {
    const HostClock::time_point give_up = HostClock::now() + ANSWER_WAIT;
    while (terminal_answers_pending() && !input_ended_) {
        const HostClock::duration left = give_up - HostClock::now();
        if (left <= HostClock::duration::zero()) break;
        if (input_readable(poll_timeout(left))) read_input();
    }
}

// Acts on what the signal handlers left. Returns true when something happened.
bool TerminalHost::handle_session_events() {
    bool any = false;
    int sig = 0;
    for (SessionEvent event = take_session_event(sig); event != SessionEvent::none;
         event = take_session_event(sig)) {
        any = true;
        switch (event) {
        case SessionEvent::terminate:
            show_screen();
            await_answers();
            leave_by_signal(sig);
        case SessionEvent::suspend:
            // Returns once the program is continued, in raw mode again.
            suspend_session();
            setup_needed_ = true;
            terminal_size_ = measure_terminal();
            presenter_.invalidate();
            presenter_.set_line_feed_keeps_column(line_feed_keeps_column());
            break;
        case SessionEvent::resumed:
            // Continued after a stop that was not ours: the terminal may have been reset.
            resume_session();
            setup_needed_ = true;
            presenter_.set_line_feed_keeps_column(line_feed_keeps_column());
            [[fallthrough]];
        case SessionEvent::resize:
            terminal_size_ = measure_terminal();
            presenter_.invalidate();
            break;
        case SessionEvent::none:
            break;
        }
    }
    return any;
}

bool TerminalHost::input_readable(int timeout_ms) {
    pollfd fds[2] = {{INPUT_FD, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const nfds_t count = input_ended_ ? 0 : 1;
    // The wake descriptor always comes along, so signals are seen while asleep.
    pollfd* first = input_ended_ ? &fds[1] : &fds[0];
    int ready = poll(first, count + 1, timeout_ms);
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) drain_signal_wake();
    // POLLNVAL too: a closed standard input reads as ended rather than polling forever.
    return !input_ended_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

void TerminalHost::read_pending_input() {
    handle_session_events();
    if (input_ended_) return;
    while (input_readable(0)) {
        if (read_input() || input_ended_) break;
    }
    if (decoder_.has_partial()) advance_decoder();
}

bool TerminalHost::wait_for_input(WaitLimit limit) {
    const auto deadline = HostClock::now() + limit.value_or(HostClock::duration::zero());
    for (;;) {
        if (handle_session_events()) {
            show_screen();
            return true;
        }
        if (input_ended_) return key_pending();
        show_screen();

        std::optional<HostClock::duration> left;
        if (limit) left = deadline - HostClock::now();
        if (decoder_.settles_in_time()) {
            const HostClock::duration settle = decoder_.deadline() - HostClock::now();
            left = left ? std::min(*left, settle) : settle;
        }

        if (input_readable(poll_timeout(left))) {
            if (read_input()) return true;
            continue;
        }
        if (decoder_.settles_in_time()) {
            advance_decoder();
            if (key_pending()) return true;
        }
        if (limit && HostClock::now() >= deadline) return true;
    }
}

void TerminalHost::end_program(int status) {
    show_screen();
    await_answers();
    leave(status);
}

} // namespace

void start_terminal() {
    // Nothing is touched on a terminal that would show every frame as garbage.
    if (terminal_cannot_draw()) {
        std::fputs("textlife: a dumb terminal (TERM=dumb) cannot show the screen; run it in a "
                   "terminal that moves the cursor and shows colours\n",
                   stderr);
        std::exit(1);
    }
    start_session();
    static TerminalHost host;
    set_console_host(&host);
}
