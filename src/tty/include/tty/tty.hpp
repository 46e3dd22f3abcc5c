// The terminal as the program's two file descriptors: raw mode set and given back exactly,
// the one write_all that every byte to the terminal goes through, its size, and a stop.
#pragma once

#include "output/presenter.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <termios.h>

// How long a write waits for a terminal that takes nothing, when it does not wait forever.
inline constexpr std::chrono::milliseconds TERMINAL_PATIENCE{200};

// How long write_all waits for a terminal that has stopped taking bytes.
enum class Patience {
    // As long as it takes; only an ending signal cuts the wait to TERMINAL_PATIENCE.
    until_written,
    // TERMINAL_PATIENCE for each wait: the closing bytes of a program on its way out.
    a_moment,
};

struct WriteOutcome {
    enum class End {
        written, // every byte
        gave_up, // the terminal took nothing for the wait that patience allows
        failed,  // write(2) failed; error holds its errno
    };
    End end = End::written;
    int error = 0;
    std::size_t bytes_written = 0;
};

class Tty {
  public:
    // Asks once whether each descriptor is a terminal (a terminal that hangs up later no
    // longer answers as one; one that has hung up already still counts as one) and saves the input
    // terminal's modes, for a crash handler too.
    Tty(int input_fd, int output_fd);
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int input_fd() const { return input_fd_; }
    bool input_is_terminal() const { return input_terminal_; }
    bool output_is_terminal() const { return output_terminal_; }

    // What happens to keys typed and not yet read when raw mode begins.
    enum class TypedAhead { dropped, kept };
    // Raw mode: bytes as they come, no echo, no signals from keys, no output processing.
    void enter_raw_mode(TypedAhead typed);
    // The saved modes back, exactly; keys typed and not read are dropped, so they do not
    // spill into the shell.
    void leave_raw_mode();
    bool in_raw_mode() const { return raw_; }

    // Writes every byte, retrying short writes and interruptions, as patience allows.
    WriteOutcome write_all(std::string_view bytes, Patience patience);

    // The terminal's size; 80x25 for output that is no terminal (a file, a pipe).
    TerminalSize size() const;
    // False where the output modes turn LF into CR LF (output to a terminal not in raw
    // mode: raw mode turns output processing off only on the terminal that is read).
    bool line_feed_keeps_column() const;
    // The output line's speed in baud where the terminal says it is a slow one (below
    // 38,400, the speed a pseudo-terminal says whatever it carries); none elsewhere.
    std::optional<int> slow_line_baud() const;
    // The output and standard error are the same file, so a failing output has nowhere to
    // say so.
    bool output_shares_error_file() const;

    // Stops the program as the suspend key asks, the modes given back first; returns when
    // the program is continued, in raw mode again with what was typed meanwhile kept.
    void suspend();

  private:
    int input_fd_;
    int output_fd_;
    bool input_terminal_;
    bool output_terminal_;
    std::optional<termios> saved_modes_;
    bool raw_ = false;
};
