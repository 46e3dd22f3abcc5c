// Fatal console errors and the fatal stop that ends the program after them.
#include "console/fatal.hpp"

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"
#include "console/text_screen.hpp"

#include <chrono>
#include <string>

namespace {
// How long the stop lets the user read the message before it takes a key.
constexpr int FATAL_PAUSE_MS = 500;

void pause_then_drop_typed_ahead() {
    using clock = std::chrono::steady_clock;
    host_show_screen();
    const auto until = clock::now() + std::chrono::milliseconds(FATAL_PAUSE_MS);
    for (auto now = clock::now(); now < until; now = clock::now()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        if (!host_wait_for_input(static_cast<int>(left.count()) + 1)) break;
    }
    host_read_pending_input();
    drop_pending_keys();
}
} // namespace

void fatal_stop() {
    if (host_is_interactive()) {
        end_line();
        write_text("Hit any key to return to system");
        pause_then_drop_typed_ahead();
        // One key, not echoed; the end of input counts as a key here.
        while (!key_pending() && host_wait_for_input(-1)) {
        }
        drop_pending_keys();
        end_line();
    }
    host_show_screen();
    host_exit_program(0);
}

void fatal_console_error(std::string_view message, std::string_view where) {
    if (screen().column != 1) end_line();
    std::string text(message);
    text += " in ";
    text += where;
    write_text_line(text);
    fatal_stop();
}
