// The signal state: the events handlers leave, and the emergency restore a crash handler
// writes, whole and once.
#include "tty/signals.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pipe the emergency restore writes into, read back without waiting.
class SignalState : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_signal_state_for_tests();
        ASSERT_EQ(pipe(fds_), 0);
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        reset_signal_state_for_tests();
        close(fds_[0]);
        close(fds_[1]);
    }
    int out() const { return fds_[1]; }
    std::string written() const {
        std::string bytes;
        char buffer[1024];
        for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

  private:
    int fds_[2] = {-1, -1};
};

TEST_F(SignalState, TheEmergencyRestoreWritesTheLastStringPublishedWhole) {
    const std::string shorter(100, 'a');
    const std::string longer(300, 'b');
    ASSERT_TRUE(publish_restore(out(), shorter));
    ASSERT_TRUE(publish_restore(out(), longer));
    arm_emergency_restore(true);
    emergency_restore();
    EXPECT_EQ(written(), longer);
}

TEST_F(SignalState, AStringTooLongToHoldIsRefusedAndTheLastOneStays) {
    const std::string whole(120, 'a');
    ASSERT_TRUE(publish_restore(out(), whole));
    EXPECT_FALSE(publish_restore(out(), std::string(RESTORE_CAPACITY + 1, 'b')));
    arm_emergency_restore(true);
    emergency_restore();
    EXPECT_EQ(written(), whole);
}

// Two crash signals at once (an abort inside a segfault's handler) restore once.
TEST_F(SignalState, TheEmergencyRestoreRunsOnce) {
    ASSERT_TRUE(publish_restore(out(), "restore"));
    arm_emergency_restore(true);
    emergency_restore();
    emergency_restore();
    EXPECT_EQ(written(), "restore");
}

// Before the first output, and once the program has written the restore itself, a crash
// writes nothing.
TEST_F(SignalState, NothingIsWrittenUnlessArmed) {
    ASSERT_TRUE(publish_restore(out(), "restore"));
    emergency_restore();
    EXPECT_EQ(written(), "");
}

TEST_F(SignalState, ACrashWritesTheRestoreAndEndsByItsSignal) {
    ASSERT_TRUE(publish_restore(out(), "restore"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        install_signal_handlers();
        arm_emergency_restore(true);
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(written(), "restore");
}

TEST_F(SignalState, HandlersLeaveEventsAndWakeTheLoop) {
    install_signal_handlers();
    int sig = 0;
    EXPECT_EQ(take_signal_event(sig), SignalEvent::none);
    raise(SIGWINCH);
    raise(SIGTSTP);
    pollfd wake{signal_wake_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 1);
    drain_signal_wake();
    EXPECT_EQ(poll(&wake, 1, 0), 0);
    // Each flag is taken once; the stop comes before the resize.
    EXPECT_EQ(take_signal_event(sig), SignalEvent::suspend);
    EXPECT_EQ(take_signal_event(sig), SignalEvent::resize);
    EXPECT_EQ(take_signal_event(sig), SignalEvent::none);
    raise(SIGTERM);
    // An ending signal stays: the program is on its way out.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(take_signal_event(sig), SignalEvent::terminate);
        EXPECT_EQ(sig, SIGTERM);
    }
    EXPECT_EQ(pending_terminate_signal(), SIGTERM);
}

TEST_F(SignalState, AHangUpEndsAsSighupUnlessAnotherSignalCameFirst) {
    note_hang_up();
    EXPECT_EQ(pending_terminate_signal(), SIGHUP);
    reset_signal_state_for_tests();
    install_signal_handlers();
    raise(SIGINT);
    note_hang_up();
    EXPECT_EQ(pending_terminate_signal(), SIGINT);
}

} // namespace
