// Bytes the presenter sends for the game's usual updates against the fewest that could
// show them, and the presenter's time for them.
#include "update_scenarios.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Measured {
    Update update;
    UpdateFigures figures;
};

const std::vector<Measured>& measured_updates() {
    static const std::vector<Measured> all = [] {
        std::vector<Measured> list;
        for (Update& update : presenter_updates()) {
            UpdateFigures figures = measure_update(update);
            list.push_back(Measured{std::move(update), std::move(figures)});
        }
        return list;
    }();
    return all;
}

// One update a run, named in the label. Counters: bytes, floor, ratio, and floor_exact 1
// where the floor tried every order. The time is the presenter's for every frame of the
// update, the lead-up included.
void BM_UpdateBytes(benchmark::State& state) {
    const Measured& m = measured_updates().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(m.update.name);
    if (!m.figures.wrong.empty()) {
        state.SkipWithError(("replay differs: " + m.figures.wrong).c_str());
        return;
    }
    for (auto _ : state) {
        Presenter presenter;
        presenter.set_repertoire(m.update.repertoire);
        std::size_t sent = 0;
        for (const ShownFrame& frame : m.update.frames)
            sent += presenter.frame(frame.screen, frame.size).size();
        benchmark::DoNotOptimize(sent);
    }
    state.counters["bytes"] = static_cast<double>(m.figures.bytes);
    state.counters["floor"] = m.figures.floor;
    state.counters["ratio"] = m.figures.ratio();
    state.counters["mean"] = m.figures.mean();
    state.counters["floor_exact"] = m.figures.exact ? 1 : 0;
}
BENCHMARK(BM_UpdateBytes)->DenseRange(0, PRESENTER_UPDATES - 1)->Unit(benchmark::kMicrosecond);

} // namespace
