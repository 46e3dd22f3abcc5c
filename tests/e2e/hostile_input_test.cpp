// The program under hostile keyboard input: a storm of random keys, and control codes typed
// into an answer.
#include "hostile_fixture.hpp"

#include <cstdint>
#include <random>

namespace {

using namespace hostile;
using namespace std::chrono_literals;

// --- A storm of keys ---

// Random key input from a fixed seed: letters, digits, Enter, editing keys, broken and
// unknown sequences, stray bytes above 127. Never Ctrl+C and never Quit, so nothing in it
// may end the program.
std::string key_storm(std::size_t size, std::uint32_t seed) {
    static const std::vector<std::string_view> PIECES = {
        // Editing keys.
        keys::ENTER, keys::ESC, keys::BACKSPACE, keys::LEFT, keys::RIGHT, keys::HOME, keys::INSERT,
        keys::UP, keys::F1, keys::ALT_X, "\t",
        "\x0b",      // Ctrl+K: Home
        "\x12",      // Ctrl+R: Ins
        "\x1b[F",    // CSI F: End
        "\x1b[3~",   // CSI 3 ~: Del
        "\x1b[1;5D", // CSI 1;5 D: Ctrl+Left
        "\x1b[1;5C", // CSI 1;5 C: Ctrl+Right
        "\x1b[1;5F", // CSI 1;5 F: Ctrl+End
        "\x1b[6~",   // CSI 6 ~: PgDn
        "\x1b[15~",  // CSI 15 ~: F5
        // Sequences cut short.
        "\x1b[",     // CSI alone
        "\x1b[1;",   // CSI with a parameter and no final byte
        "\x1b[12;3", // CSI with two
        "\x1bO",     // SS3 alone
        "\x1b[[",    // the Linux console's function key prefix alone
        "\xe2\x82",  // a three-byte UTF-8 character missing its last byte
        // Sequences no key sends, and terminal controls that are no keys at all.
        "\x1b[1;99A",       // CSI 1;99 A: a modifier out of range
        "\x1b[99~",         // CSI 99 ~: no such key
        "\x1bOz",           // SS3 z: no such key
        "\x1b[5 !x",        // CSI 5 SP !: a parameter after an intermediate
        "\x1b[?25h",        // DECTCEM set
        "\x1b[2J",          // ED 2
        "\x1b]0;storm\x07", // OSC 0: the window title
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20~", // longer than any key's
        // Characters and bytes above 127.
        "\xc3\xa9",         // é
        "\xe2\x96\x88",     // full block
        "\xf0\x9f\x98\x80", // an emoji, not on the PC
        "\xc2\x9b",         // CSI as a C1 control in UTF-8
        "\xff",             // never in UTF-8
        "\xc0\xaf",         // an overlong '/'
        "\x80",             // a continuation byte alone
    };
    constexpr std::string_view PLAIN = "abcdefghijklmnoprstuvwxyzABCDEFGHIJKLMNOPRSTUVWXYZ"
                                       "0123456789 .-+&";
    constexpr std::string_view COMMANDS = "nNdDcCrR";
    std::mt19937 generator(seed);
    auto pick = [&generator](std::size_t count) {
        return static_cast<std::size_t>(generator() % count);
    };
    std::string out;
    while (out.size() < size) {
        switch (pick(8)) {
        case 0:
        case 1:
            // Junk: characters, keys and sequences mixed.
            for (std::size_t n = 1 + pick(40); n > 0; --n) {
                if (pick(3) == 0) {
                    out += PIECES[pick(PIECES.size())];
                } else {
                    out += PLAIN[pick(PLAIN.size())];
                }
            }
            break;
        case 2:
        case 3:
            // An answer that a dialogue may accept, after Ctrl+U has cleared the line, so the
            // storm gets through dialogues to the command wait and back.
            out += "\x15" + std::to_string(1 + pick(20)) + "\r";
            break;
        case 4:
        case 5:
            out += COMMANDS[pick(COMMANDS.size())];
            break;
        case 6:
            out += keys::ENTER;
            break;
        default: {
            const auto byte = static_cast<char>(pick(256));
            if (byte != '\x03' && byte != 'q' && byte != 'Q') out += byte;
            break;
        }
        }
    }
    return out;
}

TEST(HostileKeyStorm, NeverEndsTheProgramAndCtrlCStillBreaksOut) {
    constexpr std::size_t STORM_SIZE = 40000;
    constexpr std::size_t CHUNK = 500;
    const std::string storm = key_storm(STORM_SIZE, 20240601);
    ASSERT_EQ(storm.find_first_of("\x03qQ"), std::string::npos);

    GameTerminal term;
    ASSERT_TRUE(go_to(term, Where::command_wait));
    for (std::size_t at = 0; at < storm.size(); at += CHUNK) {
        ASSERT_TRUE(term.send_keys(std::string_view(storm).substr(at, CHUNK)))
            << "keys not taken at byte " << at;
        term.pump(1ms);
        ASSERT_TRUE(term.running())
            << "the program ended at byte " << at << " of the storm: " << *term.exit_status();
    }
    // Working through the storm takes a while on a busy machine.
    ASSERT_TRUE(term.wait_for_quiet(300ms, 6 * WAIT_LIMIT))
        << "output never stopped after the storm";
    ASSERT_TRUE(term.running()) << *term.exit_status();
    EXPECT_EQ(stray_output(term.raw_output()), "");

    // The cursor shows only while an answer is awaited; at the command wait Ctrl+C is an
    // ordinary key that opens the New cell dialogue, and only there does it break.
    if (!term.screen().cursor_visible()) {
        term.send_keys(keys::CTRL_C);
        ASSERT_TRUE(term.wait_for("the x prompt",
                                  [](const VtermScreen& s) { return at_prompt(s, X_PROMPT); }));
    }
    term.send_keys(keys::CTRL_C);
    ASSERT_TRUE(term.wait_for("the break and its message", [](const VtermScreen& s) {
        return shows_text(s, "*Break*") && shows_text(s, HIT_ANY_KEY);
    }));

    // Keys typed during the stop's short pause are dropped; one after it ends the program.
    bool ended = false;
    const auto deadline = clock_type::now() + WAIT_LIMIT;
    while (!ended && clock_type::now() < deadline) {
        term.send_keys("x");
        ended = term.wait_for_exit(300ms);
    }
    ASSERT_TRUE(ended) << "no key ended the fatal stop\n" << term.dump();
    EXPECT_EQ(*term.exit_status(), exited_with(0));
    EXPECT_TRUE(terminal_restored(term));
}

// --- Control codes typed into an answer ---

TEST(HostileInjection, ControlCodesInAnAnswerShowAsGlyphsAndNeverReachTheTerminal) {
    const std::string injected = keys::join({
        "\x01\x0f",         // Ctrl+A and Ctrl+O: typed characters
        "\x0e",             // Ctrl+N: End, a move
        "\x1b]0;title\x07", // OSC 0, the window title: a terminal's string, dropped whole
        "\x07",             // BEL: a typed character
        "\xc2\x9b", "\x9b", // CSI as a C1 control, in UTF-8 and as a lone byte
        "\x1b[3J",          // ED 3, erase the scrollback
        "\x1b[?25h",        // DECTCEM set
        "\x1b[31m",         // SGR 31, red
        "\x18\x1a",         // CAN and SUB, which cut a terminal's sequence short
    });
    // ☺ ☼ for 1 and 15, • for 7, ↑ → for 24 and 26: the PC's glyphs for those codes.
    const std::string echoed = "\u263a\u263c"
                               "\u2022\u2191\u2192";
    constexpr int ECHOED_LENGTH = 5;

    GameTerminal term;
    ASSERT_TRUE(go_to(term, Where::dialogue));
    const std::size_t mark = term.raw_output().size();
    const int bells = term.screen().bells();
    term.send_keys(injected);

    const std::string prompt_row = std::string(X_PROMPT) + echoed;
    ASSERT_TRUE(term.wait_for("the echoed answer, the cursor after it", [&](const VtermScreen& s) {
        return s.trimmed_row_text(COMMAND_ROW) == prompt_row && s.cursor_visible() &&
               s.cursor_column() == ANSWER_COLUMN + ECHOED_LENGTH;
    }));
    ASSERT_TRUE(term.wait_for_quiet());

    std::vector<std::string> rows = expected_screen({}, 0);
    std::string& dialogue_row = rows[COMMAND_ROW - 1];
    dialogue_row =
        prompt_row +
        std::string(static_cast<std::size_t>(SCREEN_COLUMNS - ANSWER_COLUMN + 1 - ECHOED_LENGTH),
                    ' ');
    EXPECT_EQ(text_differences(term.screen(), rows), "");
    EXPECT_EQ(colour_differences(term.screen(), false), "");
    EXPECT_EQ(term.screen().cursor_row(), COMMAND_ROW);
    EXPECT_EQ(term.screen().bells(), bells) << "typed codes rang the bell";

    const std::string_view since = std::string_view(term.raw_output()).substr(mark);
    EXPECT_EQ(stray_output(since), "");
    EXPECT_EQ(since.find("\x1b[2J"), std::string_view::npos) << "the display was erased";
    EXPECT_EQ(since.find("\x1b[3J"), std::string_view::npos) << "the scrollback was erased";
}

} // namespace
