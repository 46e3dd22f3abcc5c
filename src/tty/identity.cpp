// The terminals known by their secondary device attributes, and what each carries.
#include "tty/identity.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace {

constexpr int ANY = -1;
constexpr int LAST = std::numeric_limits<int>::max();

// A terminal as it answers, and what it is known to carry. The first entry that matches
// is the terminal. Each was tried here (xterm 379, VTE 0.70, kitty 0.26, konsole 22.12,
// mlterm 3.9, alacritty, rxvt-unicode 9.30, tmux 3.3a, GNU screen 4.9, xterm.js): REP by the
// cursor's report after a repeat, DECSC/DECRC by the report after a restore, and the screens
// of the game compared in each.
struct KnownTerminal {
    int type;
    int first_version;
    int last_version;
    int third; // ANY where it tells nothing
    TerminalRepertoire repertoire;
};

constexpr TerminalRepertoire BOTH{.repeat_character = true, .saved_cursor = true};
constexpr TerminalRepertoire SAVED_CURSOR_ONLY{.saved_cursor = true};

constexpr std::array KNOWN = {
    // xterm as the VT420 it is by default: REP since patch 32 (1996).
    KnownTerminal{41, 0, LAST, ANY, BOTH},
    // xterm.js, which answers as xterm patch 276 (and so would an xterm set up as a VT100).
    KnownTerminal{0, 276, 276, 0, BOTH},
    // Other VT100s: alacritty (third 1), libvterm and xterm set up so; REP not known.
    KnownTerminal{0, 0, LAST, ANY, SAVED_CURSOR_ONLY},
    // VTE (GNOME Terminal, xfce4-terminal, sakura, lxterminal): REP from 0.52 on.
    KnownTerminal{65, 5200, LAST, ANY, BOTH},
    KnownTerminal{65, 0, 5199, ANY, SAVED_CURSOR_ONLY},
    // kitty answers 4000 and its minor version: REP from 0.18 on.
    KnownTerminal{1, 4000, 4000, 18, BOTH},
    KnownTerminal{1, 4000, 4000, ANY, SAVED_CURSOR_ONLY},
    // konsole answers 115 in every version, so when it took up REP cannot be told.
    KnownTerminal{1, 115, 115, 0, SAVED_CURSOR_ONLY},
    // mlterm, whose first version with REP is not known.
    KnownTerminal{24, 0, LAST, ANY, SAVED_CURSOR_ONLY},
    // tmux ('T'), which repeats for the window whatever the terminal outside it carries.
    KnownTerminal{84, 0, LAST, ANY, BOTH},
    // GNU screen ('S') and rxvt-unicode ('U'), without REP.
    KnownTerminal{83, 0, LAST, ANY, SAVED_CURSOR_ONLY},
    KnownTerminal{85, 0, LAST, ANY, SAVED_CURSOR_ONLY},
};

// A whole number of at most a few digits; none for anything else.
std::optional<int> read_number(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 9) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<SecondaryAttributes> read_secondary_attributes(std::string_view answer) {
    if (!answer.starts_with("\x1b[>") || !answer.ends_with('c')) return std::nullopt;
    std::string_view body = answer.substr(3, answer.size() - 4);
    std::array<int, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t end = body.find(';');
        const bool last = i + 1 == numbers.size();
        if (last != (end == std::string_view::npos)) return std::nullopt;
        const std::optional<int> number = read_number(body.substr(0, end));
        if (!number) return std::nullopt;
        numbers[i] = *number;
        if (!last) body.remove_prefix(end + 1);
    }
    return SecondaryAttributes{numbers[0], numbers[1], numbers[2]};
}

TerminalRepertoire repertoire_of(const SecondaryAttributes& attributes) {
    for (const KnownTerminal& known : KNOWN) {
        if (attributes.type != known.type) continue;
        if (attributes.version < known.first_version || attributes.version > known.last_version)
            continue;
        if (known.third != ANY && attributes.third < known.third) continue;
        return known.repertoire;
    }
    return {};
}
