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

// Feeds pattern texts to read_pattern and compares what comes back with tables of cases: live
// cells on a 75x20 field, box sizes, kept lines, the generation or the exact refusal text. Many
// tables go through read_and_place, which reads, places and collects the live cells, stopping at
// the first error; the tests on boxes, notes, runs and bounded planes look at the PatternResult
// itself. Field cells count from 1, runs inside a pattern from 0. This size is passed to
// place_pattern alone; read_pattern and place_on_plane take no size, yet their messages name
// 75x20, so a change here must agree with theirs.
constexpr FieldSize FIELD{75, 20};

using Cells = std::set<std::pair<int, int>>;

// The field cells a pattern's live cells land on, or the reading or placing error.
struct Outcome {
    // Column and row pairs, both from 1. Being a set, it compares equal whatever order the runs
    // were walked in, and a cell visited twice shows up once.
    Cells cells;
    // Empty when both steps succeeded. When it is set, cells is empty, so a refusal can be checked
    // through both fields.
    std::string error;
};

// With no cell in at the box is centred; otherwise at is where the box's top-left cell goes, so
// "3o!" at 73,1 gives columns 73 to 75 of row 1. An error from either step comes back in the same
// field. The notes of the file are dropped here, so a test that needs them calls read_pattern
// itself.
Outcome read_and_place(const std::string& text, std::optional<FieldCell> at) {
    const PatternResult read = read_pattern(text);
    // A failed read returns before placing, so a case expecting a reading error can't be answered
    // by a placing one.
    if (!read.ok()) return {{}, read.error};
    const PlacementResult placed = place_pattern(read.pattern, FIELD, at);
    if (!placed.ok()) return {{}, placed.error};
    Outcome outcome;
    // The callback gets field coordinates, since the walk is given the placed top-left cell; a
    // pattern's own cell 0,0 placed at 1,1 arrives as 1,1. The lambda fills outcome by reference.
    for_each_live_cell(read.pattern, placed.top_left, [&](int x, int y) {
        outcome.cells.insert({x, y});
    });
    return outcome;
}

// One text and the one result it must give. A refusal lists no cells. Empty cells together with an
// empty error mean something else: the text was read and placed but has no live cell, as with an
// RLE that stops after its header.
struct ReadCase {
    const char* name;
    // A std::string and not a literal pointer, because some texts are put together at run time,
    // such as the one a byte over the size limit.
    std::string text;
    // Written {} in the table for a pattern to be centred; FieldCell{1, 1} puts its box in the
    // field's top-left corner instead.
    std::optional<FieldCell> at;
    Cells cells;
    std::string error;
};

// The glider centred on the field: its 3x3 box starts at column 1 + 72 / 2, row 1 + 17 / 2.
const Cells CENTRED_GLIDER{{38, 9}, {39, 10}, {37, 11}, {38, 11}, {39, 11}};
// A 75x20 pattern leaves no room to spare, so centring starts it at 1 + 0 / 2 = 1 both ways. With
// a live cell in each corner, a shift by one in any direction loses cells or is refused.
const Cells FIELD_CORNERS{{1, 1}, {75, 1}, {1, 20}, {75, 20}};

// Builds a plaintext pattern of the given size whose live cells are its four corners. The width
// must be at least 2, as width - 2 becomes an unsigned string length, and the height at least 2,
// as the two edge rows are written in any case.
std::string plaintext_corners(int width, int height) {
    const std::string edge_row = "O" + std::string(width - 2, '.') + "O\n";
    std::string text = "!Name: corners\n" + edge_row;
    // Adds height - 2 empty lines, 18 for a height of 20. They lean on the plaintext rule that an
    // empty line is still a row, so with the two edge rows the box comes out at the full height;
    // 21 gives a box one row too tall for the field.
    for (int row = 2; row < height; ++row)
        text += "\n";
    return text + edge_row;
}

