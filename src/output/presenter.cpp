// Turns the screen model into the fewest terminal bytes that bring the terminal up to date.
#include "output/presenter.hpp"

#include "console/cp437.hpp"
#include "output/run_order.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

constexpr Cell ERASED_CELL{' ', DEFAULT_FOREGROUND, DEFAULT_BACKGROUND};
// Stands for a cell whose look is not known; no model cell (background 0..7) equals it.
constexpr Cell UNKNOWN_CELL{0, 0xFF, 0xFF};
constexpr Pen ERASE_PEN{DEFAULT_FOREGROUND, DEFAULT_BACKGROUND};
constexpr int UNKNOWN = 0;
constexpr std::string_view SAVE_CURSOR = "\x1b"
                                         "7"; // DECSC: save place and colours
constexpr std::string_view RESTORE_CURSOR = "\x1b"
                                            "8"; // DECRC: bring them back
// A place is worth a saved cursor when reaching it otherwise costs this much: more than
// DECRC and the move on from it, and the DECSC soon paid back.
constexpr int PARK_WORTH = 6;

// CSI n b: REP, the character just written n more times; a count of 1 is left out.
int repeat_cost(int n) {
    return n == 1 ? 3 : 3 + parameter_digits(n);
}

// Cells are three bytes with no padding, so equal bytes are equal cells.
static_assert(std::has_unique_object_representations_v<Cell>);

