// The presenter's bytes replayed into a terminal emulator must show exactly the screen model.
#include "console/cp437.hpp"
#include "console/screen_model.hpp"
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "output/escapes.hpp"
#include "output/presenter.hpp"
#include "spelled_bytes.hpp"
#include "vterm_screen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The screen as the game shows it at start: 1,500 dots, the axis labels, the command line.
void draw_startup_like_screen(int tick = 0) {
    set_foreground(7);
    clear_screen();
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 75; ++x) {
            move_cursor(Row{y}, Col{x});
            write_text_line(".");
        }
    }
    for (int column : {1, 10, 20, 30, 40, 50, 60, 70}) {
        move_cursor(Row{21}, Col{column});
        write_text_line(std::to_string(column));
    }
    for (int row : {1, 5, 10, 15, 20}) {
        move_cursor(Row{row}, Col{77});
        write_text_line(std::to_string(row));
    }
    move_cursor(Row{23}, Col{1});
    const char* pieces[] = {
        "N", "ew cell   ", "D", "elete cell   ", "C", "lear all        ", "R", "un   ", "Q", "uit"};
    for (int i = 0; i < 10; ++i) {
        set_foreground(i % 2 == 0 ? 4 : 7);
        if (i == 9) {
            write_text_line(pieces[i]);
        } else {
            write_text(pieces[i]);
        }
    }
    move_cursor(Row{23}, Col{65});
    write_text("Tick");
    set_foreground(3);
    write_number(static_cast<float>(tick));
    set_foreground(7);
}

void put(int row, int column, std::uint8_t ch, std::uint8_t fg = 7, std::uint8_t bg = 0) {
    mutable_screen().at(Row{row}, Col{column}) = Cell{ch, fg, bg};
}

// The first character outside escape sequences that a cell must never produce: a C0
// control other than the CR, LF, BS and BEL the presenter moves and rings with, DEL, a C1
// control, or broken UTF-8 (reported as U+FFFD). Every escape must start a CSI sequence or
// be one of the presenter's own: DECSC, DECRC, RI and IND.
std::optional<char32_t> stray_control(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b && i + 1 < bytes.size() &&
            std::string_view("78MD").find(bytes[i + 1]) != std::string_view::npos) {
            i += 2;
            continue;
        }
        if (byte == 0x1b) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return U'\x1b';
            i += 2;
            while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
                   static_cast<unsigned char>(bytes[i]) <= 0x3f) {
                ++i;
            }
            if (i >= bytes.size() || static_cast<unsigned char>(bytes[i]) < 0x40 ||
                static_cast<unsigned char>(bytes[i]) > 0x7e) {
                return U'\x1b';
            }
            ++i;
            continue;
        }
        int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : 4;
        if ((byte >= 0x80 && byte < 0xc2) || byte > 0xf4 ||
            i + static_cast<std::size_t>(length) > bytes.size()) {
            return U'\uFFFD';
        }
        char32_t code = length == 1 ? byte : byte & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return U'\uFFFD';
            code = (code << 6) | (next & 0x3f);
        }
        i += static_cast<std::size_t>(length);
        bool allowed_control = code == U'\r' || code == U'\n' || code == U'\b' || code == U'\a';
        if ((code < 0x20 && !allowed_control) || (code >= 0x7f && code <= 0x9f)) return code;
    }
    return std::nullopt;
}

int count_of(std::string_view bytes, std::string_view part) {
    int count = 0;
    for (std::size_t at = bytes.find(part); at != std::string_view::npos;
         at = bytes.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// CSI sequences that set or reset a mode (final byte h or l).
int mode_changes(std::string_view bytes) {
    int count = 0;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f)
            ++end;
        if (end < bytes.size() && (bytes[end] == 'h' || bytes[end] == 'l')) ++count;
    }
    return count;
}

class PresenterReplay : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_screen_model();
        terminal.feed("\x1b[?7l"); // DECAWM reset: autowrap off, as the session leaves it
    }

    // One frame of the model, replayed into the terminal; the bells count as written.
    std::string show(TerminalSize size = {}) {
        std::string bytes = presenter.frame(screen(), size);
        terminal.feed(bytes);
        mutable_screen().pending_bells = 0;
        return bytes;
    }

    Presenter presenter;
    VtermScreen terminal{SCREEN_ROWS, SCREEN_COLUMNS};
};

