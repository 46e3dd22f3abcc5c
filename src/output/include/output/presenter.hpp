// Shows the screen model on a terminal: keeps a shadow of what the terminal shows and
// produces only the bytes that bring it up to date.
#pragma once

#include "console/screen_model.hpp"
#include "output/cursor_moves.hpp"
#include "output/escapes.hpp"
#include "output/sgr.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct TerminalSize {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    bool operator==(const TerminalSize&) const = default;
};

// Whether the terminal shows the screen, rather than the notice asking for a larger one.
// A size of zero means the terminal did not say; drawing is the best guess then.
bool screen_fits(TerminalSize size);
// The notice shown instead of the screen, before it is fitted to the terminal.
std::string notice_text(TerminalSize size);

// What the terminal is known to carry beyond the moves every terminal has; off where it
// is not known.
struct TerminalRepertoire {
    // REP (CSI n b): the character just written, repeated.
    bool repeat_character = false;
    // DECSC and DECRC: the cursor's place and colours saved, and brought back in two bytes.
    bool saved_cursor = false;
    bool operator==(const TerminalRepertoire&) const = default;
};

class Presenter {
  public:
    void set_cursor_dialect(CursorDialect dialect) { cursor_dialect_ = dialect; }
    // No frame changes the cursor's shape from now on: the terminal keeps its user's own.
    void leave_cursor_shape_alone() { cursor_shape_left_alone_ = true; }
    // Whether a frame has changed the cursor's shape.
    bool cursor_shape_sent() const { return cursor_shape_sent_; }
    void set_repertoire(TerminalRepertoire repertoire);
    // Whether an erase fills with the active background colour (bce). Where it does not
    // (GNU screen by default), a repaint writes the blank cells too, so they are black
    // and not the terminal's own background.
    void set_erase_uses_background(bool uses) { erase_uses_background_ = uses; }
    // Whether LF only moves down (false where the output modes turn it into CR LF).
    void set_line_feed_keeps_column(bool keeps) { moves_.line_feed_keeps_column = keeps; }
    // Whether CHA and VPA go where they say (not in Emacs's term).
    void set_column_and_row_addressing(bool works) { moves_.column_and_row_addressing = works; }
    // The bytes that turn what the terminal shows into the screen (cells, colours,
    // cursor visibility, position and shape, bells). Updates the shadow to match.
    // Returns "" when nothing changed. A terminal too small for the screen gets a
    // centred notice instead.
    std::string frame(const Screen& screen, TerminalSize size);
    // Forgets what the terminal shows, so the next frame repaints everything
    // (start-up, a resize, a return from suspension).
    void invalidate();
    // Whether the last frame left the too-small notice on the terminal.
    bool notice_shown() const { return notice_shown_; }

  private:
    using Cells = std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS>;

    void forget_contents();
    void draw_notice(std::string& out, TerminalSize size);
    void begin_repaint(std::string& out);
    // Changed cells next to each other on a row in the same colours: drawn in one go.
    struct Run {
        int row;
        int first; // columns first..last
        int last;
        Pen pen;
    };
    // Going from where the cursor stands, in the colours in force, to a run's start.
    struct Transition {
        int pen_cost = 0;
        CursorMove move;
        // The colour change comes before the move, which then rewrites in the new colours.
        bool pen_first = false;
        // DECRC first: the move and the colour change start from the saved cursor.
        bool restore = false;
        int cost() const { return (restore ? ESCAPE_BYTES : 0) + pen_cost + move.cost; }
    };
    // A cursor saved with DECSC: where, and in which colours, DECRC brings it back; and
    // the cursor's visibility and shape then, which some terminals bring back as well.
    struct SavedCursor {
        CursorSpot spot;
        Pen pen;
        std::optional<bool> cursor_shown;
        std::optional<CursorShape> cursor_shape;
    };
    // DECSC and DECRC are an escape and one byte.
    static constexpr int ESCAPE_BYTES = 2;
    // Up to this many runs a frame tries every order of them (at most
    // MAX_EXACT_ORDER_RUNS); beyond, a few orders.
    static constexpr std::size_t ORDER_SEARCH_LIMIT = 10;

    void draw_changes(std::string& out, const Screen& screen);
    std::vector<Run> collect_runs(const Screen& screen) const;
    // The order of runs that costs the fewest bytes, ending at finish when it is given.
    std::vector<std::size_t> plan_order(const Screen& screen, const std::vector<Run>& runs,
                                        std::optional<CursorSpot> finish) const;
    Transition transition(const Screen& screen, CursorSpot from, const std::optional<Pen>& pen,
                          CursorSpot to, Pen wanted) const;
    Transition plain_transition(const Screen& screen, CursorSpot from,
                                const std::optional<Pen>& pen, CursorSpot to, Pen wanted) const;
    // The run of this frame, in drawing order, at whose start to save the cursor; none
    // where the saved one still serves or no place is worth it.
    // park_wanted: a place to park at next frame, where parking now would cost this one.
    std::optional<std::size_t> park_at(const Screen& screen, const std::vector<Run>& runs,
                                       const std::vector<std::size_t>& order,
                                       std::optional<SavedCursor>& park_wanted) const;
    void append_run_glyphs(std::string& out, const Screen& screen, const Run& run) const;
    CursorMove move_in_pen(const Screen& screen, CursorSpot from, CursorSpot to,
                           const std::optional<Pen>& pen) const;
    // Bytes to rewrite columns [from, to) of a row as the terminal shows them, in pen;
    // -1 when a cell differs, has other colours, or the cost passes limit.
    int rewrite_cost(const Screen& screen, const std::optional<Pen>& pen, int row, int from, int to,
                     int limit) const;
    // Where the cursor stands after a run is written.
    CursorSpot spot_after(const Run& run) const;
    CursorSpot cursor_target(const Screen& screen) const;
    void move_to(std::string& out, const Screen& screen, const CursorMove& move, CursorSpot to);
    void set_pen(std::string& out, Pen wanted);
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
    bool cursor_shape_left_alone_ = false;
    bool cursor_shape_sent_ = false;
    // The size the last frame was made for, and whether it shows the too-small notice.
    std::optional<TerminalSize> last_size_;
    bool notice_shown_ = false;
    // The terminal's width when known, else 0: it decides where the cursor stands after
    // the screen's last column.
    int terminal_columns_ = 0;
    // The screen's rows the terminal has: 24 or 25.
    int shown_rows_ = SCREEN_ROWS;
    CursorDialect cursor_dialect_ = CursorDialect::decscusr;
    TerminalRepertoire repertoire_;
    // The cursor this presenter saved, while the terminal still holds it.
    std::optional<SavedCursor> saved_;
    // Where the next frame saves the cursor, found better than where it is saved.
    std::optional<SavedCursor> park_wanted_;
    bool erase_uses_background_ = true;
    TerminalMoves moves_;
};
