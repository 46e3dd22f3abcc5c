// The line editor on the screen model: editing keys, echo, wrapping, the limit and Break.
#include "console/line_editor.hpp"
#include "console/screen_settings.hpp"
#include "console/text_screen.hpp"
#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The cursor as the terminal would have shown it while the editor slept.
struct CursorSeen {
    // Filled from a Screen that the fake terminal recorded, so it holds what a user would have
    // seen while the editor waited for a key.
    bool visible;
    CursorShape shape;
    int row;
    int column;
    // Memberwise equality lets a test compare a whole cursor, or a vector of them, in one
    // EXPECT_EQ.
    bool operator==(const CursorSeen&) const = default;
};

// Where the cursor was shown at each sleep.
std::vector<CursorSeen> cursors_seen() {
    // The result has one entry per recorded sleep, in order, and is empty when the editor found
    // enough keys waiting to finish without sleeping.
    std::vector<CursorSeen> seen;
    for (const Screen& s : fake_terminal.sleeps)
        seen.push_back({s.cursor_visible, s.cursor_shape, s.row, s.column});
    return seen;
}

// Extended and ordinary codes are separate sets: ordinary_key(3) below is Ctrl+C and breaks, while
// extended_key(3) is one of the keys the table expects to be ignored.
constexpr PcKey LEFT = extended_key(75);
constexpr PcKey RIGHT = extended_key(77);
constexpr PcKey HOME = extended_key(71);
constexpr PcKey END = extended_key(79);
constexpr PcKey UP = extended_key(72);
constexpr PcKey DOWN = extended_key(80);
constexpr PcKey PGUP = extended_key(73);
constexpr PcKey PGDN = extended_key(81);
constexpr PcKey INS = extended_key(82);
constexpr PcKey DEL = extended_key(83);
constexpr PcKey CTRL_LEFT = extended_key(115);
constexpr PcKey CTRL_RIGHT = extended_key(116);
constexpr PcKey CTRL_END = extended_key(117);
constexpr PcKey CTRL_HOME = extended_key(119);
constexpr PcKey CTRL_BREAK = extended_key(0);
constexpr PcKey ENTER = ordinary_key(13);
constexpr PcKey CTRL_J = ordinary_key(10);
constexpr PcKey BACKSPACE = ordinary_key(8);
constexpr PcKey TAB = ordinary_key(9);
constexpr PcKey ESC = ordinary_key(27);
// No editing command belongs to this code, so the table expects it in the text as the character 1.
constexpr PcKey CTRL_A = ordinary_key(1);
// Apart from Ctrl+C, the control letters from here on are second ways to reach the editing keys: B
// and F move by word, K and N go home and to the end, E deletes to the end, R toggles insert and U
// clears.
constexpr PcKey CTRL_B = ordinary_key(2);
constexpr PcKey CTRL_C = ordinary_key(3);
constexpr PcKey CTRL_E = ordinary_key(5);
constexpr PcKey CTRL_F = ordinary_key(6);
constexpr PcKey CTRL_K = ordinary_key(11);
constexpr PcKey CTRL_N = ordinary_key(14);
constexpr PcKey CTRL_R = ordinary_key(18);
constexpr PcKey CTRL_U = ordinary_key(21);

// A key, or a text typed key by key.
struct Step {
    // Neither constructor is explicit, so a braced list can mix keys and string literals. A
    // std::string has to go through c_str(); its characters are turned into keys at once, so a
    // temporary string lives long enough.
    Step(PcKey key) : keys{key} {}
    Step(const char* text) : keys{typed(text)} {}
    std::vector<PcKey> keys;
};

// Joins the steps in order, so {"12", ENTER} becomes three keys.
std::vector<PcKey> seq(std::initializer_list<Step> steps) {
    std::vector<PcKey> keys;
    for (const Step& step : steps)
        keys.insert(keys.end(), step.keys.begin(), step.keys.end());
    return keys;
}

