// The program's last work, done once the platform beneath is restored (saving the field,
// for one), and the end of the program that runs it.
#pragma once

// Does the work; returns false when it failed, having said why on standard error.
using ExitHook = bool (*)();

// The hook run at the end from now on; nullptr runs nothing.
void set_exit_hook(ExitHook hook);
// Runs the hook, once in the program's life: a second call runs nothing and returns true.
// True too when there is no hook.
bool run_exit_hook();
// The status a program ends with after its exit hook: a failed hook turns a success (0)
// into 1, and leaves any other status as it was.
int status_after_exit_hook(int status, bool hook_succeeded);
// Runs the hook and ends the program with status_after_exit_hook. The platform beneath
// must be restored first.
[[noreturn]] void finish_program(int status);