TEST_F(PresenterReplay, StartUpScreenIsShownWholeInFewBytes) {
    draw_startup_like_screen();
    std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_LT(bytes.size(), 2000u);
    EXPECT_EQ(show(), "") << "an unchanged screen costs nothing";
}

// The session's setup and the first frame go out together: no mode is set twice.
TEST_F(PresenterReplay, StartUpSetsEachModeOnce) {
    draw_startup_like_screen();
    std::string bytes = std::string(setup_sequence(CursorDialect::decscusr)) + show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_FALSE(terminal.cursor_visible());
    for (std::string_view mode : {"\x1b[?7l", "\x1b[20l", "\x1b[?1036h", "\x1b[?25l"}) {
        EXPECT_EQ(count_of(bytes, mode), 1) << spelled(mode);
    }
    EXPECT_EQ(mode_changes(bytes), 4) << "no other mode changed: " << spelled(bytes);
}

TEST_F(PresenterReplay, FewChangesMakeASmallFrame) {
    draw_startup_like_screen();
    show();
    // A generation: four cells come alive and the counter goes up.
    for (auto [row, column] : {std::pair{10, 10}, {10, 11}, {10, 12}, {9, 11}}) {
        move_cursor(Row{row}, Col{column});
        write_text_line("X");
    }
    move_cursor(Row{23}, Col{69});
    set_foreground(3);
    write_number(1.0f);
    set_foreground(7);
    std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_LT(bytes.size(), 40u) << bytes;
    EXPECT_EQ(count_of(bytes, "\x1b[2J"), 0) << "no repaint for a few cells";
}

TEST_F(PresenterReplay, ScrolledScreenIsFollowed) {
    draw_startup_like_screen();
    show();
    move_cursor(Row{24}, Col{1});
    write_text_line("Redo from start");
    write_text_line("Enter the x-coordinate:");
    show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    draw_startup_like_screen();
    show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
}

TEST_F(PresenterReplay, InvalidateRepaintsOverWhateverTheTerminalShows) {
    draw_startup_like_screen();
    show();
    // Another program drew over the screen while this one was suspended.
    // SGR blue on brown, bold, reverse; ED 2; text placed by CUP.
    terminal.feed("\x1b[44;33;1;7m\x1b[2J\x1b[5;5Hsomething else\x1b[25;80H#");
    presenter.invalidate();
    std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_EQ(count_of(bytes, "\x1b[0;37;40m"), 1) << "colours set explicitly, black background";
}

TEST_F(PresenterReplay, ResizeRepaintsAtTheNewSize) {
    draw_startup_like_screen();
    show();
    terminal.resize(30, 100);
    std::string bytes = show({30, 100});
    EXPECT_EQ(count_of(bytes, "\x1b[2J"), 1);
    EXPECT_EQ(terminal.compare_with(screen()), "");
}

TEST_F(PresenterReplay, LargerTerminalShowsTheScreenTopLeftAndNothingElse) {
    VtermScreen large(30, 100);
    // SGR red background, ED 2, text placed by CUP outside the screen's area.
    large.feed("\x1b[41m\x1b[2J\x1b[28;90Hleft over\x1b[3;85Hmore");
    draw_startup_like_screen();
    large.feed(presenter.frame(screen(), {30, 100}));
    EXPECT_EQ(large.compare_with(screen()), "");
    for (int row = 1; row <= 30; ++row) {
        for (int column = 1; column <= 100; ++column) {
            if (row <= SCREEN_ROWS && column <= SCREEN_COLUMNS) continue;
            ASSERT_EQ(large.character(row, column), U' ') << row << "," << column;
            ASSERT_EQ(large.background(row, column), 0) << row << "," << column;
        }
    }
}

struct MotionCase {
    const char* name;
    std::vector<Cell> before; // drawn and shown first: {ch, fg, bg} at the positions below
    std::vector<std::pair<int, int>> before_at;
    std::vector<std::pair<int, int>> changed; // then these cells become 'A', 'B', ...
    std::uint8_t fg;
    // One cheapest way to draw the change; the presenter may find another, never a longer one.
    std::string cheapest;
};

