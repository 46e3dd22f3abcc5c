// Prints the screen the program itself holds after the keys given, as a terminal's bytes:
// the game runs over a stand-in host, so the suites of real terminals compare what those
// terminals show with the program's own model, cell by cell.
//
//   model_screen [--unicode] CHUNK...
//
// Each CHUNK is what the terminal sends at once while the program waits for a key, spelled
// as C would write it ("n", "\x1b[2~", "\\" for a backslash). The keys are decoded as the
// program decodes them; timed waits (the lone-Esc delay, the pause after Ctrl+C) pass with
// no key, as when the keys are sent after them. Printed: the 25 rows as 80 cells of four
// hex digits each (the code page 437 byte, then the attribute byte as a VGA text screen
// holds it: background in bits 4-6, foreground in bits 0-3, blinking in bit 7), then the
// cursor, then "waiting" for the screen shown while waiting for the next key, or
// "status N" for the screen the program left when it ended. With --unicode each cell is
// eight hex digits: the Unicode character that shows the byte, in six, then the attribute.
#include "console/cp437.hpp"
#include "console/host.hpp"
#include "console/key_queue.hpp"
#include "console/screen_model.hpp"
#include "input/key_decoder.hpp"
#include "ui/command_loop.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

struct ProgramEnded {
    int status;
};

// Hands over one chunk of keys at each wait for a key; when none are left, input has ended.
class ScriptedHost final : public ConsoleHost {
  public:
    explicit ScriptedHost(std::vector<std::vector<PcKey>> chunks) : chunks_(std::move(chunks)) {}

    void read_pending_input() override {}

    bool wait_for_input(WaitLimit limit) override {
        shown_ = screen();
        if (limit) {
            clock_ += *limit;
            return true;
        }
        if (next_ == chunks_.size()) throw ProgramEnded{-1};
        for (PcKey key : chunks_[next_])
            queue_key(key);
        ++next_;
        return true;
    }

    void show_screen() override { shown_ = screen(); }
    HostClock::time_point now() override { return clock_; }
    bool is_interactive() override { return true; }

    const Screen& shown() const { return shown_; }

  protected:
    void end_program(int status) override { throw ProgramEnded{status}; }

  private:
    std::vector<std::vector<PcKey>> chunks_;
    std::size_t next_ = 0;
    HostClock::time_point clock_{};
    Screen shown_;
};

// Undoes the C spelling of a chunk: \xHH is a byte, \r and \t Enter and Tab, \\ a backslash.
std::optional<std::string> unspelled(std::string_view spelling) {
    std::string bytes;
    for (std::size_t i = 0; i < spelling.size(); ++i) {
        if (spelling[i] != '\\') {
            bytes += spelling[i];
        } else if (i + 1 < spelling.size() && spelling[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 1 < spelling.size() && (spelling[i + 1] == 'r' || spelling[i + 1] == 't')) {
            bytes += spelling[i + 1] == 'r' ? '\r' : '\t';
            ++i;
        } else if (i + 3 < spelling.size() && spelling[i + 1] == 'x') {
            const std::string hex(spelling.substr(i + 2, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end != hex.c_str() + 2) return std::nullopt;
            bytes += static_cast<char>(value);
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::uint8_t attribute_of(const Cell& cell) {
    const int blink = (cell.fg & BLINK_FLAG) != 0 ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink | (cell.bg & 7) << 4 | (cell.fg & 15));
}

void print_screen(const Screen& s, bool unicode) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& cell = s.at(Row{row}, Col{column});
            if (unicode) {
                std::printf("%06x%02x", static_cast<unsigned>(cp437_to_unicode(cell.ch)),
                            attribute_of(cell));
            } else {
                std::printf("%02x%02x", cell.ch, attribute_of(cell));
            }
        }
        std::printf("\n");
    }
    std::printf("cursor %d %d %s %s\n", int{s.row}, int{s.column},
                s.cursor_visible ? "visible" : "hidden",
                s.cursor_shape == CursorShape::underline ? "underline" : "half_block");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<PcKey>> chunks;
    KeyDecoder decoder;
    const bool unicode = argc > 1 && std::string_view(argv[1]) == "--unicode";
    for (int i = unicode ? 2 : 1; i < argc; ++i) {
        const std::optional<std::string> bytes = unspelled(argv[i]);
        if (!bytes) {
            std::cerr << "model_screen: not a C spelling of bytes: " << argv[i] << "\n";
            return 2;
        }
        DecodedInputs decoded;
        decoder.feed(*bytes, decoded);
        // The chunk is all the terminal sends for now: a lone Esc at its end is the key.
        decoder.finish(decoded);
        std::vector<PcKey> keys;
        for (const DecodedInput& input : decoded) {
            if (const PcKey* key = std::get_if<PcKey>(&input)) keys.push_back(*key);
        }
        chunks.push_back(std::move(keys));
    }
    ScriptedHost host(std::move(chunks));
    set_console_host(&host);
    try {
        run_program();
    } catch (const ProgramEnded& ended) {
        print_screen(host.shown(), unicode);
        if (ended.status < 0) {
            std::printf("waiting\n");
        } else {
            std::printf("status %d\n", ended.status);
        }
    }
    set_console_host(nullptr);
    return 0;
}
