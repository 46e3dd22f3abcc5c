// Shows the screen model on a terminal: keeps a shadow of what the terminal shows and
// produces only the bytes that bring it up to date.
#pragma once

#include "console/screen_model.hpp"

#include <string>

struct TerminalSize {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    bool operator==(const TerminalSize&) const = default;
};

class Presenter {
  public:
    // The bytes that turn what the terminal shows into the screen (cells, colours,
    // cursor visibility, position and shape, bells). Updates the shadow to match.
    // Returns "" when nothing changed. A terminal smaller than the screen gets a
    // centred notice instead.
    std::string frame(const Screen& screen, TerminalSize size);
    // Forgets what the terminal shows, so the next frame repaints everything
    // (start-up, a resize, a return from suspension).
    void invalidate();

  private:
    // The implementation's own state: the shadow cells, the terminal's cursor position,
    // its active colours, cursor visibility and shape, whether the shadow is known,
    // the size last drawn for.
};
