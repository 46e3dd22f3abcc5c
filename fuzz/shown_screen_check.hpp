// The line-editor fuzzer's oracle: the screen model stays well formed, and the frames the
// presenter makes, fed to a terminal emulator, show exactly that model.
#pragma once

#include "console/screen_model.hpp"
#include "terminal/presenter.hpp"
#include "vterm_screen.hpp"

#include <bitset>

class ShownScreenCheck {
  public:
    // Begins a run as on a new terminal. One emulator serves every run: making one costs
    // more than a short run.
    void start();
    // Brings the emulator up to date with the screen and checks the model; compares
    // what the emulator shows with the model when asked. Aborts on a broken invariant.
    void show(const Screen& screen, bool compare);
    // The model's own invariants: cursor and colours in range.
    void check_model(const Screen& screen);

  private:
    using Cells = decltype(Screen::cells);

    Presenter presenter_;
    VtermScreen terminal_{SCREEN_ROWS, SCREEN_COLUMNS};
    // The cells as last checked and as last compared: a row unchanged since then, and not
    // touched on the terminal, needs no second look.
    Cells checked_ = unlike_any_screen();
    Cells compared_ = unlike_any_screen();

    static const Cells& unlike_any_screen();
    static std::bitset<SCREEN_ROWS> rows_changed(const Cells& now, Cells& seen);
};