bool same_cells(const std::array<Cell, SCREEN_COLUMNS>& a,
                const std::array<Cell, SCREEN_COLUMNS>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Appends the glyphs of columns [from, end) of a row, gathered first and added at once.
void append_glyphs(std::string& out, const Screen& screen, int row, int from, int end) {
    std::array<char, SCREEN_COLUMNS * 3> bytes; // every glyph takes at most 3 bytes
    std::size_t size = 0;
    for (int column = from; column < end; ++column) {
        for (const char byte : cp437_utf8(screen.at(Row{row}, Col{column}).ch))
            bytes[size++] = byte;
    }
    out.append(bytes.data(), size);
}

Pen pen_of(const Cell& cell) {
    return Pen{static_cast<std::uint8_t>(cell.fg & MAX_FOREGROUND),
               static_cast<std::uint8_t>(cell.bg & 7)};
}

// Breaks the notice into lines of at most width characters at its spaces. A word longer
// than a line is cut, never broken over two, so a narrow terminal shows the starts of words.
std::vector<std::string> wrap_words(std::string_view text, int width) {
    auto limit = static_cast<std::size_t>(width);
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        word = word.substr(0, limit);
        if (word.empty()) continue;
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= limit) {
            line += ' ';
            line += word;
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace

bool screen_fits(TerminalSize size) {
    bool size_known = size.rows > 0 && size.columns > 0;
    return !size_known ||
           (size.rows >= SMALLEST_TERMINAL_ROWS && size.columns >= SMALLEST_TERMINAL_COLUMNS);
}

std::string notice_text(TerminalSize size) {
    return "textlife needs at least " + std::to_string(SMALLEST_TERMINAL_COLUMNS) + "x" +
           std::to_string(SMALLEST_TERMINAL_ROWS) + "; this terminal is " +
           std::to_string(size.columns) + "x" + std::to_string(size.rows) +
           ". Enlarge it, or press q to quit.";
}

std::string Presenter::frame(const Screen& screen, TerminalSize size) {
    std::string out;
    if (last_size_ != size) {
        // A resized terminal may have moved, cut or cleared what it showed.
        forget_contents();
        notice_shown_ = false;
    }
    last_size_ = size;
    terminal_columns_ = size.columns;
    shown_rows_ = size.rows > 0 ? std::min(size.rows, SCREEN_ROWS) : SCREEN_ROWS;
    if (!screen_fits(size)) {
        if (!notice_shown_) draw_notice(out, size);
    } else {
        notice_shown_ = false;
        // Hidden before drawing, so no cursor is seen travelling over the screen.
        if (!screen.cursor_visible && cursor_shown_ != false) {
            out += HIDE_CURSOR;
            cursor_shown_ = false;
        }
        if (!shadow_known_) begin_repaint(out);
        draw_changes(out, screen);
        if (screen.cursor_visible) {
            place_cursor(out, screen);
        } else if (cursor_shown_ != false) {
            // A DECRC may have shown it again.
            out += HIDE_CURSOR;
            cursor_shown_ = false;
        }
    }
    if (screen.pending_bells > 0) out += '\a'; // BEL
    return out;
}

void Presenter::set_repertoire(TerminalRepertoire repertoire) {
    repertoire_ = repertoire;
    if (!repertoire_.saved_cursor) saved_.reset();
}

void Presenter::invalidate() {
    forget_contents();
    pen_.reset();
    cursor_shown_.reset();
    cursor_shape_.reset();
    notice_shown_ = false;
}

void Presenter::forget_contents() {
    shadow_known_ = false;
    cursor_row_ = UNKNOWN;
    cursor_column_ = UNKNOWN;
    // A resized or reset terminal may have moved or dropped the cursor it saved.
    saved_.reset();
    park_wanted_.reset();
}

void Presenter::draw_notice(std::string& out, TerminalSize size) {
    if (cursor_shown_ != false) {
        out += HIDE_CURSOR;
        cursor_shown_ = false;
    }
    append_pen_change(out, pen_, ERASE_PEN);
    pen_ = ERASE_PEN;
    out += "\x1b[2J"; // ED 2: erase the whole display
    std::vector<std::string> lines = wrap_words(notice_text(size), size.columns);
    int shown = std::min(static_cast<int>(lines.size()), size.rows);
    int top = (size.rows - shown) / 2 + 1;
    for (int i = 0; i < shown; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        int left = (size.columns - static_cast<int>(line.size())) / 2 + 1;
        append_cursor_position(out, top + i, left);
        out += line;
    }
    // The screen comes back whole once the terminal is big enough.
    forget_contents();
    notice_shown_ = true;
}

void Presenter::begin_repaint(std::string& out) {
    // The erase fills with the active background, so black is set explicitly first
    // (the terminal's default background may be anything, a light theme's white).
    append_pen_change(out, pen_, ERASE_PEN);
    pen_ = ERASE_PEN;
    out += "\x1b[2J"; // ED 2: erase the whole display, the area beyond the screen included
    // Without bce the erased cells have the terminal's background: no model cell matches.
    std::array<Cell, SCREEN_COLUMNS> erased_row;
    erased_row.fill(erase_uses_background_ ? ERASED_CELL : UNKNOWN_CELL);
    shadow_.fill(erased_row);
    shadow_known_ = true;
}

std::vector<Presenter::Run> Presenter::collect_runs(const Screen& screen) const {
    std::vector<Run> runs;
    for (int row = 1; row <= shown_rows_; ++row) {
        // A frame mostly changes a row or two: a row the terminal already shows is passed
        // over whole rather than cell by cell.
        if (same_cells(screen.cells[row - 1], shadow_[row - 1])) continue;
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& wanted = screen.at(Row{row}, Col{column});
            if (wanted == shadow_[row - 1][column - 1]) continue;
            Pen pen = pen_of(wanted);
            if (!runs.empty() && runs.back().row == row && runs.back().last == column - 1 &&
                runs.back().pen == pen) {
                runs.back().last = column;
            } else {
                runs.push_back(Run{row, column, column, pen});
            }
        }
    }
    return runs;
}

CursorSpot Presenter::spot_after(const Run& run) const {
    if (run.last < SCREEN_COLUMNS) return {run.row, run.last + 1};
    // With autowrap off the cursor stays on the last column of the terminal, which on a
    // wider terminal is not the screen's; with the width not known, neither is the spot.
    if (terminal_columns_ <= 0) return {};
    return {run.row, terminal_columns_ > SCREEN_COLUMNS ? SCREEN_COLUMNS + 1 : SCREEN_COLUMNS};
}

int Presenter::rewrite_cost(const Screen& screen, const std::optional<Pen>& pen, int row, int from,
                            int to, int limit) const {
    if (!pen || from < 1 || to > SCREEN_COLUMNS + 1) return -1;
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const Cell& cell = screen.at(Row{row}, Col{column});
        if (cell != shadow_[row - 1][column - 1] || pen_of(cell) != *pen) return -1;
        cost += static_cast<int>(cp437_utf8(cell.ch).size());
        if (cost > limit) return -1;
    }
    return cost;
}

