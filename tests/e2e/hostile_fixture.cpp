// The hostile-conditions fixture: raw-output checks, screen checks and the states to go to.
#include "hostile_fixture.hpp"

#include "console/cp437.hpp"
#include "spelled_bytes.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace hostile {

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using namespace std::chrono_literals;

// Quotes up to 40 bytes from 16 before the fault. For at = 20 the quote starts at byte 4. Below 16
// it starts at 0, since the unsigned subtraction would wrap round and make substr throw.
std::string where_in(std::string_view bytes, std::size_t at) {
    const std::size_t from = at < 16 ? 0 : at - 16;
    return " at byte " + std::to_string(at) + ": ..." + spelled(bytes.substr(from, 40)) + "...";
}

// The colour a cell of a full screen should have.
int expected_foreground(int row, int column, bool command_line) {
    // Outside row 23, or with no command line on it, every cell is expected in colour 7.
    if (!command_line || row != COMMAND_ROW) return 7;
    // The columns of the first letters in COMMAND_MENU: N, D, C, R and Q. They must move with the
    // menu's text: "New cell" and three blanks fill columns 1 to 11, so D stands in 12.
    for (int letter : {1, 12, 26, 43, 49}) {
        if (column == letter) return 4;
    }
    // Just the three columns 69 to 71 are expected in colour 3; the rest of the row is 7 again.
    return column >= COUNTER_COLUMN && column <= COUNTER_COLUMN + 2 ? 3 : 7;
}

} // namespace

// Walks the output once, with i at the start of a character or sequence on each pass, and returns
// a description of the first thing outside the lists below, or "" when the end is reached. A CSI
// is judged by its final byte, not by its parameters.
std::string stray_output(std::string_view bytes) {
    // CUP, CUU, CUD, CUF, CUB, CHA, VPA, ED, EL, SGR, mode set and reset, DECSCUSR (" q"),
    // XTSAVE and XTRESTORE, DA1, REP.
    constexpr std::string_view CSI_FINALS = "HABCDGdJKmhlqsrcb";
    // DECSC, DECRC, RI and IND: an escape and one byte.
    constexpr std::string_view ESCAPE_FINALS = "78MD";
    // The strings the session sends: its questions, the cursor colour and its reset.
    constexpr std::string_view SESSION_STRINGS[] = {
        "\x1b]10;?\x07",                  // OSC 10 ?: the foreground asked
        "\x1b]10;rgb:aaaa/aaaa/aaaa\x07", // OSC 10: the foreground set
        "\x1b]12;?\x07",                  // OSC 12 ?: the cursor colour asked
        "\x1bP$q q\x1b\\",                // DECRQSS: the cursor shape asked
        "\x1b]12;rgb:aaaa/aaaa/aaaa\x07", // OSC 12: the cursor colour set
        "\x1b]112;\x07",                  // OSC 112: the cursor colour reset
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            // The whole strings are tried first: they open with ESC ] or ESC P, which the checks
            // further down would report as an escape that starts no CSI.
            bool session_string = false;
            for (std::string_view string : SESSION_STRINGS) {
                if (bytes.substr(i).starts_with(string)) {
                    i += string.size();
                    session_string = true;
                    break;
                }
            }
            if (session_string) continue;
            if (i + 1 < bytes.size() &&
                ESCAPE_FINALS.find(bytes[i + 1]) != std::string_view::npos) {
                i += 2;
                continue;
            }
            // An ESC as the very last byte ends here too, so output cut off inside an escape
            // counts as a fault.
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                return "an escape that starts no CSI" + where_in(bytes, i);
            }
            // Skips parameter and intermediate bytes, 0x20 to 0x3f, to find the final byte. In ESC
            // [24H it passes 2 and 4 and stops at H, and the scan goes on after the H. A sequence
            // without a final byte is refused.
            std::size_t end = i + 2;
            while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f)
                ++end;
            if (end >= bytes.size() || CSI_FINALS.find(bytes[end]) == std::string_view::npos) {
                return "a CSI the program never sends" + where_in(bytes, i);
            }
            i = end + 1;
            continue;
        }
        // CR, LF, BS, BEL and printable ASCII pass. Tab and DEL do not, and are reported as
        // control characters just below.
        if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' ||
            (byte >= 0x20 && byte < 0x7f)) {
            ++i;
            continue;
        }
        if (byte < 0x80) return "a control character" + where_in(bytes, i);
        // The length comes from the lead byte. Continuation bytes standing alone, 0xc0, 0xc1 and
        // 0xf5 upwards give 0, which is broken, as is a character cut off by the end of the
        // output.
        const std::size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                                   : byte >= 0xe0 && byte <= 0xef ? 3
                                   : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > bytes.size()) return "broken UTF-8" + where_in(bytes, i);
        char32_t code = byte & (0x7fu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xc0) != 0x80) return "broken UTF-8" + where_in(bytes, i);
            code = (code << 6) | (next & 0x3fu);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10ffff) return "overlong UTF-8" + where_in(bytes, i);
        // Such a control is well-formed UTF-8, so it needs its own check: C2 9B gives 0x9b, which
        // a terminal may take as a CSI.
        if (code <= 0x9f) return "a C1 control as UTF-8" + where_in(bytes, i);
        i += length;
    }
    return "";
}

