// The signals that reach the program, and the one state their handlers share with the main
// loop: flags the loop takes as events, a pipe that wakes it from poll(), and the emergency
// restore a crash handler writes. The only file-scope state of the program's terminal side.
#pragma once

#include <cstddef>
#include <string_view>
#include <termios.h>

enum class SignalEvent { none, resize, terminate, suspend, resumed };

// Installs the handlers and opens the wake pipe; once, at start. A dead terminal or pipe
// shows up as EPIPE from write, not as SIGPIPE.
void install_signal_handlers();

// The descriptor that turns readable when a handler has run, for poll(); drained after.
int signal_wake_fd();
void drain_signal_wake();

// Takes the next event a handler left, or none. For terminate, signal_number is set and
// the event stays: the program is on its way out.
SignalEvent take_signal_event(int& signal_number);
// The signal that asked the program to end, or 0; lets a blocked write give up.
int pending_terminate_signal();
// The terminal hung up without a signal (its reads ended): the program ends as SIGHUP
// ends it, unless another ending signal came first.
void note_hang_up();
// Ends the program by the signal's default action, unblocked, so that the parent sees it
// killed by that signal (a shell: status 128 + sig). The terminal must be given back first.
[[noreturn]] void die_by_signal(int sig);
// Stops the program as SIGTSTP does by default; returns once it is continued.
void stop_until_continued();

// The longest restore string the emergency restore holds.
inline constexpr std::size_t RESTORE_CAPACITY = 512;

// Makes these the bytes a crash handler writes to fd, whole: copied into the buffer no
// handler can be reading, then published. A string longer than RESTORE_CAPACITY is refused
// (returns false) and the last one stays, never a cut one.
bool publish_restore(int fd, std::string_view bytes);
// The terminal modes a crash handler puts back on fd.
void publish_saved_modes(int fd, const termios& modes);
// Whether a crash handler writes the restore string: from the first output on, until the
// program has written the restore itself.
void arm_emergency_restore(bool armed);
// Async-signal-safe. Writes the published restore (when armed) and puts the saved modes
// back, the first time it is called only: two crashes at once restore once.
void emergency_restore();

// Forgets the restore, the modes and the events, so that each test starts afresh.
void reset_signal_state_for_tests();