// A blank screen starts with the cursor position unknown, so the first change needs a CUP.
// What the frame shows is checked by replay; its length only as a bound, so a better way
// is never a failure.
TEST_F(PresenterReplay, CursorMovesTakeTheCheapestWay) {
    const std::vector<MotionCase> cases = {
        {"next cell: no move", {}, {}, {{5, 10}, {5, 11}}, 7, "\x1b[5;10HAB"},
        {"short gap: rewritten", {}, {}, {{5, 10}, {5, 13}}, 7, "\x1b[5;10HA  B"},
        {"long gap: CUF", {}, {}, {{5, 10}, {5, 20}}, 7, "\x1b[5;10HA\x1b[9CB"},
        {"next row start: CR LF", {}, {}, {{5, 10}, {6, 1}}, 7, "\x1b[5;10HA\r\nB"},
        {"next row, near its start", {}, {}, {{5, 10}, {6, 3}}, 7, "\x1b[5;10HA\r\n  B"},
        {"next row, a little left: LF BS", {}, {}, {{5, 10}, {6, 8}}, 7, "\x1b[5;10HA\n\b\b\bB"},
        {"rows further down: CUP", {}, {}, {{5, 10}, {9, 1}}, 7, "\x1b[5;10HA\x1b[9HB"},
        {"rows up, same column: CUU", {}, {}, {{9, 10}, {5, 11}}, 7, "\x1b[9;10HA\x1b[4AB"},
        {"far up, near the column: VPA", {}, {}, {{20, 40}, {3, 41}}, 7, "\x1b[20;40HA\x1b[3dB"},
        {"far back along the row: CHA", {}, {}, {{5, 75}, {5, 2}}, 7, "\x1b[5;75HA\x1b[2GB"},
        {"after column 80, autowrap off: on the row",
         {},
         {},
         {{5, 80}, {6, 1}},
         7,
         "\x1b[5;80HA\r\nB"},
        {"home", {}, {}, {{1, 1}}, 7, "\x1b[HA"},
        {"row 1: its number left out", {}, {}, {{1, 30}}, 7, "\x1b[;30HA"},
        {"colour set once for a run", {}, {}, {{5, 10}, {5, 11}}, 4, "\x1b[5;10H\x1b[31mAB"},
        {"over a cell of the colour in force, then back",
         {Cell{'R', 4, 0}},
         {{5, 12}},
         {{5, 10}, {5, 14}},
         7,
         "\x1b[37m B\x1b[5DA"},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen_model();
        Presenter fresh;
        VtermScreen replay(SCREEN_ROWS, SCREEN_COLUMNS);
        replay.feed("\x1b[?7l"); // DECAWM reset: autowrap off, as the session leaves it
        replay.feed(fresh.frame(screen(), {}));
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            mutable_screen().at(Row{c.before_at[i].first}, Col{c.before_at[i].second}) =
                c.before[i];
        }
        if (!c.before.empty()) replay.feed(fresh.frame(screen(), {}));
        for (std::size_t i = 0; i < c.changed.size(); ++i) {
            put(c.changed[i].first, c.changed[i].second, static_cast<std::uint8_t>('A' + i), c.fg);
        }
        std::string bytes = fresh.frame(screen(), {});
        replay.feed(bytes);
        EXPECT_EQ(replay.compare_with(screen()), "");
        EXPECT_LE(bytes.size(), c.cheapest.size()) << spelled(bytes);
    }
}

// Where the terminal carries REP, a row of one glyph is the glyph and a count: the start-up
// screen's rows of dots come to a few bytes each, and show as they should.
TEST_F(PresenterReplay, RowsOfOneGlyphAreRepeatedWhereTheTerminalCarriesRep) {
    draw_startup_like_screen();
    // Four middle dots, two bytes of UTF-8 each: REP pays from three copies on.
    for (int column = 1; column <= 4; ++column)
        put(3, column, 0xFA);
    // Eight box-drawing lines, U+2500: xterm repeats nothing from U+0100 on, so they stay.
    for (int column = 1; column <= 8; ++column)
        put(4, column, 0xC4);
    presenter.set_repertoire({.repeat_character = true});
    const std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_EQ(count_of(bytes, "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
                              "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80."),
              1)
        << spelled(bytes);
    // CSI 74 b: REP, 74 more dots after the first.
    EXPECT_EQ(count_of(bytes, "\x1b[74b"), 18) << spelled(bytes);
    EXPECT_EQ(count_of(bytes, "\xc2\xb7\x1b[3b.\x1b[70b"), 1) << spelled(bytes);
    EXPECT_LT(bytes.size(), 400u);
}

