// The end-to-end harness: the real program in a pseudo-terminal, its output shown by a
// terminal emulator, read back as a user sees it.
#pragma once

#include "pty_process.hpp"
#include "vterm_screen.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct SessionOptions {
    std::string program;
    int rows = 25;
    int columns = 80;
    // Keys through a pipe instead of the terminal (the screen stays the terminal).
    bool input_from_pipe = false;
};

class TerminalSession {
  public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration WAIT_LIMIT{5000};
    static constexpr Duration QUIET{100};

    explicit TerminalSession(const SessionOptions& options);

    // Types bytes as the terminal sends them for keys.
    void send(std::string_view keys);
    // Ends the program's input, when it comes from a pipe.
    void close_input() { process_.close_input(); }

    // Feeds whatever output arrives within timeout to the emulator; the number of bytes.
    std::size_t pump(Duration timeout);
    // Waits until no output has come for quiet, at most limit; false if it kept coming.
    bool settle(Duration quiet = QUIET, Duration limit = WAIT_LIMIT);
    // Pumps output until the predicate holds on the screen, at most limit.
    bool wait_for(const std::function<bool(const VtermScreen&)>& done, Duration limit = WAIT_LIMIT);
    // Waits until text stands on row from column on.
    bool wait_for_text(int row, int column, std::string_view text, Duration limit = WAIT_LIMIT);
    // Waits until the row, without trailing blanks, is exactly text.
    bool wait_for_row(int row, std::string_view text, Duration limit = WAIT_LIMIT);

    // What the screen shows. Positions are 1-based.
    std::string row_text(int row) const { return screen_.trimmed_row_text(row); }
    std::string full_row_text(int row) const { return screen_.row_text(row); }
    std::string text_at(int row, int column, int length) const;
    char32_t character(int row, int column) const { return screen_.character(row, column); }
    // PC palette numbers, as VtermScreen gives them.
    int foreground(int row, int column) const { return screen_.foreground(row, column); }
    int background(int row, int column) const { return screen_.background(row, column); }
    int cursor_row() const { return screen_.cursor_row(); }
    int cursor_column() const { return screen_.cursor_column(); }
    bool cursor_visible() const { return screen_.cursor_visible(); }
    const VtermScreen& screen() const { return screen_; }
    // Every row of the screen, numbered, for failure messages.
    std::string dump() const;

    // Resizes the terminal and the emulator together, as a terminal window does.
    void resize(int rows, int columns);

    // Pumps output until the program ends (at most limit) and the last of it is shown.
    std::optional<ExitStatus> wait_exit(Duration limit = WAIT_LIMIT);

    // All bytes received since start, and a mark to count from.
    std::size_t bytes_received() const { return bytes_received_; }
    PtyProcess& process() { return process_; }

  private:
    PtyProcess process_;
    VtermScreen screen_;
    std::size_t bytes_received_ = 0;
};

#ifdef TEXTLIFE_BINARY
// The program under test, as the build names it.
inline SessionOptions textlife_options(int rows = 25, int columns = 80) {
    return SessionOptions{TEXTLIFE_BINARY, rows, columns, false};
}
#endif
