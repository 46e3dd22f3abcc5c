// Fatal console errors and the fatal stop that ends the program after them.
#include "console/fatal.hpp"

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/text_screen.hpp"

#include <chrono>
#include <string>

namespace {
// How long the stop lets the user read the message before it takes a key.
constexpr auto FATAL_PAUSE = std::chrono::milliseconds(500);

void pause_then_drop_typed_ahead(ConsoleHost& host) {
    host.show_screen();
    const auto until = host.now() + FATAL_PAUSE;
    for (auto now = host.now(); now < until; now = host.now()) {
        if (!host.wait_for_input(until - now)) break;
    }
    host.read_pending_input();
    drop_pending_keys();
}
} // namespace

void fatal_stop() {
    ConsoleHost& host = console_host();
    if (host.is_interactive()) {
        end_line();
        write_text("Hit any key to return to system");
        pause_then_drop_typed_ahead(host);
        // One key, not echoed; the end of input counts as a key here.
        while (!key_pending() && host.wait_for_input(std::nullopt)) {
        }
        drop_pending_keys();
        end_line();
    }
    host.show_screen();
    host.exit_program(0);
}

void fatal_console_error(std::string_view message, std::string_view where) {
    if (screen().column != 1) end_line();
    std::string text(message);
    text += " in ";
    text += where;
    write_text_line(text);
    fatal_stop();
}