// Without REP known, nothing is repeated: a terminal without it would show one dot a row.
TEST_F(PresenterReplay, NothingIsRepeatedWhereRepIsNotKnown) {
    draw_startup_like_screen();
    const std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_EQ(bytes.find('b'), std::string::npos) << spelled(bytes);
}

// The game's steps: a few cells of the field and the counter, far below in its own colour.
// Where the terminal carries DECSC/DECRC the counter's place is saved once, and each step
// comes back to it, in its colour, in two bytes.
TEST_F(PresenterReplay, ASavedCursorBringsFramesBackToTheCounter) {
    auto step = [](int tick) {
        // A blinker, turning: (11,4..6) upright on odd ticks, (10..12,5) level on even ones.
        const bool upright = tick % 2 == 1;
        put(4, 11, upright ? 'X' : '.');
        put(6, 11, upright ? 'X' : '.');
        put(5, 10, upright ? '.' : 'X');
        put(5, 12, upright ? '.' : 'X');
        put(5, 11, 'X');
        move_cursor(Row{23}, Col{69});
        set_foreground(3);
        write_number(static_cast<float>(tick));
        set_foreground(7);
    };
    Presenter plain;
    VtermScreen plain_terminal(SCREEN_ROWS, SCREEN_COLUMNS);
    plain_terminal.feed("\x1b[?7l"); // DECAWM reset, as the session leaves it
    presenter.set_repertoire({.saved_cursor = true});
    draw_startup_like_screen();
    step(0);
    show();
    plain_terminal.feed(plain.frame(screen(), {}));
    std::size_t saved_bytes = 0;
    std::size_t plain_bytes = 0;
    std::string all;
    for (int tick = 1; tick <= 8; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        step(tick);
        const std::string bytes = show();
        const std::string plain_frame = plain.frame(screen(), {});
        plain_terminal.feed(plain_frame);
        ASSERT_EQ(terminal.compare_with(screen()), "") << spelled(bytes);
        ASSERT_EQ(plain_terminal.compare_with(screen()), "");
        all += bytes;
        if (tick > 2) {
            saved_bytes += bytes.size();
            plain_bytes += plain_frame.size();
        }
    }
    EXPECT_EQ(count_of(all, "\x1b"
                            "7"),
              1)
        << "saved once: " << spelled(all);
    EXPECT_GE(count_of(all, "\x1b"
                            "8"),
              3)
        << spelled(all);
    // Every other step comes back by DECRC in place of a CUP and an SGR, 11 bytes less.
    EXPECT_LE(saved_bytes + 3 * 9, plain_bytes) << spelled(all);
}

// DECRC brings back the colours saved with the place, which are then the colours in force:
// what is written next without an SGR has them.
TEST_F(PresenterReplay, ColoursBroughtBackByDecrcAreTheColoursInForce) {
    presenter.set_repertoire({.saved_cursor = true});
    put(20, 70, '1', 3);
    put(2, 5, 'a');
    show();
    // The same places change again and again; the colours alternate between them.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        put(20, 70, static_cast<std::uint8_t>('2' + round), 3);
        put(20, 71, static_cast<std::uint8_t>('a' + round), round % 2 == 0 ? 4 : 3);
        put(2, 5, static_cast<std::uint8_t>('b' + round));
        put(2, 6, static_cast<std::uint8_t>('b' + round), round % 3 == 0 ? 4 : 7);
        const std::string bytes = show();
        ASSERT_EQ(terminal.compare_with(screen()), "") << spelled(bytes);
        ASSERT_EQ(show(), "");
    }
}

