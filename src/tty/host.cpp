// Connects the console to the terminal: frames out, decoded keys in, sleeping in poll(),
// and one way out for every end.
#include "tty/host.hpp"

#include "console/exit_hook.hpp"
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"
#include "input/key_decoder.hpp"
#include "output/escapes.hpp"
#include "output/presenter.hpp"
#include "tty/answers.hpp"
#include "tty/profile.hpp"
#include "tty/signals.hpp"
#include "tty/tty.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

constexpr std::size_t READ_CHUNK = 4096;
// More than a terminal's input buffer holds, so a flood cannot hold a resize up for ever.
constexpr int MAX_CHUNKS_BEFORE_RESIZE = 4;
// How long an ending program waits for the terminal's answers to its questions at start.
constexpr std::chrono::milliseconds ANSWER_WAIT{200};
// How long the first frame waits for the terminal to say which it is, so that REP can draw
// it where the terminal carries it (the start-up screen in about 410 bytes, not 1,770).
// A terminal on this machine answers within a millisecond (xterm in about 10), so the wait
// is not seen; over a link slower than that the frame goes at once, as it would without.
constexpr std::chrono::milliseconds IDENTITY_WAIT{25};
// A line that says it is slow waits twice as long as the questions and the answers take to
// go down and up it, up to a second: at 9,600 baud 0.3 s, where xterm's answer is in after
// about 0.15 s and the screen is whole after 0.46 s instead of 1.9 (a terminal that answers
// nothing gets it 0.3 s later).
constexpr int QUESTIONS_AND_ANSWERS_BYTES = 150;
constexpr std::chrono::milliseconds SLOW_LINE_IDENTITY_WAIT{1000};
// Ctrl+L, the form feed character.
constexpr PcKey REPAINT_KEY = ordinary_key(0x0c);

// How the program ends: with a status, by a signal, or after output that could not be
// written.
struct WayOut {
    enum class Kind { status, signal, write_error };
    Kind kind;
    // The status, the signal's number or the failed write's errno.
    int value;

    static WayOut with_status(int status) { return {Kind::status, status}; }
    static WayOut by_signal(int sig) { return {Kind::signal, sig}; }
    static WayOut after_write_error(int error) { return {Kind::write_error, error}; }
};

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
    TerminalHost(int input_fd, int output_fd, const TerminalProfile& profile);

    void read_pending_input() override;
    bool wait_for_input(WaitLimit limit) override;
    void show_screen() override;
    HostClock::time_point now() override { return HostClock::now(); }

  protected:
    void end_program(int status) override;

  private:
    bool is_interactive() override { return tty_.input_is_terminal() && tty_.output_is_terminal(); }

    // Every way out: the terminal given back first, then the program's last work, then
    // the end the way asks for.
    [[noreturn]] void leave(WayOut way);
    // Writes the restore string (once: only after output) and leaves raw mode; returns
    // the errno of a failed write, else 0 (a terminal that takes nothing is not waited for).
    int give_back_terminal();
    void take_restore_answers();
    // Writes a frame; output that cannot be written ends the program, saying why.
    void write_frame(const std::string& bytes);
    // What the terminal gets on the way out: the restore, and where the terminal shows the
    // too-small notice, the notice erased.
    std::string closing() const;
    // The answers or the notice changed what the terminal must get back: a crash handler
    // gets it too.
    void publish_restore_string();
    // LF moves straight down: the output modes keep CR apart and the terminal does too.
    bool line_feed_keeps_column() const {
        return profile_.line_feed_keeps_column && tty_.line_feed_keeps_column();
    }
    // Hands decoded keys to the console and answers to the conversation; returns whether
    // any keys were queued.
    bool take_decoded(DecodedInputs& decoded);
    void advance_decoder();
    void mark_input_ended();
    bool read_input(bool* took_bytes = nullptr);
    void take_keys_typed_before_resize();
    void await_answers();
    // Reads the answers until the one telling which terminal this is, for a moment.
    void await_identity();
    // Ends with status once the answers were waited for, or by a signal that came meanwhile.
    [[noreturn]] void leave_after_answers(int status);
    bool handle_signal_events();
    // What the terminal carries beyond every terminal's sequences: as its answer said, or
    // as the Linux console is known to be (it is asked nothing).
    TerminalRepertoire repertoire() const;
    bool input_readable(int timeout_ms);

    Tty tty_;
    TerminalProfile profile_;
    Answers answers_;
    Presenter presenter_;
    // Keys from a pipe or a file come with no timing to tell Esc from Alt by.
    KeyDecoder decoder_{HostClock::now(),
                        tty_.input_is_terminal() ? KeyTiming::typed : KeyTiming::untimed};
    TerminalSize terminal_size_;
    // The size the last frame was drawn for: what the user saw while typing the keys read now.
    TerminalSize shown_size_;
    int output_fd_;
    bool setup_needed_ = true;
    // Something was sent that the restore string undoes.
    bool output_touched_ = false;
    bool input_ended_ = false;
    // Set once q, Q or Ctrl+C under the notice ends the program: no key counts after it.
    bool leaving_from_notice_ = false;
};

