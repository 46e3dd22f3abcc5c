// Pattern files in RLE, plaintext, Life 1.05 and Life 1.06 read and placed on the field, or refused
// with the reason.
#include "patterns/pattern_reader.hpp"
#include "patterns/placement.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how pattern texts in RLE, plaintext, Life 1.05 and Life 1.06 become cells on a 75x20
// field, or the exact message that refuses them. The large table of cases goes through
// read_and_place, which reads a text, places the result and gathers the field cells it covers. The
// later tests stop after read_pattern and look at what it hands over: the box, the notes and the
// runs. The texts are built in memory, and the cases share only constants, so their order does not
// matter. The expected cells and messages spell out the field's size, so a change to FIELD means
// working them out again.
constexpr FieldSize FIELD{75, 20};

using Cells = std::set<std::pair<int, int>>;

// The field cells a pattern's live cells land on, or the reading or placing error.
struct Outcome {
    // Field coordinates count from 1, so the top-left cell is {1, 1}. Being a set, it forgets
    // order and repeats: a live cell visited twice looks the same as one visited once.
    Cells cells;
    // Empty on success. An empty error together with no cells is a valid outcome too: a pattern
    // without live cells that was read and placed.
    std::string error;
};

// Runs the two steps in order and stops at the first that fails, so the caller gets either cells
// or one error. Without a value in at the pattern is centred; with one, its box has its top-left
// corner on that cell.
Outcome read_and_place(const std::string& text, std::optional<FieldCell> at) {
    const PatternResult read = read_pattern(text);
    // The reader's message is passed on unchanged, and a pattern that failed to read never reaches
    // place_pattern.
    if (!read.ok()) return {{}, read.error};
    const PlacementResult placed = place_pattern(read.pattern, FIELD, at);
    // A placing error goes into the same field as a reading error, so a case tells the two apart
    // only by the wording it expects.
    if (!placed.ok()) return {{}, placed.error};
    Outcome outcome;
    // The callback receives field coordinates, the cell's offset in the box added to top_left. The
    // centred glider has top_left {37, 9}, so its first live cell, at offset {1, 0}, arrives as
    // {38, 9}.
    for_each_live_cell(read.pattern, placed.top_left, [&](int x, int y) {
        outcome.cells.insert({x, y});
    });
    return outcome;
}

// One row of the table. Rows are filled by position, so reordering these fields or adding one in
// the middle changes the meaning of every row in read_cases.
struct ReadCase {
    const char* name;
    // A std::string rather than a literal, because some rows compute their text or give its length
    // in bytes. When a literal uses a hex escape, the character after it must not be a hex digit,
    // or the compiler takes it as part of the escape.
    std::string text;
    // The field cell for the box's top-left corner, counted from 1; {} asks for centring.
    std::optional<FieldCell> at;
    // Stays empty in a row that expects an error, since read_and_place returns no cells then.
    Cells cells;
    // The whole message, compared character by character; "" means the text must be read and
    // placed.
    std::string error;
};

// The glider centred on the field: its 3x3 box starts at column 1 + 72 / 2, row 1 + 17 / 2.
const Cells CENTRED_GLIDER{{38, 9}, {39, 10}, {37, 11}, {38, 11}, {39, 11}};
// What a pattern with a box of exactly 75x20 and live corners must give: centring starts it at 1 +
// 0 / 2 in both directions, so nothing shifts. The Life 1.06 row reaches the same box from x = -37
// to 37 and y = -10 to 9.
const Cells FIELD_CORNERS{{1, 1}, {75, 1}, {1, 20}, {75, 20}};

// Builds a plaintext pattern whose only live cells are the corners of its box. Both sides must be
// at least 2: a width of 1 would turn the count of dots into a huge unsigned number, and a height
// of 1 would still give two rows.
std::string plaintext_corners(int width, int height) {
    // Two live cells with the dots between them: for a width of 75, that is 73 dots. These edge
    // rows alone give the pattern its width.
    const std::string edge_row = "O" + std::string(width - 2, '.') + "O\n";
    std::string text = "!Name: corners\n" + edge_row;
    // Starts at 2 because the first and last rows are the edge rows. A height of 20 adds 18 empty
    // lines, each read as a row of dead cells, so this also checks that empty lines count towards
    // the height.
    for (int row = 2; row < height; ++row)
        text += "\n";
    return text + edge_row;
}

