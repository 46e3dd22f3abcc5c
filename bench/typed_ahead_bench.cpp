// Run keys per second when they are typed ahead: the command loop works through a burst
// of queued keys, as it does for a paste or a script, with one frame at the end.
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"
#include "output/presenter.hpp"
#include "ui/command_loop.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr int BURST_RUNS = 10000;

struct BurstDone {};

Presenter presenter;
std::size_t frame_bytes = 0;

void show() {
    frame_bytes += presenter.frame(screen(), TerminalSize{}).size();
}

// The burst is all the input there is: the first wait shows the screen and ends it.
class BurstHost final : public ConsoleHost {
  public:
    void read_pending_input() override {}
    bool wait_for_input(WaitLimit) override {
        show();
        return false;
    }
    void show_screen() override { show(); }
    HostClock::time_point now() override { return HostClock::now(); }
    bool is_interactive() override { return false; }

  protected:
    void end_program(int) override { throw BurstDone{}; }
};

void run_burst() {
    drop_pending_keys();
    for (int i = 0; i < BURST_RUNS; ++i)
        queue_key(ordinary_key('r'));
    BurstHost host;
    set_console_host(&host);
    try {
        run_program();
    } catch (const BurstDone&) {
    }
    set_console_host(nullptr);
}

void BM_TypedAheadRuns(benchmark::State& state) {
    reset_screen_model();
    for (auto _ : state) {
        presenter.invalidate();
        run_burst();
    }
    state.counters["runs_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BURST_RUNS, benchmark::Counter::kIsRate);
    state.counters["frame_bytes"] =
        benchmark::Counter(static_cast<double>(frame_bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypedAheadRuns)->Unit(benchmark::kMillisecond);

} // namespace
