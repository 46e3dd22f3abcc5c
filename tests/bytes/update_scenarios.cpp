// The game driven in process by keys, its screen taken at every wait for a key.
#include "update_scenarios.hpp"

#include "byte_floor.hpp"
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "core/board.hpp"
#include "output/escapes.hpp"
#include "ui/command_loop.hpp"
#include "vterm_screen.hpp"

#include <functional>
#include <optional>
#include <random>
#include <string_view>

namespace {

struct InputEnded {};

// Beneath the console: hands over one batch of keys per wait and keeps the screen each
// wait shows; the end of the keys ends the program.
class RecordingHost final : public ConsoleHost {
  public:
    RecordingHost(std::vector<std::string> batches, std::function<void()> at_first_wait)
        : batches_(std::move(batches)), at_first_wait_(std::move(at_first_wait)) {}

    void read_pending_input() override {}
    bool wait_for_input(WaitLimit) override {
        if (frames.empty() && at_first_wait_) {
            frames.push_back(screen());
            at_first_wait_();
        } else {
            frames.push_back(screen());
        }
        if (next_ == batches_.size()) return false;
        for (char key : batches_[next_++])
            queue_key(ordinary_key(static_cast<std::uint8_t>(key)));
        return true;
    }
    void show_screen() override {}
    HostClock::time_point now() override { return {}; }
    bool is_interactive() override { return true; }

    std::vector<Screen> frames;

  protected:
    void end_program(int) override { throw InputEnded{}; }

  private:
    std::vector<std::string> batches_;
    std::function<void()> at_first_wait_;
    std::size_t next_ = 0;
};

// The screens the program waits on while it gets the keys, one batch per wait. The
// board may be filled at the first wait; the next full redraw shows it.
std::vector<Screen> record(std::vector<std::string> batches,
                           std::function<void()> at_first_wait = {}) {
    reset_screen_model();
    drop_pending_keys();
    RecordingHost host(std::move(batches), std::move(at_first_wait));
    set_console_host(&host);
    try {
        run_program();
    } catch (const InputEnded&) {
    }
    set_console_host(nullptr);
    drop_pending_keys();
    return std::move(host.frames);
}

// Each character its own key, as typed one at a time.
std::vector<std::string> keys(std::string_view typed) {
    std::vector<std::string> batches;
    for (char key : typed)
        batches.emplace_back(1, key);
    return batches;
}

std::string new_cell(int x, int y) {
    return "n" + std::to_string(x) + "\r" + std::to_string(y) + "\r";
}

Update update(std::string name, const std::vector<Screen>& screens, std::size_t measured) {
    Update result{std::move(name), {}, {}, measured};
    for (const Screen& s : screens)
        result.frames.push_back(ShownFrame{s, TerminalSize{}});
    return result;
}

void fill_randomly() {
    std::mt19937 random(40);
    std::bernoulli_distribution alive(0.4);
    for (int y = 1; y <= FIELD_HEIGHT; ++y)
        for (int x = 1; x <= FIELD_WIDTH; ++x)
            set_cell(x, y, alive(random) ? LIVE_GLYPH : DEAD_GLYPH);
}

void fill_completely() {
    for (int y = 1; y <= FIELD_HEIGHT; ++y)
        for (int x = 1; x <= FIELD_WIDTH; ++x)
            set_cell(x, y, LIVE_GLYPH);
}

std::optional<CursorShape> model_shape(TerminalCursorShape shape) {
    if (shape == TerminalCursorShape::underline) return CursorShape::underline;
    if (shape == TerminalCursorShape::block) return CursorShape::half_block;
    return std::nullopt;
}

// What the emulator shows and where it stands, for the floor of the next frame.
FloorStart floor_start(const VtermScreen& term, const Screen* shown) {
    FloorStart start;
    start.shown = shown;
    start.cursor_row = term.cursor_row();
    start.cursor_column = term.cursor_column();
    TerminalPen pen = term.pen();
    if (pen.fg >= 0 && pen.fg < 16 && pen.bg >= 0 && pen.bg < 8) {
        start.pen = Pen{static_cast<std::uint8_t>(pen.fg + (pen.blink ? BLINK_FLAG : 0)),
                        static_cast<std::uint8_t>(pen.bg)};
    }
    start.cursor_visible = term.cursor_visible();
    start.cursor_shape = model_shape(term.cursor_shape());
    start.terminal_columns = term.columns();
    return start;
}

} // namespace

