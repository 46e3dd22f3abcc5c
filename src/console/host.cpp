// The installed console host and fallbacks for running without one.
#include "console/host.hpp"

#include <cstdlib>

namespace {
ConsoleHost installed;
}

void set_console_host(const ConsoleHost& host) { installed = host; }

void host_read_pending_input() {
    if (installed.read_pending_input) installed.read_pending_input();
}

bool host_wait_for_input(int timeout_ms) {
    if (installed.wait_for_input) return installed.wait_for_input(timeout_ms);
    // With no terminal beneath, nothing more will ever arrive.
    (void)timeout_ms;
    return false;
}

void host_show_screen() {
    if (installed.show_screen) installed.show_screen();
}

void host_exit_program(int status) {
    if (installed.exit_program) installed.exit_program(status);
    std::exit(status);
}

bool host_is_interactive() { return installed.is_interactive && installed.is_interactive(); }
