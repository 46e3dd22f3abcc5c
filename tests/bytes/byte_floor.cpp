// The byte floor: a search over the orders of the runs, the moves and the colour changes.
#include "byte_floor.hpp"

#include "console/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int NONE = std::numeric_limits<int>::max() / 2;
constexpr Cell ERASED{' ', 7, 0};
constexpr Pen ERASE_PEN{7, 0};
// ED 2, DECTCEM set or reset, a cursor shape (DECSCUSR or the Linux console's), BEL.
constexpr int ERASE_BYTES = 4;
constexpr int VISIBILITY_BYTES = 6;
constexpr int SHAPE_BYTES = 5;
// DECRC.
constexpr int RESTORE_BYTES = 2;

int digits(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// CSI with one parameter, left out when it is 1.
int csi(int n) {
    return n == 1 ? 3 : 3 + digits(n);
}

int cup(int row, int column) {
    if (column == 1) return csi(row);
    return (row == 1 ? 4 : 4 + digits(row)) + digits(column);
}

int utf8_bytes(std::uint8_t ch) {
    std::string bytes;
    append_utf8(bytes, cp437_to_unicode(ch));
    return static_cast<int>(bytes.size());
}

Pen pen_of(const Cell& cell) {
    return Pen{static_cast<std::uint8_t>(cell.fg & MAX_FOREGROUND),
               static_cast<std::uint8_t>(cell.bg & 7)};
}

struct Run {
    int row;
    int first;
    int last;
    Pen pen;
    int glyph_bytes;
};

// A way to move that rewrites cells of other runs, usable once those are drawn.
struct Dependent {
    int cost;
    std::uint64_t needed; // the runs as bits, for the exact search
    int last_needed;      // the latest run, for the screen's order
};

// The moves between two spots, for rewriting in the given colours.
struct Moves {
    int free = NONE; // needs no other run drawn
    std::vector<Dependent> dependent;

    int best(std::uint64_t drawn) const {
        int cost = free;
        for (const Dependent& d : dependent)
            if ((d.needed & ~drawn) == 0) cost = std::min(cost, d.cost);
        return cost;
    }
    int best_in_order(int next) const {
        int cost = free;
        for (const Dependent& d : dependent)
            if (d.last_needed < next) cost = std::min(cost, d.cost);
        return cost;
    }
};

class FloorSearch {
  public:
    FloorSearch(const FloorStart& start, const Screen& wanted) : start_(start), wanted_(wanted) {
        for (auto& row : owner_)
            row.fill(-1);
    }

    Floor run() {
        Floor floor;
        int fixed = 0;
        std::optional<Pen> pen = start_.pen;
        int row = start_.cursor_row;
        int column = start_.cursor_column;
        if (start_.shown == nullptr) {
            fixed += pen_change_cost(pen, ERASE_PEN) + ERASE_BYTES;
            pen = ERASE_PEN;
            row = 0;
            column = 0;
        }
        if (start_.cursor_visible != wanted_.cursor_visible) fixed += VISIBILITY_BYTES;
        if (wanted_.cursor_visible && start_.cursor_shape != wanted_.cursor_shape) {
            fixed += SHAPE_BYTES;
        }
        if (wanted_.pending_bells > 0) fixed += 1;
        collect_runs();
        floor.runs = static_cast<int>(runs_.size());
        floor.exact = floor.runs <= EXACT_FLOOR_RUNS;
        int drawing = floor.exact ? exact(pen, row, column) : in_screen_order(pen, row, column);
        floor.bytes = fixed + drawing;
        return floor;
    }

  private:
    const Cell& shown(int row, int column) const {
        return start_.shown ? start_.shown->at(Row{row}, Col{column}) : ERASED;
    }

    void collect_runs() {
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                const Cell& cell = wanted_.at(Row{row}, Col{column});
                if (cell == shown(row, column)) continue;
                const Pen pen = pen_of(cell);
                if (runs_.empty() || runs_.back().row != row || runs_.back().last != column - 1 ||
                    runs_.back().pen != pen) {
                    runs_.push_back(Run{row, column, column, pen, 0});
                }
                const bool repeats = start_.repeat_character && cp437_to_unicode(cell.ch) < 0x100 &&
                                     runs_.back().last == column - 1 &&
                                     runs_.back().first < column &&
                                     wanted_.at(Row{row}, Col{column - 1}).ch == cell.ch;
                runs_.back().last = column;
                if (repeats) {
                    // A stretch of one glyph: the glyph and the cheaper of its copies or REP.
                    int& stretch = stretch_[row - 1];
                    ++stretch;
                    runs_.back().glyph_bytes += stretch_step(stretch, utf8_bytes(cell.ch));
                } else {
                    stretch_[row - 1] = 0;
                    runs_.back().glyph_bytes += utf8_bytes(cell.ch);
                }
                owner_[row - 1][column - 1] = static_cast<int>(runs_.size()) - 1;
            }
        }
    }

    // What the n-th copy of a glyph after the first adds: a copy, or REP's bytes grown.
    static int stretch_step(int n, int glyph) {
        auto cost = [glyph](int k) { return std::min(k * glyph, k == 0 ? 0 : csi(k)); };
        return cost(n) - cost(n - 1);
    }

    // After a run the cursor stands past it; past column 80 it stays on the terminal's
    // last column, autowrap being off.
    std::pair<int, int> end_of(const Run& run) const {
        if (run.last < SCREEN_COLUMNS) return {run.row, run.last + 1};
        return {run.row,
                start_.terminal_columns > SCREEN_COLUMNS ? SCREEN_COLUMNS + 1 : SCREEN_COLUMNS};
    }

    // Rewriting columns [from, to) of a row in pen; cost -1 when some cell has other colours.
    Dependent rewrite(int row, int from, int to, Pen pen) const {
        Dependent d{0, 0, -1};
        for (int column = from; column < to; ++column) {
            if (column > SCREEN_COLUMNS) return {-1, 0, -1};
            const Cell& cell = wanted_.at(Row{row}, Col{column});
            if (pen_of(cell) != pen) return {-1, 0, -1};
            const int owner = owner_[row - 1][column - 1];
            if (owner >= 0) {
                d.needed |= std::uint64_t{1} << std::min(owner, 63);
                d.last_needed = std::max(d.last_needed, owner);
            }
            d.cost += utf8_bytes(cell.ch);
        }
        return d;
    }

    // Every way from (row0, column0) to (row, column); rewriting in any of pens.
    Moves moves(int row0, int column0, int row, int column,
                const std::vector<std::optional<Pen>>& pens) const {
        Moves m;
        m.free = cup(row, column);
        if (row0 == row && column0 == column) {
            m.free = 0;
            return m;
        }
        if (row0 == 0 || column0 == 0) return m;
        // The row step: none, CUU or CUD, LFs downwards, VPA.
        int vertical = 0;
        if (row0 != row) {
            vertical = std::min(csi(std::abs(row - row0)), csi(row));
            if (row > row0) vertical = std::min(vertical, row - row0);
            if (row0 - row == 1) vertical = std::min(vertical, 2); // RI
        }
        // The column step without rewriting: none, CUF or CUB, BSs, CHA, CR.
        int horizontal = 0;
        if (column0 != column) {
            horizontal = std::min(csi(std::abs(column - column0)), csi(column));
            if (column < column0) horizontal = std::min(horizontal, column0 - column);
            if (column == 1) horizontal = 1;
        }
        m.free = std::min(m.free, vertical + horizontal);
        // Column steps that rewrite, on the target row after the row step or on the
        // starting row before it; from the cursor, or from column 1 after a CR.
        auto add = [&](Dependent d, int extra) {
            if (d.cost < 0) return;
            d.cost += extra + vertical;
            if (d.cost >= m.free) return;
            if (d.needed == 0) {
                m.free = d.cost;
            } else {
                m.dependent.push_back(d);
            }
        };
        for (const std::optional<Pen>& pen : pens) {
            if (!pen) continue;
            for (int on_row : {row, row0}) {
                if (column > column0) add(rewrite(on_row, column0, column, *pen), 0);
                if (column > 1) add(rewrite(on_row, 1, column, *pen), 1);
                if (row0 == row) break;
            }
        }
        std::erase_if(m.dependent, [&m](const Dependent& d) { return d.cost >= m.free; });
        return m;
    }

    // The colour change and the move to a run, or DECRC and then those from the saved cursor.
    Moves moves_to_run(int row0, int column0, const std::optional<Pen>& pen, const Run& to) const {
        Moves m = moves(row0, column0, to.row, to.first, {pen, to.pen});
        add_to(m, pen_change_cost(pen, to.pen));
        if (start_.saved) {
            const SavedPlace& s = *start_.saved;
            Moves restored = moves(s.row, s.column, to.row, to.first, {s.pen, to.pen});
            add_to(restored, RESTORE_BYTES + pen_change_cost(s.pen, to.pen));
            m.free = std::min(m.free, restored.free);
            m.dependent.insert(m.dependent.end(), restored.dependent.begin(),
                               restored.dependent.end());
        }
        return m;
    }

    static void add_to(Moves& m, int extra) {
        m.free += extra;
        for (Dependent& d : m.dependent)
            d.cost += extra;
    }

    int finish_from(int row0, int column0, const std::optional<Pen>& pen,
                    std::uint64_t drawn) const {
        if (!wanted_.cursor_visible) return 0;
        const int row = std::clamp(static_cast<int>(wanted_.row), 1, SCREEN_ROWS);
        const int column = std::clamp(static_cast<int>(wanted_.column), 1, SCREEN_COLUMNS);
        return moves(row0, column0, row, column, {pen}).best(drawn);
    }

    // Every order of the runs: the cheapest way to draw each set of runs ending with a
    // given one, built from the smaller sets.
    int exact(const std::optional<Pen>& pen, int row, int column) const {
        const std::size_t n = runs_.size();
        if (n == 0) return finish_from(row, column, pen, 0);
        const std::size_t sets = std::size_t{1} << n;
        std::vector<int> cost(sets * n, NONE);
        std::vector<Moves> steps(n * n);
        for (std::size_t j = 0; j < n; ++j) {
            cost[(std::size_t{1} << j) * n + j] =
                moves_to_run(row, column, pen, runs_[j]).best(0) + runs_[j].glyph_bytes;
            for (std::size_t i = 0; i < n; ++i) {
                if (i == j) continue;
                auto [r, c] = end_of(runs_[i]);
                steps[i * n + j] = moves_to_run(r, c, runs_[i].pen, runs_[j]);
            }
        }
        for (std::size_t set = 1; set < sets; ++set) {
            for (std::size_t last = 0; last < n; ++last) {
                const int here = cost[set * n + last];
                if (here == NONE) continue;
                for (std::size_t next = 0; next < n; ++next) {
                    if (set & (std::size_t{1} << next)) continue;
                    const std::size_t grown = set | (std::size_t{1} << next);
                    const int total =
                        here + steps[last * n + next].best(set) + runs_[next].glyph_bytes;
                    cost[grown * n + next] = std::min(cost[grown * n + next], total);
                }
            }
        }
        int best = NONE;
        for (std::size_t last = 0; last < n; ++last) {
            auto [r, c] = end_of(runs_[last]);
            best = std::min(best, cost[(sets - 1) * n + last] +
                                      finish_from(r, c, runs_[last].pen, sets - 1));
        }
        return best;
    }

    // The runs in the screen's order, each reached the cheapest way.
    int in_screen_order(std::optional<Pen> pen, int row, int column) const {
        int total = 0;
        for (std::size_t j = 0; j < runs_.size(); ++j) {
            const Run& run = runs_[j];
            total += moves_to_run(row, column, pen, run).best_in_order(static_cast<int>(j)) +
                     run.glyph_bytes;
            pen = run.pen;
            std::tie(row, column) = end_of(run);
        }
        return total + finish_from(row, column, pen, ~std::uint64_t{0});
    }

    const FloorStart& start_;
    const Screen& wanted_;
    std::vector<Run> runs_;
    std::array<std::array<int, SCREEN_COLUMNS>, SCREEN_ROWS> owner_{};
    // The copies after the first of the glyph that ends each row's last run so far.
    std::array<int, SCREEN_ROWS> stretch_{};
};

} // namespace

Floor byte_floor(const FloorStart& start, const Screen& wanted) {
    return FloorSearch(start, wanted).run();
}

Floor saved_cursor_floor(FloorStart start, const Screen& wanted) {
    start.saved.reset();
    Floor best = byte_floor(start, wanted);
    // A repaint comes after the terminal was reset or resized: nothing saved survives.
    if (start.shown == nullptr) return best;
    const Screen& shown = *start.shown;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& cell = wanted.at(Row{row}, Col{column});
            if (cell == shown.at(Row{row}, Col{column})) continue;
            // Only where a run starts: after an unchanged cell or one of other colours.
            if (column > 1) {
                const Cell& left = wanted.at(Row{row}, Col{column - 1});
                if (left != shown.at(Row{row}, Col{column - 1}) && pen_of(left) == pen_of(cell))
                    continue;
            }
            start.saved = SavedPlace{row, column, pen_of(cell)};
            const Floor floor = byte_floor(start, wanted);
            if (floor.bytes < best.bytes) best = floor;
        }
    }
    return best;
}