// The table runs from the spellings each format allows, through rules and grids, byte-order marks
// and placing at the edges, to refusals. Expected cells follow from the box: an 80x30 box starts
// at column 1 - 3 = -2 and row 1 - 5 = -4, so a live cell at 41,15 in it lands on 39,11. Life
// blocks join first: the one at 10,20 and the one at 13,21 make a 3x3 box starting at 11,20. A
// line number in an expected error counts from 1 and includes comment and header lines.
std::vector<ReadCase> read_cases() {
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
        // A header's box smaller than the cells is grown to hold them, as Golly reads such
        // files: 3x2 centred at column 1 + 72 / 2, row 1 + 18 / 2.
        {"RLE live cells beyond the declared width",
         "x = 2, y = 2\n3o!",
         {},
         {{37, 10}, {38, 10}, {39, 10}},
         ""},
        {"RLE live cells below the declared height",
         "x = 2, y = 1\no$\no!",
         {},
         {{37, 10}, {37, 11}},
         ""},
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

// Takes each text through reading and placing. Both results are checked with EXPECT, so one wrong
// case is reported and the rest of the table still runs.
TEST(PatternReader, ReadsPlacesOrRefuses) {
    // The vector is a temporary, but the range-for binds it, so c stays valid until the loop ends.
    for (const ReadCase& c : read_cases()) {
        // Adds the case's name to a failure reported in this pass of the loop; without it, a
        // mismatch would show just this shared line. It ends with the loop body's scope.
        SCOPED_TRACE(c.name);
        const Outcome outcome = read_and_place(c.text, c.at);
        // The whole message is compared, line number and punctuation included, so rewording an
        // error in the reader or the placing code means changing the tables too.
        EXPECT_EQ(outcome.error, c.error);
        // Checked for refusals as well, where both sides must be empty.
        EXPECT_EQ(outcome.cells, c.cells);
    }
}

// Checks the box before any placing, since centring and the fit are worked out from it. RLE keeps
// a declared box larger than its cells, plaintext counts its rows and its longest row, dead cells
// included, and the Life formats shrink to the live cells.
TEST(PatternReader, BoxesAreTheDeclaredOrLongestOrTightOnes) {
    struct BoxCase {
        const char* name;
        const char* text;
        int width;
        int height;
    };
    // In Life 1.06 the cells -3,7 and 2,5 span columns -3 to 2 and rows 5 to 7, hence 6x3. The
    // Life 1.05 case has the same two live cells: the dead row at y 4 and the dots after each '*'
    // add nothing. In plaintext the dots do count, so "...O..." is 7 wide, and the empty lines
    // bring the height to 4.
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
        // ASSERT leaves the whole test at the first text that is refused, since a box from a
        // failed read means nothing; the reader's reason is printed with it.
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
        // Kept lines take RLE's form whatever the format: "!Name:" becomes "#N", other "!" text
        // "#C", and Life 1.05's "#D" becomes "#C". A bare "!" leaves no line, but a bare "#D"
        // leaves a bare "#C".
        std::vector<std::string> lines;
        // Empty when the file gives no generation or one that isn't a plain number, such as -5.
        // That is distinct from generation 0.
        std::optional<std::int64_t> generation;
    };
    // Lines the reader uses itself are not kept: "#CXRLE", "#r", "#N" and "#R" rule lines, and "#C
    // generation 42". The last is recognised by a number following, so "#C generations of gliders"
    // stays a comment. A generation with too many digits is held at MAX_GENERATION and not
    // refused.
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
        // Vectors compare in order, so this also fails if the lines are kept but rearranged or
        // doubled.
        EXPECT_EQ(read.notes.lines, c.lines);
        // Two optionals are equal when both are empty or hold the same value, so a file without a
        // generation can't pass as one saved at 0.
        EXPECT_EQ(read.notes.generation, c.generation);
    }
}

// The other side of the table's case one byte over: exactly 1048576 bytes must still be read. It
// also shows that reading doesn't refuse a pattern for being wider than the field; that is left to
// placing.
TEST(PatternReader, FileAtTheLimitIsRead) {
    // One line of dots without a line end, so each byte is a dead cell and the box is as wide as
    // the file is long.
    const std::string text(MAX_PATTERN_FILE_BYTES, '.');
    const PatternResult read = read_pattern(text);
    ASSERT_TRUE(read.ok()) << read.error;
    // 1048576 fits an int, so the cast loses nothing. The width goes past the million at which
    // Life 1.05 coordinates stop, as a plaintext row is bounded by the file size.
    EXPECT_EQ(read.pattern.width, static_cast<int>(MAX_PATTERN_FILE_BYTES));
    EXPECT_EQ(read.pattern.height, 1);
}