CursorMove Presenter::move_in_pen(const Screen& screen, CursorSpot from, CursorSpot to,
                                  const std::optional<Pen>& pen) const {
    return cheapest_move(
        from, to,
        [&](int row, int first, int end, int limit) {
            return rewrite_cost(screen, pen, row, first, end, limit);
        },
        moves_);
}

Presenter::Transition Presenter::transition(const Screen& screen, CursorSpot from,
                                            const std::optional<Pen>& pen, CursorSpot to,
                                            Pen wanted) const {
    Transition best = plain_transition(screen, from, pen, to, wanted);
    // DECRC brings back the saved place and its colours, from which the way on may be short.
    if (saved_ && best.cost() > ESCAPE_BYTES) {
        Transition restored = plain_transition(screen, saved_->spot, saved_->pen, to, wanted);
        restored.restore = true;
        if (restored.cost() < best.cost()) best = restored;
    }
    return best;
}

Presenter::Transition Presenter::plain_transition(const Screen& screen, CursorSpot from,
                                                  const std::optional<Pen>& pen, CursorSpot to,
                                                  Pen wanted) const {
    // The move can come before the colour change, rewriting in the colours in force, or
    // after it, rewriting in the new ones.
    Transition best;
    best.pen_cost = pen == wanted ? 0 : pen_change_cost(pen, wanted);
    best.move = move_in_pen(screen, from, to, pen);
    if (pen != wanted) {
        CursorMove after = move_in_pen(screen, from, to, wanted);
        if (after.cost < best.move.cost) {
            best.move = after;
            best.pen_first = true;
        }
    }
    return best;
}

std::vector<std::size_t> Presenter::plan_order(const Screen& screen, const std::vector<Run>& runs,
                                               std::optional<CursorSpot> finish) const {
    const std::size_t n = runs.size();
    if (n == 1) return {0};
    auto start_of = [&runs](std::size_t i) { return CursorSpot{runs[i].row, runs[i].first}; };
    auto finish_cost = [&](std::size_t i) {
        return finish ? move_in_pen(screen, spot_after(runs[i]), *finish, runs[i].pen).cost : 0;
    };
    auto step_cost = [&](std::size_t i, std::size_t j) {
        return transition(screen, spot_after(runs[i]), runs[i].pen, start_of(j), runs[j].pen)
            .cost();
    };
    const CursorSpot cursor{cursor_row_, cursor_column_};
    auto first_cost = [&](std::size_t j) {
        return transition(screen, cursor, pen_, start_of(j), runs[j].pen).cost();
    };

    // Two orders that are cheap to find: the screen's, and the runs of each colour
    // together, the colour in force first.
    std::vector<std::size_t> in_screen_order(n);
    for (std::size_t i = 0; i < n; ++i)
        in_screen_order[i] = i;
    std::vector<Pen> pens;
    if (pen_) pens.push_back(*pen_);
    for (const Run& run : runs)
        if (std::find(pens.begin(), pens.end(), run.pen) == pens.end()) pens.push_back(run.pen);
    std::vector<std::size_t> by_colour;
    for (const Pen& pen : pens)
        for (std::size_t i = 0; i < n; ++i)
            if (runs[i].pen == pen) by_colour.push_back(i);

    static_assert(ORDER_SEARCH_LIMIT <= MAX_EXACT_ORDER_RUNS);
    if (n <= ORDER_SEARCH_LIMIT) {
        // Few runs: every order, with the cheaper of those two to measure against.
        RunOrderCosts costs;
        costs.count = n;
        costs.step.resize(n * n);
        for (std::size_t i = 0; i < n; ++i) {
            costs.first.push_back(first_cost(i));
            costs.finish.push_back(finish_cost(i));
            for (std::size_t j = 0; j < n; ++j)
                if (i != j) costs.step[i * n + j] = step_cost(i, j);
        }
        const int known =
            std::min(order_cost(costs, in_screen_order), order_cost(costs, by_colour));
        return cheapest_order(costs, known);
    }

    // Many runs: whichever of the two costs less.
    if (pens.size() <= (pen_ ? 2u : 1u)) return in_screen_order;
    auto total_of = [&](const std::vector<std::size_t>& order) {
        return order_cost(order, first_cost, step_cost, finish_cost);
    };
    return total_of(by_colour) < total_of(in_screen_order) ? by_colour : in_screen_order;
}