// Rows are searched one at a time, so text that wraps from one row to the next is not found;
// shown_words joins rows for that.
bool shows_text(const VtermScreen& screen, std::string_view text) {
    for (int row = 1; row <= screen.rows(); ++row) {
        if (screen.row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

// Joins the rows that are not blank with one blank each, so a message wrapped between words reads
// as one line wherever it stands. Blanks inside a row are kept.
std::string shown_words(const VtermScreen& screen) {
    std::string words;
    for (int row = 1; row <= screen.rows(); ++row) {
        std::string text = screen.trimmed_row_text(row);
        text.erase(0, text.find_first_not_of(' '));
        if (text.empty()) continue;
        if (!words.empty()) words += ' ';
        words += text;
    }
    return words;
}

// The rows come first in the arguments but second in the text: notice_for(10, 40) says "40x10".
std::string notice_for(int rows, int columns) {
    return "textlife needs at least 80x24; this terminal is " + std::to_string(columns) + "x" +
           std::to_string(rows) + ". Enlarge it, or press q to quit.";
}

// Both conditions count: the row's text must match this counter and the cursor must be hidden.
bool at_command_wait(const VtermScreen& screen, long long tick) {
    return screen.trimmed_row_text(COMMAND_ROW) == command_row(tick) && !screen.cursor_visible();
}

// The prompts are 23 characters long, so column 24 is the first of an answer. Once something is
// typed the row no longer equals the prompt.
bool at_prompt(const VtermScreen& screen, std::string_view prompt) {
    return screen.trimmed_row_text(COMMAND_ROW) == prompt && screen.cursor_visible() &&
           screen.cursor_row() == COMMAND_ROW && screen.cursor_column() == ANSWER_COLUMN;
}

// Compares the 80x25 cells one by one, each also needing background 0, no blink and no other
// attributes. The result is "" when all match.
std::string colour_differences(const VtermScreen& screen, bool command_line) {
    std::string out;
    int wrong = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const int want = expected_foreground(row, column, command_line);
            const int fg = screen.foreground(row, column);
            const int bg = screen.background(row, column);
            if (fg == want && bg == 0 && !screen.blink(row, column) &&
                !screen.other_attributes(row, column)) {
                continue;
            }
            // Lists the first five wrong cells only, so that a wholly wrong screen does not flood
            // the failure message.
            if (++wrong <= 5) {
                out += "row " + std::to_string(row) + ", column " + std::to_string(column) +
                       ": colour " + std::to_string(fg) + " on " + std::to_string(bg) +
                       " (or other attributes), expected " + std::to_string(want) + " on 0\n";
            }
        }
    }
    return out;
}

// Call it after the program has ended and after other checks of the screen's contents, because it
// writes over the top rows itself.
AssertionResult terminal_restored(GameTerminal& term) {
    const std::string modes = term.modes_changed();
    if (!modes.empty()) return AssertionFailure() << "terminal modes not restored:\n" << modes;
    const VtermScreen& screen = term.screen();
    if (!screen.cursor_visible()) return AssertionFailure() << "the cursor is still hidden";
    if (screen.cursor_shape() != TerminalCursorShape::block) {
        return AssertionFailure() << "the cursor keeps the program's shape";
    }
    // A shell's next line, written after the program: CUP home, then one more character
    // than the row holds.
    term.feed_screen("\x1b[H" + std::string(static_cast<std::size_t>(screen.columns()) + 1, 'W'));
    // On 80 columns 81 letters were written: with autowrap the last one lands in row 2, column 1;
    // without it, it stays in row 1.
    if (screen.character(2, 1) != U'W') return AssertionFailure() << "autowrap is still off";
    // The letters were fed without any SGR, so the first cell shows whichever colours were left in
    // force.
    if (screen.foreground_index(1, 1) != DEFAULT_COLOUR ||
        screen.background_index(1, 1) != DEFAULT_COLOUR) {
        return AssertionFailure() << "the program's colours stay in force after it";
    }
    return AssertionSuccess();
}

AssertionResult ends_with_restore(const GameTerminal& term, bool notice_shown) {
    // What the restore does last: CUP to the start of row 24 and a line feed, to the row
    // below the screen, and EL 2 to clear it for the shell. What comes before is seen in
    // terminal_restored. The too-small notice is then erased (ED 2) and the cursor sent
    // home (CUP), for the prompt.
    const std::string park =
        std::string("\x1b[24H\n\x1b[2K") + (notice_shown ? "\x1b[2J\x1b[H" : "");
    const std::string& output = term.raw_output();
    if (output.ends_with(park)) return AssertionSuccess();
    // The smaller of the two sizes keeps the subtraction below from wrapping when the output is
    // shorter than 40 bytes.
    const std::size_t tail = std::min<std::size_t>(output.size(), 40);
    return AssertionFailure() << "the output does not end with the restore; its last bytes: "
                              << ::testing::PrintToString(output.substr(output.size() - tail));
}

// The program reads its keys from one pipe and writes its screen to another, with standard error
// going to /dev/null. O_CLOEXEC keeps this side's ends out of the program; with its own copy of
// the keys' write end it would never see the end of its input.
PipedProgram::PipedProgram(const GameOptions& options) {
    int keys[2];
    int screen[2];
    if (pipe2(keys, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(screen, O_CLOEXEC) != 0) {
        close(keys[0]);
        close(keys[1]);
        throw std::runtime_error("pipe");
    }
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    keys_ = keys[1];
    screen_ = screen[0];
    try {
        process_ = std::make_unique<PlainProcess>(options, keys[0], screen[1], null_fd);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the two ends already stored in
        // members are closed here as well.
        for (int fd : {keys[0], screen[1], null_fd, keys_, screen_})
            close(fd);
        throw;
    }
    // The program has its own copies by now. Were screen[1] kept open here, a reader of screen_
    // would never meet the end of the output.
    for (int fd : {keys[0], screen[1], null_fd})
        close(fd);
}

PipedProgram::~PipedProgram() {
    // The process goes first, while both pipes are still open, so closing them cannot affect how
    // it ends.
    process_.reset();
    for (int fd : {keys_, screen_})
        if (fd >= 0) close(fd);
}

void PipedProgram::send_and_close(std::string_view keys) {
    // The program may be gone before its keys are written: EPIPE here, never SIGPIPE.
    const auto previous = signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t ignored = write(keys_, keys.data(), keys.size());
    // The disposition belongs to the whole process, and an ignored signal stays ignored across
    // exec, so it is put back at once.
    signal(SIGPIPE, previous);
    close(keys_);
    // Marks the end as closed, so the destructor does not close a number that may by then belong
    // to another file.
    keys_ = -1;
}

void PipedProgram::close_screen() {
    close(screen_);
    screen_ = -1;
}

std::string name_of(Where where) {
    switch (where) {
    case Where::starting:
        return "Starting";
    case Where::mid_answer:
        return "MidAnswer";
    case Where::command_wait:
        return "AtCommandWait";
    case Where::dialogue:
        return "InDialogue";
    case Where::fatal_stop:
        return "AtHitAnyKey";
    case Where::partial_key:
        return "WithPartialKey";
    case Where::small_terminal:
        return "InSmallTerminal";
    }
    // Reached only by a value that is none of the cases; with no default label, a compiler can
    // warn about an enumerator left out.
    return "Unknown";
}

namespace {

// Gives "" when the link cannot be read, as for a process that is gone, instead of throwing.
std::string executable_of(const std::string& process) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + process + "/exe", error).string();
}

// The harness's child has become the program (before that, a signal would meet the test's
// own code), which may not have written or set up anything yet.
AssertionResult wait_for_exec(const GameTerminal& term) {
    // Until it calls exec, a forked child runs the same executable as the test, so a different
    // path shows that the program has taken over.
    const std::string harness = executable_of("self");
    const auto deadline = clock_type::now() + WAIT_LIMIT;
    while (clock_type::now() < deadline) {
        const std::string now = executable_of(std::to_string(term.pid()));
        if (!now.empty() && now != harness) return AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return AssertionFailure() << "the program was never started in the harness's child";
}

} // namespace

// Each state is reached from the one before: start-up screen, then the x prompt, then what is
// typed there. It needs a freshly started program, as the first wait expects the counter at 0.
AssertionResult go_to(GameTerminal& term, Where where) {
    if (where == Where::starting) return wait_for_exec(term);
    if (auto up = term.wait_for("the start-up screen",
                                [](const VtermScreen& s) { return at_command_wait(s, 0); });
        !up) {
        return up;
    }
    if (where == Where::command_wait) return AssertionSuccess();
    if (where == Where::small_terminal) {
        term.resize(10, 40);
        const std::string notice = notice_for(10, 40);
        return term.wait_for("the notice \"" + notice + "\"",
                             [&](const VtermScreen& s) { return shown_words(s) == notice; });
    }
    if (auto sent = term.send_keys("n"); !sent) return sent;
    if (auto asked = term.wait_for("the x prompt",
                                   [](const VtermScreen& s) { return at_prompt(s, X_PROMPT); });
        !asked) {
        return asked;
    }
    if (where == Where::partial_key) {
        // The start of a cursor key's sequence, never finished.
        return term.send_keys("\x1b[1;");
    }
    if (where == Where::mid_answer) {
        if (auto sent = term.send_keys("12"); !sent) return sent;
        return term.wait_for_text(COMMAND_ROW, static_cast<int>(X_PROMPT.size()) + 1, "12");
    }
    if (where == Where::fatal_stop) {
        if (auto sent = term.send_keys(keys::CTRL_C); !sent) return sent;
        // Returns as soon as the message shows; a key sent at once can fall in the short pause in
        // which keys are dropped.
        return term.wait_for_text(HIT_ANY_KEY);
    }
    return AssertionSuccess();
}

} // namespace hostile
