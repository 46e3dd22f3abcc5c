// The exit hook: one function pointer, run at most once.
#include "console/exit_hook.hpp"

#include <cstdlib>

namespace {

ExitHook installed = nullptr;

} // namespace

void set_exit_hook(ExitHook hook) {
    installed = hook;
}

bool run_exit_hook() {
    // Taken off first, so that a hook that ends the program cannot run twice.
    const ExitHook hook = installed;
    installed = nullptr;
    return hook ? hook() : true;
}

int status_after_exit_hook(int status, bool hook_succeeded) {
    return status == 0 && !hook_succeeded ? 1 : status;
}

void finish_program(int status) {
    std::exit(status_after_exit_hook(status, run_exit_hook()));
}
