// What showing the screen costs: bytes of a full and an empty frame, time of a redraw.
#include "console/screen_model.hpp"
#include "console/text_screen.hpp"
#include "terminal/presenter.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The game's start-up screen: 1,500 dots, each by its own cursor move, labels, command line.
void draw_startup_like_screen() {
    set_foreground(7);
    clear_screen();
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 75; ++x) {
            move_cursor(y, x);
            write_text_line(".");
        }
    }
    for (int column : {1, 10, 20, 30, 40, 50, 60, 70}) {
        move_cursor(21, column);
        write_text_line(std::to_string(column));
    }
    for (int row : {1, 5, 10, 15, 20}) {
        move_cursor(row, 77);
        write_text_line(std::to_string(row));
    }
    move_cursor(23, 1);
    const char* pieces[] = {
        "N", "ew cell   ", "D", "elete cell   ", "C", "lear all        ", "R", "un   ", "Q", "uit"};
    for (int i = 0; i < 10; ++i) {
        set_foreground(i % 2 == 0 ? 4 : 7);
        if (i == 9) {
            write_text_line(pieces[i]);
        } else {
            write_text(pieces[i]);
        }
    }
    move_cursor(23, 65);
    write_text("Tick");
    set_foreground(3);
    write_number(0.0f);
    set_foreground(7);
}

// A repaint of the start-up screen, as the terminal gets it at start or after a resize.
void BM_StartupFrame(benchmark::State& state) {
    reset_screen_model();
    draw_startup_like_screen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        Presenter presenter;
        std::string out = presenter.frame(screen(), {});
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StartupFrame);

// A frame with nothing changed since the last one.
void BM_UnchangedFrame(benchmark::State& state) {
    reset_screen_model();
    draw_startup_like_screen();
    Presenter presenter;
    presenter.frame(screen(), {});
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = presenter.frame(screen(), {});
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UnchangedFrame);

// The game's full redraw after a cell edit: the model drawn again, then one frame.
void BM_FullRedrawAndFrame(benchmark::State& state) {
    reset_screen_model();
    draw_startup_like_screen();
    Presenter presenter;
    presenter.frame(screen(), {});
    std::size_t bytes = 0;
    for (auto _ : state) {
        draw_startup_like_screen();
        std::string out = presenter.frame(screen(), {});
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRedrawAndFrame);

} // namespace
