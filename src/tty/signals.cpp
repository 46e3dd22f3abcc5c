// Signal handlers and the state they share with the main loop. Every variable a handler
// touches is a lock-free atomic; the restore string is published whole by an index stored
// with release after its buffer is filled, and read with acquire.
#include "tty/signals.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<int> wake_read_fd{-1};
std::atomic<int> wake_write_fd{-1};

std::atomic<bool> resize_flag{false};
std::atomic<int> terminate_signal{0};
std::atomic<bool> suspend_flag{false};
std::atomic<bool> continue_flag{false};

// Two buffers, so that the one a handler may read is never the one being filled.
struct RestoreBuffer {
    std::array<char, RESTORE_CAPACITY> bytes{};
    std::size_t length = 0;
};
RestoreBuffer restore_buffers[2];
// The buffer that holds the whole current restore string, or -1 for none.
std::atomic<int> current_restore{-1};
std::atomic<int> restore_fd{-1};
std::atomic<bool> restore_armed{false};

termios saved_modes{};
// Set with release once saved_modes holds the modes: the descriptor to put them back on.
std::atomic<int> modes_fd{-1};

// Taken by the first emergency restore; any after it write nothing.
std::atomic<bool> emergency_done{false};

// Async-signal-safe: write(2) on a non-blocking pipe, errno kept.
void wake_main_loop() {
    const int saved_errno = errno;
    const int fd = wake_write_fd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
    }
    errno = saved_errno;
}

// Async-signal-safe, as are the three below: an atomic store and a wake.
void on_resize(int) {
    resize_flag.store(true);
    wake_main_loop();
}

void on_terminate(int sig) {
    terminate_signal.store(sig);
    wake_main_loop();
}

void on_suspend(int) {
    suspend_flag.store(true);
    wake_main_loop();
}

void on_continue(int) {
    continue_flag.store(true);
    wake_main_loop();
}

// Async-signal-safe. A crash: the terminal comes back in one write and one tcsetattr,
// then the signal is raised again with its default action (SA_RESETHAND put it back), so
// a core dump still happens.
void on_crash(int sig) {
    emergency_restore();
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

void open_wake_pipe() {
    if (wake_read_fd.load() >= 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wake_read_fd.store(fds[0]);
    wake_write_fd.store(fds[1]);
}

} // namespace

void install_signal_handlers() {
    open_wake_pipe();
    signal(SIGPIPE, SIG_IGN);
    install(SIGWINCH, on_resize, SA_RESTART);
    // No SA_RESTART: a write blocked on a terminal that stopped reading must give way.
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        install(sig, on_terminate, 0);
    install(SIGTSTP, on_suspend, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
        install(sig, on_crash, SA_RESETHAND);
}

int signal_wake_fd() {
    return wake_read_fd.load();
}

void drain_signal_wake() {
    char buffer[64];
    while (read(wake_read_fd.load(), buffer, sizeof buffer) > 0) {
    }
}

SignalEvent take_signal_event(int& signal_number) {
    if (const int sig = terminate_signal.load(); sig != 0) {
        signal_number = sig;
        return SignalEvent::terminate;
    }
    if (suspend_flag.exchange(false)) return SignalEvent::suspend;
    if (continue_flag.exchange(false)) return SignalEvent::resumed;
    if (resize_flag.exchange(false)) return SignalEvent::resize;
    return SignalEvent::none;
}

int pending_terminate_signal() {
    return terminate_signal.load();
}

void note_hang_up() {
    int none = 0;
    terminate_signal.compare_exchange_strong(none, SIGHUP);
}

void die_by_signal(int sig) {
    signal(sig, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    // Only a signal whose default action is to be ignored comes back here; none of ours is.
    std::_Exit(128 + sig);
}

void stop_until_continued() {
    // Stop for real with the default action; execution resumes here on SIGCONT.
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    install(SIGTSTP, on_suspend, SA_RESTART);
    // The continue that ended this stop is no event of its own.
    continue_flag.store(false);
}

bool publish_restore(int fd, std::string_view bytes) {
    if (bytes.size() > RESTORE_CAPACITY) return false;
    const int current = current_restore.load(std::memory_order_relaxed);
    const int next = current == 0 ? 1 : 0;
    RestoreBuffer& buffer = restore_buffers[next];
    std::memcpy(buffer.bytes.data(), bytes.data(), bytes.size());
    buffer.length = bytes.size();
    restore_fd.store(fd, std::memory_order_relaxed);
    // Release: a handler that reads the new index with acquire sees the whole buffer.
    current_restore.store(next, std::memory_order_release);
    return true;
}

void publish_saved_modes(int fd, const termios& modes) {
    modes_fd.store(-1);
    saved_modes = modes;
    modes_fd.store(fd, std::memory_order_release);
}

void arm_emergency_restore(bool armed) {
    restore_armed.store(armed);
}

void emergency_restore() {
    if (emergency_done.exchange(true)) return;
    const int current = current_restore.load(std::memory_order_acquire);
    if (restore_armed.load() && current >= 0) {
        const RestoreBuffer& buffer = restore_buffers[current];
        [[maybe_unused]] ssize_t ignored =
            write(restore_fd.load(std::memory_order_relaxed), buffer.bytes.data(), buffer.length);
    }
    const int fd = modes_fd.load(std::memory_order_acquire);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
}

void reset_signal_state_for_tests() {
    current_restore.store(-1);
    restore_fd.store(-1);
    restore_armed.store(false);
    modes_fd.store(-1);
    emergency_done.store(false);
    resize_flag.store(false);
    terminate_signal.store(0);
    suspend_flag.store(false);
    continue_flag.store(false);
}