// The rows on fitting the field show that a live cell off the field is what refuses a pattern with
// cells, not the size of its box. The box of 80x30 starts at {-2, -4}, so a cell at offset {41,
// 15} lands on {39, 11} and is accepted. The box of 76x20 starts at column 1 + (75 - 76) / 2,
// rounded down to 0, so its one live cell at offset {0, 0} falls off the field. An empty box is
// still refused when at itself lies beyond the field.
std::vector<ReadCase> read_cases() {
    // The meaning of {} depends on its place in a row: third, it centres the pattern; fourth, it
    // expects no live cells. A row with no cells and "" as its error, such as the RLE with a
    // header only, must succeed, unlike the empty file, which has a message of its own.
    return {
        {"RLE glider with comments",
         "#N Glider\n#C the classic\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"RLE rule spelled b3/s23", "x=3,y=3,rule=b3/s23\nbo$2bo$3o!", {}, CENTRED_GLIDER, ""},
        {"RLE rule spelled 23/3", "x = 3, y = 3, rule = 23/3\nbo$2bo$3o!", {}, CENTRED_GLIDER, ""},
        {"RLE without a rule", "x = 3, y = 3\nbo$\n2bo$\n3o!", {}, CENTRED_GLIDER, ""},
        {"RLE with CR LF line ends and text after the end",
         "#C a\r\nx = 3, y = 3\r\nbo$2bo$\r\n3o!\r\nanything at all\r\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"plaintext glider", "!Name: Glider\n!\n.O.\n..O\nOOO\n", {}, CENTRED_GLIDER, ""},
        {"plaintext glider with asterisks", ".*.\n..*\n***", {}, CENTRED_GLIDER, ""},
        {"Life 1.06 glider", "#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n", {}, CENTRED_GLIDER, ""},
        {"Life 1.06 with a repeated cell", "#Life 1.06\n5 5\n5 5\n", {}, {{38, 10}}, ""},

        {"Life 1.05 glider with a description and the normal rule",
         "#Life 1.05\n#D A glider\n#D   moving down and right\n#N\n#P -1 -1\n.*.\n..*\n***\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"Life 1.05 with CR LF line ends and the rule 23/3",
         "#Life 1.05\r\n#R 23/3\r\n#P 0 0\r\n.*\r\n..*\r\n***\r\n",
         {},
         CENTRED_GLIDER,
         ""},
        // The box is the box of the live cells: the dead column before them counts for
        // nothing.
        {"Life 1.05 glider in two blocks, the rule spelled B3/S23",
         "#Life 1.05\n#R B3/S23\n#P 10 20\n..*\n\n.***\n#P 13 21\n*\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"Life 1.05 rows before any block start at 0,0",
         "#Life 1.05\n*\n#P 2 0\n*\n",
         {},
         {{37, 10}, {39, 10}},
         ""},
        {"Life 1.05 blocks far apart at --at",
         "#Life 1.05\n#P -40 -5\n**\n#P 30 4\n*\n",
         FieldCell{1, 1},
         {{1, 1}, {2, 1}, {71, 10}},
         ""},
        {"Life 1.05 block corner left out, as Golly's acorn.lif has it",
         "#Life 1.05\n#D Acorn\n#P\n.*\n...*\n**..***\n",
         {},
         {{36, 9}, {38, 10}, {35, 11}, {36, 11}, {39, 11}, {40, 11}, {41, 11}},
         ""},
        {"Life 1.05 blanks and tabs at a row's end",
         "#Life 1.05\n#P 0 0\n.*.  \n..*\t\n***\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"Life 1.05 with another rule",
         "#Life 1.05\n#R 23/36\n#P 0 0\n***\n",
         {},
         {},
         "line 2: the rule 23/36 is not B3/S23"},
        {"Life 1.05 row with a letter",
         "#Life 1.05\n#P 0 0\n.O.\n",
         {},
         {},
         "line 3: 'O' is neither a dead cell '.' nor a live one '*'"},
        {"Life 1.05 block corner without its y",
         "#Life 1.05\n#P 3\n*\n",
         {},
         {},
         "line 2: not a block corner given as \"#P x y\""},
        {"Life 1.05 block corner too far out",
         "#Life 1.05\n#P 0 -1000001\n*\n",
         {},
         {},
         "line 2: a coordinate too large for any field"},

        {"RLE on the field's own bounded plane",
         "x = 3, y = 3, rule = B3/S23:P75,20\nbo$2bo$3o!",
         {},
         CENTRED_GLIDER,
         ""},
        {"RLE on the bounded plane, lower case",
         "x = 3, y = 3, rule = b3/s23:p75,20\nbo$2bo$3o!",
         {},
         CENTRED_GLIDER,
         ""},
        {"RLE rule spelled S23/B3",
         "x = 3, y = 3, rule = S23/B3\nbo$2bo$3o!",
         {},
         CENTRED_GLIDER,
         ""},
        {"RLE on a torus",
         "x = 3, y = 3, rule = B3/S23:T100,100\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:T100,100 is for a 100x100 torus, not this 75x20 plane"},
        {"RLE on a plane of another size",
         "x = 3, y = 3, rule = B3/S23:P80,25\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:P80,25 is for an 80x25 plane, not this 75x20 plane"},
        {"RLE on a torus of the field's size",
         "x = 3, y = 3, rule = B3/S23:T75,20\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:T75,20 is for a 75x20 torus, not this 75x20 plane"},
        {"RLE on a twisted Klein bottle",
         "x = 3, y = 3, rule = B3/S23:K40*,20\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:K40*,20 is for a 40x20 Klein bottle, not this 75x20 plane"},
        {"RLE on a sphere",
         "x = 3, y = 3, rule = B3/S23:S30\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:S30 is for a 30x30 sphere, not this 75x20 plane"},
        {"RLE on a cross-surface",
         "x = 3, y = 3, rule = B3/S23:C30,30\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:C30,30 is for a 30x30 cross-surface, not this 75x20 plane"},
        {"RLE on a strip endless in width",
         "x = 3, y = 3, rule = B3/S23:T0,20\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:T0,20 is for a torus endless in width, 20 high, not this 75x20 "
         "plane"},
        {"RLE on a grid of no known kind",
         "x = 3, y = 3, rule = B3/S23:Q9\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23:Q9 is for a grid Q9, not this 75x20 plane"},
        {"RLE with an empty grid",
         "x = 3, y = 3, rule = B3/S23:\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B3/S23: has no grid after its ':'"},
        {"RLE rule that is not B3/S23 on the field's plane",
         "x = 3, y = 3, rule = B36/S23:P75,20\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B36/S23:P75,20 is not B3/S23"},

        {"plaintext with blanks and tabs at the lines' ends",
         "!Name: Glider\n.O.   \n..O\t\nOOO \t \n",
         {},
         CENTRED_GLIDER,
         ""},
        {"plaintext with a blank inside a row",
         ".O. .\n",
         {},
         {},
         "not an RLE, plaintext, Life 1.05 or Life 1.06 pattern (line 1: ' ')"},

        {"RLE after a byte-order mark",
         "\xEF\xBB\xBFx = 3, y = 3\nbo$2bo$3o!",
         {},
         CENTRED_GLIDER,
         ""},
        {"RLE with comments after a byte-order mark",
         "\xEF\xBB\xBF#N Glider\r\nx = 3, y = 3\r\nbo$2bo$3o!\r\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"plaintext after a byte-order mark",
         "\xEF\xBB\xBF!Name: Glider\n.O.\n..O\nOOO\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"plaintext rows right after a byte-order mark",
         "\xEF\xBB\xBF.O.\n..O\nOOO\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"Life 1.06 after a byte-order mark",
         "\xEF\xBB\xBF#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"Life 1.05 after a byte-order mark",
         "\xEF\xBB\xBF#Life 1.05\n#P 0 0\n.*.\n..*\n***\n",
         {},
         CENTRED_GLIDER,
         ""},
        {"a byte-order mark alone is no pattern", "\xEF\xBB\xBF", {}, {}, ""},
        {"a byte-order mark in the middle is no cell",
         ".O.\n\xEF\xBB\xBF..O\n",
         {},
         {},
         "not an RLE, plaintext, Life 1.05 or Life 1.06 pattern (line 2: byte 0xEF)"},

        // A box larger than the field is centred like any other, starting before the
        // field's first column and row (1 + (75 - 80) / 2 and 1 + (20 - 30) / 2, rounded
        // down), and its live cells land where they are in it.
        {"RLE box larger than the field around a glider",
         "x = 80, y = 30, rule = B3/S23\n15$41bo$42bo$40b3o!",
         {},
         {{39, 11}, {40, 12}, {38, 13}, {39, 13}, {40, 13}},
         ""},
        {"RLE box larger than the field at --at",
         "x = 80, y = 30\n15$41bo$42bo$40b3o!",
         FieldCell{1, 1},
         {{42, 16}, {43, 17}, {41, 18}, {42, 18}, {43, 18}},
         ""},
        {"RLE box larger than the field, a live cell off it",
         "x = 80, y = 30\n29$o!",
         {},
         {},
         "the pattern is 80x30 and does not fit the 75x20 field"},
        {"box past the edge at --at, its live cells on the field",
         "x = 3, y = 1\n2o!",
         FieldCell{74, 1},
         {{74, 1}, {75, 1}},
         ""},

        {"RLE blinker at the right edge",
         "x = 3, y = 1\n3o!",
         FieldCell{73, 1},
         {{73, 1}, {74, 1}, {75, 1}},
         ""},
        {"plaintext blinker at the bottom edge",
         "OOO\n",
         FieldCell{1, 20},
         {{1, 20}, {2, 20}, {3, 20}},
         ""},
        {"Life 1.06 blinker in the bottom-right corner",
         "#Life 1.06\n0 0\n0 1\n0 2\n",
         FieldCell{75, 18},
         {{75, 18}, {75, 19}, {75, 20}},
         ""},
        {"blinker a cell past the right edge",
         "x = 3, y = 1\n3o!",
         FieldCell{74, 1},
         {},
         "the pattern is 3x1 and does not fit the 75x20 field at 74,1"},
        {"blinker a cell past the bottom edge",
         "O\nO\nO\n",
         FieldCell{1, 19},
         {},
         "the pattern is 1x3 and does not fit the 75x20 field at 1,19"},
        {"empty box at a cell beyond the field",
         "#Life 1.06\n",
         FieldCell{76, 1},
         {},
         "the pattern is 0x0 and does not fit the 75x20 field at 76,1"},

        {"RLE exactly as large as the field",
         "x = 75, y = 20, rule = B3/S23\no73bo$18$o73bo!",
         {},
         FIELD_CORNERS,
         ""},
        {"plaintext exactly as large as the field",
         plaintext_corners(75, 20),
         {},
         FIELD_CORNERS,
         ""},
        {"Life 1.06 exactly as large as the field",
         "#Life 1.06\n-37 -10\n37 -10\n-37 9\n37 9\n",
         {},
         FIELD_CORNERS,
         ""},
        {"RLE a cell too wide",
         "x = 76, y = 1\n76o!",
         {},
         {},
         "the pattern is 76x1 and does not fit the 75x20 field"},
        {"RLE a cell too wide by its declared box alone",
         "x = 76, y = 20\no!",
         {},
         {},
         "the pattern is 76x20 and does not fit the 75x20 field"},
        {"plaintext a cell too tall",
         plaintext_corners(75, 21),
         {},
         {},
         "the pattern is 75x21 and does not fit the 75x20 field"},
        {"Life 1.06 a cell too wide",
         "#Life 1.06\n0 0\n75 0\n",
         {},
         {},
         "the pattern is 76x1 and does not fit the 75x20 field"},

        {"RLE rule that is not B3/S23",
         "x = 3, y = 3, rule = B36/S23\nbo$2bo$3o!",
         {},
         {},
         "line 1: the rule B36/S23 is not B3/S23"},
        {"RLE rule shown without its control bytes",
         "x = 1, y = 1, rule = \x1b[2J\no!",
         {},
         {},
         "line 1: the rule ?[2J is not B3/S23"},
        // The end of the file ends an RLE without its '!', a count with no tag after it
        // included.
        {"RLE without its closing '!'", "x = 3, y = 3\nbo$2bo$3o", {}, CENTRED_GLIDER, ""},
        {"RLE without its closing '!' cut after a count",
         "#N Glider\nx = 3, y = 3\nbo$2bo$3",
         {},
         {{38, 9}, {39, 10}},
         ""},
        {"RLE with a header only", "x = 3, y = 3\n", {}, {}, ""},
        {"huge run count",
         "x = 3, y = 3\nbo$2bo$99999999999999999999o!",
         {},
         {},
         "line 2: a run count is too large for any field"},
        {"huge declared box",
         "x = 99999999999, y = 3\no!",
         {},
         {},
         "line 1: the box 99999999999 is too large for any field"},
        {"huge Life 1.06 coordinate",
         "#Life 1.06\n0 0\n-99999999999 1\n",
         {},
         {},
         "line 3: a coordinate too large for any field"},
        {"huge dead runs are only dead", "x = 2, y = 1\n999999b999999b$999999$!", {}, {}, ""},
        {"RLE run count of 0", "x = 3, y = 3\n0o!", {}, {}, "line 2: a run count of 0"},
        {"RLE live cells beyond the declared width",
         "x = 2, y = 2\n3o!",
         {},
         {},
         "line 2: live cells outside the declared box of 2x2"},
        {"RLE live cells below the declared height",
         "x = 2, y = 1\no$\no!",
         {},
         {},
         "line 3: live cells outside the declared box of 2x1"},
        {"RLE tag it does not know",
         "x = 3, y = 3\nbo$2bz!",
         {},
         {},
         "line 2: 'z' has no meaning in RLE"},
        {"RLE header without y", "x = 3\no!", {}, {}, "line 1: the header gives no x or no y"},
        {"RLE header with a negative side",
         "x = -3, y = 3\no!",
         {},
         {},
         "line 1: x and y must be whole numbers, not -3"},
        {"Life 1.06 line that is not a cell",
         "#Life 1.06\n1 2 3\n",
         {},
         {},
         "line 2: not a cell given as \"x y\""},

        {"empty file", "", {}, {}, "the file is empty"},
        {"text that is no pattern",
         "hello\n",
         {},
         {},
         "not an RLE, plaintext, Life 1.05 or Life 1.06 pattern (line 1: 'h')"},
        {"binary that is no pattern",
         std::string("..\n\x01\x02", 5),
         {},
         {},
         "not an RLE, plaintext, Life 1.05 or Life 1.06 pattern (line 2: byte 0x01)"},
        {"'#' lines without an RLE header",
         "#N Glider\n.O.\n",
         {},
         {},
         "not an RLE, plaintext, Life 1.05 or Life 1.06 pattern"},
        {"another Life format",
         "#Life 1.02\n#P 0 0\n.*\n",
         {},
         {},
         "a Life 1.02 file, not an RLE, plaintext, Life 1.05 or Life 1.06 pattern"},
        {"a macrocell file",
         "[M2] (golly 4.2)\n#R B3/S23\n$$..*$..*$.**$$$\n",
         {},
         {},
         "a macrocell file, not an RLE, plaintext, Life 1.05 or Life 1.06 pattern"},
        {"an MCell file",
         "#MCell 4.20\n#GAME Life\n#L 3.A\n",
         {},
         {},
         "an MCell file, not an RLE, plaintext, Life 1.05 or Life 1.06 pattern"},
        {"file one byte over the limit",
         std::string(MAX_PATTERN_FILE_BYTES + 1, '.'),
         {},
         {},
         "the file is larger than 1 MB (1048576 bytes)"},
    };
}

// Both results are checked in every case, so a refusal that still returned cells would fail, and
// so would a success with a stray message.
TEST(PatternReader, ReadsPlacesOrRefuses) {
    // The vector returned here lives until the loop ends, so c stays valid in every pass.
    for (const ReadCase& c : read_cases()) {
        // Adds the row's name to any failure below; without it, a failure would give only the line
        // of the check, which all rows share.
        SCOPED_TRACE(c.name);
        const Outcome outcome = read_and_place(c.text, c.at);
        // EXPECT rather than ASSERT, so a wrong row is reported and the remaining rows still run.
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.cells, c.cells);
    }
}

// Looks at the box straight after reading, because the cells on the field reveal it only
// indirectly, through the centring.
TEST(PatternReader, BoxesAreTheDeclaredOrLongestOrTightOnes) {
    struct BoxCase {
        const char* name;
        // A plain literal is enough here, as none of these texts holds a NUL byte, which would end
        // it early.
        const char* text;
        int width;
        int height;
    };
    // In the Life 1.06 row x runs from -3 to 2 and y from 5 to 7, which gives 6x3 with both ends
    // counted. The Life 1.05 row gives the same box: its live cells are {-3, 7} and {2, 5}, the
    // second being in the second row of the block at {2, 4}, and the dead cells around them add
    // nothing. Plaintext does count dead cells: "...O..." is 7 wide, and the empty lines bring the
    // height to 4.
    const BoxCase cases[] = {
        {"RLE keeps its declared box around fewer cells", "x = 10, y = 4\n$bo!", 10, 4},
        {"plaintext takes its longest line and every line", "O\n\n...O...\n\n", 7, 4},
        {"plaintext of comments only is empty", "!Name: nothing\n", 0, 0},
        {"Life 1.06 takes the box of its cells", "#Life 1.06\n-3 7\n2 5\n", 6, 3},
        {"Life 1.06 without cells is empty", "#Life 1.06\n", 0, 0},
        {"Life 1.05 takes the box of its live cells", "#Life 1.05\n#P -3 7\n*...\n#P 2 4\n.\n*..\n",
         6, 3},
        {"plaintext leaves blanks at a line's end out", ".O  \nO\t\n", 2, 2},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PatternResult read = read_pattern(c.text);
        // ASSERT leaves the whole test at the first text that is refused, so the later rows do not
        // run, and the box is compared only after a successful read.
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.pattern.width, c.width);
        EXPECT_EQ(read.pattern.height, c.height);
    }
}

