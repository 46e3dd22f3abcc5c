// The tty on a pseudo-terminal pair and on pipes: raw mode set and given back exactly, the
// one write loop against a pipe that fills, the size, and a stop and a continue.
#include "tty/tty.hpp"

#include "tty/signals.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal: the program's side (the slave) and the terminal's side (the master).
class PtyPair : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    }
    void TearDown() override {
        close(slave_);
        close(master_);
        reset_signal_state_for_tests();
    }

    termios modes() const {
        termios now{};
        EXPECT_EQ(tcgetattr(slave_, &now), 0);
        return now;
    }
    // Keys typed on the terminal.
    void type(std::string_view keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        // Let the line discipline take them before the next step looks.
        usleep(20'000);
    }
    // Bytes the program's side can read now.
    std::string readable() const {
        std::string bytes;
        pollfd in{slave_, POLLIN, 0};
        char buffer[256];
        while (poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
            const ssize_t n = read(slave_, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    int master_ = -1;
    int slave_ = -1;
    termios original_{};
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool is_raw(const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
           (modes.c_iflag & (ICRNL | IXON)) == 0 && (modes.c_oflag & OPOST) == 0 &&
           modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0;
}

TEST_F(PtyPair, RawModeIsSetAndGivenBackExactly) {
    Tty tty(slave_, slave_);
    EXPECT_TRUE(tty.input_is_terminal());
    EXPECT_TRUE(tty.output_is_terminal());
    tty.enter_raw_mode(Tty::TypedAhead::dropped);
    EXPECT_TRUE(tty.in_raw_mode());
    EXPECT_TRUE(is_raw(modes()));
    EXPECT_TRUE(tty.line_feed_keeps_column());
    tty.leave_raw_mode();
    EXPECT_FALSE(tty.in_raw_mode());
    EXPECT_TRUE(same_modes(modes(), original_));
    // Given back once: a second leave changes nothing.
    tty.leave_raw_mode();
    EXPECT_TRUE(same_modes(modes(), original_));
}

TEST_F(PtyPair, KeysTypedBeforeTheStartAreDroppedAndAfterAStopKept) {
    Tty tty(slave_, slave_);
    type("typed before");
    tty.enter_raw_mode(Tty::TypedAhead::dropped);
    EXPECT_EQ(readable(), "");
    type("x");
    tty.enter_raw_mode(Tty::TypedAhead::kept);
    EXPECT_EQ(readable(), "x");
    // Keys not read when the program gives the terminal back do not reach the shell.
    type("qq");
    tty.leave_raw_mode();
    EXPECT_EQ(readable(), "");
}

// A terminal already gone when the program starts is still its terminal: the program
// ends as a hang-up ends it, not as output to a file that cannot be written.
TEST_F(PtyPair, AHungUpTerminalIsStillATerminal) {
    close(master_);
    master_ = -1;
    Tty tty(slave_, slave_);
    EXPECT_TRUE(tty.input_is_terminal());
    EXPECT_TRUE(tty.output_is_terminal());
    EXPECT_EQ(tty.write_all("x", Patience::a_moment).end, WriteOutcome::End::failed);
}

TEST_F(PtyPair, TheSizeIsTheTerminals) {
    const winsize size{30, 100, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    Tty tty(slave_, slave_);
    EXPECT_EQ(tty.size(), (TerminalSize{30, 100}));
}

// Output processing on, as on a terminal the program writes to but does not read.
TEST_F(PtyPair, LineFeedsThatReturnTheCarriageAreSeen) {
    termios cooked = original_;
    cooked.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &cooked), 0);
    Tty tty(slave_, slave_);
    EXPECT_FALSE(tty.line_feed_keeps_column());
}

// Stopped, the terminal has its own modes; continued, the program's raw mode again.
TEST_F(PtyPair, SuspendGivesTheModesBackUntilContinued) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A process group of its own, whose parent is outside it: a stop is not discarded.
        setpgid(0, 0);
        Tty tty(slave_, slave_);
        install_signal_handlers();
        tty.enter_raw_mode(Tty::TypedAhead::dropped);
        const char stopping = 's';
        [[maybe_unused]] ssize_t ignored = write(ready[1], &stopping, 1);
        tty.suspend();
        termios now{};
        tcgetattr(slave_, &now);
        _exit(tty.in_raw_mode() && is_raw(now) ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_TRUE(same_modes(modes(), original_));
    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not in raw mode after the continue";
    EXPECT_TRUE(is_raw(modes()));
    close(ready[0]);
    close(ready[1]);
}

TEST(TtyOnPipes, NoTerminalNoModesAndTheScreensOwnSize) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Tty tty(fds[0], fds[1]);
    EXPECT_FALSE(tty.input_is_terminal());
    EXPECT_FALSE(tty.output_is_terminal());
    tty.enter_raw_mode(Tty::TypedAhead::dropped);
    EXPECT_FALSE(tty.in_raw_mode());
    EXPECT_EQ(tty.size(), TerminalSize{});
    close(fds[0]);
    close(fds[1]);
}

// A pipe nobody reads, as small as the system allows. Its write end does not block, so
// that a write stops where the pipe is full and the loop's own waiting is what is seen (a
// blocking write would wait inside write(2) for the rest).
struct FullPipe {
    explicit FullPipe(bool blocking = false) {
        EXPECT_EQ(pipe(fds), 0);
        capacity = static_cast<std::size_t>(fcntl(fds[1], F_SETPIPE_SZ, 4096));
        if (!blocking) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    }
    ~FullPipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2] = {-1, -1};
    std::size_t capacity = 0;
};

TEST(TtyWriteAll, ClosingBytesWaitAMomentForAPipeThatFills) {
    FullPipe out;
    Tty tty(out.fds[0], out.fds[1]);
    const std::string bytes(4 * out.capacity, 'x');
    const WriteOutcome written = tty.write_all(bytes, Patience::a_moment);
    EXPECT_EQ(written.end, WriteOutcome::End::gave_up);
    EXPECT_EQ(written.bytes_written, out.capacity);
}

TEST(TtyWriteAll, AFrameWaitsUntilAReaderHasTakenEveryByteInOrder) {
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        FullPipe out(blocking);
        Tty tty(out.fds[0], out.fds[1]);
        std::string bytes;
        for (std::size_t i = 0; bytes.size() < 8 * out.capacity; ++i)
            bytes += std::to_string(i) + ' ';
        std::string received;
        std::thread reader([&] {
            char buffer[512];
            while (received.size() < bytes.size()) {
                // A slow reader: the writer finds the pipe full again and again.
                usleep(1000);
                const ssize_t n = read(out.fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, static_cast<std::size_t>(n));
            }
        });
        const WriteOutcome written = tty.write_all(bytes, Patience::until_written);
        reader.join();
        EXPECT_EQ(written.end, WriteOutcome::End::written);
        EXPECT_EQ(written.bytes_written, bytes.size());
        EXPECT_EQ(received, bytes);
    }
}

TEST(TtyWriteAll, AFrameGivesUpOnAFullPipeOnceAnEndingSignalCame) {
    FullPipe out;
    Tty tty(out.fds[0], out.fds[1]);
    reset_signal_state_for_tests();
    install_signal_handlers();
    raise(SIGTERM);
    const WriteOutcome written =
        tty.write_all(std::string(4 * out.capacity, 'x'), Patience::until_written);
    EXPECT_EQ(written.end, WriteOutcome::End::gave_up);
    reset_signal_state_for_tests();
}

TEST(TtyWriteAll, AClosedReaderIsAFailureWithItsErrno) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    signal(SIGPIPE, SIG_IGN);
    Tty tty(fds[1], fds[1]);
    const WriteOutcome written = tty.write_all("bytes", Patience::until_written);
    EXPECT_EQ(written.end, WriteOutcome::End::failed);
    EXPECT_EQ(written.error, EPIPE);
    close(fds[1]);
}

} // namespace
