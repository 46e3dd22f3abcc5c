// The program under a hostile terminal: hang-ups, resize storms, sizes too small, output that
// cannot be written, and long idling.
#include "hostile_fixture.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

using namespace hostile;
using namespace std::chrono_literals;

// --- Hang-up ---

struct HangUpCase {
    Where where;
    // Without it, closing the terminal sends no SIGHUP: the program sees only its reads end.
    bool controlling_terminal;
};

void PrintTo(const HangUpCase& test, std::ostream* out) {
    *out << name_of(test.where) << (test.controlling_terminal ? "" : " without SIGHUP");
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

// However the program learns the terminal is gone, from the signal or from the end of its
// input, it ends as the signal ends it.
TEST_P(HangUp, EndsTheProgramAsSighupDoes) {
    GameTerminal term({.controlling_terminal = GetParam().controlling_terminal});
    ASSERT_TRUE(go_to(term, GetParam().where));
    term.hang_up();

    ASSERT_TRUE(term.wait_for_exit()) << "still running after the terminal was closed";
    EXPECT_EQ(*term.exit_status(), killed_by(SIGHUP));
}

std::vector<HangUpCase> hang_ups() {
    std::vector<HangUpCase> cases;
    for (bool controlling : {true, false}) {
        for (Where where : {Where::command_wait, Where::dialogue, Where::fatal_stop})
            cases.push_back({where, controlling});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hostile, HangUp, ::testing::ValuesIn(hang_ups()),
                         [](const auto& test_case) {
                             return name_of(test_case.param.where) +
                                    (test_case.param.controlling_terminal ? "" : "WithoutSighup");
                         });

// A hang-up in the program's first milliseconds, before or while it sets its terminal up,
// is the same way out as one later.
class EarlyHangUp : public ::testing::TestWithParam<int> {};

TEST_P(EarlyHangUp, EndsTheProgramAsSighupDoes) {
    for (bool controlling : {true, false}) {
        GameTerminal term({.controlling_terminal = controlling});
        ASSERT_TRUE(go_to(term, Where::starting));
        std::this_thread::sleep_for(ms(GetParam()));
        term.hang_up();

        ASSERT_TRUE(term.wait_for_exit()) << "still running after the terminal was closed";
        EXPECT_EQ(*term.exit_status(), killed_by(SIGHUP))
            << (controlling ? "" : "without SIGHUP, ") << GetParam() << " ms after the start";
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, EarlyHangUp, ::testing::Values(0, 1, 2, 3, 5),
                         [](const auto& test_case) {
                             return std::to_string(test_case.param) + "ms";
                         });

// --- Resizes ---

TEST(HostileResize, StormWhileTypingEndsWithTheExactScreen) {
    constexpr int RESIZES = 200;
    constexpr int KEY_EVERY = 25;
    const std::string typed = "n40\r12\r";
    // The command row after each key: a key counts once its echo is seen, before the next
    // resize can shrink the terminal under it.
    const std::string x_prompt(X_PROMPT);
    const std::string y_prompt(Y_PROMPT);
    const std::vector<std::string> row_after = {x_prompt,      x_prompt + "4", x_prompt + "40",
                                                y_prompt,      y_prompt + "1", y_prompt + "12",
                                                command_row(0)};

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
        if (key_now) {
            // Typed once the grown screen is shown: until it is, the notice stands.
            const std::string shown = next_key == 0 ? command_row(0) : row_after[next_key - 1];
            ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, shown));
            ASSERT_TRUE(term.send_keys(typed.substr(next_key, 1)));
            ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, row_after[next_key]));
            ++next_key;
        }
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

enum class Output { closed_pipe, full_disk };

struct OutputCase {
    const char* name;
    // Where the screen goes: a pipe whose reader has closed it, or a full disk.
    Output screen;
    const char* keys;
    bool input_ends;
    ExitStatus ends;
    // What standard error, a pipe of its own, holds afterwards.
    std::string_view error;
};

void PrintTo(const OutputCase& output, std::ostream* out) {
    *out << output.name;
}

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// As in: printf 'n' | textlife | true, with the reader long gone, and textlife > /dev/full.
// A closed pipe ends the program by SIGPIPE, as in any pipeline; a failed write says why
// and fails.
TEST_P(UnwritableOutput, EndsTellingWhy) {
    const OutputCase& test = GetParam();
    int input[2];
    int error[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(error, O_CLOEXEC), 0);
    int screen_fd = -1;
    if (test.screen == Output::closed_pipe) {
        int output[2];
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        close(output[0]);
        screen_fd = output[1];
    } else {
        screen_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    ASSERT_GE(screen_fd, 0);

    PlainProcess program({}, input[0], screen_fd, error[1]);
    close(input[0]);
    close(screen_fd);
    close(error[1]);

    // The program may be gone before its keys are written: EPIPE here, never SIGPIPE.
    const std::string_view keys = test.keys;
    const auto previous = signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t ignored = write(input[1], keys.data(), keys.size());
    signal(SIGPIPE, previous);
    if (test.input_ends) close(input[1]);

    const bool ended = program.wait_for_exit();
    if (!test.input_ends) close(input[1]);
    const std::string said = read_to_end(error[0]);
    close(error[0]);
    ASSERT_TRUE(ended) << "still running after its output failed";
    EXPECT_EQ(*program.exit_status(), test.ends);
    EXPECT_EQ(said, test.error);
}

constexpr std::string_view DISK_FULL = "textlife: cannot write to the terminal: No space left on "
                                       "device\n";

INSTANTIATE_TEST_SUITE_P(
    Hostile, UnwritableOutput,
    ::testing::Values(
        OutputCase{"ClosedPipe", Output::closed_pipe, "n", true, killed_by(SIGPIPE), ""},
        OutputCase{"ClosedPipeInputOpen", Output::closed_pipe, "", false, killed_by(SIGPIPE), ""},
        OutputCase{"FullDisk", Output::full_disk, "n10\r5\r", true, exited_with(1), DISK_FULL},
        OutputCase{"FullDiskInputOpen", Output::full_disk, "", false, exited_with(1), DISK_FULL}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// With standard error on the same full disk there is nowhere to say it; the status still
// tells.
TEST(HostileUnwritableOutput, FullDiskForBothOutputsStillFails) {
    const int full_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(full_fd, 0);
    ASSERT_GE(null_fd, 0);
    PlainProcess program({}, null_fd, full_fd, full_fd);
    close(full_fd);
    close(null_fd);
    ASSERT_TRUE(program.wait_for_exit()) << "still running after its output failed";
    EXPECT_EQ(*program.exit_status(), exited_with(1));
}

// As in: printf 'n10\r5\rr' | textlife | head -c 10, when the whole screen fits in the pipe
// and the reader has gone by the time the program ends: only the closing bytes meet the
// closed pipe, and that is still a failed write.
TEST(HostileUnwritableOutput, ReaderGoneBeforeTheClosingBytesEndsBySigpipe) {
    PipedProgram program;
    // The start-up screen, whose last text is the counter's label.
    std::string drawn;
    char buffer[4096];
    while (drawn.find("Tick") == std::string::npos) {
        const ssize_t n = read(program.screen_fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << "the output ended before the start-up screen";
        drawn.append(buffer, static_cast<std::size_t>(n));
    }
    program.close_screen();
    program.send_and_close("");

    ASSERT_TRUE(program.process().wait_for_exit()) << "still running after its input ended";
    EXPECT_EQ(*program.process().exit_status(), killed_by(SIGPIPE));
}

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
