// Fatal console errors and the fatal stop.
#pragma once

#include <string_view>

// Writes, on a new line, the message and where it arose, ends the line, then the fatal stop.
[[noreturn]] void fatal_console_error(std::string_view message, std::string_view where);
// "Hit any key to return to system" (when keyboard and screen are the terminal), a short
// pause, typed-ahead keys dropped, one key awaited, then the program ends with status 0.
[[noreturn]] void fatal_stop();
