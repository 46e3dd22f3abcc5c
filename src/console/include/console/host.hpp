// The platform beneath the console: reading input, waiting, showing the screen, the clock
// and ending the program. The terminal layer provides the real one; with none installed
// (as in unit tests) nothing is shown and no input arrives.
#pragma once

#include "console/exit_hook.hpp"

#include <chrono>
#include <optional>

using HostClock = std::chrono::steady_clock;
// How long a wait may last; no value: until something arrives.
using WaitLimit = std::optional<HostClock::duration>;

class ConsoleHost {
  public:
    virtual ~ConsoleHost() = default;

    // Reads whatever input has arrived, without waiting, and queues the keys it holds.
    virtual void read_pending_input() = 0;
    // Shows the screen, then sleeps until new input, a resize or a signal arrives, or until
    // the limit passes; queues the keys that arrived. Keys already queued do not cut the
    // sleep short. Returns false once input has ended (end of file, a hung-up terminal) and
    // nothing more will come.
    virtual bool wait_for_input(WaitLimit limit) = 0;
    // Shows the screen as it stands now.
    virtual void show_screen() = 0;
    // The time on the host's clock, for pauses measured by the console.
    virtual HostClock::time_point now() = 0;
    // Restores the terminal and ends the program with this status, after the exit hook.
    // Never returns.
    [[noreturn]] void exit_program(int status) {
        end_program(status);
        finish_program(status);
    }
    // True when the keyboard and the screen are both the terminal.
    virtual bool is_interactive() = 0;

  protected:
    // What exit_program does on this host; it must not return (a test's host may throw).
    virtual void end_program(int status) = 0;
};

// The host the console uses from now on; nullptr puts back the host of no platform.
void set_console_host(ConsoleHost* host);
ConsoleHost& console_host();