TEST_F(PresenterReplay, EveryCodePage437ByteShowsAsItsGlyph) {
    for (int byte = 0; byte < 256; ++byte)
        put(1 + byte / 64, 1 + byte % 64, std::uint8_t(byte));
    std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    for (int byte = 0; byte < 256; ++byte) {
        // 0 shows as a blank, which reads back as a space.
        std::uint8_t shown = byte == 0 ? ' ' : static_cast<std::uint8_t>(byte);
        EXPECT_EQ(terminal.cp437_byte(1 + byte / 64, 1 + byte % 64), shown) << byte;
    }
    std::optional<char32_t> stray = stray_control(bytes);
    EXPECT_FALSE(stray.has_value())
        << "control character U+" << std::hex << static_cast<unsigned>(stray.value_or(0));
}

TEST_F(PresenterReplay, AllColoursAndBlinkShow) {
    for (int fg = 0; fg <= 31; ++fg) {
        for (int bg = 0; bg <= 7; ++bg) {
            put(1 + fg / 2, 1 + (fg % 2) * 8 + bg, 'A' + static_cast<std::uint8_t>(bg),
                static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg));
        }
    }
    show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
}

TEST_F(PresenterReplay, PaletteIsMappedToTheTerminalsOrder) {
    struct Case {
        std::uint8_t fg, bg;
        int terminal_fg, terminal_bg;
        bool blinking;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false},   {1, 4, 4, 1, false},  {2, 2, 2, 2, false},  {3, 6, 6, 3, false},
        {4, 1, 1, 4, false},   {5, 5, 5, 5, false},  {6, 3, 3, 6, false},  {7, 7, 7, 7, false},
        {8, 0, 8, 0, false},   {9, 0, 12, 0, false}, {12, 0, 9, 0, false}, {14, 0, 11, 0, false},
        {15, 0, 15, 0, false}, {20, 0, 1, 0, true},  {31, 7, 15, 7, true},
    };
    int column = 1;
    for (const Case& c : cases)
        put(3, column++, 'x', c.fg, c.bg);
    show();
    column = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fg));
        EXPECT_EQ(terminal.foreground_index(3, column), c.terminal_fg);
        EXPECT_EQ(terminal.background_index(3, column), c.terminal_bg);
        EXPECT_EQ(terminal.blink(3, column), c.blinking);
        ++column;
    }
}

TEST_F(PresenterReplay, ColourIsSentOnlyWhereItChanges) {
    for (int column = 1; column <= 10; ++column)
        put(4, column, 'r', 4);
    for (int column = 11; column <= 20; ++column)
        put(4, column, 'b', 20); // red, blinking
    for (int column = 21; column <= 30; ++column)
        put(4, column, 'g', 7);
    std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_LE(count_of(bytes, "m"), 4) << "reset, red, blink, grey with blink off: " << bytes;
    EXPECT_EQ(count_of(bytes, "\x1b[5m"), 1);

    // The terminal is left in blinking red: grey cells now name grey and blink off only.
    for (int column = 21; column <= 30; ++column)
        put(5, column, 'G', 7);
    bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    EXPECT_EQ(count_of(bytes, "m"), 1) << bytes;
    EXPECT_EQ(count_of(bytes, "\x1b[37;25m"), 1) << bytes;
}

TEST_F(PresenterReplay, CursorIsShownPlacedAndShapedOnlyWhileVisible) {
    struct Step {
        bool visible;
        int row, column;
        CursorShape shape;
    };
    const Step steps[] = {
        {false, 3, 3, CursorShape::underline},  {true, 23, 24, CursorShape::underline},
        {true, 23, 81, CursorShape::underline}, {true, 1, 1, CursorShape::half_block},
        {false, 1, 1, CursorShape::half_block}, {true, 25, 80, CursorShape::underline},
    };
    draw_startup_like_screen();
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.row) + "," + std::to_string(step.column));
        Screen& s = mutable_screen();
        s.cursor_visible = step.visible;
        s.row = Row{step.row};
        s.column = Col{step.column};
        s.cursor_shape = step.shape;
        show();
        EXPECT_EQ(terminal.compare_with(screen()), "");
        EXPECT_EQ(terminal.cursor_visible(), step.visible);
        EXPECT_EQ(show(), "") << "nothing to send for an unchanged cursor";
    }
}

TEST_F(PresenterReplay, TypingAtTheCursorCostsOneBytePerKey) {
    draw_startup_like_screen();
    move_cursor(Row{23}, Col{1});
    write_text_line(std::string(77, ' '));
    move_cursor(Row{23}, Col{1});
    write_text("Enter the x-coordinate:");
    mutable_screen().cursor_visible = true;
    show();
    write_text("4");
    EXPECT_EQ(show(), "4");
    EXPECT_EQ(terminal.compare_with(screen()), "");
}

