// What showing the screen costs: bytes of a full and an empty frame, time of a redraw.
#include "console/screen_model.hpp"
#include "core/board.hpp"
#include "core/generation.hpp"
#include "output/presenter.hpp"
#include "ui/screen_layout.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The game's start-up screen, drawn by the game's own code on an empty board.
void draw_startup_screen() {
    reset_screen_model();
    set_tick(0.0f);
    clear_board();
    draw_full_screen();
    draw_command_line(tick());
}

// Times make_frame and reports the size of the frame it returns.
template <typename MakeFrame> void time_frames(benchmark::State& state, MakeFrame make_frame) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = make_frame();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// A repaint of the start-up screen, as the terminal gets it at start or after a resize.
void BM_PresenterStartupFrame(benchmark::State& state) {
    draw_startup_screen();
    time_frames(state, [] {
        Presenter presenter;
        return presenter.frame(screen(), {});
    });
}
BENCHMARK(BM_PresenterStartupFrame);

// A frame with nothing changed since the last one.
void BM_PresenterUnchangedFrame(benchmark::State& state) {
    draw_startup_screen();
    Presenter presenter;
    presenter.frame(screen(), {});
    time_frames(state, [&presenter] { return presenter.frame(screen(), {}); });
}
BENCHMARK(BM_PresenterUnchangedFrame);

// The game's full redraw after a cell edit: the model drawn again, then one frame.
void BM_PresenterFullRedrawAndFrame(benchmark::State& state) {
    draw_startup_screen();
    Presenter presenter;
    presenter.frame(screen(), {});
    time_frames(state, [&presenter] {
        draw_full_screen();
        draw_command_line(tick());
        return presenter.frame(screen(), {});
    });
}
BENCHMARK(BM_PresenterFullRedrawAndFrame);

} // namespace
