// The cheapest way to take the terminal's cursor from one cell to another, and its bytes.
#pragma once

#include <functional>
#include <string>

// A cursor position on the terminal, counted from 1; 0 where a coordinate is not known.
struct CursorSpot {
    int row = 0;
    int column = 0;
    bool operator==(const CursorSpot&) const = default;
};

// Bytes that rewrite columns [from, to) of a row just as the terminal already shows
// them, in the colours in force; -1 when they cannot be (a cell differs, or has other
// colours) or would cost more than limit. It borrows the callable it is made from, which
// must outlive it; unlike std::function it never allocates, and it is made for every move.
class RewriteCost {
  public:
    template <typename Function>
    RewriteCost(const Function& function) // NOLINT: converts from any callable on purpose
        : function_(&function), call_([](const void* f, int row, int from, int to, int limit) {
              return (*static_cast<const Function*>(f))(row, from, to, limit);
          }) {}
    int operator()(int row, int from, int to, int limit) const {
        return call_(function_, row, from, to, limit);
    }

  private:
    const void* function_;
    int (*call_)(const void*, int, int, int, int);
};
// Appends the glyphs of columns [from, to) of a row.
using RewriteCells = std::function<void(std::string& out, int row, int from, int to)>;

// One way from a spot to a target: an optional vertical step and an optional
// horizontal step, or a CUP that does both. Only sequences every terminal in use and
// the Linux console understand: CUP, CHA, VPA, CUU/CUD/CUF/CUB, CR, LF, BS, and the
// VT100's RI and IND (CHA and VPA only where they go where they say).
struct CursorMove {
    enum class Vertical : unsigned char {
        none,
        up,
        down,
        line_feeds,
        to_row,
        reverse_index,
        indexes,
    };
    enum class Horizontal : unsigned char {
        none,
        forward,
        backward,
        backspaces,
        to_column,
        line_start,
        line_start_rewrite,
        rewrite,
    };
    bool absolute = false;
    Vertical vertical = Vertical::none;
    Horizontal horizontal = Horizontal::none;
    // The horizontal step is taken on the starting row, before the vertical one.
    bool horizontal_first = false;
    int cost = 0;
};

// What the terminal makes of the moves that not every terminal does right.
struct TerminalMoves {
    // False where the terminal's output modes turn LF into CR LF (a terminal the program
    // writes to but does not read).
    bool line_feed_keeps_column = true;
    // False where CHA and VPA do not go where they say: Emacs's term puts the cursor one
    // column to the right of the column CHA names and ignores VPA.
    bool column_and_row_addressing = true;
};

// The move of fewest bytes from `from` to `to`, of the moves the terminal does right. `to`
// is always a known cell of the screen; from may be partly or wholly unknown. LF only ever
// moves down within the screen, so it never scrolls.
CursorMove cheapest_move(CursorSpot from, CursorSpot to, const RewriteCost& rewrite_cost,
                         TerminalMoves terminal);
// Appends the move's bytes; rewrite_cells writes what a rewriting step passes over.
void append_move(std::string& out, const CursorMove& move, CursorSpot from, CursorSpot to,
                 const RewriteCells& rewrite_cells);