TEST_F(PresenterReplay, CursorShapeIsSentOnlyWhenItChanges) {
    mutable_screen().cursor_visible = true;
    show();
    put(5, 5, 'x');
    EXPECT_EQ(count_of(show(), " q"), 0);
    mutable_screen().cursor_shape = CursorShape::half_block;
    std::string bytes = show();
    EXPECT_EQ(count_of(bytes, "\x1b[2 q"), 1);
    EXPECT_EQ(terminal.cursor_shape(), TerminalCursorShape::block);
}

// Where an erase leaves the terminal's own background, a repaint writes every cell, so
// the blank ones are black too.
TEST_F(PresenterReplay, RepaintWithoutBceWritesEveryCell) {
    draw_startup_like_screen();
    presenter.set_erase_uses_background(false);
    // The terminal erases to its default colours, whatever the active ones.
    terminal.feed("\x1b[0m\x1b[2J");
    std::string bytes = show();
    EXPECT_EQ(terminal.compare_with(screen()), "");
    // libvterm itself erases with the active background, so what shows is that every
    // blank cell was sent as a space rather than left to the erase.
    std::size_t blanks = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            if (screen().at(Row{row}, Col{column}).ch == ' ') ++blanks;
        }
    }
    EXPECT_GE(static_cast<std::size_t>(count_of(bytes, " ")), blanks);
    EXPECT_EQ(show(), "");
}

// The Linux console prints the final "q" of DECSCUSR; it gets its own cursor-size sequence.
TEST_F(PresenterReplay, LinuxConsoleCursorShapeNeverUsesDecscusr) {
    presenter.set_cursor_dialect(CursorDialect::linux_console);
    mutable_screen().cursor_visible = true;
    std::string underline = show();
    mutable_screen().cursor_shape = CursorShape::half_block;
    std::string half_block = show();
    EXPECT_EQ(count_of(underline + half_block, " q"), 0);
    EXPECT_EQ(count_of(underline, "\x1b[?2c"), 1);
    EXPECT_EQ(count_of(half_block, "\x1b[?4c"), 1);
    EXPECT_EQ(terminal.compare_with(screen()), "");
}

TEST_F(PresenterReplay, PendingBellsRingOnce) {
    show();
    mutable_screen().pending_bells = 3;
    EXPECT_EQ(count_of(show(), "\a"), 1);
    EXPECT_EQ(terminal.bells(), 1);
    EXPECT_EQ(show(), "");
}

// The notice's lines, read back from the terminal, and each line's left margin.
struct NoticeLines {
    std::vector<std::string> lines;
    std::vector<int> margins;
    int first_row = 0;
};

NoticeLines read_notice(const VtermScreen& term) {
    NoticeLines notice;
    for (int row = 1; row <= term.rows(); ++row) {
        std::string text = term.trimmed_row_text(row);
        std::size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (notice.lines.empty()) notice.first_row = row;
        notice.lines.push_back(text.substr(start));
        notice.margins.push_back(static_cast<int>(start));
    }
    return notice;
}

TEST_F(PresenterReplay, SmallTerminalGetsACentredNoticeUntilItGrows) {
    struct Case {
        int rows, columns;
        std::size_t lines;
    };
    for (Case c :
         {Case{23, 80, 2}, Case{20, 60, 2}, Case{10, 30, 4}, Case{25, 79, 2}, Case{1, 200, 1}}) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        reset_screen_model();
        draw_startup_like_screen();
        Presenter fresh;
        VtermScreen small(c.rows, c.columns);
        small.feed(fresh.frame(screen(), {c.rows, c.columns}));
        NoticeLines notice = read_notice(small);
        ASSERT_EQ(notice.lines.size(), c.lines);
        EXPECT_EQ(notice.first_row, (c.rows - static_cast<int>(c.lines)) / 2 + 1);
        std::string joined;
        for (std::size_t i = 0; i < notice.lines.size(); ++i) {
            const std::string& line = notice.lines[i];
            EXPECT_LE(static_cast<int>(line.size()), c.columns);
            EXPECT_EQ(notice.margins[i], (c.columns - static_cast<int>(line.size())) / 2);
            joined += (i == 0 ? "" : " ") + line;
        }
        EXPECT_EQ(joined, "textlife needs at least 80x24; this terminal is " +
                              std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                              ". Enlarge it, or press q to quit.");
        EXPECT_FALSE(small.cursor_visible());

        // Changes while it is too small show nothing; growing brings the whole screen back.
        put(1, 1, 'X');
        mutable_screen().cursor_visible = true;
        EXPECT_EQ(fresh.frame(screen(), {c.rows, c.columns}), "");
        small.resize(SCREEN_ROWS, SCREEN_COLUMNS);
        small.feed(fresh.frame(screen(), {}));
        EXPECT_EQ(small.compare_with(screen()), "");
    }
}

