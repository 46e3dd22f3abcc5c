// The program under a hostile terminal: hang-ups, resize storms, sizes too small, output that
// cannot be written, and long idling.
#include "hostile_fixture.hpp"

#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace hostile;
using namespace std::chrono_literals;

// --- Hang-up ---

class HangUp : public ::testing::TestWithParam<Where> {};

TEST_P(HangUp, TheProgramIsGoneWithinASecond) {
    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, GetParam()));
    term.process().close_terminal();

    const auto status = term.process().wait_exit(1000ms);
    ASSERT_TRUE(status) << "still running a second after the terminal was closed";
    // Status 0 when the gone terminal was noticed first, 128 + SIGHUP when the signal was.
    EXPECT_TRUE(*status == exited_with(0) || *status == exited_with(128 + SIGHUP))
        << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HangUp,
                         ::testing::Values(Where::command_wait, Where::dialogue, Where::fatal_stop),
                         [](const auto& test_case) { return name_of(test_case.param); });

// --- Resizes ---

TEST(HostileResize, StormWhileTypingEndsWithTheExactScreen) {
    constexpr int RESIZES = 200;
    constexpr int KEY_EVERY = 25;
    const std::string typed = "n40\r12\r";

    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    std::mt19937 generator(1988);
    std::size_t next_key = 0;
    for (int i = 0; i < RESIZES; ++i) {
        const int rows = 10 + static_cast<int>(generator() % 51);
        const int columns = 40 + static_cast<int>(generator() % 161);
        term.resize(rows, columns);
        if (i % KEY_EVERY == KEY_EVERY / 2 && next_key < typed.size()) {
            term.send(typed.substr(next_key++, 1));
        }
        term.pump(2ms);
        ASSERT_TRUE(term.running()) << "ended at resize " << i;
    }
    ASSERT_EQ(next_key, typed.size());

    term.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    const std::vector<std::string> rows = expected_screen({{40, 12}}, 0);
    EXPECT_TRUE(wait_until(term, [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() && !s.cursor_visible();
    })) << text_differences(term.screen(), rows);
    ASSERT_TRUE(settle(term));
    EXPECT_EQ(text_differences(term.screen(), rows), "");
    EXPECT_EQ(colour_differences(term.screen(), true), "");
    EXPECT_FALSE(term.screen().cursor_visible());
    EXPECT_EQ(stray_output(term.output()), "");
}

TEST(HostileResize, TooSmallShowsTheNoticeAndKeysStillCount) {
    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));

    // Wrapped over two lines at 40 columns, on one line at 70.
    term.resize(10, 40);
    ASSERT_TRUE(wait_until(term, [](const VtermScreen& s) {
        return shown_words(s) == notice_for(10, 40) && !s.cursor_visible();
    })) << dump(term.screen());

    // A whole New cell dialogue, typed blind.
    term.send("n30\r7\r");
    term.resize(24, 70);
    ASSERT_TRUE(wait_until(term, [](const VtermScreen& s) {
        return shown_words(s) == notice_for(24, 70) && !s.cursor_visible();
    })) << dump(term.screen());
    ASSERT_TRUE(settle(term));
    EXPECT_EQ(shown_words(term.screen()), notice_for(24, 70));

    term.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    const std::vector<std::string> rows = expected_screen({{30, 7}}, 0);
    EXPECT_TRUE(wait_until(term, [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() && !s.cursor_visible();
    })) << text_differences(term.screen(), rows);
    EXPECT_EQ(colour_differences(term.screen(), true), "");
}

// --- Output that cannot be written ---

