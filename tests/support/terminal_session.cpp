// The end-to-end harness: pumping the program's output into the emulator and waiting on it.
#include "terminal_session.hpp"

#include "terminal/cp437.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// How long waits look between checks; output wakes them at once.
constexpr TerminalSession::Duration POLL_STEP{10};
// After the program ended, output still in the terminal is read for at most this long.
constexpr TerminalSession::Duration DRAIN_LIMIT{500};

// Clamped at zero because the result ends up as a poll timeout, where a negative number would mean
// waiting forever.
TerminalSession::Duration time_left(clock_type::time_point deadline) {
    return std::max(
        TerminalSession::Duration{0},
        std::chrono::duration_cast<TerminalSession::Duration>(deadline - clock_type::now()));
}

// The text as the screen shows it, one character per cell.
std::vector<char32_t> cells_of(std::string_view text) {
    std::vector<char32_t> cells;
    // Decodes UTF-8, which the text must be: the lead byte gives the length and its low bits, and
    // each further byte adds six. For "é", bytes C3 A9, that is 3, then (3 << 6) | 0x29 = 0xE9.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t code = length == 1   ? byte
                        : length == 2 ? byte & 0x1Fu
                        : length == 3 ? byte & 0x0Fu
                                      : byte & 0x07u;
        // The size check keeps a sequence cut off at the end of the text from being read past it.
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

TerminalSession::TerminalSession(const SessionOptions& options)
    : process_(
          PtyOptions{options.program, {}, options.rows, options.columns, options.input_from_pipe}),
      screen_(options.rows, options.columns) {}

void TerminalSession::send(std::string_view keys) {
    process_.write(keys);
    // What arrived while writing goes to the emulator now, so waits see it.
    pump(Duration{0});
}

// Zero means that nothing came in time or that output has ended; callers ask output_ended() to
// tell the two apart.
std::size_t TerminalSession::pump(Duration timeout) {
    const std::string bytes = process_.read(timeout);
    screen_.feed(bytes);
    bytes_received_ += bytes.size();
    return bytes.size();
}

bool TerminalSession::settle(Duration quiet, Duration limit) {
    const auto deadline = clock_type::now() + limit;
    auto last_output = clock_type::now();
    for (;;) {
        const auto now = clock_type::now();
        // Tested before the deadline, so a screen that has gone quiet counts as settled even when
        // the limit has run out too.
        if (now - last_output >= quiet) return true;
        if (now >= deadline) return false;
        // The cast rounds down, so one unit is added: 3.7 left becomes 3, then 4, and the wait
        // ends after the quiet period instead of just short of it.
        const auto until_quiet =
            std::chrono::duration_cast<Duration>(quiet - (now - last_output)) + Duration{1};
        if (pump(std::min(until_quiet, time_left(deadline))) > 0) {
            last_output = clock_type::now();
        } else if (process_.output_ended()) {
            return true;
        }
    }
}

bool TerminalSession::wait_for(const std::function<bool(const VtermScreen&)>& done,
                               Duration limit) {
    const auto deadline = clock_type::now() + limit;
    for (;;) {
        if (done(screen_)) return true;
        if (clock_type::now() >= deadline) return false;
        // Once output has ended, pump returns without waiting, so staying in the loop would spin
        // until the limit.
        if (pump(std::min(POLL_STEP, time_left(deadline))) == 0 && process_.output_ended()) {
            return done(screen_);
        }
    }
}

// Compares only the cells the text covers, whatever else the row holds; an empty text matches at
// once.
bool TerminalSession::wait_for_text(int row, int column, std::string_view text, Duration limit) {
    const std::vector<char32_t> wanted = cells_of(text);
    return wait_for(
        [&](const VtermScreen& screen) {
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                const int at = column + static_cast<int>(i);
                // Text does not wrap: on 80 columns, three characters from column 79 would need
                // column 81, so they never match.
                if (at > screen.columns() || screen.character(row, at) != wanted[i]) return false;
            }
            return true;
        },
        limit);
}

bool TerminalSession::wait_for_row(int row, std::string_view text, Duration limit) {
    return wait_for([&](const VtermScreen& screen) { return screen.trimmed_row_text(row) == text; },
                    limit);
}

// The length counts cells, not bytes, and is cut at the right edge: column 78 with length 5 gives
// three cells on an 80-column screen.
std::string TerminalSession::text_at(int row, int column, int length) const {
    std::string out;
    for (int at = column; at < column + length && at <= screen_.columns(); ++at)
        append_utf8(out, screen_.character(row, at));
    return out;
}

std::string TerminalSession::dump() const {
    std::ostringstream out;
    out << "screen (" << screen_.rows() << "x" << screen_.columns() << "), cursor "
        << (screen_.cursor_visible() ? "shown" : "hidden") << " at row " << screen_.cursor_row()
        << ", column " << screen_.cursor_column() << ":\n";
    for (int row = 1; row <= screen_.rows(); ++row) {
        out << (row < 10 ? " " : "") << row << "|" << screen_.trimmed_row_text(row) << "\n";
    }
    return out.str();
}

// Output not yet pumped is fed to the screen at its new size, even if the program drew it for the
// old one.
void TerminalSession::resize(int rows, int columns) {
    screen_.resize(rows, columns);
    process_.resize(rows, columns);
}

std::optional<ExitStatus> TerminalSession::wait_exit(Duration limit) {
    const auto deadline = clock_type::now() + limit;
    std::optional<ExitStatus> status;
    // The process is only polled here; the waiting happens in pump, so output reaches the emulator
    // while the program is still ending.
    while (!(status = process_.wait_exit(Duration{0}))) {
        if (clock_type::now() >= deadline) return std::nullopt;
        pump(std::min(POLL_STEP, time_left(deadline)));
    }
    // The program's last frame may still sit in the terminal.
    const auto drain_deadline = clock_type::now() + DRAIN_LIMIT;
    // A descendant may hold the terminal open after the program ends, so one silent step stops the
    // drain, and the limit stops it if output keeps coming.
    while (!process_.output_ended() && clock_type::now() < drain_deadline) {
        if (pump(POLL_STEP) == 0) break;
    }
    pump(Duration{0});
    return status;
}
