// The program under a hostile terminal: hang-ups, resize storms, sizes too small, output that
// cannot be written, and long idling.
#include "hostile_fixture.hpp"

#include <csignal>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

using namespace hostile;
using namespace std::chrono_literals;

// --- Hang-up ---

class HangUp : public ::testing::TestWithParam<Where> {};

TEST_P(HangUp, TheProgramEnds) {
    GameTerminal term;
    ASSERT_TRUE(go_to(term, GetParam()));
    term.hang_up();

    ASSERT_TRUE(term.wait_for_exit()) << "still running after the terminal was closed";
    // Status 0 when the gone terminal was noticed first, 128 + SIGHUP when the signal was.
    const ExitStatus status = *term.exit_status();
    EXPECT_TRUE(status == exited_with(0) || status == exited_with(128 + SIGHUP))
        << describe(status);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HangUp,
                         ::testing::Values(Where::command_wait, Where::dialogue, Where::fatal_stop),
                         [](const auto& test_case) { return name_of(test_case.param); });

// --- Resizes ---

TEST(HostileResize, StormWhileTypingEndsWithTheExactScreen) {
    constexpr int RESIZES = 200;
    constexpr int KEY_EVERY = 25;
    const std::string typed = "n40\r12\r";

    GameTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    std::mt19937 generator(1988);
    std::size_t next_key = 0;
    for (int i = 0; i < RESIZES; ++i) {
        // Keys are typed where the screen shows: under the notice they would be dropped.
        const bool key_now = i % KEY_EVERY == KEY_EVERY / 2 && next_key < typed.size();
        const int rows = (key_now ? 24 : 10) + static_cast<int>(generator() % 37);
        const int columns = (key_now ? 80 : 40) + static_cast<int>(generator() % 121);
        term.resize(rows, columns);
        if (key_now) term.send_keys(typed.substr(next_key++, 1));
        term.pump(2ms);
        ASSERT_TRUE(term.running()) << "ended at resize " << i;
    }
    ASSERT_EQ(next_key, typed.size());

    term.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    const std::vector<std::string> rows = expected_screen({{40, 12}}, 0);
    EXPECT_TRUE(term.wait_for("the exact screen, the cursor hidden", [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() && !s.cursor_visible();
    })) << text_differences(term.screen(), rows);
    ASSERT_TRUE(term.wait_for_quiet());
    EXPECT_EQ(text_differences(term.screen(), rows), "");
    EXPECT_EQ(colour_differences(term.screen(), true), "");
    EXPECT_FALSE(term.screen().cursor_visible());
    EXPECT_EQ(stray_output(term.raw_output()), "");
}

TEST(HostileResize, TooSmallShowsTheNoticeAndDropsKeys) {
    GameTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));

    // Wrapped over several lines at 40 columns, over two at 80.
    term.resize(10, 40);
    ASSERT_TRUE(term.wait_for("the notice for 40x10", [](const VtermScreen& s) {
        return shown_words(s) == notice_for(10, 40) && !s.cursor_visible();
    }));

    // A whole New cell dialogue, typed blind: none of it reaches the hidden game.
    term.send_keys("n30\r7\r");
    term.resize(23, 80);
    ASSERT_TRUE(term.wait_for("the notice for 80x23", [](const VtermScreen& s) {
        return shown_words(s) == notice_for(23, 80) && !s.cursor_visible();
    }));
    ASSERT_TRUE(term.wait_for_quiet());
    EXPECT_EQ(shown_words(term.screen()), notice_for(23, 80));

    term.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    const std::vector<std::string> rows = expected_screen({}, 0);
    EXPECT_TRUE(term.wait_for("the exact screen, the cursor hidden", [&](const VtermScreen& s) {
        return text_differences(s, rows).empty() && !s.cursor_visible();
    })) << text_differences(term.screen(), rows);
    EXPECT_EQ(colour_differences(term.screen(), true), "");
}

// --- Output that cannot be written ---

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
TEST_P(UnwritableOutput, EndsWithStatusZero) {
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

    PlainProcess program({}, input[0], screen_fd, null_fd);
    close(input[0]);
    close(screen_fd);
    close(null_fd);

    // The program may be gone before its keys are written: EPIPE here, never SIGPIPE.
    const std::string_view keys = test.keys;
    const auto previous = signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t ignored = write(input[1], keys.data(), keys.size());
    signal(SIGPIPE, previous);
    if (test.input_ends) close(input[1]);

    const bool ended = program.wait_for_exit();
    if (!test.input_ends) close(input[1]);
    ASSERT_TRUE(ended) << "still running after its output failed";
    EXPECT_EQ(*program.exit_status(), exited_with(0));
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
TEST_P(ClosedDescriptor, EndsWithStatusZero) {
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    int fds[3] = {null_fd, null_fd, null_fd};
    fds[GetParam().closed_fd] = -1;
    PlainProcess program({}, fds[0], fds[1], fds[2]);
    close(null_fd);

    ASSERT_TRUE(program.wait_for_exit()) << "still running";
    EXPECT_EQ(*program.exit_status(), exited_with(0));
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

    GameTerminal term;
    ASSERT_TRUE(go_to(term, GetParam()));
    ASSERT_TRUE(term.wait_for_quiet());
    const long long before = term.cpu_time_us();
    ASSERT_GE(before, 0);
    const auto until = clock_type::now() + IDLE;
    while (clock_type::now() < until && !term.output_ended())
        term.pump(std::chrono::duration_cast<ms>(until - clock_type::now()));
    const long long after = term.cpu_time_us();
    ASSERT_GE(after, 0) << "the program ended while idle";
    EXPECT_LT(after - before, ALLOWED_TICKS * 1000000 / sysconf(_SC_CLK_TCK))
        << "microseconds of processor time in " << IDLE.count() << " ms of waiting";
}

INSTANTIATE_TEST_SUITE_P(Hostile, Idle,
                         ::testing::Values(Where::command_wait, Where::dialogue, Where::partial_key,
                                           Where::small_terminal),
                         [](const auto& test_case) { return name_of(test_case.param); });

} // namespace