// A file of nothing but the largest run counts keeps one run per count in memory, not one
// cell per cell of the runs.
TEST(PatternReader, MemoryFollowsTheFileNotItsRunCounts) {
    // A box side of 1000000 is accepted by the reader, and each row below is exactly that wide, so
    // the box need not grow.
    std::string text = "x = 1000000, y = 1000000\n";
    // A thousand rows of nine bytes stand for 1000000000 live cells. Reading must therefore store
    // the counts; holding the cells one by one would need gigabytes for a text of about 9 KB.
    for (int row = 0; row < 1000; ++row)
        text += "1000000o$";
    text += "!";
    const PatternResult read = read_pattern(text);
    ASSERT_TRUE(read.ok()) << read.error;
    // ASSERT, because calling back() on an empty vector is undefined.
    ASSERT_EQ(read.pattern.runs.size(), 1000u);
    // The last run starts at column 0 of row 999, as runs count from 0, and is 1000000 cells long.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(read.pattern.runs.back(), (LiveRun{0, 999, 1000000}));
}

// Each text with its line feeds as they are, as carriage return and line feed, and as a
// carriage return alone, as an old Mac editor saves it.
std::vector<std::pair<std::string, std::string>> with_each_line_end(const std::string& text) {
    // Pairs of a printable label and the text. The text passed in must have bare line feeds only:
    // a carriage return already in it would be copied along and give an extra line end.
    std::vector<std::pair<std::string, std::string>> spelt;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string copy;
        // Replaces each line feed by the chosen line end and copies other characters. Both
        // branches are made std::string so that the conditional has one type.
        for (char ch : text)
            copy += ch == '\n' ? std::string(end) : std::string(1, ch);
        // Comparing with a std::string compares the characters; two literals on their own would
        // compare as pointers. The label is there for the failure message, where a raw carriage
        // return could not be seen.
        spelt.emplace_back(end == std::string("\n")   ? "LF"
                           : end == std::string("\r") ? "CR"
                                                      : "CR LF",
                           copy);
    }
    return spelt;
}

// Lines end at LF, CR LF or a lone CR in every format, and an error names the line it is
// on whichever they are.
TEST(PatternReader, LinesEndAtLineFeedsCarriageReturnsOrBoth) {
    // There is one expected result per text, because its three spellings must agree. Patterns are
    // centred, so no position is needed.
    struct LineEndCase {
        const char* name;
        std::string text;
        Cells cells;
        std::string error;
    };
    const LineEndCase cases[] = {
        {"RLE", "#N Glider\n#C two\nx = 3, y = 3\nbo$\n2bo$\n3o!\n", CENTRED_GLIDER, ""},
        {"plaintext", "!Name: Glider\n!\n.O.\n..O\nOOO\n", CENTRED_GLIDER, ""},
        {"Life 1.05", "#Life 1.05\n#D Glider\n#P -1 -1\n.*.\n..*\n***\n", CENTRED_GLIDER, ""},
        {"Life 1.06", "#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n", CENTRED_GLIDER, ""},
        {"RLE error line",
         "#N Glider\nx = 3, y = 3\nbo$\n2bz!\n",
         {},
         "line 4: 'z' has no meaning in RLE"},
        {"plaintext error line",
         "!Name: Glider\n.O.\n..x\n",
         {},
         "not an RLE, plaintext, Life 1.05 or Life 1.06 pattern (line 3: 'x')"},
        {"Life 1.06 error line", "#Life 1.06\n0 0\n1\n", {}, "line 3: not a cell given as \"x y\""},
    };
    for (const LineEndCase& c : cases) {
        for (const auto& [end, text] : with_each_line_end(c.text)) {
            // Names both the format and the line end, as one case runs three times with the same
            // expected values.
            SCOPED_TRACE(std::string(c.name) + " with " + end);
            const Outcome outcome = read_and_place(text, std::nullopt);
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.cells, c.cells);
        }
    }
}

// As LifeWiki's hexagonalkey.cells and ten others have it: "!" lines ended by a lone CR,
// the rows by LF. Every row is read, and the comments are kept as lines of their own.
TEST(PatternReader, PlaintextCommentsEndedByALoneCarriageReturnKeepEveryRow) {
    // Were LF the only line end, the first line would run from "!Name" through ".O.", and the
    // glider's top row would vanish into a comment. The text mixes both ends, so the reader can't
    // settle on one line end for the whole file.
    const std::string text = "!Name: Glider\r!Author: Richard K. Guy\r!\r.O.\n..O\nOOO\n";
    const Outcome outcome = read_and_place(text, std::nullopt);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.cells, CENTRED_GLIDER);
    // Reads the text a second time, since read_and_place gives no notes. The bare "!" line leaves
    // nothing behind.
    EXPECT_EQ(read_pattern(text).notes.lines,
              (std::vector<std::string>{"#N Glider", "#O Richard K. Guy"}));
}