// What a file says besides its cells, for the save: its name, author and comment lines in
// its order, and the generation it was saved at.
TEST(PatternReader, KeepsNamesCommentsAndTheGeneration) {
    struct NotesCase {
        const char* name;
        std::string text;
        // Expected in RLE's '#' form whatever the format of the file: a plaintext "!Name: Glider"
        // becomes "#N Glider", and a Life 1.05 "#D Acorn" becomes "#C Acorn".
        std::vector<std::string> lines;
        // No value means the file gave no usable generation, which is different from a generation
        // of 0.
        std::optional<std::int64_t> generation;
    };
    // A generation line is taken out of the kept lines once it is understood, but "#C generations
    // of gliders" stays, since it only resembles one. A number too large for the counter is cut to
    // MAX_GENERATION, while a negative one is ignored; neither makes the file unreadable. "#N"
    // depends on the format: in RLE it carries the name and is kept, in Life 1.05 it stands for
    // the normal rule and is dropped. A bare "!" in plaintext leaves no line, but a bare "#D" in
    // Life 1.05 leaves "#C".
    const NotesCase cases[] = {
        {"RLE lines of its own, the extended header read and left out",
         "#N Glider\n#O Richard K. Guy\n#C The first spaceship.\n#c small c\n"
         "#CXRLE Pos=-37,-10 Gen=1234\n#r 23/3\nx = 3, y = 3\nbo$2bo$3o!\n",
         {"#N Glider", "#O Richard K. Guy", "#C The first spaceship.", "#c small c"},
         1234},
        {"RLE generation of an older save, read and left out",
         "#C generation 42\n#C generations of gliders\nx = 1, y = 1\no!\n",
         {"#C generations of gliders"},
         42},
        {"RLE extended header without a generation", "#CXRLE Pos=0,0\nx = 1, y = 1\no!", {}, {}},
        {"RLE generation beyond any counter",
         "#CXRLE Gen=99999999999999999999999999\nx = 1, y = 1\no!",
         {},
         MAX_GENERATION},
        {"RLE generation that is not a number", "#CXRLE Pos=0,0 Gen=-5\nx = 1, y = 1\no!", {}, {}},
        {"RLE without any", "x = 1, y = 1\no!", {}, {}},
        {"plaintext name and comments",
         "!Name: Glider\n!\n!Seen in 1970.\n.O.\n..O\nOOO\n",
         {"#N Glider", "#C Seen in 1970."},
         {}},
        {"Life 1.05 descriptions as comments, the rule lines left out",
         "#Life 1.05\r\n#D Acorn\r\n#D\r\n#N\r\n#C  two blanks\r\n#P 0 0\r\n*\r\n",
         {"#C Acorn", "#C", "#C  two blanks"},
         {}},
    };
    for (const NotesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PatternResult read = read_pattern(c.text);
        ASSERT_TRUE(read.ok()) << read.error;
        // Compares the order as well as the text, so the lines must come in the order the file has
        // them.
        EXPECT_EQ(read.notes.lines, c.lines);
        // Compares two optionals: they are equal when both are empty or both hold the same number,
        // so a reader that returned 0 for a missing generation would fail.
        EXPECT_EQ(read.notes.generation, c.generation);
    }
}

