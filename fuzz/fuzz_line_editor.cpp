// Fuzzes prompted number input: terminal bytes decoded into keys and typed into answers on
// a fresh screen, which stays well formed and, shown on a terminal emulator, looks the same.
#include "fuzz_check.hpp"

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/keyboard.hpp"
#include "console/screen_model.hpp"
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "input/key_decoder.hpp"
#include "shown_screen_check.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Thrown where the program would end, so the run returns to the fuzzer.
struct ProgramExit {};

constexpr std::size_t MAX_CHUNK = 32;

// The game's prompts, none at all, and prompts that end just before and at column 80.
const std::array<std::string, 5> PROMPTS = {
    "Enter the x-coordinate:", "Enter the y-coordinate:", "", std::string(SCREEN_COLUMNS - 1, 'p'),
    std::string(SCREEN_COLUMNS, 'p')};

// What one run works on; the host's callbacks reach it here.
struct Run {
    Run(const std::uint8_t* data, std::size_t size, ShownScreenCheck& shown_check)
        : input(data, size), shown(shown_check) {
        shown.start();
    }

    FuzzedDataProvider input;
    KeyDecoder decoder;
    // The time the decoder is told: the input's silences move it on.
    HostClock::time_point now{};
    ShownScreenCheck& shown;
    bool input_ended = false;
    // Showing a frame and comparing the emulator with the model costs most of a run; the
    // input picks the sleeps at which it is done, and it is always done at the end. A
    // sleep passed over stands for keys that came together with the next chunk: the next
    // frame shows the changes of both.
    bool show_at_next_sleep = true;
};

Run* current = nullptr;

// Shows the screen as the terminal layer does, and checks the emulator shows the model.
void show() {
    current->shown.show(screen());
    clear_pending_bells();
}

// Queues the keys; the terminal's answers are not this fuzzer's concern.
bool queue_decoded(const DecodedInputs& decoded) {
    bool any = false;
    for (const DecodedInput& item : decoded) {
        if (const PcKey* key = std::get_if<PcKey>(&item)) {
            queue_key(*key);
            any = true;
        }
    }
    return any;
}

// Typed-ahead keys are handed over only at a sleep, a chunk of bytes at a time.
bool wait_for_input(WaitLimit limit) {
    Run& run = *current;
    if (run.show_at_next_sleep) {
        show();
    } else {
        run.shown.check_model(screen());
    }
    // The fatal stop's timed pause: the input ends here rather than wait in real time.
    if (limit) run.input_ended = true;
    if (run.input_ended) return false;
    // Kept from sleep to sleep and run to run: allocating it anew each time was a good
    // part of the decoder's cost.
    static DecodedInputs keys;
    keys.clear();
    if (run.input.remaining_bytes() == 0) {
        run.now += ESC_TIMEOUT;
        run.decoder.advance(run.now, keys);
        run.input_ended = true;
        return queue_decoded(keys);
    }
    const auto op = run.input.ConsumeIntegral<std::uint8_t>();
    const std::string bytes = run.input.ConsumeBytesAsString(1 + op % MAX_CHUNK);
    run.decoder.feed(bytes, keys);
    // Sometimes the terminal falls silent after the chunk, which settles a lone Esc.
    if (op & 0x80) {
        run.now += ESC_TIMEOUT;
        run.decoder.advance(run.now, keys);
    }
    run.show_at_next_sleep = (op & 0x40) != 0;
    queue_decoded(keys);
    return true;
}

// The terminal beneath the console, as the fuzz input drives it.
class FuzzHost final : public ConsoleHost {
  public:
    void read_pending_input() override {}
    bool wait_for_input(WaitLimit limit) override { return ::wait_for_input(limit); }
    void show_screen() override { show(); }
    HostClock::time_point now() override { return HostClock::time_point{}; }
    bool is_interactive() override { return true; }

  protected:
    void end_program(int) override { throw ProgramExit{}; }
};

// Where and in what colour the next question is asked, as the input says.
void set_up_question(Run& run) {
    const int row = run.input.ConsumeIntegralInRange(1, SCREEN_ROWS);
    const int column =
        run.input.ConsumeBool() ? 1 : run.input.ConsumeIntegralInRange(1, SCREEN_COLUMNS);
    move_cursor(Row{row}, Col{column});
    set_foreground(run.input.ConsumeIntegralInRange(0, static_cast<int>(MAX_FOREGROUND)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reset_screen_model();
    drop_pending_keys();
    static ShownScreenCheck shown_check;
    Run run(data, size, shown_check);
    current = &run;
    FuzzHost host;
    set_console_host(&host);

    try {
        for (;;) {
            set_up_question(run);
            const std::string& prompt =
                PROMPTS[run.input.ConsumeIntegralInRange<std::size_t>(0, PROMPTS.size() - 1)];
            const float value = input_number(prompt);
            fuzz_check(std::isfinite(value), "an answer that is not finite");
            run.shown.check_model(screen());
            run.shown.check_cells(screen());
            fuzz_check(screen().column == 1, "the answer's line was not ended");
            fuzz_check(!screen().cursor_visible, "the cursor stays shown after the answer");
        }
    } catch (const ProgramExit&) {
        // Ctrl+C or the end of the input ended the program, as it would on a terminal.
    }
    show();

    set_console_host(nullptr);
    drop_pending_keys();
    current = nullptr;
    return 0;
}
