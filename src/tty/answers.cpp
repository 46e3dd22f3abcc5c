// The questions to the terminal, what its answers tell, and the strings that follow.
#include "tty/answers.hpp"

#include <cstddef>

namespace {

constexpr char QUESTIONS[] = "\x1b]10;?\x07"   // OSC 10 ?: the default foreground
                             "\x1b]12;?\x07"   // OSC 12 ?: the cursor colour
                             "\x1bP$q q\x1b\\" // DECRQSS SP q: the cursor shape
                             "\x1b[>c"         // DA2: which terminal this is
                             "\x1b[c";         // DA1: the device attributes, asked last

constexpr std::string_view SHAPE_ANSWER = "\x1bP1$r"; // DCS 1 $ r, then "N SP q"
constexpr std::string_view COLOUR_ANSWER = "\x1b]12;";
constexpr std::string_view FOREGROUND_ANSWER = "\x1b]10;";
// DA2 as xterm.js answers it (type 0, "xterm patch 276", ROM 0); it answers its cursor
// shape from the user's setting, and DECSCUSR 0 gives that setting back.
constexpr std::string_view XTERM_JS_IDENTITY = "\x1b[>0;276;0c";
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

TerminalAnswers known_answers(std::string_view term, std::string_view colorfgbg) {
    TerminalAnswers known;
    if (!term.starts_with("rxvt-unicode")) return known;
    known.told.honours_cursor_resets = false;
    known.told.cursor_shape = 2; // its power-on cursor, unless set up to blink: a steady block
    // "0" to "7": OSC 12 takes a digit as that colour of its palette.
    const std::string_view foreground = colorfgbg.substr(0, colorfgbg.find(';'));
    if (foreground.size() == 1 && foreground[0] >= '0' && foreground[0] <= '7')
        known.told.cursor_colour = std::string(foreground);
    return known;
}

std::string_view terminal_questions() {
    return {QUESTIONS, sizeof QUESTIONS - 1};
}

void read_terminal_answer(std::string_view answer, TerminalAnswers& answers) {
    if (answer.starts_with(SHAPE_ANSWER)) {
        const std::string_view rest = answer.substr(SHAPE_ANSWER.size());
        if (rest.size() == 3 && rest[0] >= '0' && rest[0] <= '0' + LAST_SHAPE &&
            rest.substr(1) == " q") {
            answers.told.cursor_shape = rest[0] - '0';
        }
    } else if (answer.starts_with(COLOUR_ANSWER)) {
        const std::string_view colour = answer.substr(COLOUR_ANSWER.size());
        if (is_safe_colour(colour)) answers.told.cursor_colour = std::string(colour);
    } else if (answer.starts_with(FOREGROUND_ANSWER)) {
        const std::string_view colour = answer.substr(FOREGROUND_ANSWER.size());
        if (is_safe_colour(colour)) answers.told.foreground = std::string(colour);
    } else if (answer == XTERM_JS_IDENTITY) {
        answers.told.shape_reset_is_users_setting = true;
    } else if (is_device_attributes(answer)) {
        answers.all_in = true;
    }
}

std::string Answers::take_setup() {
    std::string bytes;
    if (ask_ && !questions_sent_) {
        bytes += terminal_questions();
        questions_sent_ = true;
    }
    bytes += setup_sequence(dialect_);
    bytes += answer_setup(answers_.told, dialect_);
    answer_setup_due_ = false;
    return bytes;
}

std::string Answers::take_answer_setup() {
    if (!answer_setup_due_) return "";
    answer_setup_due_ = false;
    return answer_setup(answers_.told, dialect_);
}

bool Answers::take(std::string_view answer) {
    const std::string setup_before = answer_setup(answers_.told, dialect_);
    const std::string restore_before = restore();
    read_terminal_answer(answer, answers_);
    if (answer_setup(answers_.told, dialect_) != setup_before) answer_setup_due_ = true;
    return restore() != restore_before;
}