// Together with the row in read_cases that is one byte longer, this fixes the limit as inclusive:
// 1048576 bytes are read, 1048577 are refused.
TEST(PatternReader, FileAtTheLimitIsRead) {
    // Dots alone form a valid plaintext row, so only the size could be a reason to refuse this
    // text.
    const std::string text(MAX_PATTERN_FILE_BYTES, '.');
    const PatternResult read = read_pattern(text);
    ASSERT_TRUE(read.ok()) << read.error;
    // One byte gives one dead cell, so the width equals the size of the file. It is far wider than
    // the field, which does not matter here because nothing is placed.
    EXPECT_EQ(read.pattern.width, static_cast<int>(MAX_PATTERN_FILE_BYTES));
    // The text has no line end, and its last line still counts as a row.
    EXPECT_EQ(read.pattern.height, 1);
}

// A file of nothing but the largest run counts keeps one run per count in memory, not one
// cell per cell of the runs.
TEST(PatternReader, MemoryFollowsTheFileNotItsRunCounts) {
    // The declared box must be as wide as the runs, since live cells outside it are refused.
    std::string text = "x = 1000000, y = 1000000\n";
    // Each row takes 9 bytes and stands for a million live cells, so a text of about 9 KB
    // describes a thousand million of them. The result must not be walked cell by cell, which is
    // why this test looks at the runs alone.
    for (int row = 0; row < 1000; ++row)
        text += "1000000o$";
    text += "!";
    const PatternResult read = read_pattern(text);
    ASSERT_TRUE(read.ok()) << read.error;
    // Must be an ASSERT: calling back() on an empty vector is undefined. The '$' after the last
    // row adds no run of its own.
    ASSERT_EQ(read.pattern.runs.size(), 1000u);
    // The values are x, y and length within the box, counted from 0, so the thousandth row has y =
    // 999.
    EXPECT_EQ(read.pattern.runs.back(), (LiveRun{0, 999, 1000000}));
}

} // namespace