// Rules a slip away from Conway's are refused by name, as the header, an old "#r" line or
// Life 1.05's "#R" gives them.
TEST(PatternReader, RefusesRulesNearConwaysWhereverTheyAreGiven) {
    // A rule as written in a file and the message it must cause, without its "line N: " prefix, as
    // the line depends on where the rule stands.
    struct RuleCase {
        const char* rule;
        std::string refusal; // "" when the rule is Conway's
    };
    // B3/S2 and B3/S234 show that the rule must match in full: one stops short of B3/S23, the
    // other runs on past it. A bounded plane passes only at the field's own 75x20, and a torus of
    // that same size is still refused.
    const RuleCase cases[] = {
        {"B3/S234", "the rule B3/S234 is not B3/S23"},
        {"B3/S2", "the rule B3/S2 is not B3/S23"},
        {"b3/s23x", "the rule b3/s23x is not B3/S23"},
        {"23/36", "the rule 23/36 is not B3/S23"},
        {"34/34", "the rule 34/34 is not B3/S23"},
        {"B3/S23:P75,21", "the rule B3/S23:P75,21 is for a 75x21 plane, not this 75x20 plane"},
        {"B3/S23:T75,20", "the rule B3/S23:T75,20 is for a 75x20 torus, not this 75x20 plane"},
        {"B3/S23", ""},
        {"23/3", ""},
        {"B3/S23:P75,20", ""},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string rule = c.rule;
        // The same rule put in each of the three places, with the line it then stands on. The
        // glider around it is valid, so the rule is the one thing that can be refused.
        const struct {
            const char* where;
            std::string text;
            int line;
        } files[] = {
            {"header", "x = 3, y = 3, rule = " + rule + "\nbo$2bo$3o!\n", 1},
            {"#r line", "#N Glider\n#r " + rule + "\nx = 3, y = 3\nbo$2bo$3o!\n", 2},
            {"Life 1.05 #R line", "#Life 1.05\n#R " + rule + "\n#P 0 0\n.*\n..*\n***\n", 2},
        };
        for (const auto& file : files) {
            SCOPED_TRACE(file.where);
            // Reading alone is enough here: a rule is refused before there is anything to place.
            const PatternResult read = read_pattern(file.text);
            // An accepted rule must leave the error quite empty; a refused one must give the line
            // of the rule itself, 2 for an "#r" line even though the header comes after it.
            EXPECT_EQ(read.error, c.refusal.empty()
                                      ? ""
                                      : "line " + std::to_string(file.line) + ": " + c.refusal);
        }
    }
}

// An "#r" line gives the rule only where the header gives none, as in Golly.
TEST(PatternReader, TheHeadersRuleWinsOverAnOldRuleLine) {
    // The "#r" rule comes first in the file and would be refused alone, so the reader can't judge
    // it before it has seen whether the header gives one.
    EXPECT_EQ(read_pattern("#r 34/34\nx = 1, y = 1, rule = B3/S23\no!\n").error, "");
    EXPECT_EQ(read_pattern("#r B3/S23\nx = 1, y = 1, rule = 34/34\no!\n").error,
              "line 2: the rule 34/34 is not B3/S23");
}

