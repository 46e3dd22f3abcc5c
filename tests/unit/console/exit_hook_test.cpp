// The exit hook: run once at the end, and a failure turning a success into status 1.
#include "console/exit_hook.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The hook takes no arguments, so its count lives out here and is set back before each test.
int hook_runs = 0;

bool succeeding_hook() {
    ++hook_runs;
    return true;
}

// The death tests look for this text in the child's standard error, which proves that the hook
// ran.
bool failing_hook() {
    std::fputs("the hook failed\n", stderr);
    return false;
}

class ExitHookTest : public ::testing::Test {
  protected:
    void SetUp() override { hook_runs = 0; }
    // The hook outlives a test, so it is cleared before it can reach the next one.
    void TearDown() override { set_exit_hook(nullptr); }
};

// A run uses the hook up, even a failing one: the second run finds none and succeeds.
TEST_F(ExitHookTest, RunsOnceAndNoHookSucceeds) {
    EXPECT_TRUE(run_exit_hook());
    set_exit_hook(succeeding_hook);
    EXPECT_TRUE(run_exit_hook());
    EXPECT_TRUE(run_exit_hook());
    EXPECT_EQ(hook_runs, 1);
    set_exit_hook(failing_hook);
    EXPECT_FALSE(run_exit_hook());
    EXPECT_TRUE(run_exit_hook());
}

// Only 0 with a failed hook changes, to 1; a status such as 143 already tells of an ending and is
// kept.
TEST_F(ExitHookTest, FailureTurnsOnlySuccessIntoOne) {
    struct StatusCase {
        int status;
        bool hook_succeeded;
        int expected;
    };
    const StatusCase cases[] = {
        {0, true, 0},  {0, false, 1},     {1, false, 1},
        {2, false, 2}, {143, false, 143}, {130, true, 130},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(status_after_exit_hook(c.status, c.hook_succeeded), c.expected);
    }
}

// Each block ends its process, so it runs in a child, and the hook set there never reaches this
// one.
TEST_F(ExitHookTest, FinishRunsTheHookThenEnds) {
    EXPECT_EXIT(
        {
            set_exit_hook(failing_hook);
            finish_program(0);
        },
        ::testing::ExitedWithCode(1), "the hook failed");
    EXPECT_EXIT(
        {
            set_exit_hook(failing_hook);
            finish_program(143);
        },
        ::testing::ExitedWithCode(143), "the hook failed");
    EXPECT_EXIT(
        {
            set_exit_hook(succeeding_hook);
            finish_program(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