// The wait status of a program started without the harness, if it ends within a second;
// one that does not is killed and reaped, and nullopt comes back.
std::optional<int> wait_status_within_a_second(pid_t pid) {
    int raw = 0;
    const auto deadline = clock_type::now() + 1000ms;
    while (clock_type::now() < deadline) {
        if (waitpid(pid, &raw, WNOHANG) == pid) return raw;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return std::nullopt;
}

struct OutputCase {
    const char* name;
    // Where the screen goes: a pipe whose reader has closed it, or a full disk.
    bool to_closed_pipe;
    const char* keys;
    bool input_ends;
};

void PrintTo(const OutputCase& output, std::ostream* out) {
    *out << output.name;
}

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// As in: printf 'n' | textlife | true, with the reader long gone.
TEST_P(UnwritableOutput, EndsWithStatusZeroWithinASecond) {
    const OutputCase& test = GetParam();
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    int screen_fd = -1;
    if (test.to_closed_pipe) {
        int output[2];
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        close(output[0]);
        screen_fd = output[1];
    } else {
        screen_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(screen_fd, 0);
    ASSERT_GE(null_fd, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, screen_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, null_fd, STDERR_FILENO);
    // SIGPIPE at its default, whatever the test runner does: ignoring it is the program's own
    // business.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = TEXTLIFE_BINARY;
    std::array<char*, 2> argv{program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                    const_cast<char* const*>(ENVIRONMENT));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(screen_fd);
    close(null_fd);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    // The program may be gone before its keys are written: EPIPE here, never SIGPIPE.
    const std::string_view keys = test.keys;
    const auto previous = signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t ignored = write(input[1], keys.data(), keys.size());
    signal(SIGPIPE, previous);
    if (test.input_ends) close(input[1]);

    const std::optional<int> raw = wait_status_within_a_second(pid);
    if (!test.input_ends) close(input[1]);
    ASSERT_TRUE(raw.has_value()) << "still running a second after its output failed";
    ASSERT_TRUE(WIFEXITED(*raw)) << "killed by signal " << WTERMSIG(*raw);
    EXPECT_EQ(WEXITSTATUS(*raw), 0);
}

INSTANTIATE_TEST_SUITE_P(Hostile, UnwritableOutput,
                         ::testing::Values(OutputCase{"ClosedPipe", true, "n", true},
                                           OutputCase{"ClosedPipeInputOpen", true, "", false},
                                           OutputCase{"FullDisk", false, "n10\r5\r", true},
                                           OutputCase{"FullDiskInputOpen", false, "", false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// --- Closed standard descriptors ---

struct ClosedCase {
    const char* name;
    int closed_fd;
};

void PrintTo(const ClosedCase& closed, std::ostream* out) {
    *out << closed.name;
}

class ClosedDescriptor : public ::testing::TestWithParam<ClosedCase> {};

// As in: textlife <&-  (or >&-). A closed input is input that has ended; the program must
// neither wait on it forever nor spin.
TEST_P(ClosedDescriptor, EndsWithStatusZeroWithinASecond) {
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fd == GetParam().closed_fd) {
            posix_spawn_file_actions_addclose(&actions, fd);
        } else {
            posix_spawn_file_actions_adddup2(&actions, null_fd, fd);
        }
    }
    std::string program = TEXTLIFE_BINARY;
    std::array<char*, 2> argv{program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                    const_cast<char* const*>(ENVIRONMENT));
    posix_spawn_file_actions_destroy(&actions);
    close(null_fd);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    const std::optional<int> raw = wait_status_within_a_second(pid);
    ASSERT_TRUE(raw.has_value()) << "still running a second after start";
    ASSERT_TRUE(WIFEXITED(*raw)) << "killed by signal " << WTERMSIG(*raw);
    EXPECT_EQ(WEXITSTATUS(*raw), 0);
}

INSTANTIATE_TEST_SUITE_P(Hostile, ClosedDescriptor,
                         ::testing::Values(ClosedCase{"ClosedInput", STDIN_FILENO},
                                           ClosedCase{"ClosedOutput", STDOUT_FILENO}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// --- Idling ---

class Idle : public ::testing::TestWithParam<Where> {};

// Whether it sleeps, not how fast it is: a program that polls in a loop burns a processor.
TEST_P(Idle, UsesNoProcessorTimeWhileWaiting) {
    constexpr ms IDLE = 2000ms;
    constexpr long long ALLOWED_TICKS = 5;

    RecordedTerminal term;
    ASSERT_TRUE(go_to(term, GetParam()));
    ASSERT_TRUE(settle(term));
    const long long before = term.process().cpu_time_us();
    ASSERT_GE(before, 0);
    const auto until = clock_type::now() + IDLE;
    while (clock_type::now() < until && !term.output_ended())
        term.pump(time_left(until));
    const long long after = term.process().cpu_time_us();
    ASSERT_GE(after, 0) << "the program ended while idle";
    EXPECT_LT(after - before, ALLOWED_TICKS * 1000000 / sysconf(_SC_CLK_TCK))
        << "microseconds of processor time in " << IDLE.count() << " ms of waiting";
}

INSTANTIATE_TEST_SUITE_P(Hostile, Idle,
                         ::testing::Values(Where::command_wait, Where::dialogue, Where::partial_key,
                                           Where::small_terminal),
                         [](const auto& test_case) { return name_of(test_case.param); });

} // namespace