// What Golly reads besides b and o: the two-state spellings of multi-state writers ('.'
// dead, 'A' live) and of old files ('x' live), "#" lines among the runs; and what it refuses
// as no cell of a two-state rule, named.
TEST(PatternReader, ReadsTheOtherSpellingsOfRleBodies) {
    struct BodyCase {
        const char* name;
        std::string text;
        Cells cells;
        std::string error;
    };
    // State letters run from 'A' as 1 to 'X' as 24, and a prefix letter from 'p' on adds 24 for
    // each step: 'pA' is 24 + 1 = 25 and 'xA' is 9 * 24 + 1 = 217. A lone 'x' is a live cell, so
    // the reader has to look at what follows it. A run count waits across a "#" line, so "3", a
    // comment and "o" make three live cells.
    const BodyCase cases[] = {
        {"multi-state dead and live", "x = 3, y = 3, rule = B3/S23\n.A$2.A$3A!", CENTRED_GLIDER,
         ""},
        {"old files' live x", "x = 3, y = 3\nbx$2bx$3x!", CENTRED_GLIDER, ""},
        {"comment lines among the runs", "x = 3, y = 3\nbo$\n#C the middle row\n2bo$\n#\n3o!",
         CENTRED_GLIDER, ""},
        {"a run count across a comment line", "x = 3, y = 3\nbo$2bo$3\n#C three\no!",
         CENTRED_GLIDER, ""},
        {"an error's line counts the comment lines",
         "x = 3, y = 3\n#C one\nbo$2bz!",
         {},
         "line 3: 'z' has no meaning in RLE"},
        {"state 2",
         "x = 1, y = 1\nB!",
         {},
         "line 2: 'B' is state 2 of a multi-state rule, and B3/S23 has dead and live cells only"},
        {"state 24",
         "x = 1, y = 1\n2X!",
         {},
         "line 2: 'X' is state 24 of a multi-state rule, and B3/S23 has dead and live cells only"},
        {"state 25",
         "x = 1, y = 1\npA!",
         {},
         "line 2: 'pA' is state 25 of a multi-state rule, and B3/S23 has dead and live cells "
         "only"},
        {"x before a state letter",
         "x = 1, y = 1\nxA!",
         {},
         "line 2: 'xA' is state 217 of a multi-state rule, and B3/S23 has dead and live cells "
         "only"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = read_and_place(c.text, std::nullopt);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.cells, c.cells);
    }
}

// RLE that no reader takes as it is written is refused for what is wrong with it, not as a
// file of no known format.
TEST(PatternReader, RefusalsNameWhatIsWrongWithTheRle) {
    // No cells are listed, because these texts are checked by the reader's message alone.
    struct RefusalCase {
        const char* name;
        std::string text;
        std::string error;
    };
    const RefusalCase cases[] = {
        {"indented throughout", "  #N Glider\n  x = 3, y = 3\n  bo$2bo$3o!\n",
         "line 1: a \"#\" line indented by blanks; RLE's \"#\" lines start at the line's first "
         "column"},
        {"an indented comment among the others",
         "#N Glider\n\t#C indented\nx = 3, y = 3\nbo$2bo$3o!\n",
         "line 2: a \"#\" line indented by blanks; RLE's \"#\" lines start at the line's first "
         "column"},
        {"an upper-case header", "#N Glider\nX = 3, Y = 3\nbo$2bo$3o!\n",
         "line 2: the RLE header starts \"X =\"; it must be \"x = .., y = ..\", in lower case"},
        {"an upper-case header alone", "X=3,Y=3\nbo$2bo$3o!\n",
         "line 1: the RLE header starts \"X =\"; it must be \"x = .., y = ..\", in lower case"},
        {"an upper-case y", "x = 3, Y = 3\nbo$2bo$3o!\n",
         "line 1: the header's \"Y\" must be lower case, as in \"x = .., y = ..\""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_pattern(c.text).error, c.error);
    }
}

// Blank lines, even blanks alone, anywhere among the cells of a Life 1.06 file and after
// them.
TEST(PatternReader, Life106BlankLinesInsideAndAfterAreNothing) {
    // Holds an empty line, one of two spaces and one of a tab between the cells, and more after
    // them. If such a line were parsed as a cell, it would be refused as not given as "x y"; the
    // five cells must come out as if the lines weren't there.
    const std::string text = "#Life 1.06\n0 -1\n\n1 0\n  \n-1 1\n0 1\n\t\n1 1\n\n\n \n";
    const Outcome outcome = read_and_place(text, std::nullopt);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.cells, CENTRED_GLIDER);
}

