// Shows the screen model on a terminal: keeps a shadow of what the terminal shows and
// produces only the bytes that bring it up to date.
#pragma once

#include "console/screen_model.hpp"
#include "terminal/sgr.hpp"

#include <array>
#include <optional>
#include <string>

struct TerminalSize {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    bool operator==(const TerminalSize&) const = default;
};

// How the terminal is told the cursor's shape.
enum class CursorDialect {
    // DECSCUSR, understood by the xterm family, tmux, screen and rxvt-unicode.
    decscusr,
    // The Linux console ignores DECSCUSR and would print its final "q"; it has its own.
    linux_console,
};

class Presenter {
  public:
    void set_cursor_dialect(CursorDialect dialect) { cursor_dialect_ = dialect; }
    // Whether an erase fills with the active background colour (bce). Where it does not
    // (GNU screen by default), a repaint writes the blank cells too, so they are black
    // and not the terminal's own background.
    void set_erase_uses_background(bool uses) { erase_uses_background_ = uses; }
    // The bytes that turn what the terminal shows into the screen (cells, colours,
    // cursor visibility, position and shape, bells). Updates the shadow to match.
    // Returns "" when nothing changed. A terminal smaller than the screen gets a
    // centred notice instead.
    std::string frame(const Screen& screen, TerminalSize size);
    // Forgets what the terminal shows, so the next frame repaints everything
    // (start-up, a resize, a return from suspension).
    void invalidate();

  private:
    using Cells = std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS>;

    void forget_contents();
    void draw_notice(std::string& out, TerminalSize size);
    void begin_repaint(std::string& out);
    void draw_changes(std::string& out, const Screen& screen);
    void move_to(std::string& out, const Screen& screen, int row, int column);
    // Bytes to rewrite columns [from, to) of a row as they stand, with no colour change;
    // -1 when that would need a colour change or cost more than limit.
    int rewrite_cost(const Screen& screen, int row, int from, int to, int limit) const;
    void rewrite(std::string& out, const Screen& screen, int row, int from, int to);
    void put_cell(std::string& out, int row, int column, const Cell& cell);
    void place_cursor(std::string& out, const Screen& screen);

    // What the terminal shows in the screen's area, valid while shadow_known_.
    Cells shadow_{};
    bool shadow_known_ = false;
    // Where the terminal's cursor stands; row 0 when unknown.
    int cursor_row_ = 0;
    int cursor_column_ = 0;
    // The colours the terminal writes with, when known.
    std::optional<Pen> pen_;
    std::optional<bool> cursor_shown_;
    std::optional<CursorShape> cursor_shape_;
    // The size the last frame was made for, and whether it shows the too-small notice.
    std::optional<TerminalSize> last_size_;
    bool notice_shown_ = false;
    CursorDialect cursor_dialect_ = CursorDialect::decscusr;
    bool erase_uses_background_ = true;
};
