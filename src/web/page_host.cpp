// Connects the console to the page: presenter frames to xterm.js, decoded keys in, sleeping
// (the wasm stack put aside by Asyncify) until the page has a key or a request, and the end.
#include "web/page_host.hpp"

#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/scan_codes.hpp"
#include "console/screen_model.hpp"
#include "input/key_decoder.hpp"
#include "output/escapes.hpp"
#include "output/presenter.hpp"
#include "web/page_events.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

// The page's side, in page_library.js.
extern "C" {
// Hands bytes to the terminal.
void page_write(const char* bytes, int length);
// Sleeps until the page has an event for the game, or for the time given (-1: no limit).
// The only call that sleeps: Asyncify unwinds the stack into the page's event loop and
// winds it back when the page wakes the game.
void page_sleep(int timeout_ms);
// The page's oldest event, its bytes (keys) copied to buffer; PageEvent::none when none.
int page_next_event(char* buffer, int capacity, int* length);
// Offers the text as a file to download.
void page_download(const char* text, int length);
void page_started();
void page_ended(int status);
}

namespace {

// More than any key's bytes; a longer paste comes in several.
constexpr int EVENT_BYTES = 4096;

// xterm.js, as the terminal's answers tell it apart: DECSCUSR 0 gives back the user's own
// cursor setting. The page asks no questions, since it knows the terminal.
TerminalSettings page_terminal() {
    TerminalSettings settings;
    settings.shape_reset_is_users_setting = true;
    return settings;
}

// A sleep's limit in whole milliseconds, rounded up so it never ends just short and spins.
int sleep_milliseconds(HostClock::duration left) {
    if (left <= HostClock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

class PageHost final : public ConsoleHost {
  public:
    explicit PageHost(SaveSource save_source) : save_source_(save_source) {
        presenter_.invalidate();
        // The page's terminal is xterm.js, which carries REP and DECSC/DECRC.
        presenter_.set_repertoire(TerminalRepertoire{true, true});
    }

    void read_pending_input() override { take_page_events(); }

    bool wait_for_input(WaitLimit limit) override {
        show_screen();
        const HostClock::time_point deadline =
            HostClock::now() + limit.value_or(HostClock::duration::zero());
        for (;;) {
            if (take_page_events()) return true;
            if (!limit) {
                page_sleep(-1);
                continue;
            }
            const HostClock::duration left = deadline - HostClock::now();
            if (left <= HostClock::duration::zero()) return true;
            page_sleep(sleep_milliseconds(left));
        }
    }

    void show_screen() override {
        std::string bytes;
        if (!set_up_) {
            bytes += setup_sequence(CursorDialect::decscusr);
            set_up_ = true;
        }
        bytes += presenter_.frame(screen(), TerminalSize{});
        clear_pending_bells();
        write(bytes);
    }

    HostClock::time_point now() override { return HostClock::now(); }
    bool is_interactive() override { return true; }

  protected:
    // The last screen stays, the terminal given back as a terminal program gives it back.
    // The page offers a new game; until it starts one, Save still answers from this field.
    void end_program(int status) override {
        show_screen();
        write(restore_sequence(page_terminal(), CursorDialect::decscusr));
        ended_ = true;
        page_ended(status);
        for (;;) {
            page_sleep(-1);
            take_page_events();
        }
    }

  private:
    static void write(const std::string& bytes) {
        if (!bytes.empty()) page_write(bytes.data(), static_cast<int>(bytes.size()));
    }

    // Takes every event the page holds; returns whether keys were queued.
    bool take_page_events() {
        bool queued = false;
        char buffer[EVENT_BYTES];
        int length = 0;
        for (;;) {
            const auto event =
                static_cast<PageEvent>(page_next_event(buffer, EVENT_BYTES, &length));
            if (event == PageEvent::none) return queued;
            if (event == PageEvent::save) {
                const std::string text = save_source_();
                page_download(text.data(), static_cast<int>(text.size()));
            } else if (!ended_ && event == PageEvent::ctrl_break) {
                queue_key(extended_key(scan::CTRL_BREAK));
                queued = true;
            } else if (!ended_ && event == PageEvent::keys) {
                queued =
                    take_keys(std::string_view(buffer, static_cast<std::size_t>(length))) || queued;
            }
        }
    }

    // A browser hands each key over whole: what came is all of it, so a lone ESC is the Esc
    // key and ESC with a character Alt with it, with no timing to guess from.
    bool take_keys(std::string_view bytes) {
        DecodedInputs decoded;
        decoder_.feed(bytes, decoded);
        decoder_.finish(decoded);
        bool queued = false;
        for (const DecodedInput& item : decoded) {
            // The page asks the terminal nothing, so no answer is awaited; a report that
            // comes all the same is no key.
            if (const PcKey* key = std::get_if<PcKey>(&item)) {
                queue_key(*key);
                queued = true;
            }
        }
        return queued;
    }

    SaveSource save_source_;
    Presenter presenter_;
    KeyDecoder decoder_{HostClock::now(), KeyTiming::typed};
    bool set_up_ = false;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<ConsoleHost> make_page_host(SaveSource save_source) {
    return std::make_unique<PageHost>(save_source);
}

void start_page(SaveSource save_source) {
    static const std::unique_ptr<ConsoleHost> host = make_page_host(save_source);
    set_console_host(host.get());
    page_started();
}