// A file for the field's own bounded plane goes where Golly puts it: at its "#CXRLE Pos="
// or, without one, with its header's box centred as Golly centres it (its top-left cell at
// -(w / 2), -(h / 2) of the plane, the field's 38,11 at 0,0), or at the plane's top-left cell
// when the header's box is larger than the plane. Files for the endless plane are centred.
TEST(PatternReader, FilesForTheFieldsPlaneGoWhereGollyPutsThem) {
    struct PlaneCase {
        const char* name;
        std::string text;
        // Where the box's top-left cell goes, in the plane's own coordinates, in which 0,0 is the
        // field's 38,11. It is empty for a file of the endless plane, even one that has a Pos.
        std::optional<PlanePoint> corner;
        Cells cells;
    };
    // A field cell is the plane's point plus 38,11. Pos=-30,-5 puts the box at 8,6, and the
    // glider's first live cell, one column in, at 9,6. Pos=-38,-11 puts the box at 0,0, off the
    // field, which is accepted because its first row and column are dead. Centred, a 3x3 box
    // starts at -1,-1, so at 37,10, one row below the 37,9 of other files.
    const PlaneCase cases[] = {
        {"at its Pos",
         "#CXRLE Pos=-30,-5 Gen=5\nx = 3, y = 3, rule = B3/S23:P75,20\nbo$2bo$3o!",
         PlanePoint{-30, -5},
         {{9, 6}, {10, 7}, {8, 8}, {9, 8}, {10, 8}}},
        {"at its Pos, the box reaching past the field",
         "#CXRLE Pos=-38,-11\nx = 3, y = 3, rule = B3/S23:P75,20\n$bo$b2o!",
         PlanePoint{-38, -11},
         {{1, 1}, {1, 2}, {2, 2}}},
        {"at its Pos, the rule from an #r line",
         "#CXRLE Pos=30,0\n#r B3/S23:P75,20\nx = 3, y = 3\nbo$2bo$3o!",
         PlanePoint{30, 0},
         {{69, 11}, {70, 12}, {68, 13}, {69, 13}, {70, 13}}},
        // An odd height: one row lower than the centring of other files.
        {"centred, an odd height",
         "x = 3, y = 3, rule = B3/S23:P75,20\nbo$2bo$3o!",
         PlanePoint{-1, -1},
         {{38, 10}, {39, 11}, {37, 12}, {38, 12}, {39, 12}}},
        {"centred, an even height",
         "x = 2, y = 2, rule = B3/S23:P75,20\n2o$2o!",
         PlanePoint{-1, -1},
         {{37, 10}, {38, 10}, {37, 11}, {38, 11}}},
        {"the whole plane", "x = 75, y = 20, rule = B3/S23:P75,20\no73bo$18$o73bo!",
         PlanePoint{-37, -10}, FIELD_CORNERS},
        {"a header larger than the plane",
         "x = 80, y = 30, rule = B3/S23:P75,20\n15$41bo$42bo$40b3o!",
         PlanePoint{-37, -10},
         {{42, 16}, {43, 17}, {41, 18}, {42, 18}, {43, 18}}},
        // Golly puts a Life 1.05 file's cells at its own coordinates.
        {"Life 1.05 at its own coordinates",
         "#Life 1.05\n#R B3/S23:P75,20\n#P -1 -1\n.*.\n..*\n***\n",
         PlanePoint{-1, -1},
         {{38, 10}, {39, 11}, {37, 12}, {38, 12}, {39, 12}}},
        {"Life 1.05 blocks far apart at their own coordinates",
         "#Life 1.05\n#R 23/3:p75,20\n#P -37 -10\n**\n#P 36 9\n*\n",
         PlanePoint{-37, -10},
         {{1, 1}, {2, 1}, {74, 20}}},
        {"the endless plane, its Pos passed over",
         "#CXRLE Pos=-30,-5\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!", std::nullopt,
         CENTRED_GLIDER},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PatternResult read = read_pattern(c.text);
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.notes.plane_corner, c.corner);
        // The corner decides between the two ways of placing: a file with one goes to that point,
        // and the rest are centred. read_and_place won't do here, as it would centre them all.
        const PlacementResult placed = c.corner ? place_on_plane(read.pattern, *c.corner)
                                                : place_pattern(read.pattern, FIELD, std::nullopt);
        ASSERT_TRUE(placed.ok()) << placed.error;
        Cells cells;
        for_each_live_cell(read.pattern, placed.top_left, [&](int x, int y) {
            cells.insert({x, y});
        });
        EXPECT_EQ(cells, c.cells);
    }
    // The plane's point 37,9 is the field's last cell, 75,20, so the second of the two live cells
    // would fall on column 76.
    const PatternResult off = read_pattern("x = 2, y = 1, rule = B3/S23:P75,20\n2o!");
    // The message gives the position in the plane's coordinates and says so, where place_pattern's
    // names a field cell.
    EXPECT_EQ(place_on_plane(off.pattern, {37, 9}).error,
              "the pattern is 2x1 and does not fit the 75x20 field at 37,9 of its bounded plane");
}

