// The RLE writer, and patterns carried through RLE, plaintext, Life 1.05 and Life 1.06 to the
// same field.
#include "patterns/pattern_reader.hpp"
#include "patterns/placement.hpp"
#include "patterns/rle_writer.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr FieldSize FIELD{75, 20};

using Cells = std::set<std::pair<int, int>>;

Cells box_cells(const Pattern& pattern) {
    Cells cells;
    for_each_live_cell(pattern, {0, 0}, [&](int x, int y) { cells.insert({x, y}); });
    return cells;
}

Cells placed_cells(const std::string& text) {
    const PatternResult read = read_pattern(text);
    EXPECT_TRUE(read.ok()) << read.error;
    const PlacementResult placed = place_pattern(read.pattern, FIELD, std::nullopt);
    EXPECT_TRUE(placed.ok()) << placed.error;
    Cells cells;
    for_each_live_cell(read.pattern, placed.top_left, [&](int x, int y) { cells.insert({x, y}); });
    return cells;
}

Pattern pattern_of(int width, int height, const Cells& cells) {
    Pattern pattern{width, height, {}};
    for (const auto& [x, y] : cells)
        pattern.runs.push_back({x, y, 1});
    return pattern;
}

// The other two formats, written plainly from the same cells.
std::string as_plaintext(int width, int height, const Cells& cells) {
    std::string text = "!Name: test\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            text += cells.count({x, y}) ? 'O' : '.';
        text += '\n';
    }
    return text;
}