// Words too long for the line are cut, not broken over lines; lines beyond the last row are
// left out; nothing is ever written beyond the terminal's edges.
TEST_F(PresenterReplay, TinyTerminalGetsTheNoticeCut) {
    struct Case {
        int rows, columns;
        std::vector<std::string> shown;
    };
    for (const Case& c : {Case{2, 6, {"textli", "needs"}}, Case{1, 1, {"t"}},
                          Case{3, 12, {"textlife", "needs at", "least 80x24;"}},
                          Case{1, 30, {"textlife needs at least 80x24;"}}}) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Presenter fresh;
        VtermScreen tiny(c.rows, c.columns);
        tiny.feed(fresh.frame(screen(), {c.rows, c.columns}));
        std::vector<std::string> shown;
        for (int row = 1; row <= c.rows; ++row) {
            const std::string text = tiny.trimmed_row_text(row);
            shown.push_back(text.substr(std::min(text.find_first_not_of(' '), text.size())));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(tiny.cursor_row(), c.rows) << "nothing written below the last row";
    }
}

// Row 25 is never written by the program: 24 rows show the whole screen but that row, which
// the model keeps and a taller terminal shows again.
TEST_F(PresenterReplay, TwentyFourRowsShowAllButRowTwentyFive) {
    draw_startup_like_screen();
    put(25, 1, 'Z');
    put(24, 80, 'Y');
    VtermScreen short_terminal(24, 80);
    const std::string bytes = presenter.frame(screen(), {24, 80});
    short_terminal.feed(bytes);
    int differences = 0;
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& cell = screen().at(Row{row}, Col{column});
            if (short_terminal.cp437_byte(row, column) != cell.ch ||
                short_terminal.foreground(row, column) != cell.fg ||
                short_terminal.background(row, column) != cell.bg) {
                ++differences;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(bytes.find('Z'), std::string::npos) << "row 25 was sent";
    EXPECT_EQ(presenter.frame(screen(), {24, 80}), "") << "row 25 stays pending";

    short_terminal.resize(SCREEN_ROWS, SCREEN_COLUMNS);
    short_terminal.feed(presenter.frame(screen(), {}));
    EXPECT_EQ(short_terminal.compare_with(screen()), "");
}

TEST_F(PresenterReplay, NoticeComesBackAfterInvalidate) {
    VtermScreen small(20, 60);
    small.feed(presenter.frame(screen(), {20, 60}));
    small.feed("\x1b[2J"); // ED 2: something else cleared the terminal
    presenter.invalidate();
    small.feed(presenter.frame(screen(), {20, 60}));
    ASSERT_EQ(read_notice(small).lines.size(), 2u);
}

// The bytes as Emacs's term (TERM=eterm-color) takes them: CHA puts the cursor one column
// right of the one it names, and VPA does nothing (its LF, which returns to the first
// column, is the emulator's LNM).
std::string as_emacs_term_takes_them(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (!bytes.substr(i).starts_with("\x1b[")) {
            out += bytes[i++];
            continue;
        }
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e))
            ++end;
        const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
        const char final_byte = end < bytes.size() ? bytes[end] : '\0';
        const bool plain = parameters.find_first_not_of("0123456789") == std::string_view::npos;
        if (plain && final_byte == 'G') {
            const int column = parameters.empty() ? 1 : std::stoi(std::string(parameters));
            out += "\x1b[" + std::to_string(column + 1) + "G"; // CHA, one column on
        } else if (!(plain && final_byte == 'd')) {
            out += bytes.substr(i, end + 1 - i);
        }
        i = end + 1;
    }
    return out;
}