// Kept lines are written into saves that people show with cat: the control characters that
// would run as commands there are left out on the way in, in every format.
TEST(PatternReader, KeptLinesLoseTheirControlCharacters) {
    // The expected lines are in RLE form, as in the notes test, so the same removal can be checked
    // for each format.
    struct ControlCase {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // Only the control characters go; the printable rest of a sequence stays, so ESC "[2J" leaves
    // "[2J". A C1 character in UTF-8 loses both its bytes, but 0x82 inside the euro sign must
    // stay, so bytes can't be judged one at a time. A lone 0xE9 is kept and a tab survives. Some
    // literals are split after \x9b because a hex escape takes in every hex digit that follows,
    // here the 2 of "2J".
    const ControlCase cases[] = {
        {"OSC 52 and OSC 2 in RLE",
         "#N \x1b]52;c;ZXZpbA==\x07name\n#C \x1b]2;title\x1b\\ end\nx = 1, y = 1\no!",
         {"#N ]52;c;ZXZpbA==name", "#C ]2;title\\ end"}},
        {"CSI 2J and DCS in RLE",
         "#O \x1b[2Jme\n#C \x1bP1$r\x1b\\\nx = 1, y = 1\no!",
         {"#O [2Jme", "#C P1$r\\"}},
        {"raw C1 bytes",
         "#C \x9b"
         "2J \x9d"
         "0;t\x9c ok\nx = 1, y = 1\no!",
         {"#C 2J 0;t ok"}},
        {"UTF-8 C1 characters",
         "#C \xc2\x9b"
         "2J \xc2\x9d"
         "0;t\xc2\x9c ok\nx = 1, y = 1\no!",
         {"#C 2J 0;t ok"}},
        {"other C0 and DEL, a tab kept",
         "#C a\x01\x07\x08\tb\x7f\x7f c\nx = 1, y = 1\no!",
         {"#C a\tb c"}},
        {"text kept: UTF-8 and Latin-1",
         "#C caf\xc3\xa9 \xe2\x82\xac 5 \xc2\xa0 \xe9t\xe9\nx = 1, y = 1\no!",
         {"#C caf\xc3\xa9 \xe2\x82\xac 5 \xc2\xa0 \xe9t\xe9"}},
        {"plaintext",
         "!Name: \x1b[31mred\n!Author: \x9b"
         "2Jme\n!\x1b]0;x\x07 seen\nO\n",
         {"#N [31mred", "#O 2Jme", "#C ]0;x seen"}},
        {"Life 1.05", "#Life 1.05\n#D \x1b[2J\x07gone\n#P 0 0\n*\n", {"#C [2Jgone"}},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PatternResult read = read_pattern(c.text);
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.notes.lines, c.lines);
    }
}

// The first place and generation a file gives stand: a kept line further down, even one
// that reads as an extended header once its control characters are gone, moves nothing.
TEST(PatternReader, TheFirstExtendedHeaderStands) {
    // Three lines compete after the first: one that turns into "#CXRLE" once its 0x01 is removed,
    // a real second header and an older save's comment. The first two are neither obeyed nor kept,
    // and the comment is kept. Checking for an extended header only before the cleaning would let
    // the disguised line into the notes.
    const PatternResult read =
        read_pattern("#CXRLE Pos=-30,-5 Gen=3\n#C\x01XRLE Pos=0,0 Gen=9\n#CXRLE Gen=8\n"
                     "#C generation 12\nx = 1, y = 1, rule = B3/S23:P75,20\no!");
    ASSERT_TRUE(read.ok()) << read.error;
    // Neither 9 nor 8 may replace the first value.
    EXPECT_EQ(read.notes.generation, 3);
    // A corner is expected only because the header's rule names the field's plane; for the endless
    // plane the same Pos gives none.
    EXPECT_EQ(read.notes.plane_corner, (PlanePoint{-30, -5}));
    // Once the generation is known, a comment that reads like an older save's is kept.
    EXPECT_EQ(read.notes.lines, std::vector<std::string>{"#C generation 12"});
}

} // namespace