std::optional<std::size_t> Presenter::park_at(const Screen& screen, const std::vector<Run>& runs,
                                              const std::vector<std::size_t>& order,
                                              std::optional<SavedCursor>& park_wanted) const {
    if (!repertoire_.saved_cursor || order.size() < 2) return std::nullopt;
    auto start_of = [&runs](std::size_t i) { return CursorSpot{runs[i].row, runs[i].first}; };
    // What the saved cursor saves this frame, in the order planned.
    // Parking where the plan still goes back to the cursor saved would lose that way back.
    int saving = 0;
    std::size_t last_restore = 0;
    CursorSpot from{cursor_row_, cursor_column_};
    std::optional<Pen> pen = pen_;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        const Transition step = transition(screen, from, pen, start_of(i), runs[i].pen);
        saving +=
            plain_transition(screen, from, pen, start_of(i), runs[i].pen).cost() - step.cost();
        if (step.restore) last_restore = k;
        from = spot_after(runs[i]);
        pen = runs[i].pen;
    }
    // The next frame is likely to change the same places: the start of a run that is dear
    // to reach from the end of every other run (a counter away from the field) is where a
    // saved cursor serves it, when it saves more there than where it stands.
    std::optional<std::size_t> best;
    int best_cost = std::max(PARK_WORTH - 1, saving + ESCAPE_BYTES);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Run& run = runs[order[k]];
        if (saved_ && saved_->spot == start_of(order[k]) && saved_->pen == run.pen) continue;
        // The runs are in the screen's order: the nearest on the screen are tried first, and a
        // run that one of them reaches cheaply is given up at once.
        const std::size_t i = order[k];
        int isolation = std::numeric_limits<int>::max();
        for (std::size_t step = 1; step < runs.size() && isolation > best_cost; ++step) {
            for (const std::size_t j : {i - step, i + step}) {
                if (j >= runs.size()) continue; // before the first run, or after the last
                isolation = std::min(isolation, plain_transition(screen, spot_after(runs[j]),
                                                                 runs[j].pen, start_of(i), run.pen)
                                                    .cost());
            }
        }
        if (isolation > best_cost) {
            best = k;
            best_cost = isolation;
        }
    }
    // Before the last way back the next frame parks there instead, planned without it.
    if (best && saving > 0 && *best < last_restore) {
        park_wanted = SavedCursor{start_of(order[*best]), runs[order[*best]].pen, {}, {}};
        return std::nullopt;
    }
    return best;
}

void Presenter::append_run_glyphs(std::string& out, const Screen& screen, const Run& run) const {
    if (!repertoire_.repeat_character) {
        append_glyphs(out, screen, run.row, run.first, run.last + 1);
        return;
    }
    // Each stretch of one character: written once, then repeated where REP is shorter.
    for (int column = run.first; column <= run.last;) {
        const std::uint8_t ch = screen.at(Row{run.row}, Col{column}).ch;
        int end = column + 1;
        while (end <= run.last && screen.at(Row{run.row}, Col{end}).ch == ch)
            ++end;
        const std::string_view glyph = cp437_utf8(ch);
        const int more = end - column - 1;
        out += glyph;
        // xterm repeats only characters below U+0100.
        const bool repeatable = cp437_to_unicode(ch) < 0x100;
        if (repeatable && more > 0 && repeat_cost(more) < more * static_cast<int>(glyph.size())) {
            out += "\x1b["; // CSI n b: REP, the glyph n more times
            if (more != 1) out += std::to_string(more);
            out += 'b';
        } else {
            for (int k = 0; k < more; ++k)
                out += glyph;
        }
        column = end;
    }
}