// Random changes of every kind, each followed by a frame: the replay must match the model
// every time, and a second frame must find nothing left to send.
// Also where LF returns the carriage as well (output modes that turn it into CR LF, shown
// here by the emulator's LNM), in Emacs's term, told that CHA, VPA and LF go astray there,
// and where the terminal carries REP and DECSC/DECRC.
TEST_F(PresenterReplay, RandomChangesNeverLetTheShadowDrift) {
    const TerminalRepertoire full{.repeat_character = true, .saved_cursor = true};
    struct Run {
        unsigned seed;
        bool line_feed_keeps_column;
        bool emacs_term = false;
        TerminalRepertoire repertoire{};
    };
    for (auto [seed, line_feed_keeps_column, emacs_term, repertoire] :
         {Run{1u, true}, Run{2u, true}, Run{3u, true}, Run{4u, true}, Run{5u, false},
          Run{6u, false}, Run{7u, false, true}, Run{8u, false, true}, Run{9u, true, false, full},
          Run{10u, true, false, full}, Run{11u, false, false, full}, Run{12u, false, true, full}}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        reset_screen_model();
        Presenter fresh;
        fresh.set_line_feed_keeps_column(line_feed_keeps_column);
        fresh.set_column_and_row_addressing(!emacs_term);
        fresh.set_repertoire(repertoire);
        VtermScreen replay(SCREEN_ROWS, SCREEN_COLUMNS);
        replay.feed(setup_sequence(CursorDialect::decscusr));
        if (!line_feed_keeps_column) replay.feed("\x1b[20h"); // LNM set: LF also returns
        TerminalSize size;
        for (int step = 0; step < 150; ++step) {
            Screen& s = mutable_screen();
            int action = pick(0, 99);
            if (action < 60) {
                // A few cells, some in a run on one row, in a few colours.
                int row = pick(1, SCREEN_ROWS);
                int column = pick(1, SCREEN_COLUMNS);
                for (int n = pick(1, 12); n > 0; --n) {
                    Cell cell{static_cast<std::uint8_t>(pick(0, 255)),
                              static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 31) : 7),
                              static_cast<std::uint8_t>(pick(0, 5) == 0 ? pick(0, 7) : 0)};
                    s.at(Row{row}, Col{column}) = cell;
                    column = pick(0, 2) == 0 ? pick(1, SCREEN_COLUMNS)
                                             : std::min(column + pick(1, 3), SCREEN_COLUMNS);
                }
            } else if (action < 68) {
                scroll_text_area();
            } else if (action < 72) {
                set_foreground(pick(0, 31));
                clear_screen();
            } else if (action < 86) {
                s.cursor_visible = pick(0, 1) == 1;
                s.row = Row{pick(1, SCREEN_ROWS)};
                s.column = Col{pick(1, PAST_END_COLUMN)};
                s.cursor_shape = pick(0, 1) ? CursorShape::underline : CursorShape::half_block;
            } else if (action < 90) {
                s.pending_bells = 1;
            } else if (action < 94) {
                // SGR reverse on magenta, ED 2, DECTCEM show, text placed by CUP.
                replay.feed("\x1b[7;45m\x1b[2J\x1b[?25h\x1b[3;3Hjunk");
                fresh.invalidate();
            } else {
                const TerminalSize sizes[] = {{25, 80}, {30, 100}, {20, 70}, {25, 81}};
                size = sizes[pick(0, 3)];
                replay.resize(size.rows, size.columns);
            }
            std::string bytes = fresh.frame(screen(), size);
            replay.feed(emacs_term ? as_emacs_term_takes_them(bytes) : bytes);
            mutable_screen().pending_bells = 0;
            ASSERT_FALSE(stray_control(bytes).has_value()) << "step " << step;
            if (size.rows >= SCREEN_ROWS && size.columns >= SCREEN_COLUMNS) {
                ASSERT_EQ(replay.compare_with(screen()), "") << "step " << step;
            }
            ASSERT_EQ(fresh.frame(screen(), size), "") << "step " << step;
        }
    }
}

} // namespace
