// The harness's terminal side: typing keys, taking the program's output into the byte log
// and the emulator, and waiting on what the screen shows or the program does.
#include "game_terminal.hpp"

#include "console/cp437.hpp"
#include "spelled_bytes.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using Duration = GameTerminal::Duration;
using clock_type = std::chrono::steady_clock;

// Waiting is built on collect_output(), which polls the terminal and the job-event descriptor,
// appends what it reads to output_, and records when output first came and when it ended. The wait
// methods repeat one cycle: test the condition, give up if the deadline has passed, else collect
// again for at most LOOK_AGAIN. output_ only grows here, and screen() feeds the emulator the part
// beyond shown_ when a condition or a failure message looks at it. Wait loops that use deadline()
// call it afresh on each pass, because the program's first output can move the result.
constexpr std::size_t READ_CHUNK = 65536;
// The longest a wait sleeps before it looks again; output and job events wake it at once.
constexpr Duration LOOK_AGAIN{50};
// The bytes of output a failed wait shows, spelled out, from the end of the log.
constexpr std::size_t SHOWN_TAIL = 160;

// Writes to the program's input. A pipe whose reader has gone gives EPIPE, not the SIGPIPE
// that would end the whole test run.
ssize_t write_keys(int fd, std::string_view bytes) {
    sigset_t pipe_signal;
    sigset_t old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // SIGPIPE must be blocked before the write, so that a broken pipe leaves the signal pending
    // instead of delivering it.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // The calls below may change errno, so the write's own value is kept here and put back before
    // returning; send_keys() decides by it.
    const int error = errno;
    if (n < 0 && error == EPIPE) {
        const timespec none{};
        // Takes the pending SIGPIPE with a zero timeout. Left pending, it would be delivered as
        // soon as the old mask is restored.
        sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = error;
    return n;
}

// The time left as a timeout for poll(), never negative: poll() would take a negative value as
// "wait forever". With 3 s left and at_most 50 ms this gives 50; with the time already past it
// gives 0.
int milliseconds_until(clock_type::time_point when, Duration at_most) {
    const auto left = std::chrono::duration_cast<Duration>(when - clock_type::now());
    return static_cast<int>(std::clamp(left, Duration{0}, at_most).count());
}

std::string seconds_of(Duration limit) {
    std::ostringstream out;
    out << static_cast<double>(limit.count()) / 1000.0 << " s";
    return out.str();
}

std::string name_of(JobEvent::Kind kind) {
    switch (kind) {
    case JobEvent::started:
        return "started";
    case JobEvent::stopped:
        return "stopped";
    case JobEvent::continued:
        return "continued";
    case JobEvent::exited:
        return "exited";
    case JobEvent::killed:
        return "killed";
    }
    // Reached only for a value that is none of the enumerators.
    return "?";
}

// The text as the screen shows it, one character per cell.
std::vector<char32_t> cells_of(std::string_view text) {
    // Decodes UTF-8, which the text is expected to be, so that comparison goes by cell and not by
    // byte. For example C3 A9 has length 2: C3 & 1F is 3, and (3 << 6) | 29 gives E9, one cell for
    // two bytes.
    std::vector<char32_t> cells;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t code = length == 1   ? byte
                        : length == 2 ? byte & 0x1Fu
                        : length == 3 ? byte & 0x0Fu
                                      : byte & 0x07u;
        // The size check keeps a sequence cut off at the end of the text from being read past its
        // end.
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
            code = (code << 6) |
                   (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        cells.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return cells;
}

} // namespace

// Before any output the later of two times counts: a 10 s wait begun 2 s after the start may last
// until 60 s after it. If the first output then comes at 30 s, the next call gives 30 + 10 = 40 s.
// A wait begun after the first output simply gets its limit.
clock_type::time_point GameTerminal::deadline(clock_type::time_point started,
                                              Duration limit) const {
    // Until the program has written anything, it is still starting, however long that takes.
    if (!first_output_) return std::max(started + limit, started_ + START_LIMIT);
    return std::max(started, *first_output_) + limit;
}

AssertionResult GameTerminal::failed(std::string_view what, Duration limit) const {
    AssertionResult result = AssertionFailure();
    // A program that never wrote is reported by its whole running time, since the limit passed in
    // is not what ended such a wait.
    if (!first_output_) {
        const auto since_start = std::chrono::duration_cast<Duration>(clock_type::now() - started_);
        result << "the program wrote nothing in the " << seconds_of(since_start)
               << " since it started, waiting for " << what << "\n";
    } else {
        result << "waited " << seconds_of(limit) << " for " << what << "\n";
    }
    result << dump();
    // Capped at the log's size so that the subtraction in substr() cannot wrap around when the log
    // is short.
    const std::size_t tail = std::min(output_.size(), SHOWN_TAIL);
    result << "the last " << tail << " of " << output_.size() << " bytes of output: "
           << spelled(std::string_view(output_).substr(output_.size() - tail)) << "\n";
    return result;
}

std::size_t GameTerminal::collect_output(int timeout_ms) {
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    if (master_fd_ >= 0 && !output_ended_) fds[count++] = {master_fd_, POLLIN, 0};
    // A job event ends the wait as output does.
    const nfds_t events_at = count;
    if (events_fd_ >= 0) fds[count++] = {events_fd_, POLLIN, 0};
    if (poll(count > 0 ? fds.data() : nullptr, count, timeout_ms) <= 0) return 0;
    if (events_at < count && fds[events_at].revents != 0) read_job_events();
    if (master_fd_ < 0 || output_ended_) return 0;

    std::size_t total = 0;
    std::array<char, READ_CHUNK> buffer;
    for (;;) {
        const ssize_t n = ::read(master_fd_, buffer.data(), buffer.size());
        if (n > 0) {
            if (!first_output_) first_output_ = clock_type::now();
            output_.append(buffer.data(), static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            if (answerer_) answerer_->saw_output(output_);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the program's side has closed it and all it wrote is read.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) output_ended_ = true;
        return total;
    }
}

std::size_t GameTerminal::pump(Duration timeout) {
    return collect_output(static_cast<int>(timeout.count()));
}

AssertionResult GameTerminal::send_keys(std::string_view keys, Duration limit) {
    const auto started = clock_type::now();
    const std::size_t all = keys.size();
    while (!keys.empty()) {
        if (input_fd_ < 0) {
            return AssertionFailure() << "keys sent with the program's input closed";
        }
        const ssize_t n = write_keys(input_fd_, keys);
        if (n > 0) {
            // A write may take only part of the keys; the rest goes in the next pass.
            keys.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return AssertionFailure() << "keys not written: " << std::strerror(errno);
        }
        const auto end = deadline(started, limit);
        if (clock_type::now() >= end) {
            return failed("the program to take " + std::to_string(keys.size()) + " of " +
                              std::to_string(all) + " bytes of keys",
                          limit);
        }
        // The program is not reading yet; take its output meanwhile so it can go on.
        std::array<pollfd, 2> fds{{{input_fd_, POLLOUT, 0}, {master_fd_, POLLIN, 0}}};
        // When keys go into the terminal itself, one entry watches both directions. A separate
        // pipe needs the second entry for output, unless that has ended.
        const nfds_t count = input_fd_ != master_fd_ && master_fd_ >= 0 && !output_ended_ ? 2 : 1;
        if (input_fd_ == master_fd_ && !output_ended_) fds[0].events |= POLLIN;
        poll(fds.data(), count, milliseconds_until(end, LOOK_AGAIN));
        // The poll above has done the waiting, so this only takes what is ready.
        collect_output(0);
    }
    // What arrived while writing is taken now, so waits see it.
    collect_output(0);
    return AssertionSuccess();
}

AssertionResult GameTerminal::wait_for(std::string_view what,
                                       const std::function<bool(const VtermScreen&)>& done,
                                       Duration limit) {
    const auto started = clock_type::now();
    for (;;) {
        // Tested before the deadline, so a condition that already holds succeeds even with a zero
        // limit, and output from the last sleep still counts.
        if (done(screen())) return AssertionSuccess();
        if (output_ended_) {
            collect_output(0);
            if (done(screen())) return AssertionSuccess();
            return failed(std::string(what) + " (no more output can come)", limit);
        }
        const auto end = deadline(started, limit);
        if (clock_type::now() >= end) return failed(what, limit);
        collect_output(milliseconds_until(end, LOOK_AGAIN));
    }
}

AssertionResult GameTerminal::wait_for_text(int row, int col, std::string_view text,
                                            Duration limit) {
    // Decoded once, outside the condition, which runs again on each look.
    const std::vector<char32_t> wanted = cells_of(text);
    return wait_for(
        "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " +
            std::to_string(col),
        [&](const VtermScreen& s) {
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                const int at = col + static_cast<int>(i);
                // Text that would run past the right edge does not match; it is not looked for on
                // the next row.
                if (at > s.columns() || s.character(row, at) != wanted[i]) return false;
            }
            return true;
        },
        limit);
}

// Searches row by row, so text broken across two rows is not found.
AssertionResult GameTerminal::wait_for_text(std::string_view text, Duration limit) {
    return wait_for(
        "\"" + std::string(text) + "\" anywhere on the screen",
        [&](const VtermScreen& s) {
            for (int row = 1; row <= s.rows(); ++row) {
                if (s.row_text(row).find(text) != std::string::npos) return true;
            }
            return false;
        },
        limit);
}

AssertionResult GameTerminal::wait_for_row(int row, std::string_view text, Duration limit) {
    return wait_for(
        "row " + std::to_string(row) + " to read exactly \"" + std::string(text) + "\"",
        [&](const VtermScreen& s) { return s.trimmed_row_text(row) == text; }, limit);
}

AssertionResult GameTerminal::wait_for_output(std::string_view bytes, std::size_t from,
                                              Duration limit) {
    const auto started = clock_type::now();
    const auto seen = [&] {
        // The log may still be shorter than from, and substr() would throw then. A match must
        // begin at from or later: passing the log's size taken before sending keys rules out
        // earlier copies of the same bytes.
        return output_.size() >= from &&
               std::string_view(output_).substr(from).find(bytes) != std::string_view::npos;
    };
    for (;;) {
        if (seen()) return AssertionSuccess();
        const auto end = deadline(started, limit);
        if (output_ended_ || clock_type::now() >= end) {
            return failed("the bytes " + spelled(bytes) + " in the output from byte " +
                              std::to_string(from),
                          limit);
        }
        collect_output(milliseconds_until(end, LOOK_AGAIN));
    }
}

AssertionResult GameTerminal::wait_for_quiet(Duration quiet, Duration limit) {
    const auto started = clock_type::now();
    // Silence is counted from the call, not from output seen earlier. With quiet at 200 ms and
    // output taken at 150 ms, the wait succeeds at about 350 ms.
    auto last_output = started;
    for (;;) {
        const auto now = clock_type::now();
        if (now - last_output >= quiet || output_ended_) return AssertionSuccess();
        const auto end = deadline(started, limit);
        if (now >= end) {
            return failed("the output to stop for " + std::to_string(quiet.count()) + " ms", limit);
        }
        // Sleeps until the quiet period would be complete or the limit is reached, whichever is
        // sooner.
        if (collect_output(milliseconds_until(std::min(last_output + quiet, end), LOOK_AGAIN)) >
            0) {
            last_output = clock_type::now();
        }
    }
}

AssertionResult GameTerminal::wait_for_answers(Duration limit) {
    if (!answerer_) return AssertionFailure() << "this terminal answers nothing";
    const auto started = clock_type::now();
    while (!answerer_->idle()) {
        const auto end = deadline(started, limit);
        if (clock_type::now() >= end) return failed("the terminal's answers to be written", limit);
        collect_output(milliseconds_until(end, LOOK_AGAIN));
    }
    // What the last answers brought is taken too.
    collect_output(0);
    return AssertionSuccess();
}

std::size_t GameTerminal::answer_bytes_written() {
    return answerer_ ? answerer_->written() : 0;
}

std::string GameTerminal::left_for_the_shell() {
    if (answerer_) {
        // The program's last output may have brought answers (a host answering the restore's
        // colour sets): they are written before the terminal is looked at.
        collect_output(0);
        EXPECT_TRUE(wait_for_answers());
    }
    if (master_fd_ < 0) return "";
    // The terminal's own side, opened as the shell would read it: in canonical mode a line
    // without its end cannot be read, so the look is taken in raw mode, then undone.
    const char* name = ptsname(master_fd_);
    const int fd = name ? ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        ADD_FAILURE() << "cannot open the terminal: " << std::strerror(errno);
        return "";
    }
    termios modes{};
    tcgetattr(fd, &modes);
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    std::string left;
    std::array<char, READ_CHUNK> buffer;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        left.append(buffer.data(), static_cast<std::size_t>(n));
    tcsetattr(fd, TCSANOW, &modes);
    ::close(fd);
    return left;
}

// The deadline covers only the program's end. Draining afterwards has its own WAIT_LIMIT, and
// running out of that still returns true, as when another process keeps the terminal open.
bool GameTerminal::await_exit(clock_type::time_point deadline) {
    while (!check_exit()) {
        if (clock_type::now() >= deadline) return false;
        // Taking the output doubles as the pause between looks (a plain sleep once there is
        // none), and keeps the program from blocking on a full terminal while it ends.
        // Without job events nothing tells of the end: look often.
        collect_output(milliseconds_until(deadline, job_control_ ? LOOK_AGAIN : Duration{5}));
    }
    // The program's last frame may still be on its way through the terminal; the end of the
    // output comes once everything holding the program's side has closed it.
    const auto drain_deadline = clock_type::now() + WAIT_LIMIT;
    while (!output_ended_ && master_fd_ >= 0 && clock_type::now() < drain_deadline)
        collect_output(milliseconds_until(drain_deadline, LOOK_AGAIN));
    return true;
}

AssertionResult GameTerminal::wait_for_exit(Duration limit) {
    // The deadline is fixed here, at the call; output that first comes later does not move it.
    if (await_exit(deadline(clock_type::now(), limit))) return AssertionSuccess();
    return failed("the program to end", limit);
}

AssertionResult GameTerminal::wait_for_job_event(JobEvent::Kind kind, Duration limit) {
    const auto started = clock_type::now();
    for (;;) {
        read_job_events();
        if (!job_events_.empty()) {
            // The oldest event is consumed whether it matches or not, and a mismatch fails at
            // once. Tests therefore have to wait for events in the order they happen.
            last_event_ = job_events_.front();
            job_events_.pop_front();
            if (last_event_->kind == kind) return AssertionSuccess();
            return AssertionFailure()
                   << "the stand-in shell saw the program " << describe(last_event_)
                   << ", waiting for it to be " << name_of(kind) << "\n"
                   << dump();
        }
        const auto end = deadline(started, limit);
        if (events_fd_ < 0 || clock_type::now() >= end) {
            // Cleared so that last_job_event() does not return an event from an earlier wait.
            last_event_.reset();
            return failed("the stand-in shell to see the program " + name_of(kind), limit);
        }
        collect_output(milliseconds_until(end, LOOK_AGAIN));
    }
}

const VtermScreen& GameTerminal::screen() const {
    // Each byte is fed once, in order: with shown_ at 100 and 130 bytes logged, the last 30 go in.
    // The members changed here are mutable, so const methods such as dump() see the current screen
    // too.
    if (shown_ < output_.size()) {
        screen_->feed(std::string_view(output_).substr(shown_));
        shown_ = output_.size();
    }
    return *screen_;
}

void GameTerminal::feed_screen(std::string_view bytes) {
    // Called for its effect: program output not yet shown must reach the emulator before these
    // bytes, or the two would appear in the wrong order. output_ and shown_ stay as they are.
    screen();
    screen_->feed(bytes);
}

std::string GameTerminal::text_at(int row, int col, int length) const {
    const VtermScreen& s = screen();
    std::string out;
    // Stops at the right edge, so the result may hold fewer than length cells.
    for (int at = col; at < col + length && at <= s.columns(); ++at)
        append_utf8(out, s.character(row, at));
    return out;
}

std::string GameTerminal::dump() const {
    const VtermScreen& s = screen();
    std::ostringstream out;
    out << "screen (" << s.columns() << "x" << s.rows() << "), cursor "
        << (s.cursor_visible() ? "shown" : "hidden") << " at row " << s.cursor_row() << ", column "
        << s.cursor_column();
    // Present only once the program's end has been recorded, so a failed wait shows whether it was
    // waiting on a program already gone.
    if (status_) out << "; the program ended with " << describe(*status_);
    out << ":\n";
    for (int row = 1; row <= s.rows(); ++row)
        out << (row < 10 ? " " : "") << row << "|" << s.trimmed_row_text(row) << "\n";
    return out.str();
}