std::vector<Update> presenter_updates() {
    std::vector<Update> updates;
    const std::string blinker = new_cell(10, 5) + new_cell(11, 5) + new_cell(12, 5);
    const std::string glider =
        new_cell(31, 8) + new_cell(32, 9) + new_cell(30, 10) + new_cell(31, 10) + new_cell(32, 10);

    std::vector<Screen> screens = record(keys(blinker + "rr"));
    updates.push_back(update("first frame", screens, 0));
    updates.back().frames.resize(1);
    updates.push_back(update("blinker step", screens, screens.size() - 1));

    screens = record(keys(glider + "rrrr"));
    updates.push_back(update("glider step", screens, screens.size() - 1));

    screens = record(keys(new_cell(1, 1) + "r"), fill_randomly);
    updates.push_back(update("40% field step", screens, screens.size() - 1));

    Update grown = update("repaint after a resize", screens, screens.size());
    grown.frames.push_back(ShownFrame{screens.back(), TerminalSize{30, 100}});
    updates.push_back(std::move(grown));

    // The start-up screen, then the dialogue: x prompt, two digits, y prompt, two digits,
    // and the redraw after the last Enter.
    screens = record(keys(new_cell(40, 10)));
    updates.push_back(update("New cell dialogue", screens, 1));

    screens = record(keys(new_cell(1, 1) + "c"), fill_completely);
    updates.push_back(update("Clear all, full field", screens, screens.size() - 1));

    screens = record(keys(blinker + "rrrr"));
    updates.push_back(update("blinker, steps 2 to 4", screens, screens.size() - 3));

    // xterm, VTE, kitty, tmux, xterm.js and others told by their answers.
    const TerminalRepertoire full{true, true};
    for (const std::size_t i : {0u, 4u, 1u, 7u, 2u, 3u}) {
        Update carried = updates[i];
        carried.name += ", REP and DECSC";
        carried.repertoire = full;
        updates.push_back(std::move(carried));
    }
    screens = record(keys(blinker + "rrrrrrr"));
    updates.push_back(update("blinker, steps 4 to 7", screens, screens.size() - 4));
    updates.push_back(updates.back());
    updates.back().name += ", REP and DECSC";
    updates.back().repertoire = full;
    screens = record(keys(new_cell(1, 1) + "rrrr"), fill_randomly);
    updates.push_back(update("40% field, steps 2 to 4", screens, screens.size() - 3));
    updates.push_back(updates.back());
    updates.back().name += ", REP and DECSC";
    updates.back().repertoire = full;
    screens = record(keys(glider + "rrrrrrrr"));
    updates.push_back(update("glider, steps 5 to 8", screens, screens.size() - 4));
    updates.push_back(updates.back());
    updates.back().name += ", REP and DECSC";
    updates.back().repertoire = full;
    return updates;
}

namespace {

// Feeds the bytes to the emulator, noting where it stood and in which colours at each DECSC:
// the saved cursor as the terminal keeps it, not as the presenter believes it.
void feed_noting_saves(VtermScreen& term, std::string_view bytes,
                       std::optional<SavedPlace>& saved) {
    constexpr std::string_view SAVE = "\x1b"
                                      "7"; // DECSC
    for (std::size_t at = bytes.find(SAVE); at != std::string_view::npos; at = bytes.find(SAVE)) {
        term.feed(bytes.substr(0, at));
        const FloorStart here = floor_start(term, nullptr);
        if (here.pen) saved = SavedPlace{here.cursor_row, here.cursor_column, *here.pen};
        term.feed(SAVE);
        bytes.remove_prefix(at + SAVE.size());
    }
    term.feed(bytes);
}

} // namespace

UpdateFigures measure_update(const Update& update) {
    UpdateFigures figures;
    Presenter presenter;
    presenter.set_repertoire(update.repertoire);
    VtermScreen term(SCREEN_ROWS, SCREEN_COLUMNS);
    term.feed(setup_sequence(CursorDialect::decscusr));
    const Screen* shown = nullptr;
    std::optional<TerminalSize> last_size;
    std::optional<SavedPlace> saved;
    for (std::size_t i = 0; i < update.frames.size(); ++i) {
        const ShownFrame& frame = update.frames[i];
        if (frame.size.rows != term.rows() || frame.size.columns != term.columns()) {
            term.resize(frame.size.rows, frame.size.columns);
        }
        // The presenter repaints at the first frame and after a change of size.
        if (last_size != frame.size) shown = nullptr;
        last_size = frame.size;
        FloorStart start = floor_start(term, shown);
        start.repeat_character = update.repertoire.repeat_character;
        start.saved = saved;
        const std::string bytes = presenter.frame(frame.screen, frame.size);
        feed_noting_saves(term, bytes, saved);
        if (i >= update.measured) {
            const Floor floor = update.repertoire.saved_cursor
                                    ? saved_cursor_floor(start, frame.screen)
                                    : byte_floor(start, frame.screen);
            figures.bytes += bytes.size();
            figures.floor += floor.bytes;
            figures.exact = figures.exact && floor.exact;
            ++figures.frames;
        }
        std::string differences = term.compare_with(frame.screen);
        if (figures.wrong.empty() && !differences.empty()) {
            figures.wrong = "frame " + std::to_string(i) + ": " + differences;
        }
        shown = &frame.screen;
    }
    return figures;
}