void Presenter::draw_changes(std::string& out, const Screen& screen) {
    std::vector<Run> runs = collect_runs(screen);
    if (runs.empty()) return;
    std::optional<CursorSpot> finish;
    if (screen.cursor_visible) finish = cursor_target(screen);
    // A better place found last frame: the cursor saved now is given up, and the frame
    // is planned without it.
    const std::optional<SavedCursor> wanted = park_wanted_;
    park_wanted_.reset();
    if (wanted) saved_.reset();
    const std::vector<std::size_t> order = plan_order(screen, runs, finish);
    std::optional<std::size_t> park;
    for (std::size_t k = 0; wanted && k < order.size(); ++k) {
        const Run& run = runs[order[k]];
        if (CursorSpot{run.row, run.first} == wanted->spot && run.pen == wanted->pen) park = k;
    }
    if (!park) park = park_at(screen, runs, order, park_wanted_);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Run& run = runs[order[k]];
        // Cells drawn earlier in this frame may now be rewritten, so the move is chosen
        // again against the shadow as it stands.
        Transition step =
            transition(screen, {cursor_row_, cursor_column_}, pen_, {run.row, run.first}, run.pen);
        if (step.restore) {
            // The terminal takes the saved colours as its own again, and so does the shadow.
            // Some terminals bring back the cursor's visibility and shape too, others not:
            // where they differ from those saved, they are no longer known.
            out += RESTORE_CURSOR;
            if (cursor_shown_ != saved_->cursor_shown) cursor_shown_.reset();
            if (cursor_shape_ != saved_->cursor_shape) cursor_shape_.reset();
            cursor_row_ = saved_->spot.row;
            cursor_column_ = saved_->spot.column;
            pen_ = saved_->pen;
        }
        if (step.pen_first) set_pen(out, run.pen);
        move_to(out, screen, step.move, {run.row, run.first});
        set_pen(out, run.pen);
        if (park == k) {
            out += SAVE_CURSOR;
            saved_ = SavedCursor{{run.row, run.first}, run.pen, cursor_shown_, cursor_shape_};
        }
        append_run_glyphs(out, screen, run);
        for (int column = run.first; column <= run.last; ++column)
            shadow_[run.row - 1][column - 1] = screen.at(Row{run.row}, Col{column});
        CursorSpot after = spot_after(run);
        cursor_row_ = after.row;
        cursor_column_ = after.column;
    }
}

void Presenter::set_pen(std::string& out, Pen wanted) {
    append_pen_change(out, pen_, wanted);
    pen_ = wanted;
}

void Presenter::move_to(std::string& out, const Screen& screen, const CursorMove& move,
                        CursorSpot to) {
    append_move(out, move, {cursor_row_, cursor_column_}, to,
                [&screen](std::string& bytes, int row, int from, int end) {
                    append_glyphs(bytes, screen, row, from, end);
                });
    cursor_row_ = to.row;
    cursor_column_ = to.column;
}

CursorSpot Presenter::cursor_target(const Screen& screen) const {
    // Past the end of the row the cursor is shown in the last column; on a terminal without
    // row 25 it stands on the last row there is.
    return {std::clamp(static_cast<int>(screen.row), 1, shown_rows_),
            std::clamp(static_cast<int>(screen.column), 1, SCREEN_COLUMNS)};
}

void Presenter::place_cursor(std::string& out, const Screen& screen) {
    CursorSpot target = cursor_target(screen);
    move_to(out, screen, move_in_pen(screen, {cursor_row_, cursor_column_}, target, pen_), target);
    if (cursor_shape_ != screen.cursor_shape && !cursor_shape_left_alone_) {
        append_cursor_shape(out, screen.cursor_shape, cursor_dialect_);
        cursor_shape_sent_ = true;
        cursor_shape_ = screen.cursor_shape;
    }
    if (cursor_shown_ != true) {
        out += SHOW_CURSOR;
        cursor_shown_ = true;
    }
}
