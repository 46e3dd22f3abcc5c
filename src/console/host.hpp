// What the console needs from the platform beneath it. The terminal layer installs these
// at start; with none installed (as in unit tests) nothing is shown and no input arrives.
#pragma once

struct ConsoleHost {
    // Reads whatever input has arrived, without waiting, and queues the keys it holds.
    void (*read_pending_input)() = nullptr;
    // Shows the screen, then sleeps until new input, a resize or a signal arrives, or until
    // timeout_ms passes (-1: no limit); queues the keys that arrived. Keys already queued
    // do not cut the sleep short. Returns false once input has ended (end of file, a
    // hung-up terminal) and nothing more will come.
    bool (*wait_for_input)(int timeout_ms) = nullptr;
    // Shows the screen as it stands now.
    void (*show_screen)() = nullptr;
    // Restores the terminal and ends the program with this status. Never returns.
    void (*exit_program)(int status) = nullptr;
    // True when the keyboard and the screen are both the terminal.
    bool (*is_interactive)() = nullptr;
};

void set_console_host(const ConsoleHost& host);

// Convenience wrappers that fall back to sensible behaviour with no host.
void host_read_pending_input();
bool host_wait_for_input(int timeout_ms);
void host_show_screen();
[[noreturn]] void host_exit_program(int status);
bool host_is_interactive();