// Questions go only to a terminal that is both the keyboard and the screen: only there can
// the answers come back. The Linux console would print them, and Eterm answers none.
TerminalHost::TerminalHost(int input_fd, int output_fd, const TerminalProfile& profile)
    : tty_(input_fd, output_fd), profile_(profile),
      answers_(profile.answers_questions && tty_.input_is_terminal() && tty_.output_is_terminal(),
               profile.cursor_dialect()),
      output_fd_(output_fd) {
    publish_restore_string();
    install_signal_handlers();
    // Keys typed while the program was starting count, as the PC's keyboard buffer kept
    // them and as a shell user expects.
    tty_.enter_raw_mode(Tty::TypedAhead::kept);
    terminal_size_ = tty_.size();
    shown_size_ = terminal_size_;
    presenter_.invalidate();
    presenter_.set_cursor_dialect(profile_.cursor_dialect());
    presenter_.set_erase_uses_background(profile_.erase_uses_background);
    presenter_.set_column_and_row_addressing(profile_.column_and_row_addressing);
    decoder_.set_ss3_arrows_plain(profile_.ss3_arrows_plain);
    presenter_.set_line_feed_keeps_column(line_feed_keeps_column());
    presenter_.set_repertoire(repertoire());
}

TerminalRepertoire TerminalHost::repertoire() const {
    TerminalRepertoire carried = answers_.repertoire();
    // The console's DECSC/DECRC keep the place and the colours (its suite runs the game's
    // Runs on it); it has no REP.
    if (profile_.linux_console) carried.saved_cursor = true;
    return carried;
}

std::string TerminalHost::closing() const {
    std::string bytes = answers_.restore();
    if (presenter_.notice_shown()) bytes += ERASE_NOTICE;
    return bytes;
}

void TerminalHost::publish_restore_string() {
    publish_restore(output_fd_, closing());
}

int TerminalHost::give_back_terminal() {
    int error = 0;
    if (output_touched_) {
        // Off first: a crash from here on must not write the restore a second time.
        output_touched_ = false;
        arm_emergency_restore(false);
        const WriteOutcome written = tty_.write_all(closing(), Patience::a_moment);
        if (written.end == WriteOutcome::End::failed) error = written.error;
        if (error == 0) take_restore_answers();
    }
    tty_.leave_raw_mode();
    return error;
}

// A host that answers colour sets answers the restore's too: read for a moment, so its
// answers never reach the shell. Keys typed meanwhile go with them.
void TerminalHost::take_restore_answers() {
    int due = answers_.restore_answers();
    const HostClock::time_point give_up = HostClock::now() + ANSWER_WAIT;
    while (due > 0 && !input_ended_ && pending_terminate_signal() == 0) {
        const HostClock::duration left = give_up - HostClock::now();
        if (left <= HostClock::duration::zero() || !input_readable(poll_timeout(left))) break;
        char buffer[READ_CHUNK];
        const ssize_t n = read(tty_.input_fd(), buffer, sizeof buffer);
        if (n <= 0) break;
        DecodedInputs decoded;
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), decoded);
        for (const DecodedInput& item : decoded) {
            if (std::holds_alternative<TerminalAnswer>(item)) --due;
        }
    }
}

void TerminalHost::leave(WayOut way) {
    const int error = give_back_terminal();
    // Closing bytes that cannot be written fail the program as any other write does.
    if (way.kind == WayOut::Kind::status && error != 0) way = WayOut::after_write_error(error);
    if (way.kind == WayOut::Kind::write_error) {
        // In a pipeline whose reader has gone, the end programs get from SIGPIPE; a terminal
        // that has hung up refuses writes before the program has read its end.
        if (way.value == EPIPE) way = WayOut::by_signal(SIGPIPE);
        if (way.value == EIO && tty_.output_is_terminal()) way = WayOut::by_signal(SIGHUP);
    }
    switch (way.kind) {
    case WayOut::Kind::signal:
        // The signal's own end, so the one who started the program sees it killed.
        run_exit_hook();
        die_by_signal(way.value);
    case WayOut::Kind::write_error:
        if (!tty_.output_shares_error_file()) {
            std::fprintf(stderr, "textlife: cannot write to the terminal: %s\n",
                         std::strerror(way.value));
        }
        finish_program(1);
    case WayOut::Kind::status:
        break;
    }
    finish_program(way.value);
}

