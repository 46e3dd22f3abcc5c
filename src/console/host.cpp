// The installed console host, and the host of no platform used when none is installed.
#include "console/host.hpp"

namespace {

// No terminal beneath: nothing is shown, nothing more will ever arrive.
class NoPlatform final : public ConsoleHost {
  public:
    void read_pending_input() override {}
    bool wait_for_input(WaitLimit) override { return false; }
    void show_screen() override {}
    HostClock::time_point now() override { return HostClock::now(); }
    void end_program(int status) override { finish_program(status); }
    bool is_interactive() override { return false; }
};

NoPlatform no_platform;
ConsoleHost* installed = &no_platform;

} // namespace

void set_console_host(ConsoleHost* host) {
    installed = host ? host : &no_platform;
}

ConsoleHost& console_host() {
    return *installed;
}
