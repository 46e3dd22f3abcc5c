// The questions to the terminal, its answers, and the setup and restore strings built on them.
#include "terminal/terminal_answers.hpp"

#include <cstddef>

namespace {

constexpr char QUESTIONS[] = "\x1b]10;?\x07"   // OSC 10 ?: the default foreground
                             "\x1b]12;?\x07"   // OSC 12 ?: the cursor colour
                             "\x1bP$q q\x1b\\" // DECRQSS SP q: the cursor shape
                             "\x1b[c";         // DA1: the device attributes, asked last

// The cursor is drawn in the PC's light grey, the colour of the answer's text: several
// terminals draw it in their own default foreground, black on a light theme, and so
// unseen on the program's black cells.
constexpr char SETUP[] = "\x1b[?7l"    // DECAWM off: the last cell never scrolls
                         "\x1b[20l"    // LNM off: LF moves down and keeps the column
                         "\x1b[?1036s" // XTSAVE: keep the terminal's own metaSendsEscape
                         "\x1b[?1036h" // DECSET 1036: Alt+key as ESC and the key
                         "\x1b]12;rgb:aaaa/aaaa/aaaa\x07"; // OSC 12: cursor colour
// The Linux console prints strings it does not know, and its Alt keys send ESC already.
constexpr char SETUP_LINUX[] = "\x1b[?7l"  // DECAWM off
                               "\x1b[20l"; // LNM off

constexpr std::string_view SHAPE_ANSWER = "\x1bP1$r"; // DCS 1 $ r, then "N SP q"
constexpr std::string_view COLOUR_ANSWER = "\x1b]12;";
constexpr std::string_view FOREGROUND_ANSWER = "\x1b]10;";
constexpr int LAST_SHAPE = 6;
// Longer than any colour spelling a terminal answers with ("rgb:ffff/ffff/ffff").
constexpr std::size_t MAX_COLOUR = 24;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "rgb:" and three runs of hex digits split by "/", or "#" and hex digits: the spellings
// terminals answer with, and nothing that could end the string sent back or add to it.
bool is_safe_colour(std::string_view colour) {
    if (colour.empty() || colour.size() > MAX_COLOUR) return false;
    if (colour.starts_with('#')) {
        colour.remove_prefix(1);
        if (colour.empty()) return false;
        for (char c : colour) {
            if (!is_hex_digit(c)) return false;
        }
        return true;
    }
    if (!colour.starts_with("rgb:")) return false;
    colour.remove_prefix(4);
    int runs = 0;
    std::size_t run = 0;
    for (char c : colour) {
        if (c == '/') {
            if (run == 0) return false;
            ++runs;
            run = 0;
        } else if (is_hex_digit(c)) {
            ++run;
        } else {
            return false;
        }
    }
    return run > 0 && runs == 2;
}

// CSI ? then digits and semicolons, then c: the primary device attributes.
bool is_device_attributes(std::string_view answer) {
    if (!answer.starts_with("\x1b[?") || !answer.ends_with('c')) return false;
    const std::string_view body = answer.substr(3, answer.size() - 4);
    if (body.empty()) return false;
    for (char c : body) {
        if ((c < '0' || c > '9') && c != ';') return false;
    }
    return true;
}

} // namespace

std::string_view terminal_questions() {
    return {QUESTIONS, sizeof QUESTIONS - 1};
}

void read_terminal_answer(std::string_view answer, TerminalAnswers& answers) {
    if (answer.starts_with(SHAPE_ANSWER)) {
        const std::string_view rest = answer.substr(SHAPE_ANSWER.size());
        if (rest.size() == 3 && rest[0] >= '0' && rest[0] <= '0' + LAST_SHAPE &&
            rest.substr(1) == " q") {
            answers.cursor_shape = rest[0] - '0';
        }
    } else if (answer.starts_with(COLOUR_ANSWER)) {
        const std::string_view colour = answer.substr(COLOUR_ANSWER.size());
        if (is_safe_colour(colour)) answers.cursor_colour = std::string(colour);
    } else if (answer.starts_with(FOREGROUND_ANSWER)) {
        const std::string_view colour = answer.substr(FOREGROUND_ANSWER.size());
        if (is_safe_colour(colour)) answers.foreground = std::string(colour);
    } else if (is_device_attributes(answer)) {
        answers.all_in = true;
    }
}

std::string_view setup_sequence(bool linux_console) {
    if (linux_console) return {SETUP_LINUX, sizeof SETUP_LINUX - 1};
    return {SETUP, sizeof SETUP - 1};
}

std::string answer_setup(const TerminalAnswers& answers, bool linux_console) {
    if (linux_console || !answers.foreground) return "";
    // mlterm draws its underline cursor in the default foreground; the program's cells all
    // have colours of their own, so nothing else shows the change.
    return "\x1b]10;rgb:aaaa/aaaa/aaaa\x07"; // OSC 10: the default foreground
}

std::string restore_sequence(const TerminalAnswers& answers, bool linux_console) {
    std::string out = "\x1b[0m"   // SGR 0: default colours
                      "\x1b[?7h"; // DECAWM on
    if (linux_console) {
        out += "\x1b[?0c"; // the console's default cursor size
    } else {
        // DECSCUSR: the shape the terminal had, or its power-on shape where it did not say.
        // 1 and 0 are both the blinking block, 0 the terminal's default: kitty reports its
        // default as 1 and, once set to 1 outright, reports 0, so 1 goes back as 0.
        const int shape = answers.cursor_shape.value_or(0);
        out += "\x1b[";
        out += static_cast<char>('0' + (shape == 1 ? 0 : shape));
        out += " q";
        if (answers.foreground) {
            out += "\x1b]10;"; // OSC 10: the default foreground it had
            out += *answers.foreground;
            out += '\x07';
        }
        // The colour the terminal answered, for st, which knows no reset; then the reset, for
        // the terminals that know it: alacritty answers black for a cursor it draws in the
        // cell's own colours. The empty text after the semicolon keeps mlterm, which knows
        // neither, from reading on into what follows.
        if (answers.cursor_colour) {
            out += "\x1b]12;"; // OSC 12: the cursor colour it had
            out += *answers.cursor_colour;
            out += '\x07';
        }
        out += "\x1b]112;\x07"; // OSC 112: the terminal's own cursor colour
        out += "\x1b[?1036r";   // XTRESTORE: metaSendsEscape as it was
    }
    out += "\x1b[?25h"  // DECTCEM on: cursor shown
           "\x1b[25;1H" // CUP: start of row 25, below the screen
           "\x1b[2K";   // EL 2: the row in the terminal's own colours, for the prompt
    return out;
}
