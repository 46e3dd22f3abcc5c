// The questions to the terminal, what its answers tell, and the strings that follow.
#include "tty/answers.hpp"

#include "tty/identity.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Asked only where the program may change the cursor: what to give back.
constexpr std::string_view CURSOR_QUESTIONS = "\x1b]12;?\x07"   // OSC 12 ?: the cursor colour
                                              "\x1bP$q q\x1b\\" // DECRQSS SP q: cursor shape
                                              "\x1b[>c"         // DA2: which terminal this is
                                              "\x1b[c";         // DA1: asked last
constexpr std::string_view IDENTITY_QUESTIONS =
    CURSOR_QUESTIONS.substr(CURSOR_QUESTIONS.find("\x1b[>c"));
// Asked of a terminal that draws its cursor in its default foreground, once it said so.
constexpr std::string_view FOREGROUND_QUESTIONS = "\x1b]10;?\x07" // OSC 10 ?: default foreground
                                                  "\x1b[c";       // DA1: the round's end

constexpr std::string_view SHAPE_ANSWER = "\x1bP1$r"; // DCS 1 $ r, then "N SP q"
constexpr std::string_view COLOUR_ANSWER = "\x1b]12;";
constexpr std::string_view FOREGROUND_ANSWER = "\x1b]10;";
// DA2 as xterm.js answers it (type 0, "xterm patch 276", ROM 0); it answers its cursor
// shape from the user's setting, and DECSCUSR 0 gives that setting back.
constexpr std::string_view XTERM_JS_IDENTITY = "\x1b[>0;276;0c";
// DA2 as mlterm answers it (type 24, then its xterm patch level): it draws its underline
// cursor in the default foreground, whatever the cursor colour.
constexpr std::string_view MLTERM_IDENTITY = "\x1b[>24;";
// DA2 as QTermWidget (qterminal's engine) answers it (type 0, version 115): it tells no
// cursor shape, and DECSCUSR 0 is a blinking block there whatever its user chose.
constexpr std::string_view QTERMWIDGET_IDENTITY = "\x1b[>0;115;0c";
// Below this relative luminance (0 black, 1 white) a cursor is lost on the black cells.
constexpr double DARKEST_SEEN = 0.15;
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

// CSI, the marker, then digits and semicolons, then c: the device attributes, primary
// (marker "?") or secondary (">").
bool is_device_attributes(std::string_view answer, char marker) {
    if (answer.size() < 4 || !answer.starts_with("\x1b[") || answer[2] != marker ||
        !answer.ends_with('c'))
        return false;
    const std::string_view body = answer.substr(3, answer.size() - 4);
    if (body.empty()) return false;
    for (char c : body) {
        if ((c < '0' || c > '9') && c != ';') return false;
    }
    return true;
}

// The value of one run of 1 to 4 hex digits, as a fraction of its largest.
double channel(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return -1;
    unsigned value = 0;
    for (char c : digits) {
        if (!is_hex_digit(c)) return -1;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value / static_cast<double>((1u << (4 * digits.size())) - 1);
}

} // namespace

bool is_dark_colour(std::string_view colour) {
    std::array<std::string_view, 3> runs;
    if (colour.starts_with("rgb:")) {
        colour.remove_prefix(4);
        for (std::string_view& run : runs) {
            const std::size_t slash = colour.find('/');
            run = colour.substr(0, slash);
            colour = slash == std::string_view::npos ? "" : colour.substr(slash + 1);
        }
    } else if (colour.starts_with('#') && (colour.size() - 1) % 3 == 0) {
        const std::size_t width = (colour.size() - 1) / 3;
        for (std::size_t i = 0; i < 3; ++i)
            runs[i] = colour.substr(1 + i * width, width);
    } else {
        return true;
    }
    std::array<double, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        rgb[i] = channel(runs[i]);
        if (rgb[i] < 0) return true;
    }
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] < DARKEST_SEEN;
}

std::string_view terminal_questions(CursorDialect dialect) {
    return dialect == CursorDialect::decscusr ? CURSOR_QUESTIONS : IDENTITY_QUESTIONS;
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
    } else if (is_device_attributes(answer, '>')) {
        answers.identity = std::string(answer);
        if (answer == XTERM_JS_IDENTITY) answers.told.shape_reset_is_users_setting = true;
        if (answer.starts_with(MLTERM_IDENTITY)) answers.cursor_in_foreground = true;
        if (answer == QTERMWIDGET_IDENTITY) answers.shape_unresettable = true;
        if (const auto attributes = read_secondary_attributes(answer))
            answers.repertoire = repertoire_of(*attributes);
    } else if (is_device_attributes(answer, '?')) {
        ++answers.attributes_answers;
    }
}

std::string Answers::take_setup() {
    std::string bytes;
    if (ask_ && rounds_asked_ == 0) {
        bytes += terminal_questions(dialect_);
        rounds_asked_ = 1;
    }
    bytes += setup_sequence(dialect_);
    bytes += answer_setup(answers_.told, dialect_);
    answer_setup_due_ = false;
    return bytes;
}

std::string Answers::take_answer_setup() {
    std::string bytes;
    if (foreground_question_due_) {
        bytes += FOREGROUND_QUESTIONS;
        foreground_question_due_ = false;
        foreground_asked_ = true;
        ++rounds_asked_;
    }
    if (answer_setup_due_) bytes += answer_setup(answers_.told, dialect_);
    answer_setup_due_ = false;
    return bytes;
}

bool Answers::leave_shape_alone() {
    if (answers_.told.shape_left_alone) return false;
    answers_.told.shape_left_alone = true;
    return true;
}

int Answers::restore_answers() const {
    const TerminalSettings& told = answers_.told;
    return (foreground_set_answered_ && told.grey_foreground ? 1 : 0) +
           (cursor_colour_set_answered_ && told.grey_cursor && told.cursor_colour ? 1 : 0);
}

bool Answers::take(std::string_view answer) {
    // A colour answered again, or never asked, answers a set of it: what it tells is not
    // what the terminal had, only that the restore's set will be answered too.
    if (answer.starts_with(FOREGROUND_ANSWER)) {
        if (!foreground_asked_ || foreground_heard_) {
            foreground_set_answered_ = true;
            return false;
        }
        foreground_heard_ = true;
    } else if (answer.starts_with(COLOUR_ANSWER)) {
        if (cursor_colour_heard_) {
            cursor_colour_set_answered_ = true;
            return false;
        }
        cursor_colour_heard_ = true;
    }
    const std::string setup_before = answer_setup(answers_.told, dialect_);
    const std::string restore_before = restore();
    read_terminal_answer(answer, answers_);
    decide();
    if (answer_setup(answers_.told, dialect_) != setup_before) answer_setup_due_ = true;
    return restore() != restore_before;
}

// Only what can be given back is set, and only what the game needs: the cursor where the
// terminal's own would be too dark on the black cells (a colour told, or none told by a
// terminal that answered the round and so knows the reset); the foreground where the
// cursor is drawn in it and it is too dark. Once set, a setting stays set and given back.
void Answers::decide() {
    if (dialect_ != CursorDialect::decscusr) return;
    TerminalSettings& told = answers_.told;
    const bool first_round_in = answers_.attributes_answers >= 1;
    if (told.cursor_colour ? is_dark_colour(*told.cursor_colour) : first_round_in)
        told.grey_cursor = true;
    if (answers_.cursor_in_foreground && !foreground_asked_) foreground_question_due_ = true;
    if (foreground_asked_ && told.foreground && is_dark_colour(*told.foreground))
        told.grey_foreground = true;
}