// A text whose every position shows where it belongs.
std::string pattern(std::size_t length) {
    // The letters repeat after 26, and neither 57 nor 80 is a multiple of 26, so text drawn on the
    // wrong row shows up as different letters: position 57 is 'f', position 137 is 'h'.
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

class LineEditorTest : public FakeHostTest {
  protected:
    // googletest runs this once per test; the tests that loop over a table call it again so that
    // each case starts from the prepared screen and cursor.
    void SetUp() override {
        FakeHostTest::SetUp();
        // Where the program's 23-character prompts leave the cursor.
        move_cursor(Row{23}, Col{24});
    }
};

// The text is checked twice, as the returned line and as the cells on the row. Column and shape
// belong to the sleep before Enter arrives, not to the state after the return.
struct EditCase {
    const char* name;
    std::vector<PcKey> keys;
    std::string text;
    // Of the shown cursor, on row 23.
    int column;
    // The half block marks insert mode, the underline overwriting.
    CursorShape shape;
    int bells;
};

// The keys are typed ahead, Enter comes after one sleep: what was shown then, what is returned.
TEST_F(LineEditorTest, KeysEditTheLine) {
    using enum CursorShape;
    // The shown column is 24 plus the index of the cursor in the text. After "123" and two Lefts
    // the index is 1; "9" replaces the '2' there and moves on to index 2, so the column is 26. Tab
    // after "abc" fills indexes 3 to 7 and shows column 24 + 8 = 32.
    const std::vector<EditCase> cases = {
        {"typing echoes", seq({"123"}), "123", 27, underline, 0},
        {"left then overwrite", seq({"123", LEFT, LEFT, "9"}), "193", 26, underline, 0},
        {"insert at home", seq({"123", HOME, INS, "9"}), "9123", 25, half_block, 0},
        {"a move ends insert", seq({"12", INS, LEFT}), "12", 25, underline, 0},
        {"ins twice overwrites", seq({"12", HOME, INS, INS, "9"}), "92", 25, underline, 0},
        {"left at home stays", seq({"1", HOME, LEFT}), "1", 24, underline, 0},
        {"right at end appends blanks", seq({"1", RIGHT, RIGHT}), "1  ", 27, underline, 0},
        {"right inside moves", seq({"12", HOME, RIGHT, "9"}), "19", 26, underline, 0},
        {"end after home", seq({"123", HOME, END, "4"}), "1234", 28, underline, 0},
        {"backspace at end", seq({"123", BACKSPACE}), "12", 26, underline, 0},
        {"backspace inside", seq({"123", LEFT, BACKSPACE}), "13", 25, underline, 0},
        {"backspace at first deletes under", seq({"123", HOME, BACKSPACE}), "23", 24, underline, 0},
        {"backspace keeps insert", seq({"12", INS, BACKSPACE, "9"}), "19", 26, half_block, 0},
        {"del under cursor", seq({"123", HOME, DEL}), "23", 24, underline, 0},
        {"del at end does nothing", seq({"12", DEL}), "12", 26, underline, 0},
        {"ctrl+end deletes to end", seq({"12345", HOME, RIGHT, RIGHT, CTRL_END}), "12", 26,
         underline, 0},
        {"ctrl+end ends insert", seq({"12", HOME, INS, CTRL_END}), "", 24, underline, 0},
        {"esc clears and ends insert", seq({"123", INS, ESC}), "", 24, underline, 0},
        {"tab from the start", seq({TAB, "1"}), "        1", 33, underline, 0},
        {"tab to next multiple of 8", seq({"abc", TAB}), "abc     ", 32, underline, 0},
        {"tab at a multiple of 8", seq({"12345678", TAB}), "12345678        ", 40, underline, 0},
        {"tab overwrites", seq({"abcdefghij", HOME, TAB}), "        ij", 32, underline, 0},
        {"tab inserts", seq({"ab", HOME, INS, TAB}), "        ab", 32, half_block, 0},
        {"ctrl+left to word start", seq({"12 ab.cd", CTRL_LEFT}), "12 ab.cd", 30, underline, 0},
        {"ctrl+left twice", seq({"12 ab.cd", CTRL_LEFT, CTRL_LEFT}), "12 ab.cd", 27, underline, 0},
        {"ctrl+left without word goes home", seq({"  ab", HOME, RIGHT, CTRL_LEFT}), "  ab", 24,
         underline, 0},
        {"ctrl+right to next word", seq({"12 ab.cd", HOME, CTRL_RIGHT}), "12 ab.cd", 27, underline,
         0},
        {"ctrl+right past last word to end",
         seq({"12 ab.cd", HOME, CTRL_RIGHT, CTRL_RIGHT, CTRL_RIGHT}), "12 ab.cd", 32, underline, 0},
        {"ctrl+left ends insert", seq({"ab cd", INS, CTRL_LEFT, "x"}), "ab xd", 28, underline, 0},
        {"ctrl+b and ctrl+f", seq({"ab cd", CTRL_B, CTRL_B, CTRL_F}), "ab cd", 27, underline, 0},
        {"ctrl+k and ctrl+r", seq({"123", CTRL_K, CTRL_R, "9"}), "9123", 25, half_block, 0},
        {"ctrl+n", seq({"123", HOME, CTRL_N, "4"}), "1234", 28, underline, 0},
        {"ctrl+e", seq({"123", LEFT, CTRL_E}), "12", 26, underline, 0},
        {"ctrl+u", seq({"123", CTRL_U, "7"}), "7", 25, underline, 0},
        {"control codes are typed", seq({"1", CTRL_A}), "1\x01", 26, underline, 0},
        {"high bytes are typed", seq({"1", ordinary_key(130)}), "1\x82", 26, underline, 0},
        {"function keys do nothing",
         seq({"1", extended_key(59), extended_key(68), extended_key(133), extended_key(134)}), "1",
         25, underline, 0},
        {"vertical keys beep", seq({"1", UP, DOWN, PGUP, PGDN, CTRL_HOME}), "1", 25, underline, 5},
        {"alt keys beep",
         seq({extended_key(30), extended_key(44), extended_key(120), extended_key(104),
              extended_key(139), extended_key(152), extended_key(28)}),
         "", 24, underline, 7},
        {"beeps keep insert", seq({"1", INS, UP}), "1", 25, half_block, 1},
        {"other extended keys are ignored",
         seq({"1", extended_key(84), extended_key(15), extended_key(132), extended_key(3)}), "1",
         25, underline, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        queue_keys(c.keys);
        // Each inner list is what arrives after one sleep. Holding Enter back makes the editor run
        // out of keys and show its cursor once before the line ends.
        fake_terminal.arriving = {{ENTER}};
        EXPECT_EQ(edit_line(), c.text);
        // One sleep only: typed-ahead keys are taken without showing anything.
        ASSERT_EQ(cursors_seen().size(), 1u);
        EXPECT_EQ(cursors_seen()[0], (CursorSeen{true, c.shape, 23, c.column}));
        // From column 24 on the row has 57 cells. Padding the text to that width also catches
        // characters that a deletion should have blanked.
        EXPECT_EQ(row_text(23), std::string(23, ' ') + padded(c.text, 57));
        // Keys that cannot act ring once each, so the five vertical keys in one case leave five
        // bells.
        EXPECT_EQ(screen().pending_bells, c.bells);
        EXPECT_FALSE(screen().cursor_visible);
        EXPECT_EQ(screen().row, 23);
        // Enter puts the cursor behind the text wherever editing stopped: "193" was shown with the
        // cursor at column 26 but ends at 27.
        EXPECT_EQ(screen().column, 24 + static_cast<int>(c.text.size()));
    }
}

TEST_F(LineEditorTest, EnterAndCtrlJTakeTheWholeLineFromAnyPosition) {
    for (PcKey take : {ENTER, CTRL_J}) {
        SetUp();
        // Home leaves the cursor on the first character, which would expose an editor that
        // returned just the part before the cursor, or left the cursor there.
        queue_keys(seq({"123", HOME, take}));
        EXPECT_EQ(edit_line(), "123");
        // The taking key was already waiting, so there was no reason to sleep or show a cursor.
        EXPECT_TRUE(cursors_seen().empty());
        EXPECT_EQ(screen().row, 23);
        EXPECT_EQ(screen().column, 27);
    }
}

TEST_F(LineEditorTest, KeysAlreadyReadByTheTerminalAreTakenWithoutShowingTheScreen) {
    // Puts the keys in the terminal's own unread list instead of the queue used by queue_keys; the
    // editor has to look there too before it sleeps.
    fake_terminal.unread = seq({"12", ENTER});
    EXPECT_EQ(edit_line(), "12");
    EXPECT_TRUE(cursors_seen().empty());
}

TEST_F(LineEditorTest, KeepsAtMost255CharactersAndBeepsForMore) {
    // From the top left corner 255 characters take three full rows and 15 cells of a fourth, so
    // nothing scrolls.
    move_cursor(Row{1}, Col{1});
    const std::string full = pattern(255);
    // Three keys are refused at the limit: "x" typed at the end, "y" inserted at the start, and
    // Right at the end, which would append a blank. Each rings once and leaves the text as it was.
    queue_keys(seq({full.c_str(), "x", HOME, INS, "y", END, RIGHT, ENTER}));
    EXPECT_EQ(edit_line(), full);
    EXPECT_EQ(screen().pending_bells, 3);
    EXPECT_EQ(row_text(1), full.substr(0, 80));
    EXPECT_EQ(row_text(4), padded(full.substr(240), 80));
    EXPECT_EQ(screen().row, 4);
    EXPECT_EQ(screen().column, 16);
}

TEST_F(LineEditorTest, TabStopsAtTheLimit) {
    move_cursor(Row{1}, Col{1});
    // The next tab stop after 250 is 256, six blanks away, but just five fit below the limit of
    // 255. Those five are kept and the whole Tab rings one bell, not one per missing blank.
    queue_keys(seq({pattern(250).c_str(), TAB, ENTER}));
    EXPECT_EQ(edit_line(), pattern(250) + "     ");
    EXPECT_EQ(screen().pending_bells, 1);
}

TEST_F(LineEditorTest, WrapsAndScrollsTheTextAreaCarryingTheStartUp) {
    // Rows 1, 2 and 25 get marks: the first must scroll away, the second must move to row 1, and
    // the last must stay because row 25 lies outside the scrolled area.
    move_cursor(Row{1}, Col{1});
    write_text("top");
    move_cursor(Row{2}, Col{1});
    write_text("second");
    move_cursor(Row{25}, Col{1});
    write_text("bottom");
    move_cursor(Row{23}, Col{24});
    const std::string text = pattern(150);
    queue_keys(seq({text.c_str()}));
    // Two sleeps are wanted here: the first shows the cursor at the end of the text, the second
    // after Home.
    fake_terminal.arriving = {{HOME}, {ENTER}};
    EXPECT_EQ(edit_line(), text);
    // 57 characters fill row 23, 80 the next row, 13 the one after: one scroll.
    EXPECT_EQ(row_text(1), padded("second", 80));
    EXPECT_EQ(row_text(22, 24), text.substr(0, 57));
    EXPECT_EQ(row_text(23), text.substr(57, 80));
    EXPECT_EQ(row_text(24), padded(text.substr(137), 80));
    EXPECT_EQ(row_text(25), padded("bottom", 80));
    ASSERT_EQ(cursors_seen().size(), 2u);
    EXPECT_EQ(cursors_seen()[0], (CursorSeen{true, CursorShape::underline, 24, 14}));
    // Home finds the first character on row 22, although typing began on row 23: the editor has to
    // move its remembered start up with each scroll.
    EXPECT_EQ(cursors_seen()[1], (CursorSeen{true, CursorShape::underline, 22, 24}));
    EXPECT_EQ(screen().row, 24);
    EXPECT_EQ(screen().column, 14);
}

TEST_F(LineEditorTest, DeletionBlanksCellsOnEveryRowItHeld) {
    // The 100 characters take 57 cells of row 23 and 43 of row 24, so Esc has to blank cells on
    // both rows and bring the cursor back to where the answer began.
    queue_keys(seq({pattern(100).c_str(), ESC}));
    fake_terminal.arriving = {{ENTER}};
    EXPECT_EQ(edit_line(), "");
    EXPECT_EQ(row_text(23), std::string(80, ' '));
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(cursors_seen().at(0), (CursorSeen{true, CursorShape::underline, 23, 24}));
}

// Edits in the middle of an answer that spans three rows: every cell from the edit on is
// drawn again, those before it stay, and cells the text no longer reaches are blanked.
TEST_F(LineEditorTest, EditsInsideAWrappedAnswerShowTheWholeNewText) {
    const std::string text = pattern(150);
    struct WrappedCase {
        const char* name;
        std::vector<PcKey> keys;
        std::string shown;
    };
    // Fifty Lefts from the end of 150 characters put the cursor on index 100, in the middle row of
    // the answer, which holds indexes 57 to 136.
    std::vector<PcKey> left_50(50, LEFT);
    // Works on a copy of left_50, so the cases do not add to each other's keys.
    auto at_100 = [&](std::initializer_list<Step> steps) {
        std::vector<PcKey> keys = left_50;
        const std::vector<PcKey> rest = seq(steps);
        keys.insert(keys.end(), rest.begin(), rest.end());
        return keys;
    };
    // The expected text is built from slices of the original around index 100. Tab there goes to
    // the next multiple of 8, which is 104, and so overwrites four characters.
    const std::vector<WrappedCase> cases = {
        {"overwrite", at_100({"#"}), text.substr(0, 100) + "#" + text.substr(101)},
        {"insert", at_100({INS, "#"}), text.substr(0, 100) + "#" + text.substr(100)},
        {"backspace", at_100({BACKSPACE}), text.substr(0, 99) + text.substr(100)},
        {"delete", at_100({DEL}), text.substr(0, 100) + text.substr(101)},
        {"delete to end", at_100({CTRL_END}), text.substr(0, 100)},
        {"clear then type", at_100({ESC, "12"}), "12"},
        {"home then insert", seq({HOME, INS, "#"}), "#" + text},
        {"backspace at home", seq({HOME, BACKSPACE}), text.substr(1)},
        {"tab overwrites", at_100({TAB}),
         text.substr(0, 100) + std::string(4, ' ') + text.substr(104)},
    };
    for (const WrappedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        queue_keys(seq({text.c_str()}));
        // Adds behind the text already queued, so the edits start with the cursor after the last
        // character.
        queue_keys(c.keys);
        fake_terminal.arriving = {{ENTER}};
        EXPECT_EQ(edit_line(), c.shown);
        // The answer starts at row 23, column 24, and its third row scrolled the text area.
        const std::string cells = padded(c.shown, 57 + 80 + 80);
        // The scroll is not undone when the text gets shorter: even the case that ends with "12"
        // still starts on row 22. The padding to three rows makes these checks cover the cells
        // left empty as well.
        EXPECT_EQ(row_text(22, 24), cells.substr(0, 57));
        EXPECT_EQ(row_text(23), cells.substr(57, 80));
        EXPECT_EQ(row_text(24), cells.substr(137, 80));
    }
}

// A position just after a full row is shown at column 1 below; the text stays past the end of
// its row, so the caller's line end moves down one row, not two.
TEST_F(LineEditorTest, PositionAfterAFullRowShowsOnTheNextRow) {
    // One character more than row 23 can hold is typed and removed again, so that row 24 really
    // had something to blank.
    queue_keys(seq({pattern(58).c_str(), BACKSPACE}));
    fake_terminal.arriving = {{ENTER}};
    EXPECT_EQ(edit_line(), pattern(57));
    EXPECT_EQ(cursors_seen().at(0), (CursorSeen{true, CursorShape::underline, 24, 1}));
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(screen().row, 23);
    EXPECT_EQ(screen().column, PAST_END_COLUMN);
    end_line();
    EXPECT_EQ(screen().row, 24);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(LineEditorTest, FullBottomRowScrollsOnceToShowTheCursor) {
    // The 80 characters fill the last row of the text area exactly. The cursor then needs a row
    // below, so the text moves up to row 23 before the sleep.
    move_cursor(Row{24}, Col{1});
    const std::string text = pattern(80);
    queue_keys(seq({text.c_str()}));
    fake_terminal.arriving = {{ENTER}};
    EXPECT_EQ(edit_line(), text);
    EXPECT_EQ(cursors_seen().at(0), (CursorSeen{true, CursorShape::underline, 24, 1}));
    EXPECT_EQ(row_text(23), text);
    // The room for the cursor has already been made; a second scroll here would lift the text to
    // row 22.
    end_line();
    EXPECT_EQ(row_text(23), text);
    EXPECT_EQ(screen().row, 24);
    EXPECT_EQ(screen().column, 1);
}

TEST_F(LineEditorTest, PromptThatFilledItsRowStartsTheAnswerBelow) {
    move_cursor(Row{22}, Col{80});
    // Filling the last cell leaves the cursor past the end of row 22, not yet on row 23.
    put_char('P');
    fake_terminal.arriving = {{ENTER}};
    EXPECT_EQ(edit_line(), "");
    EXPECT_EQ(cursors_seen().at(0), (CursorSeen{true, CursorShape::underline, 23, 1}));
    // With an empty answer the cursor goes back to its place after the prompt, so a line end by
    // the caller leads to row 23 and leaves no blank row.
    EXPECT_EQ(screen().row, 22);
    EXPECT_EQ(screen().column, PAST_END_COLUMN);

    SetUp();
    move_cursor(Row{22}, Col{80});
    put_char('P');
    queue_keys(seq({"12", ENTER}));
    EXPECT_EQ(edit_line(), "12");
    EXPECT_EQ(row_text(23, 1, 3), "12 ");
    EXPECT_EQ(screen().row, 23);
    EXPECT_EQ(screen().column, 3);
}

TEST_F(LineEditorTest, EndOfInputEndsTheProgramAfterShowingTheCursor) {
    // Nothing is set to arrive later, so after these keys the editor sleeps once and then meets
    // the end of input.
    queue_keys(seq({"1", INS}));
    try {
        edit_line();
        // Reached if edit_line returns normally, which would mean that the end of input was taken
        // for Enter.
        FAIL() << "edit_line returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(cursors_seen(), (std::vector<CursorSeen>{{true, CursorShape::half_block, 23, 25}}));
    // The cursor must be hidden on the way out by exception too, not just on a normal return.
    EXPECT_FALSE(screen().cursor_visible);
}

struct BreakCase {
    const char* name;
    PcKey key;
    bool interactive;
    // Where "*Break*" ends up; at the terminal the stop's last line end lifts it one row.
    int break_row;
};

TEST_F(LineEditorTest, BreakWritesBreakAfterTheTextAndMakesTheFatalStop) {
    const std::vector<BreakCase> cases = {
        {"ctrl+c, redirected", CTRL_C, false, 23},
        {"ctrl+c, at the terminal", CTRL_C, true, 22},
        {"ctrl+break, at the terminal", CTRL_BREAK, true, 22},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_terminal.interactive = c.interactive;
        // Home puts the cursor on the '1', so "*Break*" written at the cursor would overwrite the
        // text. The keys after the break key must not reach the line.
        queue_keys(seq({"123", HOME, c.key, "45", ENTER}));
        try {
            edit_line();
            FAIL() << "edit_line returned";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 0);
        }
        EXPECT_EQ(row_text(c.break_row), std::string(23, ' ') + padded("123*Break*", 57));
        // The closing message appears just at an interactive terminal; redirected runs must leave
        // the next row blank.
        const std::string below = c.interactive ? "Hit any key to return to system" : "";
        EXPECT_EQ(row_text(c.break_row + 1), padded(below, 80));
        // Keys typed behind the break key are gone by the time the program stops.
        EXPECT_FALSE(key_pending());
    }
}

} // namespace