void TerminalHost::write_frame(const std::string& bytes) {
    const WriteOutcome written = tty_.write_all(bytes, Patience::until_written);
    if (written.end == WriteOutcome::End::written) return;
    // Already on the way out by a signal: that stays the way out.
    if (const int sig = pending_terminate_signal()) leave(WayOut::by_signal(sig));
    leave(WayOut::after_write_error(written.error));
}

bool TerminalHost::take_decoded(DecodedInputs& decoded) {
    std::vector<PcKey> keys;
    bool restore_changed = false;
    for (const DecodedInput& item : decoded) {
        if (const PcKey* key = std::get_if<PcKey>(&item)) {
            keys.push_back(*key);
            // Ctrl+L is the key terminal programs repaint on: whatever else the terminal
            // shows now, the next frame draws the whole screen. The key still goes on to the
            // game as every other key does.
            if (*key == REPAINT_KEY) presenter_.invalidate();
        } else {
            if (answers_.take(std::get<TerminalAnswer>(item).bytes)) restore_changed = true;
            // Where the terminal can neither tell nor give back its cursor's shape, the user's
            // own stays, unless a frame has changed it already: then the reset is the nearest
            // to it there is.
            if (answers_.shape_unresettable() && !presenter_.cursor_shape_sent()) {
                presenter_.leave_cursor_shape_alone();
                if (answers_.leave_shape_alone()) restore_changed = true;
            }
            if (!answers_.pending()) decoder_.answers_in();
            presenter_.set_repertoire(repertoire());
        }
    }
    decoded.clear();
    if (restore_changed) publish_restore_string();
    // Only keys are judged by the screen shown: an advance or an answer alone needs no
    // look at the terminal's size.
    if (leaving_from_notice_ || keys.empty()) return false;
    // While the notice stands the user cannot see what a key would do, so typed keys never
    // reach the hidden game; q, Q and Ctrl+C end the program at once, whatever it was doing.
    // Until the grown terminal is drawn the user still sees the notice, so a key read late,
    // on a busy machine, counts only if the screen shown fits. The size is measured now as
    // well: a resize may have come with these keys, its signal not yet handled.
    if (tty_.input_is_terminal() && (!screen_fits(shown_size_) || !screen_fits(tty_.size()))) {
        for (PcKey key : keys) {
            if (!leaves_notice(key)) continue;
            leaving_from_notice_ = true;
            leave_after_answers(0);
        }
        return false;
    }
    for (PcKey key : keys)
        queue_key(key);
    return true;
}

void TerminalHost::show_screen() {
    std::string bytes;
    if (setup_needed_) {
        const bool awaited_before = answers_.pending();
        bytes += answers_.take_setup();
        setup_needed_ = false;
        output_touched_ = true;
        arm_emergency_restore(true);
        // This setup asked the questions: the decoder hears the answers from now, and the
        // frame waits a moment for the one that says which terminal this is.
        if (answers_.pending() && !awaited_before) {
            decoder_.expect_answers(HostClock::now());
            write_frame(bytes);
            bytes.clear();
            await_identity();
        }
    }
    bytes += answers_.take_answer_setup();
    const bool notice_was_shown = presenter_.notice_shown();
    bytes += presenter_.frame(screen(), terminal_size_);
    if (presenter_.notice_shown() != notice_was_shown) publish_restore_string();
    clear_pending_bells();
    if (!bytes.empty()) write_frame(bytes);
    shown_size_ = terminal_size_;
}

// Lets the decoder know the time, so a lone Esc becomes a key.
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