std::string as_life_106(const Cells& cells) {
    std::string text = "#Life 1.06\n";
    for (const auto& [x, y] : cells)
        text += std::to_string(x - 3) + " " + std::to_string(y - 2) + "\n";
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(RleWriter, WritesCommentsHeaderRunsAndEnd) {
    struct WriteCase {
        const char* name;
        Pattern pattern;
        std::vector<std::string> comments;
        std::string expected;
    };
    const WriteCase cases[] = {
        {"glider",
         pattern_of(3, 3, {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}),
         {"generation 4"},
         "#C generation 4\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n"},
        {"empty field",
         Pattern{75, 20, {}},
         {"generation 0"},
         "#C generation 0\nx = 75, y = 20, rule = B3/S23\n!\n"},
        {"rows skipped, dead cells at row ends left out",
         pattern_of(75, 20, {{74, 0}, {0, 19}}),
         {},
         "x = 75, y = 20, rule = B3/S23\n74bo19$o!\n"},
        {"overlapping and touching runs merged",
         Pattern{10, 1, {{4, 0, 2}, {0, 0, 2}, {1, 0, 2}, {3, 0, 1}}},
         {},
         "x = 10, y = 1, rule = B3/S23\n6o!\n"},
        {"a comment kept to one line",
         Pattern{1, 1, {}},
         {"two\nlines"},
         "#C two lines\nx = 1, y = 1, rule = B3/S23\n!\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_rle(c.pattern, c.comments), c.expected);
    }
}

// A save's head: the extended header first, where Golly's reader takes it, then the loaded
// file's own lines whole and the comments; the header's rule is the bounded plane's.
TEST(RleWriter, WritesThePlaceFirstThenKeptLinesAndComments) {
    const RleHead head{{"#N Glider", "#O Richard K. Guy", "#C " + std::string(80, 'c'), "#C a\rb"},
                       {"seen"},
                       RlePlace{-37, -10, 17}};
    EXPECT_EQ(write_rle(pattern_of(3, 1, {{0, 0}}), head),
              "#CXRLE Pos=-37,-10 Gen=17\n#N Glider\n#O Richard K. Guy\n#C " +
                  std::string(80, 'c') +
                  "\n#C a b\n#C seen\n"
                  "x = 3, y = 1, rule = B3/S23:P75,20\no!\n");
    // What is written is read back: the same cells, lines, generation and place.
    const PatternResult read = read_pattern(write_rle(pattern_of(3, 1, {{0, 0}}), head));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(box_cells(read.pattern), (Cells{{0, 0}}));
    EXPECT_EQ(read.notes.lines,
              (std::vector<std::string>{"#N Glider", "#O Richard K. Guy",
                                        "#C " + std::string(80, 'c'), "#C a b", "#C seen"}));
    EXPECT_EQ(read.notes.generation, 17);
    EXPECT_EQ(read.notes.plane_corner, (PlanePoint{-37, -10}));
}

// The whole text stays within its limit: the lines that would pass it are left out, the
// last kept line followed by a comment that says how many went. Without a limit, or within
// it, nothing is left out.
TEST(RleWriter, LeavesCommentsOutToStayWithinItsLimit) {
    const Pattern glider = pattern_of(3, 3, {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}});
    const std::vector<std::string> kept{"#N Glider", "#C " + std::string(60, 'a'),
                                        "#C " + std::string(60, 'b')};
    const std::string tail = "x = 3, y = 3, rule = B3/S23:P75,20\nbo$2bo$3o!\n";
    const std::string whole = "#CXRLE Pos=-1,-1 Gen=4\n#N Glider\n#C " + std::string(60, 'a') +
                              "\n#C " + std::string(60, 'b') + "\n" + tail;
    ASSERT_EQ(write_rle(glider, RleHead{kept, {}, RlePlace{-1, -1, 4}}), whole);
    struct LimitCase {
        std::size_t limit;
        std::string expected;
    };
    const LimitCase cases[] = {
        {whole.size(), whole},
        {150, "#CXRLE Pos=-1,-1 Gen=4\n#N Glider\n"
              "#C 2 lines of comments left out to keep the file within 150 bytes\n" +
                  tail},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string text = write_rle(glider, RleHead{kept, {}, RlePlace{-1, -1, 4}, c.limit});
        EXPECT_EQ(text, c.expected);
        EXPECT_LE(text.size(), c.limit);
    }
}

// Golly takes what passes its longest line for a line of its own, which before the header
// it would read as cells: a kept line is cut to fit, between two UTF-8 characters.
TEST(RleWriter, CutsKeptLinesToWhatGollyReadsWhole) {
    const std::string euro = "\xe2\x82\xac";
    const std::string head_line = "#C " + std::string(MAX_KEPT_LINE - 4, 'c') + euro + "tail";
    const std::vector<std::string> lines =
        lines_of(write_rle(Pattern{1, 1, {}}, RleHead{{head_line, "#N after"}, {}, std::nullopt}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "#C " + std::string(MAX_KEPT_LINE - 4, 'c'));
    EXPECT_EQ(lines[1], "#N after");
    EXPECT_EQ(lines[2], "x = 1, y = 1, rule = B3/S23");
    // A short comment is cut between characters too.
    EXPECT_EQ(write_rle(Pattern{1, 1, {}}, {std::string(66, 'c') + euro}),
              "#C " + std::string(66, 'c') + "\nx = 1, y = 1, rule = B3/S23\n!\n");
}

// What Golly's reader needs of a save, checked as that reader goes: the extended header on
// the very first line (it reads it nowhere else), nothing but "#" lines before the header,
// the header line starting "x" and a blank or "=", and the first word after "rule" and
// its "=" the bounded plane of the field, so that Golly keeps the hard edges.
TEST(RleWriter, TheSaveHeadIsWhereGollysReaderLooksForIt) {
    const RleHead head{{"#N Glider", "#O Guy", "#C x = 1, y = 1"}, {}, RlePlace{-37, -10, 30}};
    const std::vector<std::string> lines = lines_of(write_rle(Pattern{75, 20, {}}, head));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "#CXRLE Pos=-37,-10 Gen=30");
    std::size_t header = 0;
    while (header < lines.size() && lines[header].starts_with('#'))
        ++header;
    ASSERT_EQ(header, 4u);
    const std::string& line = lines[header];
    ASSERT_TRUE(line.size() > 1 && line[0] == 'x' && (line[1] == ' ' || line[1] == '='));
    const std::size_t rule = line.find("rule");
    ASSERT_NE(rule, std::string::npos);
    std::size_t word = rule + 4;
    while (word < line.size() && (line[word] == ' ' || line[word] == '='))
        ++word;
    EXPECT_EQ(line.substr(word, line.find(' ', word) - word), "B3/S23:P75,20");
}

// A busy 75x20 field: its lines stay within 70 characters, items are never split, and
// reading it back puts every cell where it was.
TEST(RleWriter, FullFieldKeepsLinesShortAndReadsBack) {
    std::mt19937 random(14);
    Cells cells;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 75; ++x) {
            if (random() % 3 == 0) cells.insert({x, y});
        }
    }
    const Pattern field = pattern_of(75, 20, cells);
    const std::string text = write_rle(field, {std::string(200, 'c')});

    const std::vector<std::string> lines = lines_of(text);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[1], "x = 75, y = 20, rule = B3/S23");
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), MAX_RLE_LINE) << line;
    for (std::size_t body = 2; body < lines.size(); ++body) {
        // A line that ends in a digit would split a count from its tag.
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(lines[body].back()))) << lines[body];
    }

    const PatternResult read = read_pattern(text);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.pattern.width, 75);
    EXPECT_EQ(read.pattern.height, 20);
    EXPECT_EQ(box_cells(read.pattern), cells);
}

std::string as_life_105(const Cells& cells) {
    std::string text = "#Life 1.05\n#D test\n#N\n#P -3 -2\n";
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x)
            text += cells.count({x, y}) ? '*' : '.';
        text += '\n';
    }
    return text;
}

// An R-pentomino and a blinker, whose cells fill their 7x4 box edge to edge, so each format
// gives the same box and so the same place on the field.
TEST(PatternRoundTrip, RlePlaintextAndLife106GiveTheSameField) {
    const Cells cells{{1, 0}, {2, 0}, {0, 1}, {1, 1}, {1, 2}, {6, 1}, {6, 2}, {6, 3}};
    const std::string rle = write_rle(pattern_of(7, 4, cells), {"round trip"});

    const Cells from_rle = placed_cells(rle);
    ASSERT_EQ(from_rle.size(), cells.size());
    EXPECT_EQ(placed_cells(as_plaintext(7, 4, cells)), from_rle);
    EXPECT_EQ(placed_cells(as_life_106(cells)), from_rle);
    EXPECT_EQ(placed_cells(as_life_105(cells)), from_rle);
    // Centred: the box starts at column 1 + (75 - 7) / 2 and row 1 + (20 - 4) / 2.
    EXPECT_TRUE(from_rle.count({35 + 1, 9 + 0})) << "the R-pentomino's top-left cell";
}

} // namespace
