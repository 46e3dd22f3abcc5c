// The program run as a job by a stand-in shell with job control, in a terminal of its own,
// so that stop and continue signals act on it as they do under a real shell.
#pragma once

#include "hostile_fixture.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

namespace hostile {

// What the stand-in shell saw happen to the program.
struct JobEvent {
    char kind;
    int value;
};
constexpr char PROGRAM_STARTED = 'P'; // value: its process id
constexpr char STOPPED = 'S';         // value: the stop signal
constexpr char CONTINUED = 'C';
constexpr char EXITED = 'X'; // value: the exit status
constexpr char KILLED = 'K'; // value: the signal

// The program as a shell with job control runs it: its parent, in the same session, is in
// another process group. Only then does a stop signal stop it; the kernel discards stops
// for a process group that has no such parent, as the program started alone in a terminal
// would be.
class JobTerminal {
  public:
    JobTerminal();
    ~JobTerminal();
    JobTerminal(const JobTerminal&) = delete;
    JobTerminal& operator=(const JobTerminal&) = delete;

    pid_t program() const { return program_; }
    VtermScreen& screen() { return screen_; }
    bool output_ended() const { return output_ended_; }
    const termios& initial_modes() const { return initial_modes_; }
    termios current_modes() const;

    void resize(int rows, int columns);
    void send(std::string_view keys);
    std::size_t pump(ms timeout);
    // The next thing the stand-in shell saw, within limit; output is shown meanwhile.
    std::optional<JobEvent> next_event(ms limit);

  private:
    pid_t shell_ = -1;
    pid_t program_ = -1;
    int master_ = -1;
    int events_ = -1;
    bool output_ended_ = false;
    bool ended_ = false;
    termios initial_modes_{};
    VtermScreen screen_;
};

std::string describe_event(const std::optional<JobEvent>& event);

} // namespace hostile