// Reads one chunk of input that poll() reported; returns whether any keys were queued, and
// tells whether any bytes came.
bool TerminalHost::read_input(bool* took_bytes) {
    char buffer[READ_CHUNK];
    ssize_t n = read(tty_.input_fd(), buffer, sizeof buffer);
    if (took_bytes) *took_bytes = n > 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if ((n == 0 || (n < 0 && errno == EIO)) && tty_.input_is_terminal()) {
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

// The bytes sent before a resize was acted on were typed at the screen then shown: they
// are judged by that screen, before the new size is drawn. A busy program may see the
// signal before it reads them, and the kernel may hand a pseudo-terminal's bytes on after
// the signal that followed them: poll() does not wait for that, but a read does, and a
// non-blocking one stops once nothing is left.
void TerminalHost::take_keys_typed_before_resize() {
    if (input_ended_ || !tty_.input_is_terminal()) return;
    const int fd = tty_.input_fd();
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
    bool took_bytes = true;
    for (int chunk = 0; chunk < MAX_CHUNKS_BEFORE_RESIZE && took_bytes && !input_ended_; ++chunk)
        read_input(&took_bytes);
    fcntl(fd, F_SETFL, flags);
}

// Answers still on their way when the program ends would be typed into the shell after
// it: they are read for a moment first, and the restore gives back what they tell. Only
// while one can still come: a terminal that has said nothing for long says nothing more.
// A signal cuts the wait short.
void TerminalHost::await_answers() {
    const HostClock::time_point give_up = HostClock::now() + ANSWER_WAIT;
    while (answers_.pending() && !input_ended_ && pending_terminate_signal() == 0) {
        const HostClock::time_point until = std::min(give_up, decoder_.answer_due_until());
        const HostClock::duration left = until - HostClock::now();
        if (left <= HostClock::duration::zero()) break;
        if (input_readable(poll_timeout(left))) read_input();
    }
}

void TerminalHost::await_identity() {
    HostClock::duration wait = IDENTITY_WAIT;
    if (const std::optional<int> baud = tty_.slow_line_baud()) {
        // Ten bits a byte on the line.
        const std::chrono::milliseconds round_trip{QUESTIONS_AND_ANSWERS_BYTES * 10 * 1000 / *baud};
        wait = std::min<HostClock::duration>(SLOW_LINE_IDENTITY_WAIT, 2 * round_trip);
    }
    const HostClock::time_point give_up = HostClock::now() + wait;
    while (answers_.identity_pending() && !input_ended_ && pending_terminate_signal() == 0) {
        const HostClock::duration left = give_up - HostClock::now();
        if (left <= HostClock::duration::zero()) break;
        if (input_readable(poll_timeout(left))) read_input();
    }
}

void TerminalHost::leave_after_answers(int status) {
    await_answers();
    // A signal in the wait for the answers ends the program by that signal.
    if (const int sig = pending_terminate_signal()) leave(WayOut::by_signal(sig));
    leave(WayOut::with_status(status));
}

// Acts on what the signal handlers left. Returns true when something happened.
bool TerminalHost::handle_signal_events() {
    bool any = false;
    int sig = 0;
    for (SignalEvent event = take_signal_event(sig); event != SignalEvent::none;
         event = take_signal_event(sig)) {
        any = true;
        switch (event) {
        case SignalEvent::terminate:
            // At once: answers on their way are not waited for.
            show_screen();
            leave(WayOut::by_signal(sig));
        case SignalEvent::suspend:
            // Returns once the program is continued, in raw mode again.
            give_back_terminal();
            tty_.suspend();
            setup_needed_ = true;
            terminal_size_ = tty_.size();
            presenter_.invalidate();
            presenter_.set_line_feed_keeps_column(line_feed_keeps_column());
            break;
        case SignalEvent::resumed:
            // Continued after a stop that was not ours: the terminal may have been reset.
            tty_.enter_raw_mode(Tty::TypedAhead::kept);
            setup_needed_ = true;
            presenter_.set_line_feed_keeps_column(line_feed_keeps_column());
            [[fallthrough]];
        case SignalEvent::resize:
            take_keys_typed_before_resize();
            terminal_size_ = tty_.size();
            presenter_.invalidate();
            break;
        case SignalEvent::none:
            break;
        }
    }
    return any;
}

bool TerminalHost::input_readable(int timeout_ms) {
    pollfd fds[2] = {{tty_.input_fd(), POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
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
    handle_signal_events();
    if (input_ended_) return;
    while (input_readable(0)) {
        if (read_input() || input_ended_) break;
    }
    if (decoder_.has_partial()) advance_decoder();
}

bool TerminalHost::wait_for_input(WaitLimit limit) {
    const auto deadline = HostClock::now() + limit.value_or(HostClock::duration::zero());
    for (;;) {
        if (handle_signal_events()) {
            show_screen();
            return true;
        }
        if (input_ended_) return key_pending();
        show_screen();
        // Keys typed while the first frame waited for the terminal's answer.
        if (key_pending()) return true;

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
    leave_after_answers(status);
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

void start_terminal() {
    fill_closed_standard_descriptors();
    const TerminalProfile profile = terminal_profile_from_environment();
    // Nothing is touched on a terminal that would show every frame as garbage.
    if (profile.dumb && isatty(STDOUT_FILENO)) {
        std::fputs("textlife: a dumb terminal (TERM=dumb) cannot show the screen; run it in a "
                   "terminal that moves the cursor and shows colours\n",
                   stderr);
        std::exit(1);
    }
    static TerminalHost host(STDIN_FILENO, STDOUT_FILENO, profile);
    set_console_host(&host);
}
