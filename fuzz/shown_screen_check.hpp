// The line-editor fuzzer's oracle: the screen model stays well formed, and the frames the
// presenter makes, fed to a terminal emulator, show exactly that model.
#pragma once

#include "console/screen_model.hpp"
#include "output/presenter.hpp"
#include "vterm_screen.hpp"

class ShownScreenCheck {
  public:
    // Begins a run as on a new terminal that shows a blank screen model (Screen{}). One
    // emulator serves every run: making one costs more than a short run.
    void start();
    // Brings the emulator up to date with the screen, checks the model and its cells, and
    // compares what the emulator shows with it. Aborts on a broken invariant.
    void show(const Screen& screen);
    // The model's cursor and current colours in range: cheap enough for every sleep.
    void check_model(const Screen& screen);
    // Every cell's colours in range, checked wherever a frame is shown.
    void check_cells(const Screen& screen);

  private:
    using Cells = decltype(Screen::cells);

    Presenter presenter_;
    VtermScreen terminal_{SCREEN_ROWS, SCREEN_COLUMNS};
    // The cells as last compared: a cell unchanged since then, and not touched on the
    // terminal, needs no second look.
    Cells compared_ = unlike_any_screen();

    static const Cells& unlike_any_screen();
    static ScreenCells cells_changed(const Cells& now, Cells& seen);
};
