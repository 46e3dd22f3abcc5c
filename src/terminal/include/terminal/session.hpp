// The terminal session: raw mode and its exact undoing on every way out, and the signals
// that reach the program. Handlers only set flags, wake the main loop, or (for a crash)
// make one write of the ready-made restore string before the signal takes its course.
#pragma once

#include <string>
#include <string_view>

// Whether the first setup asks the terminal about itself; its answers come in with the keys,
// so a program that reads the raw bytes asks nothing.
enum class TerminalQuestions { ask, none };

// Saves the terminal modes, enters raw mode and installs the signal handlers.
void start_session(TerminalQuestions questions = TerminalQuestions::ask);
// The string that sets the terminal up for drawing; sent with the first frame and after a
// stop. The first one also asks the terminal what the program will have to give back.
std::string session_setup_sequence();
// What the answers that came since allow to set up; sent with the next frame.
std::string session_answer_setup();
// Takes an answer of the terminal that the key decoder reported.
void take_terminal_answer(std::string_view answer);
// The terminal was asked and has not answered everything yet.
bool terminal_answers_pending();
// Undoes everything the session changed, once: modes, autowrap, cursor, colours; parks
// the cursor below the screen. Safe to call more than once. Returns the errno of a failed
// write of the closing bytes, else 0 (a terminal that takes nothing is not waited for).
int end_session();
// Enters raw mode again after the program was continued from a stop.
void resume_session();

// The file descriptor a signal handler writes to, to wake the main loop from poll().
int signal_wake_fd();
// Drains the wake descriptor after poll() reported it.
void drain_signal_wake();

// The signal that asked the program to end, or 0; lets a blocked write give up.
int pending_terminate_signal();
// The terminal hung up without a signal (its reads ended): the program ends as SIGHUP
// ends it, unless another ending signal came first.
void note_hang_up();
// Ends the program by the signal's default action, unblocked, so that the parent sees it
// killed by that signal (a shell: status 128 + sig). The terminal must be restored first.
[[noreturn]] void die_by_signal(int sig);

enum class SessionEvent { none, resize, terminate, suspend, resumed };
// Takes the next event that a signal left, or none. For terminate, signal_number is set.
SessionEvent take_session_event(int& signal_number);

// Stops the program as the suspend signal asks (terminal restored first); returns when
// the program is continued, in raw mode again.
void suspend_session();

// TERM names the Linux console, which wants its own cursor-shape sequence.
bool is_linux_console();
// False where erasing leaves the terminal's own background rather than the active one.
bool erase_uses_background();
// False where the output modes turn LF into CR LF (output to a terminal not in raw mode).
bool line_feed_keeps_column();
// Whether the keyboard and the screen are terminals, as they were at the start.
bool input_is_terminal();
bool output_is_terminal();
// The screen is a terminal that says it cannot move the cursor (TERM=dumb).
bool terminal_cannot_draw();
// Standard output and standard error are the same file, so a failing output has nowhere
// to say so.
bool output_shares_error_file();
