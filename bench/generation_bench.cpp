// Cost of one generation step (decide, apply and draw into the screen model) with a few gliders.
#include "console/screen_model.hpp"
#include "core/board.hpp"
#include "core/generation.hpp"
#include "ui/screen_layout.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <utility>

namespace {

// Steps a glider can take from its starting place before it nears an edge.
constexpr int STEPS_BEFORE_RESEED = 40;

void seed_gliders() {
    clear_board();
    // A glider heading towards larger x and y, drawn relative to its top-left corner.
    constexpr std::array<std::pair<int, int>, 5> GLIDER{{{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}};
    constexpr std::array<std::pair<int, int>, 4> PLACES{{{2, 2}, {20, 3}, {38, 2}, {8, 8}}};
    for (auto [left, top] : PLACES) {
        for (auto [dx, dy] : GLIDER)
            set_cell(left + dx, top + dy, LIVE_GLYPH);
    }
}

void BM_step_generation(benchmark::State& state) {
    reset_screen_model();
    set_cell_drawer(draw_cell);
    seed_gliders();
    int steps = 0;
    for (auto _ : state) {
        step_generation();
        if (++steps == STEPS_BEFORE_RESEED) {
            state.PauseTiming();
            seed_gliders();
            steps = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(tick());
    state.SetItemsProcessed(state.iterations() * FIELD_WIDTH * FIELD_HEIGHT);
}
BENCHMARK(BM_step_generation);

} // namespace
